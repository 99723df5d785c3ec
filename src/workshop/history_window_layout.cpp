// The controls of the history window and what they are tied to.

#include "characteristic/advance_table.h"
#include "history_model.h"
#include "history_window.h"
#include "widgets/chart_widget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace sekvor {

namespace {

// Gives a new widget its object name and hands back the same pointer in its own type, so that
// creating, naming and storing fit in one expression. Names are read as Latin-1, so a Czech letter
// outside that set would come out wrong.
template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

constexpr int ReloadDelayMs = 300; // a burst of appends is read once

} // namespace

QString TransfersText(int count)
{
    // Czech as Qt's own plural rules have it: one, two to four, the rest
    // (0, 5 and up, 22 alike: "22 přenosů").
    if (count == 1)
        return QStringLiteral("1 přenos");
    // Only the number itself counts, not its last digit: 3 gives "3 přenosy", while 23 falls
    // through to the last form, as do 0 and a negative count.
    if (count >= 2 && count <= 4)
        return QStringLiteral("%1 přenosy").arg(count);
    return QStringLiteral("%1 přenosů").arg(count);
}

// Makes the upper part of the window, then lets BuildLowerPart add the rest. It must run before
// Connect, which uses these pointers and the selection model that setModel creates. Widgets made
// here without a parent get their owner when they are put into the layout set on the window.
void HistoryWindow::Build()
{
    auto* searchRow = new QHBoxLayout;
    search_ = Named(new QLineEdit, "Search");
    search_->setPlaceholderText(QStringLiteral("Hledat: poznámka, adaptér, port, výsledek, datum"));
    search_->setClearButtonEnabled(true);
    storedOnly_ = Named(new QCheckBox(QStringLiteral("Jen uložené")), "StoredOnly");
    withoutSimulator_ = Named(new QCheckBox(QStringLiteral("Bez simulátoru")), "WithoutSimulator");
    withoutSimulator_->setToolTip(QStringLiteral("Skrýt přenosy do simulátoru sekvor-sim, které žádná jednotka nemá"));
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(storedOnly_);
    searchRow->addWidget(withoutSimulator_);

    status_ = Named(new QLabel, "Status");
    status_->setWordWrap(true);

    // The table is given the filter, not the model beneath it, so a row number taken from the
    // table counts the filtered rows.
    model_ = new HistoryFilter(new HistoryModel(this), this);
    table_ = Named(new QTableView, "Table");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // The header is hidden but still sets the row heights; Fixed keeps them from being fitted to
    // the contents or dragged.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The last visible column takes the width that is left, so a width set for it below does not
    // hold.
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setWordWrap(false);
    // The time and the port whole, from the font in use; the note, which the
    // technician searches by, in view at the window's first size.
    const QFontMetrics fm = table_->fontMetrics();
    // A measured text leaves out the cell's own margins; two widths of M are added to make up for
    // them.
    const int pad = 2 * fm.horizontalAdvance(QLatin1Char('M'));
    table_->setColumnWidth(HistoryModel::Time, fm.horizontalAdvance(QStringLiteral("2026-12-17 00:00:00")) + pad);
    table_->setColumnWidth(HistoryModel::Port, fm.horizontalAdvance(QStringLiteral("COM4")) + pad);
    // About fourteen average characters and no pad: a longer adapter name is cut short, since the
    // table does not wrap.
    table_->setColumnWidth(HistoryModel::Adapter, 14 * fm.averageCharWidth());
    table_->setColumnWidth(HistoryModel::Outcome, fm.horizontalAdvance(QStringLiteral("chyba přenosu")) + pad);
    table_->setColumnWidth(HistoryModel::Note, 200);

    chart_ = new ChartWidget;
    chart_->setObjectName(QStringLiteral("HistoryChart"));
    chart_->setMinimumSize(320, 240);
    detail_ = Named(new QPlainTextEdit, "Detail");
    detail_->setReadOnly(true);
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(chart_, 3);
    sideLayout->addWidget(detail_, 2);

    auto* split = new QSplitter;
    split->addWidget(table_);
    split->addWidget(side);
    // The factors weigh how a change in the window's width is shared out. They do not fix a ratio
    // of 3 to 2, because QSplitter also takes account of the sizes the two parts start with.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(status_);
    // The splitter alone has a stretch factor here, so a taller window gives its extra height to
    // the table, chart and detail, not to the rows around them.
    layout->addWidget(split, 1);
    BuildLowerPart(*layout);
}

