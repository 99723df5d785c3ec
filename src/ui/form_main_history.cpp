// The main window's side of the history: the history window, the
// difference before "Přenos", the ten fields as one (paste, copy, undo).

#include "app_exception.h"
#include "characteristic/reply.h"
#include "files/curve_text.h"
#include "files/file_io.h"
#include "files/history_options.h"
#include "files/locale_text.h"
#include "files/stored_curve.h"
#include "form_main.h"
#include "ports/port_discovery.h"
#include "transfer/adapter_name.h"
#include "widgets/message_box.h"
#include "workshop/difference_box.h"
#include "workshop/history_window.h"
#include "workshop/sheet_commands.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <thread>

namespace sekvor {

// One step of the fields' undo: how they were before and after.
class FieldsStep : public QUndoCommand {
public:
    FieldsStep(TfrmMain& window, TfrmMain::FieldsState before, TfrmMain::FieldsState after, const QString& text)
        : QUndoCommand(text), window_(window), before_(std::move(before)), after_(std::move(after))
    {}
    void undo() override { window_.ApplyFields(before_); }
    void redo() override { window_.ApplyFields(after_); }

private:
    TfrmMain& window_;
    TfrmMain::FieldsState before_;
    TfrmMain::FieldsState after_;
};

void TfrmMain::ConnectFieldCommands()
{
    fieldSteps_ = new QUndoStack(this);
    connect(Historie1, &QAction::triggered, this, [this] { Guarded([this] { HistorieClick(); }); });
    // Outside the fields too, without a control of their own.
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAction::triggered, this, [this] { UndoFields(); });
    auto* redo = new QAction(this);
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo});
    connect(redo, &QAction::triggered, this, [this] { RedoFields(); });
    addAction(undo);
    addAction(redo);
    for (QLineEdit* e : edits) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { FieldsChanged(); });
        e->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(e, &QWidget::customContextMenuRequested, this,
                [this, e](const QPoint& at) { FieldMenu(e)->exec(e->mapToGlobal(at)); });
    }
}

std::unique_ptr<QMenu> TfrmMain::FieldMenu(QLineEdit* field)
{
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    // Qt's entries undo the line edit's own typing only, and are greyed
    // once a load has started it afresh; here they do what the keys do.
    // Found by Qt's own words for them (its shortcut may follow a tab), so
    // the menu keeps its words, icons and order in every language.
    const auto retarget = [&](const QString& text, bool available, void (TfrmMain::*command)(QLineEdit*)) {
        for (QAction* action : menu->actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) != text)
                continue;
            action->disconnect(field);
            action->setEnabled(available);
            connect(action, &QAction::triggered, this, [this, field, command] { (this->*command)(field); });
        }
    };
    retarget(QLineEdit::tr("&Undo"), field->isUndoAvailable() || fieldSteps_->canUndo(), &TfrmMain::UndoInField);
    retarget(QLineEdit::tr("&Redo"), field->isRedoAvailable() || fieldSteps_->canRedo(), &TfrmMain::RedoInField);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Kopírovat hodnoty"), this, [this] { CopyValues(); });
    menu->addAction(QStringLiteral("Vložit hodnoty"), this, [this] { PasteValues(); })
        ->setEnabled(ParseTenValues(QGuiApplication::clipboard()->text(), LocaleDecimalSeparator()).has_value());
    return menu;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    const bool history = pressed == QKeySequence(Qt::CTRL | Qt::Key_H); // a line edit's backspace otherwise
    const bool paste = key->matches(QKeySequence::Paste);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = pressed == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) || key->matches(QKeySequence::Redo);
    if (!history && !paste && !undo && !redo)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // ours, as a key press to this field
        return true;
    }
    if (history)
        Guarded([this] { HistorieClick(); });
    else if (undo)
        UndoInField(edit);
    else if (redo)
        RedoInField(edit);
    else
        return PasteValues(); // anything but ten values pastes as usual
    return true;
}

TfrmMain::FieldsState TfrmMain::CurrentFields() const
{
    FieldsState s;
    for (int i = 0; i < BreakpointCount; ++i)
        s.texts[i] = edits[i]->text();
    s.loaded = loaded_;
    s.fileName = CurrentFileName;
    return s;
}

void TfrmMain::ApplyFields(const FieldsState& state)
{
    loaded_ = state.loaded;
    // The name goes with the fields: "Ulož" after undoing "Otevři..." must
    // not write the earlier fields over the file opened.
    CurrentFileName = state.fileName;
    // Every field, changed or not: setText also ends a field's own undo,
    // which would otherwise redo typing into the restored texts.
    for (int i = 0; i < BreakpointCount; ++i)
        edits[i]->setText(state.texts[i]);
}

void TfrmMain::LoadFields(const AdvanceBreakpoints& fileTexts, const QString& step,
                          const std::optional<QString>& fileName)
{
    // As "Otevři..." loads: a field not edited afterwards goes back to a
    // file byte for byte.
    FieldsState after;
    for (int i = 0; i < BreakpointCount; ++i) {
        after.loaded[i] = {TextFromFile(fileTexts[i]), fileTexts[i]};
        after.texts[i] = after.loaded[i].text;
    }
    after.fileName = fileName.value_or(CurrentFileName);
    fieldSteps_->push(new FieldsStep(*this, CurrentFields(), std::move(after), step));
}

