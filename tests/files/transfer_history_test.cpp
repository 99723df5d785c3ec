// The names of the restore points, as the README gives them: the local time
// of the answer, and " (2)", " (3)" for more within the same second.

#include "characteristic/reply.h"
#include "curves.h"
#include "files/transfer_history.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace sekvor {
namespace {

using test::Flat;
using test::TempDir;

// Three curves stored in a row; the names of the restore points.
QStringList StoreThree(const QString& folder)
{
    TransferHistory history(folder);
    const char stored[] = {static_cast<char>(ReplyStored)};
    for (const char* text : {"10", "20", "30"}) {
        history.FrameWritten(Flat(text), 2, "/dev/ttyUSB0");
        history.Answered(std::string_view(stored, 1));
    }
    return QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
}

// The time part of each name.
QSet<QString> Stems(const QStringList& names)
{
    static const QRegularExpression suffix(QStringLiteral(R"(( \(\d+\))?\.txt$)"));
    QSet<QString> stems;
    for (QString name : names)
        stems.insert(name.remove(suffix));
    return stems;
}

TEST(TransferHistory, NamesMoreRestorePointsInOneSecondWithANumberInBrackets)
{
    bool checked = false;
    for (int attempt = 0; attempt < 5 && !checked; ++attempt) {
        TempDir dir;
        const QString folder = QString::fromStdString(dir.Path()) + QStringLiteral("/history");
        const QStringList names = StoreThree(folder);
        if (Stems(names).size() > 1)
            continue; // the clock crossed a second between them: again
        checked = true;
        ASSERT_EQ(names.size(), 3) << names.join(QLatin1Char(',')).toStdString();
        const QString stem = *Stems(names).begin();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d$)")).match(stem).hasMatch())
            << stem.toStdString();
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
                  QSet<QString>({stem + QStringLiteral(".txt"), stem + QStringLiteral(" (2).txt"),
                                 stem + QStringLiteral(" (3).txt")}));
        // Each log line names its own restore point, and the second holds
        // the second curve.
        QFile log(folder + QStringLiteral("/transfers.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[1].contains("| stored | " + (stem + QStringLiteral(" (2).txt | ")).toUtf8()))
            << lines[1].toStdString();
        QFile second(folder + QLatin1Char('/') + stem + QStringLiteral(" (2).txt"));
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        EXPECT_TRUE(second.readAll().startsWith("20\r\n"));
    }
    EXPECT_TRUE(checked) << "the clock crossed a second in every attempt";
}

} // namespace
} // namespace sekvor
