#include "characteristic_file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QScrollBar>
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

void CharacteristicFileDialog::done(int result)
{
    // The file name's completion list is a window of its own, not the
    // dialog's child: when Enter in the list accepts the dialog, it would
    // stay over the main window until the next click.
    for (QCompleter* completer : findChildren<QCompleter*>()) {
        if (QAbstractItemView* list = completer->popup())
            list->hide();
    }
    QFileDialog::done(result);
}

void CharacteristicFileDialog::showEvent(QShowEvent* event)
{
    FitSidebar();
    QFileDialog::showEvent(event);
}

void CharacteristicFileDialog::FitSidebar()
{
    // Qt sizes the side bar by its first place ("Computer") and clips a
    // longer one ("Historie přenosů"); it is measured once the fonts are
    // known, here at showing.
    auto* sidebar = findChild<QListView*>(QStringLiteral("sidebar"));
    if (sidebar == nullptr || sidebar->model() == nullptr)
        return;
    sidebar->ensurePolished();
    const int longest = sidebar->sizeHintForColumn(0);
    if (longest <= 0)
        return;
    // Room for a scroll bar too, so that more places never clip a label.
    const int scrollBar = sidebar->verticalScrollBar()->sizeHint().width();
    sidebar->setMinimumWidth(longest + 2 * sidebar->frameWidth() + scrollBar);
}

} // namespace sekvor
