#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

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

const QString AllFilesFilter = QStringLiteral("All file (*.*)");

// Qt reads the pattern of "All file (*.*)" literally, so names without a
// dot would be hidden; the entry keeps its label and lists every name.
void ListEveryNameUnderAllFiles(QFileDialog& d)
{
    if (d.selectedNameFilter() != AllFilesFilter)
        return;
    if (auto* model = d.findChild<QFileSystemModel*>())
        model->setNameFilters({QStringLiteral("*")});
}

// The chosen name is taken when the dialog accepts, because the default
// extension may be set back on afterwards.
class CharacteristicFileDialog : public QFileDialog {
public:
    explicit CharacteristicFileDialog(QWidget* parent) : QFileDialog(parent)
    {
        connect(this, &QFileDialog::filterSelected, this, [this] { ListEveryNameUnderAllFiles(*this); });
    }

    QString chosen;

    void accept() override
    {
        const QString suffix = defaultSuffix();
        if (acceptMode() == AcceptOpen) {
            // The default extension is for a name that does not exist as
            // typed: "noext" that exists opens as "noext", not "noext.txt".
            setDefaultSuffix(QString());
            const QStringList asTyped = selectedFiles();
            if (asTyped.size() != 1 || !QFileInfo::exists(asTyped.front()))
                setDefaultSuffix(suffix);
        }
        const QStringList files = selectedFiles();
        chosen = files.isEmpty() ? QString() : files.front();
        QFileDialog::accept();
        setDefaultSuffix(suffix);
    }
};

} // namespace

CharacteristicDialogs::CharacteristicDialogs(QWidget* parent) : parent_(parent) {}
CharacteristicDialogs::~CharacteristicDialogs() = default; // the dialogs are the parent's children

void CharacteristicDialogs::SetHook(Hook hook)
{
    TheHook() = std::move(hook);
}

void CharacteristicDialogs::SetInitialFolder(const QString& folderOrFile)
{
    initial_ = folderOrFile;
    for (QFileDialog* d : {open_, save_}) {
        if (d)
            StartAt(*d, initial_);
    }
}

QFileDialog& CharacteristicDialogs::Dialog(DialogKind kind)
{
    QFileDialog*& d = kind == DialogKind::Open ? open_ : save_;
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
        d->setNameFilters({QStringLiteral("Text File (*.txt)"), AllFilesFilter});
        d->setDirectory(QDir::home()); // where Windows started at c:\ .
    } else {
        d->setObjectName(QStringLiteral("SaveDialog1"));
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
        d->setNameFilters({QStringLiteral("Text file (*.txt)"), AllFilesFilter});
        const QDir writeCom(QDir::current().filePath(QStringLiteral("WriteCom")));
        d->setDirectory(writeCom.exists() ? writeCom : QDir::current());
        d->selectFile(QStringLiteral("Data"));
    }
    d->selectNameFilter(d->nameFilters().front());
    StartAt(*d, initial_);
    return *d;
}

std::optional<QString> CharacteristicDialogs::Run(DialogKind kind)
{
    QFileDialog& d = Dialog(kind);
    ListEveryNameUnderAllFiles(d);
    if (TheHook())
        return TheHook()(kind, d);
    auto& dialog = static_cast<CharacteristicFileDialog&>(d);
    dialog.chosen.clear();
    if (d.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.chosen).absoluteFilePath();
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
