#include "form_main.h"

#include "app_exception.h"
#include "characteristic/decimal.h"
#include "characteristic/transfer_frame.h"
#include "dgraf.h"
#include "file_dialogs.h"
#include "files/locale_text.h"
#include "files/settings_store.h"
#include "frm_info.h"
#include "napoveda.h"
#include "port_combo_box.h"
#include "port_hints.h"
#include "ports/port_assign.h"
#include "ports/port_discovery.h"
#include "ports/system_console.h"
#include "serial/comm_error.h"
#include "serial/line_errors.h"
#include "ui_log.h"
#include "widgets/message_box.h"
#include "window_set.h"
#include "workshop/history_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace sekvor {

namespace {

constexpr int StartupSurveyDelayMs = 1000;

} // namespace

TfrmMain::TfrmMain(std::unique_ptr<VaComm> comm, QWidget* parent)
    : QMainWindow(parent), VaComm1(comm ? std::move(comm) : std::make_unique<VaComm>()),
      dialogs_(std::make_unique<CharacteristicDialogs>(this, HistoryFolder())), transfer_(*VaComm1, history_)
{
    setObjectName(QStringLiteral("frmMain"));
    BuildMainWindowLayout(*this, *this);
    ConnectHandlers();
    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    // The component's events point at this window; none may outlive it.
    VaComm1.reset();
}

void TfrmMain::SetAuxiliaryWindows(SecondaryWindows* windows)
{
    secondary_ = windows;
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
    ConnectFieldCommands();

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
    Graf1->setEnabled(false);
    SpeedGraf->setEnabled(false);
    Timer1->start(ReplyTickMs); // runs for the whole life of the window; it times the answer too
    ButtonClose->setEnabled(false);
    InstallAppExceptionHandler();
    VaComm1->OnException = [this](std::exception_ptr e) {
        transfer_.PortFailed(e); // for the log; the box is the handler's
        HandleAppException(e);
    };
    try {
        ReadSettingsFile();
    } catch (...) {
        // Whatever cut the reading short, the list and the component must
        // agree on the port.
        ApplyPortSelection();
        throw;
    }
    ApplyPortSelection();
    UseUnitLine(*VaComm1);
    openFailures_ = std::make_shared<OpenFailures>();
    portHints_ = std::make_unique<PortHints>(SurveyFor(VaComm1->Resolver(), openFailures_));
    connect(portHints_.get(), &PortHints::Updated, this, [this] { ShowPortHints(); });
    ComboPortNum->refreshHints = [this] { RefreshPortHints(); };
    ComboPortNum->fillMenu = [this](QMenu& menu) { FillPortMenu(menu); };
}

// ---------------------------------------------------------------- close

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        closing_ = true;
        Guarded([this] { FormClose(); });
        // The help window must not keep the program alive.
        if (secondary_)
            secondary_->HideAll();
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

void TfrmMain::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (painted_)
        return;
    painted_ = true;
    // Ready before the mouse first rests on the list, but not while the
    // window is coming up: the survey reads all of /proc. Counted from the
    // end of the first paint (the children paint after this), so that a
    // slow start never runs into it.
    QTimer::singleShot(0, this,
                       [this] { QTimer::singleShot(StartupSurveyDelayMs, this, [this] { RefreshPortHints(); }); });
}

void TfrmMain::FormClose()
{
    transfer_.Finish();   // a frame still waiting: interrupted
    VaComm1->ClosePort(); // the buttons stay as they are
    RefreshIndicators();
    if (!CurrentFileName.isEmpty())
        StoreSettingsFile(CurrentFileName, ComboPortNum->currentIndex());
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
        SetPanelColour(PrenosPanel, colour);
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
        SetPrenosColour(open ? clLime : clYellow);
        btnPrenos->setEnabled(open);
    } else {
        SetPrenosColour(clYellow);
        btnPrenos->setEnabled(false);
        Graf1->setEnabled(false);
        SpeedGraf->setEnabled(false);
    }
    if (transfer_.Tick() == ReplyMessage::Timeout)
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
    if (!ConfirmTransfer())
        return; // "Zrušit": nothing goes out, nothing is recorded
    // The note goes with every attempt until the unit stores one of them.
    carriedNote_ = historyWindow_ ? historyWindow_->NextNote() : QByteArray();
    history_.SetNextNote(carriedNote_);
    // Kept: the result is not looked at, and every press sends a frame: a
    // write that timed out still starts the wait, and the unit's silence
    // will tell.
    transfer_.Send(*frame, FileTexts());
}

