#include "characteristic_file_dialog.h"

#include <QFileInfo>
#include <QFileSystemModel>

namespace sekvor {

CharacteristicFileDialog::CharacteristicFileDialog(QWidget* parent) : QFileDialog(parent)
{
    // Emitted after the dialog has applied the entry's own pattern.
    connect(this, &QFileDialog::filterSelected, this, [this] { ListEveryNameUnderAllFiles(); });
}

void CharacteristicFileDialog::ListEveryNameUnderAllFiles()
{
    if (selectedNameFilter() != AllFilesFilter)
        return;
    if (auto* model = findChild<QFileSystemModel*>())
        model->setNameFilters({QStringLiteral("*")});
}

void CharacteristicFileDialog::accept()
{
    const QString suffix = defaultSuffix();
    if (acceptMode() == AcceptOpen) {
        // The default extension is for a name that does not exist as typed:
        // "noext" that exists opens as "noext", not "noext.txt".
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

} // namespace sekvor
