// A file written in pieces (a long export): the whole of it or, after a
// cancel or a failed write, the old file, and never a temporary one left.

#include "files/file_io.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace sekvor {
namespace {

using test::TempDir;

class Pieces : public ::testing::Test {
protected:
    QString Folder() const { return QString::fromStdString(dir_.Path()); }
    QString Name() const { return Folder() + QStringLiteral("/export.csv"); }
    void WriteOld() const { WriteWholeFile(Name(), std::string("old")); }
    std::string Content() const
    {
        QFile f(Name());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    }
    QStringList Files() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden); }

private:
    TempDir dir_;
};

TEST_F(Pieces, AreWrittenWholeOrTheOldFileStays)
{
    const std::string big(std::size_t{3} << 20, 'x');
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        bool cancelled;
        bool written;
        std::string content;
    } rows[] = {
        {"pieces", {"ab", "", "cd"}, false, true, "abcd"},
        {"large pieces", {big, big, "end"}, false, true, big + big + "end"},
        {"cancelled", {"ab", "cd"}, true, false, "old"},
        {"nothing", {}, false, true, ""},
    };
    for (const auto& r : rows) {
        WriteOld();
        const std::atomic<bool> cancelled{r.cancelled};
        EXPECT_EQ(WriteWholeFile(Name(), r.pieces, &cancelled), r.written) << r.name;
        EXPECT_TRUE(Content() == r.content) << r.name;
        EXPECT_EQ(Files(), QStringList{QStringLiteral("export.csv")}) << r.name;
    }
}

TEST_F(Pieces, AFailedWriteIsReportedAndTheOldFileStays)
{
    // A folder in the way of the name.
    const QString folder = Folder() + QStringLiteral("/folder.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(WriteWholeFile(folder, std::vector<std::string>{"ab"}), FileError);

    // A write past the file-size limit fails with EFBIG in the second piece.
    WriteOld();
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit lower = old;
    lower.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
    try {
        WriteWholeFile(Name(), std::vector<std::string>{std::string(900 << 10, 'a'), std::string(900 << 10, 'b')});
        ADD_FAILURE() << "no error past the limit";
    } catch (const FileError& e) {
        EXPECT_EQ(e.FileName(), Name());
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(Files(), QStringList{QStringLiteral("export.csv")});
}

} // namespace
} // namespace sekvor
