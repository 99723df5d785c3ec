// The main window's file commands (Otevři..., Ulož, Ulož jako...) and the
// settings file read at start-up.

#include "file_dialogs.h"
#include "files/characteristic_file.h"
#include "files/file_io.h"
#include "files/locale_text.h"
#include "files/settings_store.h"
#include "form_main.h"
#include "paint/curve_sheet.h"
#include "widgets/message_box.h"

#include "port_combo_box.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

namespace sekvor {

void TfrmMain::ReadSettingsFile()
{
    const int defaultEntry = ComboPortNum->findText(QStringLiteral("2"));
    ComboPortNum->setCurrentIndex(defaultEntry); // until the file says otherwise
    const std::optional<SettingsFile> settings = LoadSettingsFile();
    if (!settings)
        return; // missing, unreadable, or no regular file: as on the first run
    dialogs_->SetInitialFolder(QDir::fromNativeSeparators(TextFromFile(settings->lastFileName)));
    if (!settings->portIndex)
        ComboPortNum->setCurrentIndex(defaultEntry);
    else if (*settings->portIndex >= 0 && *settings->portIndex < ComboPortNum->count())
        ComboPortNum->setCurrentIndex(*settings->portIndex);
    else
        ComboPortNum->setCurrentIndex(-1); // no entry: port number 0
}

namespace {

void ShowFileError(const char* what, const FileError& e)
{
    ShowMessageBox(BoxKind::Error,
                   QStringLiteral("Soubor %1 nelze %2.\n%3")
                       .arg(QDir::toNativeSeparators(e.FileName()), QString::fromUtf8(what), e.Reason()));
}

} // namespace

void TfrmMain::WriteCharacteristic(const QString& fileName, EmptyField empty)
{
    try {
        WriteWholeFile(fileName, FormatCharacteristicFile(FileTexts(), empty));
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
    LoadFields(ParseCharacteristicFile(content), QStringLiteral("Otevři..."), *name);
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

CurveSheet TfrmMain::FieldsSheet() const
{
    return DraftSheet(FileTexts(), std::string(1, LocaleDecimalSeparator()), CurrentFileName);
}

void TfrmMain::SaveClick()
{
    // Kept: the old program asked for a name whenever the current one was
    // shorter than "c:\x" could be; the name is empty until a file has been
    // opened or saved under a name in this run.
    if (CurrentFileName.size() < 4) {
        SaveAsClick();
        return;
    }
    WriteCharacteristic(CurrentFileName, EmptyField::Keep);
}

void TfrmMain::SaveAsClick()
{
    const std::optional<QString> name = dialogs_->ChooseSave();
    if (!name)
        return;
    CurrentFileName = *name;
    WriteCharacteristic(*name, EmptyField::WriteZero);
}

} // namespace sekvor
