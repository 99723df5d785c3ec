#include "termination_relay.h"

#include "base/termination_signals.h"

namespace sekvor {

void HandleTerminationSignals(QObject* context, std::function<void(int signal)> handle)
{
    auto* relay = new TerminationRelay(context);
    QObject::connect(
        relay, &TerminationRelay::Taken, context, [relay, handle = std::move(handle)] { handle(relay->Signal()); },
        Qt::QueuedConnection);
    // destroyed() comes before the children go: once the handler is
    // cleared (under the signal thread's lock) nothing emits on the relay.
    QObject::connect(context, &QObject::destroyed, [] { ClearTerminationSignal(); });
    OnTerminationSignal([relay](int signal) { relay->Take(signal); });
}

} // namespace sekvor
