/*
 * Builds the main window's fixed pixel layout: menu, tool bar, input fields, port and transfer
 * panels, log and status row. BuildMainWindowLayout runs one builder per area; each creates its
 * widgets under a Qt parent, which owns them, and stores the ones handlers need as plain pointers
 * in TfrmMainControls. The tab order comes after the builders because it reads those pointers.
 * Small helpers name and place each widget, and a font guard covers the whole build. No signals
 * are connected here.
 */
#include "form_main_layout.h"

#include "icons.h"
#include "limited_edit.h"
#include "paint/fonts.h"
#include "port_combo_box.h"
#include "ports/port_names.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace sekvor {

namespace {

constexpr int ClientWidth = 366;
// The status row closes the client area: its top 327 plus its height 22 gives 349. The menu bar's
// height is added separately at the end of the build.
constexpr int ClientHeight = 349;
constexpr int TypedCharacters = 5;

// Names a widget, places it relative to its parent and returns it with its own type, so creation
// and placement fit in one expression. Give both width and height or neither: a negative width
// alone selects sizing to the contents, and the height is then ignored.
template <class W>
W* Place(W* w, const char* name, int left, int top, int width = -1, int height = -1)
{
    w->setObjectName(QString::fromLatin1(name));
    if (width < 0) {
        // Measures with the font the widget has now, so a panel's font must be set before its
        // labels are made; a later, wider font would be cut off.
        w->adjustSize();
        w->move(left, top);
    } else {
        w->setGeometry(left, top, width, height);
    }
    return w;
}

// A panel with a raised inner and a lowered outer bevel.
QFrame* Panel(QWidget* parent, const char* name, int l, int t, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Panel | QFrame::Raised);
    f->setLineWidth(2);
    return Place(f, name, l, t, w, h);
}

QFrame* Bevel(QWidget* parent, const char* name, int l, int t, int w, int h)
{
    auto* f = new QFrame(parent);
    // A sunken vertical line serves as a separator; the frame only draws the line within the given
    // rectangle.
    f->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    return Place(f, name, l, t, w, h);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int l, int t)
{
    return Place(new QLabel(text, parent), name, l, t);
}

} // namespace

void SetPanelColour(QWidget* panel, const QColor& colour)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    // Without this a child widget leaves its background to its parent, and the new palette colour
    // would not show.
    panel->setAutoFillBackground(true);
}

