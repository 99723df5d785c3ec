#pragma once

#include "characteristic/advance_table.h"
#include "characteristic/reply.h"
#include "files/characteristic_file.h"
#include "files/transfer_history.h"
#include "form_main_layout.h"
#include "serial/va_comm.h"
#include "transfer/transfer_session.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QUndoStack>

#include <array>
#include <memory>
#include <optional>

namespace sekvor {

struct CurveSheet;

class CharacteristicDialogs;
class OpenFailures;
class HistoryWindow;
struct HistoryCurve;
class PortHints;
class TfrmGraf;
class TfrmNapoveda;
class TInfo;
class SecondaryWindows;

// The main window: the ten fields, the port and transfer panels, the event
// log, and every handler that ties them to the serial component and to the
// characteristic rules. Handlers are public so tests can run them the way
// the event loop does. The controls themselves are built in
// form_main_layout.cpp.
class TfrmMain : public QMainWindow, private TfrmMainControls {
    Q_OBJECT

public:
    // comm: the serial component; a default one when null.
    explicit TfrmMain(std::unique_ptr<VaComm> comm = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetAuxiliaryWindows(SecondaryWindows* windows);

    // --- handlers ---
    void FormCreate();
    void FormClose();
    void Timer1Timer();
    void ExitClick();
    void btnPrenosClick();
    void ButtonOpenClick();
    void ButtonCloseClick();
    void ComboPortNumChange();
    void Npovda1Click();
    void Info1Click();
    void HistorieClick(); // the history window, made when first asked for
    // "Tisk…" and "Uložit PDF…" of the history window: the selected
    // transfer's sheet, or the fields' draft.
    void SheetOfHistory(const HistoryCurve& curve, bool pdf);
    void Graf1Click();
    void Open1Click();
    void SaveClick();
    void SaveAsClick();

    // serial component events
    void VaComm1Open();
    void VaComm1Close();
    void VaComm1Data(int count);
    void Comm1Error(std::uint32_t errors);
    void Comm1Cts();
    void Comm1Dsr();
    void Comm1Ring();
    void Comm1Rlsd();
    void Comm1TxEmpty();
    void Comm1Break();

    // What a right-click on the port list offers: each adapter found as the
    // selected COM number, and removing that number's assignment. Public so
    // that tests can choose from it as the user does.
    void FillPortMenu(QMenu& menu);
    // Surveys the ports again, in the background, for the list's hints.
    void RefreshPortHints();

    // --- state shared with the other parts of the program ---
    QString CurrentFileName;

    // The curve sheet of the fields as they stand, before any transfer: a
    // draft, refused with the window's reason when "Přenos" would refuse it.
    CurveSheet FieldsSheet() const;
    const ReplyWait& Reply() const { return transfer_.Wait(); }
    bool PortOpen() const; // the enabled state of ButtonClose, nothing else
    VaComm& Comm() { return *VaComm1; }
    AdvanceBreakpoints FieldTexts() const;
    const TransferHistory& History() const { return history_; }
    HistoryWindow* HistoryWin() const;

    // The ten fields as one: a load, a paste, "Načíst do polí" is one step
    // of their undo (Ctrl+Z, Ctrl+Shift+Z); typing keeps a field's own.
    // fileName: the name "Ulož" writes to after this step (none: the name
    // stays); undoing the step brings back the name before it.
    void LoadFields(const AdvanceBreakpoints& fileTexts, const QString& step,
                    const std::optional<QString>& fileName = std::nullopt);
    bool PasteValues(); // ten values from the clipboard; false: none there
    void CopyValues();  // the ten texts as a column
    void UndoFields();
    void RedoFields();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;   // centred when first shown
    void paintEvent(QPaintEvent* event) override; // the port survey waits for the first paint

private:
    void ConnectHandlers();
    void ApplyPortSelection();
    void ShowPortHints();
    void Assign(int portNum, const QString& device);
    void Unassign(int portNum);
    void ReadSettingsFile();
    void WriteCharacteristic(const QString& fileName, EmptyField empty);
    void RefreshIndicators();
    void SetPrenosColour(const QColor& colour);
    void Log(const QString& line);
    AdvanceBreakpoints FileTexts() const; // the fields as file bytes
    void ConnectFieldCommands();
    // Ctrl+Z and Ctrl+Shift+Z in a field: its own typing first, then the
    // fields' steps. The field's right-click menu does the same.
    void UndoInField(QLineEdit* field);
    void RedoInField(QLineEdit* field);
    // What a right-click on a field shows: Qt's menu of a line edit, whose
    // "Zpět" and "Znovu" are the keys' above, and the ten values' commands.
    std::unique_ptr<QMenu> FieldMenu(QLineEdit* field);
    void FieldsChanged();
    void PortAdapterChanged(bool open);
    bool ConfirmTransfer(); // the difference before "Přenos", when asked for

    std::unique_ptr<VaComm> VaComm1;
    std::unique_ptr<CharacteristicDialogs> dialogs_;
    std::unique_ptr<PortHints> portHints_;       // surveyed off the GUI thread
    std::shared_ptr<OpenFailures> openFailures_; // the hints answer the last refused open
    TransferHistory history_;                    // restore points and the transfer log
    TransferSession transfer_;                   // the frame, the wait for its answer, its record
    AdvanceTable AdvanceTable_{};
    // What Open put into each field, as text and as the file's bytes.
    struct LoadedField {
        QString text;
        std::string bytes;
    };
    std::array<LoadedField, BreakpointCount> loaded_{};

    SecondaryWindows* secondary_ = nullptr; // help, chart and about, made on first use

    // The ten fields as an undo step restores them: texts, loaded bytes and
    // the file they came from, which "Ulož" writes to.
    struct FieldsState {
        std::array<QString, BreakpointCount> texts;
        std::array<LoadedField, BreakpointCount> loaded;
        QString fileName;
    };
    friend class FieldsStep;
    FieldsState CurrentFields() const;
    void ApplyFields(const FieldsState& state);

    // None until first opened: start-up never reads the history.
    QPointer<HistoryWindow> historyWindow_;
    std::optional<QString> adapter_; // the open port's adapter
    QByteArray carriedNote_;         // the note the last frame carried
    QUndoStack* fieldSteps_ = nullptr;

    bool closing_ = false;
    bool centred_ = false;
    bool painted_ = false;
};

} // namespace sekvor
