#pragma once

#include <QObject>

#include <functional>

namespace sekvor {

// Runs handle(signal) on context's thread when an ending signal is taken
// (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break, closing the
// console), until context is destroyed.
//
// The signal thread only emits a queued signal, as the serial watcher
// does: Qt's queue then carries a call of a slot the connection owns. A
// functor posted with invokeMethod would be a reference-counted object
// that either thread may free last, through a count kept inside Qt, where
// ThreadSanitizer cannot see it.
void HandleTerminationSignals(QObject* context, std::function<void(int signal)> handle);

// What the signal thread emits (HandleTerminationSignals makes one).
class TerminationRelay : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void Taken(int signal);
};

} // namespace sekvor
