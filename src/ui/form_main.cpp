#include "form_main.h"

#include "app/app_exception.h"
#include "app/message_box.h"
#include "characteristic/decimal.h"
#include "characteristic/transfer_frame.h"
#include "dgraf.h"
#include "file_dialogs.h"
#include "files/characteristic_file.h"
#include "files/file_io.h"
#include "files/locale_text.h"
#include "files/settings_file.h"
#include "fonts.h"
#include "frm_info.h"
#include "icons.h"
#include "limited_edit.h"
#include "napoveda.h"
#include "serial/comm_error.h"
#include "serial/line_errors.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace sekvor {

namespace {

constexpr int ClientWidth = 366;
constexpr int ClientHeight = 349;
constexpr int TickMs = 500;
constexpr int TypedCharacters = 5;

const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);

template <class W>
W* Place(W* w, const char* name, int left, int top, int width = -1, int height = -1)
{
    w->setObjectName(QString::fromLatin1(name));
    if (width < 0) {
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
    f->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    return Place(f, name, l, t, w, h);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int l, int t)
{
    return Place(new QLabel(text, parent), name, l, t);
}

void SetBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

TfrmMain::TfrmMain(std::unique_ptr<VaComm> comm, QWidget* parent)
    : QMainWindow(parent), VaComm1(comm ? std::move(comm) : std::make_unique<VaComm>()),
      dialogs_(std::make_unique<CharacteristicDialogs>(this))
{
    setObjectName(QStringLiteral("frmMain"));
    BuildControls();
    ConnectHandlers();
    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    // The component's events point at this window; none may outlive it.
    VaComm1.reset();
}

void TfrmMain::SetAuxiliaryWindows(TfrmNapoveda* help, TfrmGraf* chart, TInfo* about)
{
    frmNapoveda = help;
    frmGraf = chart;
    Info = about;
}

void TfrmMain::BuildControls()
{
    setWindowTitle(QStringLiteral("Sekvor 1.0"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(fonts::Sans(8));

    // --- main menu: no shortcuts, no accelerator letters ---
    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* soubor = menu->addMenu(QStringLiteral("Soubor"));
    soubor->setObjectName(QStringLiteral("Soubor1"));
    const auto item = [](QAction* a, const char* name) {
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    Open1 = item(soubor->addAction(QStringLiteral("Otevři...")), "Open1");
    Save = item(soubor->addAction(QStringLiteral("Ulož")), "Save");
    SaveAs = item(soubor->addAction(QStringLiteral("Ulož jako...")), "SaveAs");
    Exit = item(soubor->addAction(QStringLiteral("Ukonči")), "Exit");
    Graf1 = item(menu->addAction(QStringLiteral("Graf")), "Graf1");
    Npovda1 = item(menu->addAction(QStringLiteral("Nápověda")), "Npovda1");
    Info1 = item(menu->addAction(QStringLiteral("Info")), "Info1");
    setMenuBar(menu);

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    // --- toolbar strip ---
    QFrame* panel3 = Panel(client, "Panel3", 8, 0, 353, 28);
    const auto tool = [panel3](const char* name, int left, const QIcon& icon, const char* hint) {
        auto* b = new QToolButton(panel3);
        b->setAutoRaise(true);
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
        b->setToolTip(QString::fromLatin1(hint));
        b->setFocusPolicy(Qt::NoFocus);
        return Place(b, name, left, 3, 25, 22);
    };
    SpeedOpen = tool("SpeedOpen", 8, icons::OpenFolder(), "Open");
    SpeedButton1 = tool("SpeedButton1", 36, icons::Diskette(), "Save");
    Bevel(panel3, "Bevel2", 64, 3, 4, 22);
    SpeedGraf = tool("SpeedGraf", 69, icons::LineChart(), "Show Graph");
    Bevel(panel3, "Bevel3", 98, 3, 4, 22);
    SpeedHelp = tool("SpeedHelp", 104, icons::Help(), "Help");

    // --- input panel ---
    QFrame* panel4 = Panel(client, "Panel4", 8, 32, 225, 289);
    panel4->setFont(fonts::Sans(8, true));
    Label(panel4, "Label1", QStringLiteral("Otáčky [1/min]"), 8, 8);
    Label(panel4, "Label2", QStringLiteral("Sekvor [°]"), 128, 8);
    Bevel(panel4, "Bevel1", 104, 0, 17, 289);
    static const char* const rowLabels[] = {"Label13", "Label3", "Label4",  "Label5",  "Label6", "Label7",
                                            "Label8",  "Label9", "Label10", "Label11", "Label12"};
    static const char* const editNames[] = {"Edit1000", "Edit1500", "Edit2000", "Edit2500", "Edit3000",
                                            "Edit3500", "Edit4000", "Edit5000", "Edit6000", "Edit7000"};
    for (int row = 0; row <= BreakpointCount; ++row) {
        const int rpm = row == 0 ? 800 : BreakpointSpeeds[row - 1];
        Label(panel4, rowLabels[row], QString::number(rpm), 40, 28 + 24 * row);
    }
    QFrame* panel5 = new QFrame(panel4);
    panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Place(panel5, "Panel5", 136, 24, 49, 23);
    Label(panel5, "Label14", QStringLiteral("0"), 20, 5);
    for (int i = 0; i < BreakpointCount; ++i)
        edits[i] = Place(new LimitedEdit(TypedCharacters, panel4), editNames[i], 136, 48 + 24 * i, 49, 21);

    // --- port panel ---
    QFrame* panel1 = Panel(client, "Panel1", 240, 32, 121, 137);
    panel1->setFont(fonts::Sans(8, true));
    Label(panel1, "LabelCOM", QStringLiteral("Port"), 24, 22);
    ComboPortNum = Place(new QComboBox(panel1), "ComboPortNum", 56, 16, 41, 21);
    ComboPortNum->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    QFrame* panel6 = Panel(panel1, "Panel6", 16, 48, 89, 73);
    SetBackground(panel6, Lime);
    ButtonOpen = Place(new QPushButton(QStringLiteral("Otevři"), panel6), "ButtonOpen", 8, 8, 73, 25);
    ButtonClose = Place(new QPushButton(QStringLiteral("Zavři"), panel6), "ButtonClose", 8, 40, 73, 25);

    // --- transfer panel ---
    QFrame* panel2 = Panel(client, "Panel2", 240, 176, 121, 73);
    PrenosPanel = Panel(panel2, "PrenosPanel", 16, 16, 89, 41);
    SetBackground(PrenosPanel, Yellow);
    btnPrenos = Place(new QPushButton(QStringLiteral("Přenos"), PrenosPanel), "btnPrenos", 8, 8, 73, 25);
    btnPrenos->setFont(fonts::Sans(8, true));

    // --- event log and status bar ---
    Memo1 = Place(new QPlainTextEdit(client), "Memo1", 240, 256, 121, 65);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the port panel, as in any other control of the window.
    Memo1->setTabChangesFocus(true);
    auto* statusBar = Place(new QWidget(client), "StatusBar1", 0, 327, ClientWidth, 22);
    for (int i = 0; i < static_cast<int>(statusPanels.size()); ++i) {
        auto* p = new QLabel(statusBar);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setAlignment(i < 4 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        statusPanels[i] = Place(p, "", 2 + 52 * i, 2, 50, 20);
        statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
    }

    // Tab order: the log, the port panel bottom up, the transfer, the fields.
    QWidget* order[] = {Memo1, ButtonClose, ButtonOpen, ComboPortNum, btnPrenos};
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    for (QLineEdit* e : edits) {
        setTabOrder(previous, e);
        previous = e;
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    setFixedSize(ClientWidth, ClientHeight + menu->sizeHint().height());
}

void TfrmMain::ConnectHandlers()
{
    const auto on = [this](auto* sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    on(Open1, &QAction::triggered, &TfrmMain::Open1Click);
    on(SpeedOpen, &QToolButton::clicked, &TfrmMain::Open1Click);
    on(Save, &QAction::triggered, &TfrmMain::SaveClick);
    on(SpeedButton1, &QToolButton::clicked, &TfrmMain::SaveClick);
    on(SaveAs, &QAction::triggered, &TfrmMain::SaveAsClick);
    on(Exit, &QAction::triggered, &TfrmMain::ExitClick);
    on(Graf1, &QAction::triggered, &TfrmMain::Graf1Click);
    on(SpeedGraf, &QToolButton::clicked, &TfrmMain::Graf1Click);
    on(Npovda1, &QAction::triggered, &TfrmMain::Npovda1Click);
    on(SpeedHelp, &QToolButton::clicked, &TfrmMain::Npovda1Click);
    on(Info1, &QAction::triggered, &TfrmMain::Info1Click);
    on(ButtonOpen, &QPushButton::clicked, &TfrmMain::ButtonOpenClick);
    on(ButtonClose, &QPushButton::clicked, &TfrmMain::ButtonCloseClick);
    on(btnPrenos, &QPushButton::clicked, &TfrmMain::btnPrenosClick);
    on(ComboPortNum, &QComboBox::activated, &TfrmMain::ComboPortNumChange);
    on(Timer1, &QTimer::timeout, &TfrmMain::Timer1Timer);

    // The component already keeps its events' exceptions inside; they reach
    // the application's handler through OnException.
    VaComm1->OnOpen = [this] { VaComm1Open(); };
    VaComm1->OnClose = [this] { VaComm1Close(); };
    VaComm1->OnData = [this](int count) { VaComm1Data(count); };
    VaComm1->OnError = [this](std::uint32_t errors) { Comm1Error(errors); };
    VaComm1->OnCts = [this] { Comm1Cts(); };
    VaComm1->OnDsr = [this] { Comm1Dsr(); };
    VaComm1->OnRing = [this] { Comm1Ring(); };
    VaComm1->OnRlsd = [this] { Comm1Rlsd(); };
    VaComm1->OnTxEmpty = [this] { Comm1TxEmpty(); };
    VaComm1->OnBreak = [this] { Comm1Break(); };
}

// ---------------------------------------------------------------- start-up

void TfrmMain::FormCreate()
{
    CurrentFileName.clear();
    btnPrenos->setEnabled(false);
    replyWait_ = ReplyWait{}; // not awaiting, countdown 0
    Graf1->setEnabled(false);
    SpeedGraf->setEnabled(false);
    Timer1->start(TickMs); // runs for the whole life of the window
    ButtonClose->setEnabled(false);
    InstallAppExceptionHandler();
    VaComm1->OnException = [](std::exception_ptr e) { HandleAppException(e); };
    try {
        ReadSettingsFile();
    } catch (...) {
        // Whatever cut the reading short, the list and the component must
        // agree on the port.
        ApplyPortSelection();
        throw;
    }
    ApplyPortSelection();
    VaComm1->SetBaudrate(Baudrate::br9600);
    VaComm1->SetDatabits(Databits::db8);
    VaComm1->SetStopbits(Stopbits::sb1);
    VaComm1->SetParity(Parity::paNone);
}

// ---------------------------------------------------------------- close

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        Guarded([this] { FormClose(); });
        // The help window must not keep the program alive.
        for (QWidget* w :
             {static_cast<QWidget*>(frmNapoveda), static_cast<QWidget*>(frmGraf), static_cast<QWidget*>(Info)}) {
            if (w)
                w->hide();
        }
    }
    event->accept();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmMain::FormClose()
{
    VaComm1->ClosePort(); // the buttons stay as they are
    RefreshIndicators();
    if (!CurrentFileName.isEmpty())
        WriteSettingsFile();
}

void TfrmMain::ExitClick()
{
    close();
}

// ---------------------------------------------------------------- the tick

bool TfrmMain::PortOpen() const
{
    return ButtonClose->isEnabled();
}

void TfrmMain::SetPrenosColour(const QColor& colour)
{
    if (PrenosPanel->palette().color(QPalette::Window) != colour)
        SetBackground(PrenosPanel, colour);
}

void TfrmMain::Timer1Timer()
{
    bool allFilled = true;
    for (QLineEdit* e : edits) {
        if (e->text().isEmpty()) { // a lone blank counts as filled
            allFilled = false;
            break;
        }
    }
    if (allFilled) {
        Graf1->setEnabled(true);
        SpeedGraf->setEnabled(true);
        const bool open = PortOpen();
        SetPrenosColour(open ? Lime : Yellow);
        btnPrenos->setEnabled(open);
    } else {
        SetPrenosColour(Yellow);
        btnPrenos->setEnabled(false);
        Graf1->setEnabled(false);
        SpeedGraf->setEnabled(false);
    }
    if (replyWait_.ReplyTimeoutStep() == ReplyMessage::Timeout)
        ShowMessageBox(BoxKind::Plain, QString::fromUtf8(ReplyMessageText(ReplyMessage::Timeout)));
}

// ---------------------------------------------------------------- transfer

AdvanceBreakpoints TfrmMain::FieldTexts() const
{
    AdvanceBreakpoints texts;
    for (int i = 0; i < BreakpointCount; ++i)
        texts[i] = edits[i]->text().toStdString();
    return texts;
}

void TfrmMain::SetFieldTexts(const AdvanceBreakpoints& texts)
{
    for (int i = 0; i < BreakpointCount; ++i)
        edits[i]->setText(QString::fromStdString(texts[i]));
}

void TfrmMain::btnPrenosClick()
{
    std::optional<TransferFrame> frame;
    try {
        frame = PrepareTransferFrame(AdvanceTable_, FieldTexts(), LocaleDecimalSeparator());
    } catch (const ConversionError&) {
        ShowMessageBox(BoxKind::Error, QString::fromUtf8(ConversionErrorText));
        return;
    }
    // An ArithmeticError goes on to the application's handler, which is silent.
    if (!frame) {
        ShowMessageBox(BoxKind::Plain, QString::fromUtf8(RangeErrorText));
        return;
    }
    // The result is not looked at: a write that timed out still starts the
    // wait, and the unit's silence will tell.
    VaComm1->SendString(std::string(frame->begin(), frame->end()));
    replyWait_.FrameWritten();
}

void TfrmMain::VaComm1Data(int /*count*/)
{
    replyWait_.DataEvent();
    ReplyText = VaComm1->ReadAvailable();
    const ReplyMessage message = ReplyMessageFor(ReplyText);
    if (message != ReplyMessage::None)
        ShowMessageBox(BoxKind::Plain, QString::fromUtf8(ReplyMessageText(message)));
}

// ---------------------------------------------------------------- port

void TfrmMain::ApplyPortSelection()
{
    try {
        VaComm1->SetPortNum(ComboPortNum->currentIndex() + 1);
    } catch (const EVaCommError&) {
        // Setting the index from code runs no change handler.
        ComboPortNum->setCurrentIndex(VaComm1->PortNum() - 1);
        throw;
    }
}

void TfrmMain::ComboPortNumChange()
{
    ApplyPortSelection();
}

void TfrmMain::ButtonOpenClick()
{
    VaComm1->OpenPort();
    ButtonClose->setEnabled(true);
    ButtonOpen->setEnabled(false);
    RefreshIndicators();
}

void TfrmMain::ButtonCloseClick()
{
    VaComm1->ClosePort();
    ButtonOpen->setEnabled(true);
    ButtonClose->setEnabled(false);
    RefreshIndicators();
}

void TfrmMain::RefreshIndicators()
{
    Comm1Cts();
    Comm1Dsr();
    Comm1Ring();
    Comm1Rlsd();
}

void TfrmMain::Comm1Cts()
{
    statusPanels[0]->setText(VaComm1->LineIsOn(ModemLine::Cts) ? QStringLiteral("CTS") : QString());
}
void TfrmMain::Comm1Dsr()
{
    statusPanels[1]->setText(VaComm1->LineIsOn(ModemLine::Dsr) ? QStringLiteral("DSR") : QString());
}
void TfrmMain::Comm1Ring()
{
    statusPanels[2]->setText(VaComm1->LineIsOn(ModemLine::Ring) ? QStringLiteral("RING") : QString());
}
void TfrmMain::Comm1Rlsd()
{
    statusPanels[3]->setText(VaComm1->LineIsOn(ModemLine::Rlsd) ? QStringLiteral("RLSD") : QString());
}

void TfrmMain::Log(const QString& line)
{
    Memo1->appendPlainText(line);
}

void TfrmMain::VaComm1Open()
{
    Log(QStringLiteral("Port otevřen"));
}
void TfrmMain::VaComm1Close()
{
    Log(QStringLiteral("Port uzavřen"));
}
void TfrmMain::Comm1TxEmpty()
{
    Log(QStringLiteral("TxEmpty signal detected..."));
}
void TfrmMain::Comm1Break()
{
    Log(QStringLiteral("Break signal detected..."));
}

void TfrmMain::Comm1Error(std::uint32_t errors)
{
    for (const std::string& line : DecodeLineErrors(errors))
        Log(QString::fromStdString(line));
}

// ---------------------------------------------------------------- windows

void TfrmMain::Npovda1Click()
{
    if (!frmNapoveda)
        return;
    frmNapoveda->show();
    frmNapoveda->raise();
    frmNapoveda->activateWindow();
}

void TfrmMain::Info1Click()
{
    if (Info)
        Info->ShowModal();
}

void TfrmMain::Graf1Click()
{
    if (!frmGraf)
        return;
    std::array<double, BreakpointCount> values{};
    const char sep = LocaleDecimalSeparator();
    for (int i = 0; i < BreakpointCount; ++i) {
        try {
            values[i] = ConvertDecimal(edits[i]->text().toStdString(), sep);
        } catch (const ConversionError&) {
            ShowMessageBox(BoxKind::Error, QString::fromUtf8(ConversionErrorText));
            return; // the chart keeps its old points
        }
    }
    frmGraf->SetCharacteristic(values);
    frmGraf->ShowModal();
}

// ---------------------------------------------------------------- files

QString TfrmMain::SettingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/sekvor/Param.txt");
}

void TfrmMain::ReadSettingsFile()
{
    const int defaultEntry = ComboPortNum->findText(QStringLiteral("2"));
    ComboPortNum->setCurrentIndex(defaultEntry); // until the file says otherwise
    SettingsFile settings;
    try {
        settings = ParseSettingsFile(ReadWholeFile(SettingsFilePath()));
    } catch (const FileError&) {
        // Missing, unreadable, or no regular file: start as on the first run.
        return;
    }
    dialogs_->SetInitialFolder(TextFromFile(settings.lastFileName));
    if (!settings.portIndex)
        ComboPortNum->setCurrentIndex(defaultEntry);
    else if (*settings.portIndex >= 0 && *settings.portIndex < ComboPortNum->count())
        ComboPortNum->setCurrentIndex(*settings.portIndex);
    else
        ComboPortNum->setCurrentIndex(-1); // no entry: port number 0
}

void TfrmMain::WriteSettingsFile()
{
    try {
        QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
        WriteWholeFile(SettingsFilePath(),
                       FormatSettingsFile(TextToFile(CurrentFileName), ComboPortNum->currentIndex()));
    } catch (const FileError&) {
        // The program is ending; there is nobody left to tell.
    }
}

namespace {

void ShowFileError(const char* what, const FileError& e)
{
    ShowMessageBox(BoxKind::Error,
                   QStringLiteral("Soubor %1 nelze %2.\n%3")
                       .arg(QDir::toNativeSeparators(e.FileName()), QString::fromUtf8(what), e.Reason()));
}

} // namespace

void TfrmMain::WriteCharacteristic(const QString& fileName, bool zeroForEmpty)
{
    try {
        WriteWholeFile(fileName,
                       FormatCharacteristicFile(FileTexts(), zeroForEmpty ? EmptyField::WriteZero : EmptyField::Keep));
    } catch (const FileError& e) {
        ShowFileError("uložit", e);
    }
}

void TfrmMain::Open1Click()
{
    const std::optional<QString> name = dialogs_->ChooseOpen();
    if (!name)
        return;
    std::string content;
    try {
        content = ReadWholeFile(*name);
    } catch (const FileError& e) {
        // The name is not taken over: a later "Ulož" would otherwise write
        // the fields over a file the user never saw in them.
        ShowFileError("otevřít", e);
        return;
    }
    CurrentFileName = *name;
    const AdvanceBreakpoints texts = ParseCharacteristicFile(content);
    for (int i = 0; i < BreakpointCount; ++i) {
        loaded_[i] = {TextFromFile(texts[i]), texts[i]};
        edits[i]->setText(loaded_[i].text);
    }
}

AdvanceBreakpoints TfrmMain::FileTexts() const
{
    AdvanceBreakpoints bytes;
    for (int i = 0; i < BreakpointCount; ++i) {
        // A field as it was loaded goes back byte for byte: bytes the
        // system's encoding cannot show (Windows-1250 on a UTF-8 system)
        // would otherwise come back as replacement characters. An edited
        // field is written as it is shown.
        const QString text = edits[i]->text();
        bytes[i] = text == loaded_[i].text ? loaded_[i].bytes : TextToFile(text);
    }
    return bytes;
}

void TfrmMain::SaveClick()
{
    if (CurrentFileName.size() < 4) {
        SaveAsClick();
        return;
    }
    WriteCharacteristic(CurrentFileName, /*zeroForEmpty=*/false);
}

void TfrmMain::SaveAsClick()
{
    const std::optional<QString> name = dialogs_->ChooseSave();
    if (!name)
        return;
    CurrentFileName = *name;
    WriteCharacteristic(*name, /*zeroForEmpty=*/true);
}

} // namespace sekvor