// Called as the last step of Build with the layout already set on the window, so that each row
// added to it passes its widgets to the window.
void HistoryWindow::BuildLowerPart(QVBoxLayout& layout)
{
    auto* buttons = new QHBoxLayout;
    load_ = Named(new QPushButton(QStringLiteral("Načíst do polí")), "LoadIntoFields");
    copy_ = Named(new QPushButton(QStringLiteral("Kopírovat hodnoty")), "CopyValues");
    editNote_ = Named(new QPushButton(QStringLiteral("Upravit poznámku…")), "EditNote");
    export_ = Named(new QPushButton(QStringLiteral("Export CSV…")), "ExportCsv");
    import_ = Named(new QPushButton(QStringLiteral("Import CSV…")), "ImportCsv");
    print_ = Named(new QPushButton(QStringLiteral("Tisk…")), "PrintSheet");
    pdf_ = Named(new QPushButton(QStringLiteral("Uložit PDF…")), "SavePdf");
    // The order of this list is the order on the screen.
    for (QPushButton* b : {load_, copy_, editNote_, export_, import_, print_, pdf_})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* noteRow = new QHBoxLayout;
    note_ = Named(new QLineEdit, "NextNote");
    note_->setPlaceholderText(QStringLiteral("vozidlo, zákazník, důvod – připojí se k příštímu přenosu"));
    noteRow->addWidget(new QLabel(QStringLiteral("Poznámka")));
    noteRow->addWidget(note_, 1);
    // A unit that did not answer gets the same car's note on the next try.
    noteRow->addWidget(
        Named(new QLabel(QStringLiteral("zůstane u každého pokusu, dokud jednotka křivku neuloží")), "NextNoteKept"));

    auto* optionRow = new QHBoxLayout;
    showDifference_ = Named(new QCheckBox(QStringLiteral("Před přenosem ukázat rozdíl")), "ShowDifference");
    warnDegrees_ = Named(new QDoubleSpinBox, "WarnDegrees");
    warnDegrees_->setRange(MinAllowedAdvance, MaxAllowedAdvance);
    warnDegrees_->setDecimals(1);
    warnDegrees_->setSingleStep(0.5);
    warnDegrees_->setSuffix(QStringLiteral("°"));
    optionRow->addWidget(showDifference_);
    optionRow->addSpacing(16);
    optionRow->addWidget(new QLabel(QStringLiteral("Varovat při změně o více než")));
    optionRow->addWidget(warnDegrees_);
    optionRow->addStretch(1);

    live_ = Named(new QLabel, "LiveDifference");
    live_->setWordWrap(true);
    // By default a label guesses the format, and a text that looks like HTML would be shown as
    // markup.
    live_->setTextFormat(Qt::PlainText);
    live_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for a heading, several changes and the warning, so that the
    // controls above do not move while one types.
    live_->setMinimumHeight(live_->fontMetrics().lineSpacing() * 8);

    layout.addLayout(buttons);
    layout.addLayout(noteRow);
    layout.addLayout(optionRow);
    layout.addWidget(live_);

    // The stored options go in before Connect runs: setChecked and setValue emit their signals,
    // and with StoreOptions already tied to them, loading would write the options back.
    const HistoryOptions o = LoadHistoryOptions();
    showDifference_->setChecked(o.showDifference);
    // The spin box fits the value to the range and the one decimal set above: a stored 2.04 shows
    // as 2.0, and one beyond the largest allowed advance shows as that limit.
    warnDegrees_->setValue(o.warnDegrees);

    // No path is given to the watcher here; it reports nothing until one is added.
    watcher_ = new QFileSystemWatcher(this);
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(ReloadDelayMs);
}

// Ties the controls to the window's methods. It needs all that Build made and must run once only,
// as a second call would make every action happen twice.
void HistoryWindow::Connect()
{
    connect(search_, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(storedOnly_, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(withoutSimulator_, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    // This selection model belongs to the model now set: another setModel on the table would
    // create a new one and leave this connection behind. Qt also clears the selection without this
    // signal when the model is reset.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { ShowSelection(); });
    connect(load_, &QPushButton::clicked, this, [this] { LoadIntoFields(); });
    connect(copy_, &QPushButton::clicked, this, [this] { CopyValues(); });
    connect(editNote_, &QPushButton::clicked, this, [this] { EditNote(); });
    connect(export_, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(import_, &QPushButton::clicked, this, [this] { ImportCsv(); });
    // Printing and PDF share one request; the flag is true for the PDF.
    connect(print_, &QPushButton::clicked, this, [this] { RequestSheet(false); });
    connect(pdf_, &QPushButton::clicked, this, [this] { RequestSheet(true); });
    connect(showDifference_, &QCheckBox::toggled, this, [this] { StoreOptions(); });
    // With Qt's default keyboard tracking this runs while the number is being typed: 12 stores 1
    // first and then 12. The live text is redone each time, whereas the check box above is only
    // stored.
    connect(warnDegrees_, &QDoubleSpinBox::valueChanged, this, [this] {
        StoreOptions();
        ShowLive();
    });
    // Starting a running timer begins its interval again, so the delay counts from the last
    // change: changes at 0, 100 and 250 ms give one Reload at about 550 ms. The empty qOverload
    // picks the start without arguments, which drops the path the signal carries.
    connect(watcher_, &QFileSystemWatcher::fileChanged, reloadTimer_, qOverload<>(&QTimer::start));
    // QFileSystemWatcher stops following a file that is renamed or removed; a watched directory
    // still reports when a new one takes its place.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, reloadTimer_, qOverload<>(&QTimer::start));
    connect(reloadTimer_, &QTimer::timeout, this, [this] { Reload(); });
}

} // namespace sekvor