bool TfrmMain::PasteValues()
{
    const std::optional<CurveTexts> values =
        ParseTenValues(QGuiApplication::clipboard()->text(), LocaleDecimalSeparator());
    if (!values)
        return false;
    AdvanceBreakpoints bytes;
    for (int i = 0; i < BreakpointCount; ++i)
        bytes[i] = TextToFile((*values)[i]);
    LoadFields(bytes, QStringLiteral("Vložit hodnoty"));
    return true;
}

void TfrmMain::CopyValues()
{
    CurveTexts texts;
    for (int i = 0; i < BreakpointCount; ++i)
        texts[i] = edits[i]->text();
    QGuiApplication::clipboard()->setText(FormatColumn(texts));
}

void TfrmMain::UndoFields()
{
    fieldSteps_->undo();
}

void TfrmMain::RedoFields()
{
    fieldSteps_->redo();
}

void TfrmMain::UndoInField(QLineEdit* field)
{
    if (field->isUndoAvailable())
        field->undo();
    else
        UndoFields();
}

void TfrmMain::RedoInField(QLineEdit* field)
{
    if (field->isRedoAvailable())
        field->redo();
    else
        RedoFields();
}

void TfrmMain::FieldsChanged()
{
    if (historyWindow_)
        historyWindow_->SetFields(FileTexts(), LocaleDecimalSeparator());
}

HistoryWindow* TfrmMain::HistoryWin() const
{
    return historyWindow_;
}

void TfrmMain::HistorieClick()
{
    if (!historyWindow_) {
        historyWindow_ = new HistoryWindow(HistoryFolder(), this);
        connect(historyWindow_, &HistoryWindow::LoadRequested, this,
                [this](const AdvanceBreakpoints& texts) { LoadFields(texts, QStringLiteral("Načíst do polí")); });
        connect(historyWindow_, &HistoryWindow::SheetRequested, this,
                [this](const HistoryCurve& curve, bool pdf) { Guarded([&] { SheetOfHistory(curve, pdf); }); });
        historyWindow_->SetFields(FileTexts(), LocaleDecimalSeparator());
        historyWindow_->SetPortAdapter(adapter_);
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

void TfrmMain::SheetOfHistory(const HistoryCurve& curve, bool pdf)
{
    CurveSheet sheet;
    if (curve.draft) {
        sheet = FieldsSheet();
    } else if (!curve.texts) {
        ShowMessageBox(BoxKind::Error, QStringLiteral("Bod obnovení tohoto přenosu chybí, list z něj nelze sestavit."));
        return;
    } else {
        sheet = TransferSheet(SheetTransferOf(curve.record), *curve.texts, std::string(1, LocaleDecimalSeparator()));
    }
    if (pdf)
        SaveSheetPdf(historyWindow_, sheet);
    else
        PrintSheet(historyWindow_, sheet);
}

void TfrmMain::PortAdapterChanged(bool open)
{
    adapter_.reset();
    if (open) {
        // Which cable this is, for its records and for the difference:
        // sysfs and /dev/serial/by-id only, nothing is opened.
        const std::string device = VaComm1->DeviceTarget();
        adapter_ = AdapterName(SurveyPorts(VaComm1->Resolver()), device);
        history_.SetAdapter(device, *adapter_, VaComm1->Resolver().SimulatorServes(VaComm1->PortNum(), device));
    }
    if (historyWindow_)
        historyWindow_->SetPortAdapter(adapter_);
}

bool TfrmMain::ConfirmTransfer()
{
    const HistoryOptions options = historyWindow_ ? historyWindow_->Options() : LoadHistoryOptions();
    if (!options.showDifference)
        return true;
    const QString adapter = adapter_.value_or(QString::fromStdString(VaComm1->DeviceTarget()));
    // Read now from the end of the log, not the history window's reading:
    // a transfer a moment ago counts. On a thread of its own: for an
    // adapter that never stored, a log of years is read whole, and the
    // window keeps painting meanwhile (what the user types waits for it).
    std::optional<StoredCurve> last;
    std::optional<QString> unreadable;
    QEventLoop wait;
    std::thread reader([&, folder = HistoryFolder()] {
        try {
            last = LastStoredCurve(folder, adapter);
        } catch (const FileError& e) {
            unreadable = QDir::toNativeSeparators(e.FileName()) + QStringLiteral(": ") + e.Reason();
        }
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    reader.join();
    if (closing_)
        return false; // ended while it read: nothing goes out
    DifferenceReport report =
        ReportDifference(last, adapter, FileTexts(), LocaleDecimalSeparator(), options.warnDegrees);
    if (unreadable) // "nothing stored yet" would be a guess
        report = DifferenceReport{
            QStringLiteral("Historii přenosů nelze přečíst, rozdíl nelze ukázat.\n%1").arg(*unreadable), {}, {}};
    return ConfirmDifference(report);
}

} // namespace sekvor
