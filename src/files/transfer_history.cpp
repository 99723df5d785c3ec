#include "transfer_history.h"

#include "base/app_paths.h"
#include "characteristic/reply.h"
#include "characteristic_file.h"
#include "file_io.h"
#include "files_log.h"
#include "native_file.h"
#include "transfer_log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sekvor {

namespace {

constexpr QLatin1StringView LogName("transfers.log");

QString OutcomeOf(unsigned char answer)
{
    switch (answer) {
    case ReplyStored: return QStringLiteral("stored");
    case ReplyTransferError: return QStringLiteral("transfer error");
    case ReplyNoEeprom: return QStringLiteral("no EEPROM");
    default: return QStringLiteral("other answer %1").arg(QString::number(answer, 16).toUpper(), 2, QLatin1Char('0'));
    }
}

void AppendLine(const QString& path, const QByteArray& line)
{
    if (const std::optional<QString> reason = AppendOnce(path, line))
        throw FileError(path, *reason);
}

} // namespace

QString HistoryFolder()
{
    const std::string data = DataFolder();
    return data.empty() ? QString() : QString::fromStdString(data) + QStringLiteral("/history");
}

TransferHistory::TransferHistory(QString folder) : folder_(std::move(folder)) {}

TransferHistory::~TransferHistory() = default;

void TransferHistory::FrameWritten(const AdvanceBreakpoints& fileTexts, int port, const std::string& device)
{
    Interrupted();
    // Right after the write, on the way to the answer: nothing slow here.
    const QString node = QFile::decodeName(device.c_str());
    frame_ = Frame{fileTexts,
                   port,
                   node,
                   QDateTime::currentDateTimeUtc(),
                   false,
                   NewRecordId(),
                   node == adapterDevice_ ? adapterName_ : QString(),
                   std::exchange(nextNote_, {})};
}

void TransferHistory::SetAdapter(const std::string& device, QString name)
{
    adapterDevice_ = QFile::decodeName(device.c_str());
    adapterName_ = std::move(name);
}

void TransferHistory::Answered(std::string_view bytes)
{
    if (bytes.empty() || !frame_)
        return;
    Frame frame = std::move(*frame_);
    frame_.reset();
    if (frame.timedOut)
        frame.id = NewRecordId(); // a line of its own beside the "no answer"
    const auto answer = static_cast<unsigned char>(bytes.front());
    QString outcome = OutcomeOf(answer);
    if (frame.timedOut)
        outcome += QStringLiteral(" (late answer)");
    const QString restorePoint = answer == ReplyStored ? WriteRestorePoint(frame) : QString();
    Record(frame, outcome, restorePoint);
}

void TransferHistory::TimedOut()
{
    if (!frame_ || frame_->timedOut)
        return;
    frame_->timedOut = true;
    Record(*frame_, QStringLiteral("no answer"), QString());
}

void TransferHistory::PortFailed(std::string_view what)
{
    if (!frame_)
        return;
    const Frame frame = std::move(*frame_);
    frame_.reset();
    // After "no answer" the frame only waited for a late answer, which can
    // no longer come; its line stands.
    if (!frame.timedOut)
        Record(
            frame,
            QStringLiteral("port error (%1)").arg(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size()))),
            QString());
}

void TransferHistory::Interrupted()
{
    if (frame_ && !frame_->timedOut)
        Record(*frame_, QStringLiteral("interrupted"), QString());
    frame_.reset();
}

QString TransferHistory::WriteRestorePoint(const Frame& frame)
{
    // Named by the local time of the answer, so they sort by it; a second
    // one within the same second gets a number, never the first one's name.
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    if (!Usable())
        return {};
    try {
        if (!QDir().mkpath(folder_))
            throw FileError::FolderNotMade(folder_);
        // Claimed in one step: another process recording in the same second
        // takes the next number instead of overwriting this one.
        return WriteNewFile(
            folder_,
            [&](int n) {
                return n == 1 ? stem + QStringLiteral(".txt") : QStringLiteral("%1 (%2).txt").arg(stem).arg(n);
            },
            FormatCharacteristicFile(frame.texts, EmptyField::Keep));
    } catch (const FileError& e) {
        Failed(e.FileName(), e.Reason());
        return {};
    }
}

void TransferHistory::Record(const Frame& frame, const QString& outcome, const QString& restorePoint)
{
    if (!Usable())
        return;
    QString line = frame.writtenAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral(" | COM") + QString::number(frame.port) + QStringLiteral(" | ") + frame.device +
                   QStringLiteral(" | ") + outcome;
    // The restore point keeps its place (empty when there is none), so that
    // the fields a reader of the older lines knows stay where they were.
    line += QStringLiteral(" | ") + restorePoint;
    const QString path = folder_ + QLatin1Char('/') + LogName;
    try {
        if (!QDir().mkpath(folder_))
            throw FileError::FolderNotMade(folder_);
        AppendLine(path, line.toUtf8() + FormatRecordExtras(frame.id, frame.adapter, frame.note) + '\n');
    } catch (const FileError& e) {
        Failed(e.FileName(), e.Reason());
    }
}

bool TransferHistory::Usable()
{
    // Without a home or XDG_DATA_HOME there is no folder that is the user's;
    // the history does not go to some folder nobody chose.
    if (folder_.isEmpty())
        Failed(QStringLiteral("(no data folder)"), QStringLiteral("neither XDG_DATA_HOME nor HOME names a folder"));
    return !folder_.isEmpty();
}

void TransferHistory::Failed(const QString& what, const QString& reason)
{
    if (warned_)
        return;
    warned_ = true;
    qCWarning(lcFiles) << "the transfer history cannot be written, nothing more is said of it this run:" << what
                       << reason;
}

} // namespace sekvor
