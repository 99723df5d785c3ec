#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace sekvor {

// The two kinds of box the program shows, both modal with one OK button:
// a plain one (no icon, the program's name as caption) and an error box.
enum class BoxKind { Plain, Error };

// Shows the box and returns when the user has closed it. The GUI thread
// keeps dispatching meanwhile (the tick, serial events).
void ShowMessageBox(BoxKind kind, const QString& text);

// Tests put a recorder here instead of a box that waits for a click.
using MessageBoxHook = std::function<void(BoxKind, const QString&)>;
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace sekvor
