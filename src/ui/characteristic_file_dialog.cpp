#include "characteristic_file_dialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QUrl>

namespace sekvor {

namespace {

// Where the side bar's model keeps a place's address (QUrlModel::UrlRole).
constexpr int SidebarUrlRole = Qt::UserRole + 1;

} // namespace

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

void CharacteristicFileDialog::AddSidebarPlace(const QString& folder, const QString& label)
{
    const QUrl url = QUrl::fromLocalFile(folder);
    QList<QUrl> places = sidebarUrls();
    if (!places.contains(url))
        places << url;
    setSidebarUrls(places);
    auto* sidebar = findChild<QListView*>(QStringLiteral("sidebar"));
    QAbstractItemModel* model = sidebar ? sidebar->model() : nullptr;
    if (model == nullptr)
        return;
    // The side bar names a place after its folder again whenever the folder
    // changes; put the label back each time.
    const auto relabel = [model, url, label] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(SidebarUrlRole).toUrl() == url && index.data().toString() != label)
                model->setData(index, label);
        }
    };
    relabel();
    connect(model, &QAbstractItemModel::dataChanged, this, relabel);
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
