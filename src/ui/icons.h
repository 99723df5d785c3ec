#pragma once

#include <QIcon>

namespace sekvor::icons {

// The four tool-button pictures, drawn here so that they scale to any
// screen; Qt derives the greyed twin for the disabled state.
QIcon OpenFolder();
QIcon Diskette();
QIcon LineChart();
QIcon Help();

} // namespace sekvor::icons
