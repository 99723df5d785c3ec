#pragma once

#include "files/stored_curve.h"

#include <functional>

namespace sekvor {

// The box before "Přenos" when the history window's option asks for it:
// what the transfer changes against the curve last stored through this
// adapter. True to send ("Přenos"), false for "Zrušit", which sends
// nothing. "Zrušit" is the default button: a box clicked away by habit
// sends nothing.
bool ConfirmDifference(const DifferenceReport& report);

// Tests answer here instead of a box that waits for a click.
using DifferenceBoxHook = std::function<bool(const DifferenceReport&)>;
void SetDifferenceBoxHook(DifferenceBoxHook hook);

} // namespace sekvor
