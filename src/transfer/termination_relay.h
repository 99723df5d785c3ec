#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace sekvor {

// Runs handle(signal) on context's thread when an ending signal is taken
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break, closing the
// console), until context is destroyed.
//
// The signal thread only emits a queued signal without arguments, as the
// serial watcher does: Qt's queue then carries a call of a slot the
// connection owns. A functor posted with invokeMethod would be a
// reference-counted object that either thread may free last, through a
// count kept inside Qt, and an argument would be copied by the emitting
// thread into an event the receiving one reads. Qt's queue hands the event
// over under locks of its own, where ThreadSanitizer cannot see them, so
// the signal thread emits under a mutex the slot takes before anything
// else, as the watcher does with its batch: the event is then known to be
// made before the slot runs and is freed after it.
void HandleTerminationSignals(QObject* context, std::function<void(int signal)> handle);

// What the signal thread emits (HandleTerminationSignals makes one).
class TerminationRelay : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // On the signal thread.
    void Take(int signal)
    {
        const std::lock_guard lock(m_);
        signal_ = signal;
        emit Taken();
    }
    // In the slot, on the receiving thread.
    int Signal()
    {
        const std::lock_guard lock(m_);
        return signal_;
    }

signals:
    void Taken();

private:
    std::mutex m_;
    int signal_ = 0;
};

} // namespace sekvor