void TfrmMain::VaComm1Data(int /*count*/)
{
    const ReplyMessage message = transfer_.DataEvent();
    if (message == ReplyMessage::Stored && historyWindow_)
        historyWindow_->NoteStored(carriedNote_);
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
    RefreshPortHints();
}

void TfrmMain::RefreshPortHints()
{
    // Adapters come and go: look again whenever the hints are about to be
    // seen. Until the new survey is in, the last one shows.
    if (portHints_)
        portHints_->Refresh();
}

void TfrmMain::ShowPortHints()
{
    const std::optional<PortHintTexts> texts = portHints_->Latest();
    if (!texts)
        return;
    for (int i = 0; i < ComboPortNum->count() && i < texts->entries.size(); ++i)
        ComboPortNum->setItemData(i, texts->entries[i], Qt::ToolTipRole);
    ComboPortNum->setToolTip(texts->whole);
}

void TfrmMain::FillPortMenu(QMenu& menu)
{
    const int portNum = ComboPortNum->currentIndex() + 1;
    const std::optional<PortHintTexts> hints = portHints_ ? portHints_->Latest() : std::nullopt;
    if (portNum < 1 || !hints)
        return;
    const QString com = QStringLiteral("COM%1").arg(portNum);
    for (const PortHintTexts::Adapter& a : hints->adapters) {
        const QString name = a.description.isEmpty() ? a.path : QStringLiteral("%1 (%2)").arg(a.path, a.description);
        menu.addAction(QStringLiteral("Použít %1 jako %2").arg(name, com), this,
                       [this, portNum, path = a.path] { Guarded([&] { Assign(portNum, path); }); });
    }
    if (portNum <= hints->assigned.size() && hints->assigned[portNum - 1]) {
        if (!menu.isEmpty())
            menu.addSeparator();
        menu.addAction(QStringLiteral("Zrušit přiřazení %1").arg(com), this,
                       [this, portNum] { Guarded([&] { Unassign(portNum); }); });
    }
}

void TfrmMain::Assign(int portNum, const QString& device)
{
    try {
        AssignPort(VaComm1->Resolver(), portNum, QFile::encodeName(device).toStdString());
    } catch (const AssignError& e) {
        ShowMessageBox(BoxKind::Plain, QString::fromStdString(e.Czech()));
    }
    RefreshPortHints();
}

void TfrmMain::Unassign(int portNum)
{
    try {
        UnassignPort(VaComm1->Resolver(), portNum);
    } catch (const AssignError& e) {
        ShowMessageBox(BoxKind::Plain, QString::fromStdString(e.Czech()));
    }
    RefreshPortHints();
}

void TfrmMain::ButtonOpenClick()
{
    // The kernel writes on the system console and a login may run there:
    // not opened at all.
    if (const std::optional<std::string> console = ConsoleBehind(VaComm1->Resolver(), VaComm1->PortNum())) {
        ShowMessageBox(BoxKind::Plain,
                       QStringLiteral("COM%1 vede na systémovou konzoli (%2): píše na ni jádro a může na ní běžet "
                                      "přihlášení. Port se neotevře; přiřaďte adaptér pravým tlačítkem na "
                                      "seznamu portů.")
                           .arg(VaComm1->PortNum())
                           .arg(QString::fromStdString(Printable(*console))));
        return;
    }
    try {
        VaComm1->OpenPort();
    } catch (const EVaCommError& e) {
        // The port's hint then says what stands in the way of this open.
        if (OpenRefused(e)) {
            openFailures_->Refused(VaComm1->PortNum(), e.SystemError());
            RefreshPortHints();
        }
        throw;
    }
    openFailures_->Opened(VaComm1->PortNum());
    ButtonClose->setEnabled(true);
    ButtonOpen->setEnabled(false);
    RefreshIndicators();
    PortAdapterChanged(true);
}

void TfrmMain::ButtonCloseClick()
{
    VaComm1->ClosePort();
    ButtonOpen->setEnabled(true);
    ButtonClose->setEnabled(false);
    RefreshIndicators();
    PortAdapterChanged(false);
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
    if (!secondary_)
        return;
    TfrmNapoveda& help = secondary_->Napoveda();
    help.show();
    help.raise();
    help.activateWindow();
}

void TfrmMain::Info1Click()
{
    if (secondary_)
        secondary_->About().ShowModal();
}

void TfrmMain::Graf1Click()
{
    if (!secondary_)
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
    TfrmGraf& chart = secondary_->Graf();
    chart.SetCharacteristic(values);
    chart.ShowModal();
}

} // namespace sekvor
