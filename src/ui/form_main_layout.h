#pragma once

// The main window's controls: where each one sits, what it is called and
// what it says. The behaviour behind them is in form_main.cpp.

#include "characteristic/advance_table.h"

#include <QColor>

#include <array>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace sekvor {

inline const QColor clLime(0, 255, 0);
inline const QColor clYellow(255, 255, 0);

// The controls a handler touches, under the names users and tests know.
class PortComboBox;

struct TfrmMainControls {
    std::array<QLineEdit*, BreakpointCount> edits{}; // Edit1000 ... Edit7000
    PortComboBox* ComboPortNum = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* btnPrenos = nullptr;
    QFrame* PrenosPanel = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    std::array<QLabel*, 5> statusPanels{};
    QAction* Open1 = nullptr;
    QAction* Save = nullptr;
    QAction* SaveAs = nullptr;
    QAction* Exit = nullptr;
    QAction* Graf1 = nullptr;
    QAction* Npovda1 = nullptr;
    QAction* Info1 = nullptr;
    QAction* Historie1 = nullptr; // after the described menu: the history window
    QToolButton* SpeedOpen = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedGraf = nullptr;
    QToolButton* SpeedHelp = nullptr;
    QTimer* Timer1 = nullptr;
};

// Builds every control of the main window at its place, with its name, its
// text, its font and the tab order, and fixes the window's size.
void BuildMainWindowLayout(QMainWindow& window, TfrmMainControls& c);

// A panel's background colour (the readiness colour of PrenosPanel).
void SetPanelColour(QWidget* panel, const QColor& colour);

} // namespace sekvor
