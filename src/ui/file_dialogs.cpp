#include "file_dialogs.h"

#include "characteristic_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QStandardPaths>

namespace sekvor {

namespace {

CharacteristicDialogs::Hook& TheHook()
{
    static CharacteristicDialogs::Hook hook;
    return hook;
}

// Points the dialog at a folder, or at the folder of a file and selects it.
// A name that leads nowhere leaves the dialog's own start.
void StartAt(QFileDialog& d, const QString& folderOrFile)
{
    const QFileInfo info(folderOrFile);
    if (folderOrFile.isEmpty())
        return;
    if (info.isDir()) {
        d.setDirectory(info.absoluteFilePath());
    } else if (info.absoluteDir().exists()) {
        d.setDirectory(info.absolutePath());
        d.selectFile(info.fileName());
    }
}

} // namespace

CharacteristicDialogs::CharacteristicDialogs(QWidget* parent, QString historyFolder)
    : parent_(parent), history_(std::move(historyFolder))
{}
CharacteristicDialogs::~CharacteristicDialogs() = default; // the dialogs are the parent's children

void CharacteristicDialogs::SetHook(Hook hook)
{
    TheHook() = std::move(hook);
}

void CharacteristicDialogs::SetInitialFolder(const QString& folderOrFile)
{
    initial_ = folderOrFile;
    for (CharacteristicFileDialog* d : {open_, save_}) {
        if (d)
            StartAt(*d, initial_);
    }
}

namespace {

// With no folder from the settings file. On Windows a program started from
// the Start menu runs in its install folder, which users cannot write and
// do not look in: there the dialogs start in Documents, as Windows
// programs do.
QDir StartFolder(const QDir& elsewhere)
{
    if (QOperatingSystemVersion::currentType() != QOperatingSystemVersion::Windows)
        return elsewhere;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? elsewhere : QDir(documents);
}

} // namespace

CharacteristicFileDialog& CharacteristicDialogs::Dialog(DialogKind kind)
{
    CharacteristicFileDialog*& d = kind == DialogKind::Open ? open_ : save_;
    if (d)
        return *d;
    d = new CharacteristicFileDialog(parent_);
    // Qt's own dialog: the same on every desktop, and testable.
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setDefaultSuffix(QStringLiteral("txt"));
    if (kind == DialogKind::Open) {
        d->setObjectName(QStringLiteral("OpenDialog1"));
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setFileMode(QFileDialog::ExistingFile);
        d->setNameFilters({QStringLiteral("Text File (*.txt)"), QString(CharacteristicFileDialog::AllFilesFilter)});
        d->setDirectory(StartFolder(QDir::home())); // where Windows started at c:\ .
    } else {
        d->setObjectName(QStringLiteral("SaveDialog1"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setNameFilters({QStringLiteral("Text file (*.txt)"), QString(CharacteristicFileDialog::AllFilesFilter)});
        const QDir writeCom(QDir::current().filePath(QStringLiteral("WriteCom")));
        d->setDirectory(writeCom.exists() ? writeCom : StartFolder(QDir::current()));
        d->selectFile(QStringLiteral("Data"));
    }
    // The side bar lists only folders that exist.
    if (!history_.isEmpty() && QDir().mkpath(history_))
        d->AddSidebarPlace(history_, QStringLiteral("Historie přenosů"));
    const QStringList filters = d->nameFilters();
    d->selectNameFilter(filters.front());
    StartAt(*d, initial_);
    return *d;
}

std::optional<QString> CharacteristicDialogs::Run(DialogKind kind)
{
    CharacteristicFileDialog& d = Dialog(kind);
    if (TheHook())
        return TheHook()(kind, d);
    d.ListEveryNameUnderAllFiles();
    d.chosen.clear();
    if (d.exec() != QDialog::Accepted || d.chosen.isEmpty())
        return std::nullopt;
    return QFileInfo(d.chosen).absoluteFilePath();
}

std::optional<QString> CharacteristicDialogs::ChooseOpen()
{
    return Run(DialogKind::Open);
}
std::optional<QString> CharacteristicDialogs::ChooseSave()
{
    return Run(DialogKind::Save);
}

} // namespace sekvor
