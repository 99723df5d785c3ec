#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace sekvor::test {

// Runs the event loop until the condition holds or the time is up; the
// time is a ceiling against hangs, never the thing under test.
inline bool PumpUntil(const std::function<bool()>& done, int ceilingMs = 5000)
{
    // The tick makes the blocking wait return now and then, so the
    // condition is looked at without spinning the processor.
    QTimer tick;
    tick.start(5);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ceilingMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs what was queued before this call: zero-time timers fire in the order
// they were started, so one started now fires after all of those.
inline bool PumpQueued()
{
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    return PumpUntil([&reached] { return reached; });
}

// For what must not happen: runs the event loop for up to ms and says
// whether the condition stayed false; returns at once when it comes true.
inline bool StaysFalse(const std::function<bool()>& happened, int ms)
{
    return !PumpUntil(happened, ms);
}

inline void PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    PumpUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

} // namespace sekvor::test