namespace {

// The main menu: no shortcuts, no accelerator letters.
QMenuBar* BuildMenu(QMainWindow& window, TfrmMainControls& c)
{
    auto* menu = new QMenuBar(&window);
    menu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* soubor = menu->addMenu(QStringLiteral("Soubor"));
    soubor->setObjectName(QStringLiteral("Soubor1"));
    const auto item = [](QAction* a, const char* name) {
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    c.Open1 = item(soubor->addAction(QStringLiteral("Otevři...")), "Open1");
    c.Save = item(soubor->addAction(QStringLiteral("Ulož")), "Save");
    c.SaveAs = item(soubor->addAction(QStringLiteral("Ulož jako...")), "SaveAs");
    c.Exit = item(soubor->addAction(QStringLiteral("Ukonči")), "Exit");
    // Added to the bar itself, not to a submenu, so a click triggers the action at once.
    c.Graf1 = item(menu->addAction(QStringLiteral("Graf")), "Graf1");
    c.Npovda1 = item(menu->addAction(QStringLiteral("Nápověda")), "Npovda1");
    c.Info1 = item(menu->addAction(QStringLiteral("Info")), "Info1");
    // Added last, so that every described item keeps its place; its Ctrl+H
    // works from the fields too (TfrmMain::eventFilter).
    c.Historie1 = item(menu->addAction(QStringLiteral("Historie")), "Historie1");
    c.Historie1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    window.setMenuBar(menu);
    return menu;
}

void BuildToolbar(QWidget* client, TfrmMainControls& c)
{
    QFrame* panel3 = Panel(client, "Panel3", 8, 0, 353, 28);
    const auto tool = [panel3](const char* name, int left, const QIcon& icon, const char* hint) {
        auto* b = new QToolButton(panel3);
        b->setAutoRaise(true);
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        b->setToolTip(QString::fromLatin1(hint));
        // A click on a tool button leaves the keyboard focus where it was, for instance in a field
        // being edited; it also keeps these buttons out of the tab order.
        b->setFocusPolicy(Qt::NoFocus);
        return Place(b, name, left, 3, 25, 22);
    };
    c.SpeedOpen = tool("SpeedOpen", 8, icons::OpenFolder(), "Open");
    c.SpeedButton1 = tool("SpeedButton1", 36, icons::Diskette(), "Save");
    Bevel(panel3, "Bevel2", 64, 3, 4, 22);
    c.SpeedGraf = tool("SpeedGraf", 69, icons::LineChart(), "Show Graph");
    Bevel(panel3, "Bevel3", 98, 3, 4, 22);
    c.SpeedHelp = tool("SpeedHelp", 104, icons::Help(), "Help");
}

// The speeds and the ten fields, with the fixed 0 at 800 rpm.
void BuildInputPanel(QWidget* client, TfrmMainControls& c)
{
    QFrame* panel4 = Panel(client, "Panel4", 8, 32, 225, 289);
    // Set before the children are made: they inherit the bold font, and the labels are sized by
    // it.
    panel4->setFont(fonts::Sans(8, true));
    Label(panel4, "Label1", QStringLiteral("Otáčky [1/min]"), 8, 8);
    Label(panel4, "Label2", QStringLiteral("Sekvor [°]"), 128, 8);
    Bevel(panel4, "Bevel1", 104, 0, 17, 289);
    // One name per row, the fixed 800 row included, so this needs BreakpointCount + 1 entries,
    // while editNames needs BreakpointCount. Both must grow with the table.
    static const char* const rowLabels[] = {"Label13", "Label3", "Label4",  "Label5",  "Label6", "Label7",
                                            "Label8",  "Label9", "Label10", "Label11", "Label12"};
    static const char* const editNames[] = {"Edit1000", "Edit1500", "Edit2000", "Edit2500", "Edit3000",
                                            "Edit3500", "Edit4000", "Edit5000", "Edit6000", "Edit7000"};
    for (int row = 0; row <= BreakpointCount; ++row) {
        // Row 0 is the fixed speed, so row 1 takes BreakpointSpeeds[0] and its label sits at 28 +
        // 24 = 52.
        const int rpm = row == 0 ? 800 : BreakpointSpeeds[row - 1];
        Label(panel4, rowLabels[row], QString::number(rpm), 40, 28 + 24 * row);
    }
    QFrame* panel5 = new QFrame(panel4);
    panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Place(panel5, "Panel5", 136, 24, 49, 23);
    Label(panel5, "Label14", QStringLiteral("0"), 20, 5);
    // Field i belongs to label row i + 1: field 0 starts at 48, four pixels above its label at 52.
    // The 24 pixel step leaves 3 pixels between fields 21 high.
    for (int i = 0; i < BreakpointCount; ++i)
        c.edits[i] = Place(new LimitedEdit(TypedCharacters, panel4), editNames[i], 136, 48 + 24 * i, 49, 21);
}

// The port list and its buttons, and the transfer panel below them.
void BuildPortAndTransferPanels(QWidget* client, TfrmMainControls& c)
{
    QFrame* panel1 = Panel(client, "Panel1", 240, 32, 121, 137);
    panel1->setFont(fonts::Sans(8, true));
    Label(panel1, "LabelCOM", QStringLiteral("Port"), 24, 22);
    c.ComboPortNum = Place(new PortComboBox(panel1), "ComboPortNum", 56, 16, 41, 21);
    // Ports are added in order from 1, so port n sits at index n - 1.
    for (int n = 1; n <= PortsListed; ++n)
        c.ComboPortNum->addItem(QString::number(n));
    QFrame* panel6 = Panel(panel1, "Panel6", 16, 48, 89, 73);
    SetPanelColour(panel6, clLime);
    c.ButtonOpen = Place(new QPushButton(QStringLiteral("Otevři"), panel6), "ButtonOpen", 8, 8, 73, 25);
    c.ButtonClose = Place(new QPushButton(QStringLiteral("Zavři"), panel6), "ButtonClose", 8, 40, 73, 25);

    QFrame* panel2 = Panel(client, "Panel2", 240, 176, 121, 73);
    c.PrenosPanel = Panel(panel2, "PrenosPanel", 16, 16, 89, 41);
    SetPanelColour(c.PrenosPanel, clYellow);
    c.btnPrenos = Place(new QPushButton(QStringLiteral("Přenos"), c.PrenosPanel), "btnPrenos", 8, 8, 73, 25);
    // Set on the button itself, since panel2, unlike the other panels with text, is given no bold
    // font to pass down.
    c.btnPrenos->setFont(fonts::Sans(8, true));
}

void BuildLogAndStatusBar(QWidget* client, TfrmMainControls& c)
{
    c.Memo1 = Place(new QPlainTextEdit(client), "Memo1", 240, 256, 121, 65);
    c.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the port panel, as in any other control of the window.
    c.Memo1->setTabChangesFocus(true);
    // A plain widget placed by hand inside the client area, not QMainWindow's own status bar, so
    // it takes no extra window height.
    auto* statusBar = Place(new QWidget(client), "StatusBar1", 0, 327, ClientWidth, 22);
    for (int i = 0; i < static_cast<int>(c.statusPanels.size()); ++i) {
        auto* p = new QLabel(statusBar);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The first four panels are centred; the fifth starts at the left.
        p->setAlignment(i < 4 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // Panels are 50 wide at a step of 52: panel 0 starts at 2, panel 4 at 210. The numbered
        // name on the next line replaces the one given here.
        c.statusPanels[i] = Place(p, "", 2 + 52 * i, 2, 50, 20);
        c.statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
    }
}

// The log, the port panel bottom up, the transfer, the fields.
void SetTabOrder(QMainWindow& window, const TfrmMainControls& c)
{
    QWidget* order[] = {c.Memo1, c.ButtonClose, c.ButtonOpen, c.ComboPortNum, c.btnPrenos};
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        // Each call puts w right after previous, so the pairs must be linked from first to last.
        // The first widget has no predecessor.
        if (previous)
            window.setTabOrder(previous, w);
        previous = w;
    }
    // previous still holds btnPrenos here, which joins the fields to the end of the chain.
    for (QLineEdit* e : c.edits) {
        window.setTabOrder(previous, e);
        previous = e;
    }
}

// Qt lays out a new line edit and text box once in the application's font
// before they take their window's. With the window's font as the
// application's meanwhile, that finds a font already loaded instead of
// loading the system's one more (a twentieth of the work before the first
// paint). The application's font is put back: message boxes, dialogs and
// tooltips keep the system's.
class ApplicationFontWhileBuilding {
public:
    explicit ApplicationFontWhileBuilding(const QFont& font) : saved_(QApplication::font())
    {
        QApplication::setFont(font);
    }
    // Runs on every way out of the scope, an exception included.
    ~ApplicationFontWhileBuilding() { QApplication::setFont(saved_); }
    // A copy would put the saved font back a second time, whenever its own life ended.
    ApplicationFontWhileBuilding(const ApplicationFontWhileBuilding&) = delete;
    ApplicationFontWhileBuilding& operator=(const ApplicationFontWhileBuilding&) = delete;

private:
    QFont saved_;
};

} // namespace

void BuildMainWindowLayout(QMainWindow& window, TfrmMainControls& c)
{
    const QFont windowFont = fonts::Sans(8);
    // Must be a named local: an unnamed temporary would restore the font at the end of this
    // statement, before any control exists.
    const ApplicationFontWhileBuilding appFont(windowFont);
    window.setWindowTitle(QStringLiteral("Sekvor 1.0"));
    // CustomizeWindowHint drops the default decorations, so only those listed appear; there is no
    // maximize button, in keeping with the fixed size.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFont(windowFont);
    const QMenuBar* menu = BuildMenu(window, c);

    QWidget* client = new QWidget(&window);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    window.setCentralWidget(client);
    BuildToolbar(client, c);
    BuildInputPanel(client, c);
    BuildPortAndTransferPanels(client, c);
    BuildLogAndStatusBar(client, c);
    SetTabOrder(window, c);

    // Only created here: neither interval nor start is set.
    c.Timer1 = new QTimer(&window);
    c.Timer1->setObjectName(QStringLiteral("Timer1"));

    // The menu bar sits above the client area, so its height is added. The size hint is asked
    // because the window has not been laid out yet.
    window.setFixedSize(ClientWidth, ClientHeight + menu->sizeHint().height());
}

} // namespace sekvor
