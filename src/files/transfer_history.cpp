#include "transfer_history.h"

#include "base/app_paths.h"
#include "characteristic/reply.h"
#include "characteristic_file.h"
#include "file_io.h"
#include "files_log.h"
#include "log_file.h"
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
// Enough for the lines of the last hour of the busiest rig; a log of
// years is not read whole on the way to an answer.
constexpr qint64 RecentLogBytes = qint64{64} * 1024;

QString Word(OutcomeWord word)
{
    return LogWord(word);
}

// The log's word for an answer byte; an unknown one is named in hex.
QString AnswerWord(unsigned char answer)
{
    const char byte = static_cast<char>(answer);
    const ReplyMessage message = ReplyMessageFor(std::string_view(&byte, 1));
    QString word = Word(MeaningOf(message).word);
    if (message != ReplyMessage::None)
        return word;
    return word + QStringLiteral(" %1").arg(QString::number(answer, 16).toUpper(), 2, QLatin1Char('0'));
}

// An outcome that leaves the frame waiting for an answer that may still come.
bool LeavesItUnanswered(const QString& outcome)
{
    return outcome == LogWord(OutcomeWord::NoAnswer) || outcome == LogWord(OutcomeWord::Interrupted) ||
           outcome.startsWith(LogWord(OutcomeWord::PortError));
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
    const QString node = QFile::decodeName(device.c_str());
    frame_ = Frame{};
    frame_->texts = fileTexts;
    frame_->port = port;
    frame_->device = node;
    frame_->writtenAt = QDateTime::currentDateTimeUtc();
    frame_->id = NewRecordId();
    frame_->adapter = node == adapterDevice_ ? adapterName_ : QString();
    frame_->simulated = node == adapterDevice_ && adapterSimulated_;
    frame_->note = std::exchange(nextNote_, {});
    // Read now, while nothing of this frame is in the log: what was left
    // unanswered before it may answer in its place.
    const std::vector<Logged> earlier = Unanswered(frame_->device);
    if (!earlier.empty())
        frame_->uncertainWhy = Word(OutcomeWord::FrameOf) + earlier.back().when + Word(OutcomeWord::HadNoAnswer);
}

void TransferHistory::SetAdapter(const std::string& device, QString name, bool simulated)
{
    adapterDevice_ = QFile::decodeName(device.c_str());
    adapterName_ = std::move(name);
    adapterSimulated_ = simulated;
}

std::vector<TransferHistory::Logged> TransferHistory::Unanswered(const QString& device) const
{
    std::vector<Logged> waiting; // in the log's order
    if (folder_.isEmpty())
        return waiting;
    LogTail tail;
    try {
        tail = ReadLogTail(folder_ + QLatin1Char('/') + LogName, RecentLogBytes);
    } catch (const FileError&) {
        return waiting; // said when the line is written
    }
    // Instants, not wall times: a frame sent just before a daylight-saving
    // change is 5 s old just after it, not an hour.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qsizetype from = 0;
    for (qsizetype end = tail.bytes.indexOf('\n'); end >= 0; from = end + 1, end = tail.bytes.indexOf('\n', from)) {
        const std::optional<TransferRecord> r =
            ParseTransferLine(QByteArrayView(tail.bytes).sliced(from, end - from), tail.start + from);
        if (!r || r->device != device)
            continue;
        // A later line of the same frame (its late answer) names it by the
        // same log time.
        std::erase_if(waiting, [&](const Logged& l) { return l.when == r->logTime; });
        if (!LeavesItUnanswered(r->outcome))
            continue;
        // A line dated ahead of the clock was written by no frame of this
        // clock's past: it decides nothing.
        const qint64 age = r->at.secsTo(now);
        if (age >= -FutureToleranceSecs && age <= UncertainHorizonSecs)
            waiting.push_back({r->logTime, LogPortNumber(r->port), r->at});
    }
    return waiting;
}

