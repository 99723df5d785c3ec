// The history table's rows across new readings of the log and as the user
// types a search: the records a selection and a persistent index point at
// stay theirs.

#include "files/log_index.h"
#include "temp_dir.h"
#include "workshop/history_model.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

namespace sekvor {

class HistoryModelTest : public QObject {
    Q_OBJECT

    test::TempDir dir_;

    QString Folder() const { return QString::fromStdString(dir_.Path()) + QStringLiteral("/history"); }

    // Records r<from> ... r<to - 1>, oldest first; every third one stored.
    static QByteArray Lines(int from, int to)
    {
        QByteArray out;
        for (int i = from; i < to; ++i)
            out += QStringLiteral("2026-12-16 14:%1:00+01:00 | COM1 | /dev/pts/1 | %2 |  | id=r%3 | note=n%3\n")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 3 == 0 ? QStringLiteral("stored") : QStringLiteral("no answer"))
                       .arg(i)
                       .toLatin1();
        return out;
    }
    void Write(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) const
    {
        QDir().mkpath(Folder());
        QFile f(Folder() + QStringLiteral("/transfers.log"));
        QVERIFY(f.open(mode));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    std::shared_ptr<const TransferLog> Read(qint64 cap = TransferLog::DefaultCapBytes) const
    {
        return std::make_shared<const TransferLog>(TransferLog::Load(Folder(), cap));
    }
    static QString IdAt(const QModelIndex& i)
    {
        return static_cast<const HistoryFilter*>(i.model())->Record(i.row()).id;
    }

private slots:
    void aSelectionStaysOnItsRecordsAcrossReadings()
    {
        Write(Lines(0, 50));
        HistoryModel source;
        HistoryFilter rows(&source);
        QItemSelectionModel selection(&rows);
        rows.SetLog(Read(600)); // a first reading of the newest lines
        rows.Filter({});
        const int first = rows.rowCount();
        QVERIFY(first > 0 && first < 50);
        selection.select(rows.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QPersistentModelIndex newest(rows.index(0, 0));
        const QPersistentModelIndex oldest(rows.index(first - 1, 0));
        const QString selected = IdAt(rows.index(2, 0));
        const QString oldestId = IdAt(oldest);

        rows.SetLog(Read()); // the rest of the log, older lines below
        QCOMPARE(rows.rowCount(), 50);
        QCOMPARE(IdAt(newest), QStringLiteral("r49"));
        QCOMPARE(IdAt(oldest), oldestId);
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(IdAt(selection.selectedRows().front()), selected);

        Write(Lines(50, 53), QIODevice::Append); // three transfers meanwhile
        rows.SetLog(Read());
        QCOMPARE(rows.rowCount(), 53);
        QCOMPARE(newest.row(), 3);
        QCOMPARE(IdAt(newest), QStringLiteral("r49"));
        QCOMPARE(IdAt(selection.selectedRows().front()), selected);

        // The size cap now leaves the oldest out: its index goes with it.
        const QPersistentModelIndex r0(rows.index(52, 0));
        QCOMPARE(IdAt(r0), QStringLiteral("r0"));
        rows.SetLog(Read(2000));
        QVERIFY(!r0.isValid());
        QCOMPARE(IdAt(newest), QStringLiteral("r49"));
        QCOMPARE(IdAt(selection.selectedRows().front()), selected);
    }

    void typingKeepsTheSelectionOnWhatStillPasses()
    {
        Write(Lines(0, 40));
        HistoryModel source;
        HistoryFilter rows(&source);
        QItemSelectionModel selection(&rows);
        rows.SetLog(Read());
        rows.Filter({});
        int row = 0;
        while (IdAt(rows.index(row, 0)) != QStringLiteral("r33"))
            ++row;
        selection.select(rows.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        for (const char* typed : {"n", "n3", "n33", "n3", "", "uloženo"}) {
            rows.Filter({QString::fromUtf8(typed)});
            QVERIFY2(selection.selectedRows().size() == 1, typed);
            QCOMPARE(IdAt(selection.selectedRows().front()), QStringLiteral("r33"));
        }
        QCOMPARE(rows.rowCount(), 14); // r0, r3 ... r39
        rows.Filter({QStringLiteral("n1")});
        QVERIFY(selection.selectedRows().isEmpty());
        // A rewritten log is another log: the table starts anew.
        Write(Lines(0, 5));
        rows.SetLog(Read());
        rows.Filter({});
        QCOMPARE(rows.rowCount(), 5);
        QCOMPARE(IdAt(rows.index(0, 0)), QStringLiteral("r4"));
    }

    // Views take the rows a step per turn of the event loop, beyond as many
    // as they held before; the search, the count and the records know them
    // all at once, and a selected record pushed down by newer ones stays.
    void theViewsTakeRowsAStepATime()
    {
        Write(Lines(0, 50));
        HistoryModel source;
        HistoryFilter rows(&source, nullptr, 8);
        QItemSelectionModel selection(&rows);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        rows.SetLog(Read());
        QCOMPARE(rows.rowCount(), 8);
        QCOMPARE(rows.Found(), 50);
        QCOMPARE(rows.Record(49).id, QStringLiteral("r0"));
        QVERIFY(!rows.index(8, 0).isValid());
        QVERIFY(QTest::qWaitFor([&] { return rows.rowCount() == 50; }));
        QCOMPARE(inserted.size(), 6); // 8 + 6 steps of 8 or fewer
        QCOMPARE(IdAt(rows.index(49, 0)), QStringLiteral("r0"));

        // As many as before at once; more a step at a time.
        rows.Filter({QStringLiteral("n1")});
        QCOMPARE(rows.rowCount(), rows.Found());
        rows.Filter({});
        QCOMPARE(rows.rowCount(), 50);
        selection.select(rows.index(45, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Write(Lines(50, 70), QIODevice::Append);
        rows.SetLog(Read());
        QCOMPARE(rows.Found(), 70);
        QVERIFY(rows.rowCount() >= 66 && rows.rowCount() < 70);
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(IdAt(selection.selectedRows().front()), QStringLiteral("r4"));
        QVERIFY(QTest::qWaitFor([&] { return rows.rowCount() == 70; }));
    }
};

} // namespace sekvor

QTEST_GUILESS_MAIN(sekvor::HistoryModelTest)
#include "history_model_test.moc"
