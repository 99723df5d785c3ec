// sekvor-send and the history, as processes: --diff against the adapter's
// last stored curve, --note carried into the record whatever it holds, and
// many senders and windows recording and editing notes at once.

#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "child_process.h"
#include "files/log_index.h"
#include "files/transfer_history.h"
#include "files/transfer_log.h"
#include "pty_device.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sekvor {
namespace {

using test::ChildProcess;
using test::PtyDevice;
using test::TempDir;

// Ten values, one per line with CRLF ends. Only the fifth differs from Stored, 24 here against 22
// there, so a diff of the two has exactly one change to report, at 3000 ot/min.
const char* const Curve = "10\r\n12\r\n14\r\n16\r\n24\r\n24\r\n26\r\n28\r\n30\r\n30\r\n";
const char* const Stored = "10\r\n12\r\n14\r\n16\r\n22\r\n24\r\n26\r\n28\r\n30\r\n30\r\n";

// One home: its own config (the port link) and, unless shared, data.
class Home {
public:
    // The initializer of data_ calls dir_.Path(), so it works only while dir_ is the member
    // declared first. A data path passed in makes several homes write one history.
    explicit Home(std::string data = {}) : data_(data.empty() ? dir_.Path() + "/data" : std::move(data))
    {
        // PtyDevice gets this folder for its port link, so a Home has to be constructed before its
        // unit.
        std::filesystem::create_directories(dir_.Path() + "/sekvor/ports");
        std::filesystem::create_directories(dir_.Path() + "/no-system");
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before a child opens it. Binary mode keeps the CRLF bytes as written.
        std::ofstream(File(), std::ios::binary) << Curve;
    }
    std::string Ports() const { return dir_.Path() + "/sekvor/ports"; }
    std::string File() const { return dir_.Path() + "/curve.txt"; }
    QString History() const { return QString::fromStdString(data_) + "/sekvor/history"; }
    // Resolves the COM2 link to the real device path, the name a record carries as its adapter.
    // canonical() throws when the link is missing, so a PtyDevice for port 2 must exist first.
    std::string Device() const { return std::filesystem::canonical(Ports() + "/COM2").string(); }

