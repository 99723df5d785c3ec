#pragma once

#include "characteristic/advance_table.h"
#include "transfer_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sekvor {

// The local time in a restore point's name ("2026-12-16 14-03-27.txt"), and
// in the name suggested for a transfer's sheet: no ':', which Windows does
// not allow in a name, and names that sort by time.
inline constexpr QLatin1StringView FileNameTimeFormat("yyyy-MM-dd HH-mm-ss");

// <data>/history: a restore point for every curve the unit stored, and the
// transfer log beside them. Empty when there is no data folder to use.
QString HistoryFolder();

// The record of transfers, kept for the user because the unit cannot be
// read back. Each frame written gets one line in transfers.log once its
// outcome is known, and, when the unit answered 03, a restore point: the
// field texts as they were when the frame was built, as a characteristic
// file. Recording never gets in the way of a transfer: a write that fails
// is reported once per run in the sekvor.files log and otherwise ignored.
// With no folder, nothing is recorded (and that is said once).
//
// The line cannot tell which frame a byte answers, so the history never
// claims it: an answer is "uncertain" when an earlier frame to the same
// device node (from the log, whichever program wrote it) is still without
// an answer and was written less than UncertainHorizonSecs before this
// one. Its line says so ("stored (uncertain: ...)"), and the restore point
// of an uncertain "stored" is named "<time> (uncertain).txt".
class TransferHistory {
public:
    explicit TransferHistory(QString folder = HistoryFolder());
    ~TransferHistory();

    TransferHistory(const TransferHistory&) = delete;
    TransferHistory& operator=(const TransferHistory&) = delete;

    // A frame built from these texts (file bytes, as Save writes them) went
    // out on COM<port> to `device` (the device node itself, not a link to
    // it). A frame still waiting before it is logged as interrupted now: any
    // answer from here on is this one's.
    void FrameWritten(const AdvanceBreakpoints& fileTexts, int port, const std::string& device);

    // The bytes of one data event. The first answer to a frame decides its
    // outcome. A later 03 (the window then says "stored" too) after another
    // answer adds an uncertain "stored" with its restore point; other later
    // bytes record nothing more.
    void Answered(std::string_view bytes);

    // Bytes that came while no frame of this run could be answered (before
    // it was written, or before its last byte had left): they answer the
    // latest earlier frame to `device` still without an answer, if the log
    // has one within the horizon, and are recorded as its late answer.
    void EarlierAnswer(int port, const std::string& device, std::string_view bytes);

    // Whether the answer to the current frame may belong to an earlier one.
    bool AnswerUncertain() const { return frame_ && !frame_->uncertainWhy.isEmpty(); }

    // The wait ended without an answer. An answer that still comes for the
    // frame is recorded too, as a late one.
    void TimedOut();

    // The port failed while the frame waited (the device vanished, a read
    // or the write failed): whether the unit stored the curve is unknown.
    void PortFailed(std::string_view what);

    // The wait was cut short (the program is ending): a frame still waiting
    // is logged as interrupted.
    void Interrupted();

    // The note (any bytes) the next frame written carries into its record.
    void SetNextNote(QByteArray note) { nextNote_ = std::move(note); }
    // The stable name of the adapter behind `device` (transfer_log.h), for
    // the records of frames written to that device; simulated: the device
    // is sekvor-sim's pty, and its records say so.
    void SetAdapter(const std::string& device, QString name, bool simulated = false);

    // The record of this run's latest line, as the log has it (also when
    // the log could not be written); none before a frame was written.
    const std::optional<TransferRecord>& LastRecord() const { return lastRecord_; }

    // How long an unanswered frame can make a later answer uncertain. A
    // unit answers within a second; one that answers at all, late, does so
    // within seconds; a minute covers that with room, and a workshop that
    // waits longer before sending again is not told "uncertain" for nothing.
    static constexpr int UncertainHorizonSecs = 60;

private:
    struct Frame {
        AdvanceBreakpoints texts;
        int port = 0;
        QString device;
        QDateTime writtenAt; // UTC: cheap to take; shown in local time
        bool timedOut = false;
        std::optional<unsigned char> answer; // the first one
        bool stored = false;                 // a line "stored ..." written
        QString uncertainWhy;                // empty: an answer is this frame's
        QString id;                          // of its first line
        QString adapter;
        QByteArray note;
        bool simulated = false;
        bool logged = false; // a line of it is in the log
    };
    struct Logged {
        QString when; // as the log has it, which names the frame
        int port = 0;
        QDateTime at;
    };

    std::vector<Logged> Unanswered(const QString& device) const;
    // A line of the frame, with its record.
    void RecordOutcome(Frame& frame, const QString& outcome, const QString& restorePoint);
    // The line itself, appended to transfers.log.
    void AppendLogLine(const QString& when, int port, const QString& device, const QString& outcome,
                       const QString& restorePoint, const QByteArray& extras);
    QString WriteRestorePoint(const Frame& frame, bool uncertain);
    bool Usable();
    void Failed(const QString& what, const QString& reason);

    QString folder_;
    std::optional<Frame> frame_; // the frame an answer would belong to
    bool warned_ = false;
    QByteArray nextNote_;
    QString adapterDevice_;
    QString adapterName_;
    bool adapterSimulated_ = false;
    std::optional<TransferRecord> lastRecord_;
};

} // namespace sekvor