void TransferHistory::Answered(std::string_view bytes)
{
    if (bytes.empty() || !frame_)
        return;
    Frame& frame = *frame_;
    const auto answer = static_cast<unsigned char>(bytes.front());
    if (frame.answer) {
        // The window says "stored" for every 03; the history must agree.
        if (answer != ReplyStored || frame.stored)
            return;
        frame.stored = true;
        const QString why = Word(OutcomeWord::SecondAnswerAfter) + AnswerWord(*frame.answer);
        RecordOutcome(frame, WithRemarks(Word(OutcomeWord::Stored), {why}), WriteRestorePoint(frame, true));
        return;
    }
    frame.answer = answer;
    frame.stored = answer == ReplyStored;
    QStringList notes;
    if (frame.timedOut)
        notes << Word(OutcomeWord::LateAnswer);
    if (!frame.uncertainWhy.isEmpty())
        notes << frame.uncertainWhy;
    const QString outcome = WithRemarks(AnswerWord(answer), notes);
    const QString restorePoint = frame.stored ? WriteRestorePoint(frame, !frame.uncertainWhy.isEmpty()) : QString();
    RecordOutcome(frame, outcome, restorePoint);
}

void TransferHistory::EarlierAnswer(int port, const std::string& device, std::string_view bytes)
{
    if (bytes.empty())
        return;
    const std::vector<Logged> earlier = Unanswered(QFile::decodeName(device.c_str()));
    if (earlier.empty())
        return;
    // No restore point: this run does not have that frame's curve.
    const Logged& frame = earlier.back();
    AppendLogLine(
        frame.when, frame.port != 0 ? frame.port : port, QFile::decodeName(device.c_str()),
        WithRemarks(AnswerWord(static_cast<unsigned char>(bytes.front())), {Word(OutcomeWord::LateAnswerTakenLater)}),
        QString(), FormatRecordExtras(NewRecordId(), QString(), QByteArray()));
}

void TransferHistory::TimedOut()
{
    if (!frame_ || frame_->timedOut || frame_->answer)
        return;
    frame_->timedOut = true;
    RecordOutcome(*frame_, Word(MeaningOf(ReplyMessage::Timeout).word), QString());
}

void TransferHistory::PortFailed(std::string_view what)
{
    if (!frame_)
        return;
    Frame frame = std::move(*frame_);
    frame_.reset();
    // After "no answer" the frame only waited for a late answer, which can
    // no longer come; its line stands. So does an answered frame's.
    if (!frame.timedOut && !frame.answer) {
        const QString why = QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size()));
        RecordOutcome(frame, WithRemarks(Word(OutcomeWord::PortError), {why}), QString());
    }
}

void TransferHistory::Interrupted()
{
    if (frame_ && !frame_->timedOut && !frame_->answer)
        RecordOutcome(*frame_, Word(OutcomeWord::Interrupted), QString());
    frame_.reset();
}

QString TransferHistory::WriteRestorePoint(const Frame& frame, bool uncertain)
{
    // Named by the local time of the answer, so they sort by it; a second
    // one within the same second gets a number, never the first one's name.
    // One the unit may not have stored says so in its name, where every
    // file dialog shows it.
    const QString stem = QDateTime::currentDateTime().toString(FileNameTimeFormat) +
                         (uncertain ? QStringLiteral(" (uncertain)") : QString());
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

void TransferHistory::RecordOutcome(Frame& frame, const QString& outcome, const QString& restorePoint)
{
    // Each line is a record of its own, which a note names: a frame's later
    // line (a late or a second answer) gets an id of its own.
    const QString id = frame.logged ? NewRecordId() : frame.id;
    frame.logged = true;
    TransferRecord r;
    r.id = id;
    r.logTime = FormatLogTime(frame.writtenAt);
    r.at = frame.writtenAt;
    r.time = ShownLogTime(frame.writtenAt);
    r.port = LogPortField(frame.port);
    r.device = frame.device;
    r.adapter = frame.adapter;
    r.outcome = outcome;
    r.restorePoint = restorePoint;
    r.note = frame.note;
    r.simulated = frame.simulated;
    AppendLogLine(r.logTime, frame.port, frame.device, outcome, restorePoint,
                  FormatRecordExtras(id, frame.adapter, frame.note, frame.simulated));
    lastRecord_ = std::move(r);
}

void TransferHistory::AppendLogLine(const QString& when, int port, const QString& device, const QString& outcome,
                                    const QString& restorePoint, const QByteArray& extras)
{
    if (!Usable())
        return;
    // The restore point keeps its place (empty when there is none), so that
    // the fields a reader of the older lines knows stay where they were.
    const QString path = folder_ + QLatin1Char('/') + LogName;
    try {
        if (!QDir().mkpath(folder_))
            throw FileError::FolderNotMade(folder_);
        AppendLine(path, FormatTransferLine(when, port, device, outcome, restorePoint, extras));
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
