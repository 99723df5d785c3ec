#pragma once

#include "characteristic/advance_table.h"
#include "characteristic/reply.h"
#include "serial/va_comm.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace sekvor {

class CharacteristicDialogs;
class TfrmGraf;
class TfrmNapoveda;
class TInfo;

// The main window: the ten fields, the port and transfer panels, the event
// log, and every handler that ties them to the serial component and to the
// characteristic rules. Handlers are public so tests can run them the way
// the event loop does.
class TfrmMain : public QMainWindow {
public:
    // comm: the serial component; a default one when null.
    explicit TfrmMain(std::unique_ptr<VaComm> comm = nullptr, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetAuxiliaryWindows(TfrmNapoveda* help, TfrmGraf* chart, TInfo* about);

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

    // --- state shared with the other parts of the program ---
    QString CurrentFileName;
    const ReplyWait& Reply() const { return replyWait_; }
    bool PortOpen() const; // the enabled state of ButtonClose, nothing else
    VaComm& Comm() { return *VaComm1; }
    AdvanceBreakpoints FieldTexts() const;
    void SetFieldTexts(const AdvanceBreakpoints& texts);
    CharacteristicDialogs& Dialogs() { return *dialogs_; }

    // <config>/Param.txt: the last characteristic file and the port entry.
    static QString SettingsFilePath();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override; // centred when first shown

private:
    void BuildControls();
    void ConnectHandlers();
    void ApplyPortSelection();
    void ReadSettingsFile();
    void WriteSettingsFile();
    void WriteCharacteristic(const QString& fileName, bool zeroForEmpty);
    void RefreshIndicators();
    void SetPrenosColour(const QColor& colour);
    void Log(const QString& line);
    AdvanceBreakpoints FileTexts() const; // the fields as file bytes

    std::unique_ptr<VaComm> VaComm1;
    std::unique_ptr<CharacteristicDialogs> dialogs_;
    ReplyWait replyWait_;
    AdvanceTable AdvanceTable_{};
    std::string ReplyText;
    // What Open put into each field, as text and as the file's bytes.
    struct LoadedField {
        QString text;
        std::string bytes;
    };
    std::array<LoadedField, BreakpointCount> loaded_{};

    TfrmNapoveda* frmNapoveda = nullptr;
    TfrmGraf* frmGraf = nullptr;
    TInfo* Info = nullptr;

    QWidget* client = nullptr;
    std::array<QLineEdit*, BreakpointCount> edits{};
    QComboBox* ComboPortNum = nullptr;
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
    QToolButton* SpeedOpen = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedGraf = nullptr;
    QToolButton* SpeedHelp = nullptr;
    QTimer* Timer1 = nullptr;
    bool closing_ = false;
    bool centred_ = false;
};

} // namespace sekvor