    // Returns while the child is still running. A test that expects a transfer must serve the pty
    // before it waits for the exit, since the sender needs its answer to finish.
    std::unique_ptr<ChildProcess> Send(std::vector<std::string> args) const
    {
        // Shared by every Home in the process, so no two runs get the same output file. It is not
        // synchronised: call Send from one thread only.
        static int n = 0;
        return std::make_unique<ChildProcess>(
            SEKVOR_SEND_EXE, std::move(args),
            std::vector<std::string>{"XDG_CONFIG_HOME=" + dir_.Path(), "XDG_DATA_HOME=" + data_,
                                     "SEKVOR_SYSTEM_ROOT=" + dir_.Path() + "/no-system", "LC_ALL=C"},
            dir_.Path() + "/send-" + std::to_string(++n) + ".out");
    }

private:
    TempDir dir_;
    std::string data_;
};

// Waits for the child. Death by a signal gives -1, which can match none of the exit codes expected
// here (0, 14, 64), so a crash never passes as a refusal.
int ExitOf(ChildProcess& p)
{
    const int status = p.WaitStatus();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes two stored records for COM2: the first belongs to the given device, the later one to
// another adapter. The folder is made first because ofstream creates no directories.
void WriteHistory(const Home& h, const std::string& device)
{
    QDir().mkpath(h.History());
    std::ofstream(h.History().toStdString() + "/b.txt", std::ios::binary) << Stored;
    std::ofstream(h.History().toStdString() + "/transfers.log", std::ios::binary)
        << "2026-12-16 14:03:27 | COM2 | " << device << " | stored | b.txt | id=x | adapter=" << device << "\n"
        << "2026-12-16 15:00:00 | COM2 | /dev/other | stored | b.txt | id=y | adapter=someone else's\n";
}

TEST(SendHistory, DiffSaysWhatWouldChangeAndSendsNothing)
{
    Home h;
    PtyDevice unit(h.Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    {
        auto run = h.Send({"--diff", h.File()});
        EXPECT_EQ(ExitOf(*run), 0) << run->Output();
        EXPECT_NE(run->Output().find("zatím nebyla uložena žádná křivka"), std::string::npos) << run->Output();
    }
    // Written only now, because the run above needs a history with nothing in it.
    WriteHistory(h, h.Device());
    auto run = h.Send({"--diff", "--port", "2", h.File()});
    EXPECT_EQ(ExitOf(*run), 0) << run->Output();
    EXPECT_NE(run->Output().find("3000 ot/min: 22 → 24 (+2°)"), std::string::npos) << run->Output();
    // Speeds whose value is the same in both curves must not be listed.
    EXPECT_EQ(run->Output().find("1000 ot/min"), std::string::npos) << run->Output();
    // Both runs have exited by now, so a byte sent by either would show here.
    EXPECT_TRUE(unit.Read(1, 300).empty()) << "--diff sent something";
    EXPECT_FALSE(QFile::exists(h.History() + "/transfers.log.new"));
    // The record of the transfer is unchanged: --diff records nothing.
    EXPECT_EQ(TransferLog::Load(h.History()).Count(), 2);
}

// --diff prints what anyone could have written into the log (a forged
// restore point's name) with its control characters escaped, and says
// when the history cannot be read instead of "nothing stored yet".
TEST(SendHistory, DiffTellsAnUnreadableHistoryAndEscapesTheLog)
{
    Home h;
    PtyDevice unit(h.Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    QDir().mkpath(h.History());
    const std::string log = h.History().toStdString() + "/transfers.log";
    // The restore point's name holds raw ESC and BEL bytes, which a terminal would obey. No such
    // file is created, yet the run must still exit with 0 and print the name with each control
    // byte spelled out, ESC as the four characters \x1B.
    std::ofstream(log, std::ios::binary) << "2026-12-16 14:03:27+01:00 | COM2 | " << h.Device()
                                         << " | stored | \x1B]0;owned\x07\x1B[2J.txt | id=x\n";
    {
        auto run = h.Send({"--diff", h.File()});
        EXPECT_EQ(ExitOf(*run), 0) << run->Output();
        EXPECT_EQ(run->Output().find('\x1B'), std::string::npos) << run->Output();
        EXPECT_NE(run->Output().find("\\x1B]0;owned\\x07\\x1B[2J.txt"), std::string::npos) << run->Output();
    }
    // Each kind defeats a plain read differently: opening a fifo blocks until a writer comes, a
    // folder cannot be read as a file, and /dev/zero never ends. The run has to notice all three
    // and exit with 14.
    for (const char* kind : {"fifo", "folder", "zero"}) {
        // Clears whatever the previous step left, be it file, fifo or folder. remove_all does not
        // follow symlinks, so even a link to /dev/zero would only lose the link.
        std::filesystem::remove_all(log);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
        else if (std::string(kind) == "folder")
            std::filesystem::create_directory(log);
        else
            std::filesystem::create_symlink("/dev/zero", log);
        auto run = h.Send({"--diff", h.File()});
        EXPECT_EQ(ExitOf(*run), 14) << kind << ": " << run->Output();
        EXPECT_NE(run->Output().find("the history cannot be read"), std::string::npos) << kind << run->Output();
        EXPECT_EQ(run->Output().find("zatím nebyla uložena"), std::string::npos) << kind << run->Output();
    }
}

// A forged line's restore point outside the history folder is never read
// as the curve last stored.
TEST(SendHistory, DiffFollowsNoRestorePointOutOfTheHistory)
{
    Home h;
    PtyDevice unit(h.Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    QDir().mkpath(h.History());
    // Lands beside the history folder and holds a valid curve. Were the path followed, the 3000
    // ot/min line would appear, which the last check rules out.
    std::ofstream(h.History().toStdString() + "/../outside.txt", std::ios::binary) << Stored;
    std::ofstream(h.History().toStdString() + "/transfers.log", std::ios::binary)
        << "2026-12-16 14:03:27+01:00 | COM2 | " << h.Device() << " | stored | ../outside.txt | id=x\n";
    auto run = h.Send({"--diff", h.File()});
    EXPECT_EQ(ExitOf(*run), 0) << run->Output();
    EXPECT_NE(run->Output().find("není ve složce historie"), std::string::npos) << run->Output();
    EXPECT_EQ(run->Output().find("3000 ot/min"), std::string::npos) << run->Output();
}

// What --diff cannot do is refused, not ignored: it sends nothing, so it
// records no note and has no transfer to print; and a PDF has no "-".
TEST(SendHistory, OptionsThatCannotBeHonouredAreBadUsage)
{
    Home h;
    PtyDevice unit(h.Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    // In the home's folder: a file "-" would be made where the run starts.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path home = std::filesystem::path(h.File()).parent_path();
    // The working directory belongs to the whole process and is inherited by the children, so
    // relative output names land in the home. The loop uses EXPECT only: an ASSERT would return
    // before the old directory is restored and leave later tests in a removed or foreign folder.
    std::filesystem::current_path(home);
    // The third row has no --diff, so accepting its "-" would start a real transfer; that is why
    // the unit is checked after every row.
    const std::vector<std::string> rows[] = {
        {"--diff", "--note", "Fabia", h.File()},
        {"--diff", "--sheet", "out.pdf", h.File()},
        {"--sheet", "-", h.File()},
    };
    for (const std::vector<std::string>& args : rows) {
        auto run = h.Send(args);
        EXPECT_EQ(ExitOf(*run), 64) << args[1] << ": " << run->Output();
        EXPECT_TRUE(unit.Read(1, 300).empty()) << args[1] << ": something was sent";
        EXPECT_FALSE(std::filesystem::exists(home / "-") || std::filesystem::exists(home / "out.pdf")) << args[1];
    }
    std::filesystem::current_path(before);
}

TEST(SendHistory, NoteOfAnyBytesGoesIntoTheRecord)
{
    Home h;
    PtyDevice unit(h.Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    // Holds what could break a line-based record: the field separator, a newline and bytes that
    // are not valid UTF-8. The note must come back byte for byte, still as one record.
    const std::string note = "Octavia | p. Novák\nřádek 2 \xFF\xFE 100%";
    auto run = h.Send({"--note", note, h.File()});
    // Order matters: take the whole frame, answer, then wait. Waiting for the exit first would
    // leave the sender without its reply.
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize);
    ASSERT_TRUE(unit.Write(std::string(1, static_cast<char>(ReplyStored))));
    EXPECT_EQ(ExitOf(*run), 0) << run->Output();
    const TransferLog log = TransferLog::Load(h.History());
    EXPECT_FALSE(log.Problems().Any());
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.At(0).note.toStdString(), note);
    EXPECT_EQ(log.At(0).adapter.toStdString(), h.Device());
    EXPECT_TRUE(log.At(0).Stored());
}

// Eight senders with a unit each and two windows (processes that record
// and edit notes as the window does), all on one history at once.
TEST(SendHistory, EightSendersAndTwoWindowsLoseNoLineAndNoNote)
{
    constexpr int Senders = 8;
    constexpr int Windows = 2;
    constexpr int Transfers = 100;
    TempDir shared;
    const std::string data = shared.Path() + "/data";
    const QString history = QString::fromStdString(data) + "/sekvor/history";
    QDir().mkpath(history);
    std::vector<pid_t> windows;
    for (int w = 0; w < Windows; ++w) {
        // Forked before any unit exists, so the windows inherit no pty descriptors from this test.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Built after the fork, so the windows share no history object. The child leaves by
            // _exit, which runs no destructors: each record must be written by the calls
            // themselves, and the parent's shared folder is left alone.
            TransferHistory h(history);
            for (int t = 0; t < Transfers; ++t) {
                h.SetNextNote(QStringLiteral("window %1 transfer %2 |\n").arg(w).arg(t).toUtf8());
                h.FrameWritten({}, 1, "/dev/window" + std::to_string(w));
                h.Answered(std::string(1, static_cast<char>(ReplyStored)));
                AppendNoteEdit(history, QStringLiteral("edit-%1-%2").arg(w).arg(t), "edited");
            }
            ::_exit(0);
        }
        windows.push_back(pid);
    }
    std::vector<std::unique_ptr<Home>> homes;
    std::vector<std::unique_ptr<PtyDevice>> units;
    for (int s = 0; s < Senders; ++s) {
        // Own ports folder but common data: every sender opens COM2 and reaches its own unit,
        // while all records go to one log.
        homes.push_back(std::make_unique<Home>(data));
        units.push_back(std::make_unique<PtyDevice>(homes.back()->Ports(), 2));
        ASSERT_TRUE(units.back()->Ok());
    }
    for (int t = 0; t < Transfers; ++t) {
        std::vector<std::unique_ptr<ChildProcess>> runs;
        for (int s = 0; s < Senders; ++s)
            runs.push_back(
                homes[s]->Send({"--note", "sender " + std::to_string(s) + " transfer " + std::to_string(t) + " | x",
                                homes[s]->File()}));
        std::vector<std::string> frames(Senders);
        // Polls the units in turn, as all eight senders wait at once. The count bounds the loop if
        // some frame never completes.
        for (int spins = 0; spins < 3000; ++spins) {
            bool all = true;
            for (int s = 0; s < Senders; ++s) {
                // A unit with a full frame has been answered already; skipping it keeps the reply
                // to one per transfer.
                if (frames[s].size() == TransferFrameSize)
                    continue;
                // Frames may arrive in pieces, so only the missing bytes are asked for.
                frames[s] += units[s]->Read(TransferFrameSize - frames[s].size(), 10);
                if (frames[s].size() == TransferFrameSize)
                    units[s]->Write("\x03");
                all = all && frames[s].size() == TransferFrameSize;
            }
            if (all)
                break;
        }
        for (auto& run : runs)
            ASSERT_EQ(ExitOf(*run), 0) << run->Output();
    }
    // The log is loaded only after every writer has ended, so the counts below are final.
    for (const pid_t pid : windows) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const TransferLog log = TransferLog::Load(history);
    EXPECT_FALSE(log.Problems().Any());
    // (8 + 2) * 100 = 1000 records.
    ASSERT_EQ(log.Count(), (Senders + Windows) * Transfers);
    // Each note names its writer and transfer, so all are distinct. A set of 1000 shows that none
    // was lost or replaced by a copy of another, which the record count alone would miss.
    std::set<QByteArray> notes;
    for (int i = 0; i < log.Count(); ++i) {
        const TransferRecord r = log.At(i);
        notes.insert(r.note);
        EXPECT_TRUE(QFile::exists(log.RestorePointPath(r))) << r.restorePoint.toStdString();
    }
    EXPECT_EQ(notes.size(), std::size_t{(Senders + Windows) * Transfers});
    QFile edits(history + "/notes.log");
    ASSERT_TRUE(edits.open(QIODevice::ReadOnly));
    // One line per edit: 2 * 100 = 200.
    EXPECT_EQ(edits.readAll().count('\n'), Windows * Transfers);
}

} // namespace
} // namespace sekvor
