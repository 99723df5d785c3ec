/*
 * Runs a survey function on a worker thread and passes its result to the owner's thread through
 * members behind one mutex. Refresh() sets a request and starts the timer; Work() takes the
 * request, surveys without holding the lock and stores the texts; Collect(), called by the timer,
 * emits Updated(). SurveyFor() builds such a survey function, which can read refused opens from an
 * OpenFailures shared with other threads.
 */
#include "port_hints.h"

#include "base/termination_signals.h"
#include "ports/port_assign.h"
#include "ports/port_discovery.h"
#include "ports/port_doctor.h"
#include "ui_log.h"

#include <algorithm>

namespace sekvor {

namespace {

constexpr int PollMs = 25;

} // namespace

PortHints::PortHints(Survey survey, QObject* parent) : QObject(parent), survey_(std::move(survey))
{
    poll_.setInterval(PollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Collect(); });
    // Started last, since Work() uses the other members. It sleeps until the first Refresh().
    WithoutTerminationSignals([this] { worker_ = std::thread([this] { Work(); }); });
}

PortHints::~PortHints()
{
    {
        // Set under the lock, or the worker could test its condition, miss the notification and
        // sleep on, and join() would never return.
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
}

void PortHints::Refresh()
{
    {
        std::lock_guard lock(m_);
        // A flag, not a count: three calls during one survey lead to a single further one.
        requested_ = true;
    }
    cv_.notify_all();
    poll_.start();
}

void PortHints::Collect()
{
    bool announce = false;
    {
        std::lock_guard lock(m_);
        // Taking the flag announces a result once; two surveys finished between ticks give one
        // Updated(). The signal goes out after unlocking, because a slot calling Latest() would
        // lock m_ again and deadlock.
        announce = std::exchange(fresh_, false);
        if (!requested_ && !surveying_)
            poll_.stop();
    }
    if (announce)
        emit Updated();
}

std::optional<PortHintTexts> PortHints::Latest() const
{
    std::lock_guard lock(m_);
    return latest_;
}

void PortHints::Work()
{
    for (;;) {
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return requested_ || stop_; });
            // Looked at before the request, so a survey still pending at the end is dropped.
            if (stop_)
                return;
            // Both flags change under one lock, so Collect() can't find neither set and stop the
            // timer too early. Clearing the request before the survey lets a Refresh() during it
            // count as new.
            requested_ = false;
            surveying_ = true;
        }
        std::optional<PortHintTexts> texts;
        try {
            texts = survey_();
        } catch (const std::exception& e) {
            // Only hints: a failure to look must never get in the user's way.
            qCDebug(lcUi, "port hints not refreshed: %s", e.what());
        }
        std::lock_guard lock(m_);
        surveying_ = false;
        // After a failure the previous texts stay and nothing is announced.
        if (texts) {
            latest_ = std::move(texts);
            fresh_ = true;
        }
    }
}

void OpenFailures::Refused(int portNum, int systemError)
{
    std::lock_guard lock(m_);
    errors_[portNum] = systemError;
}

void OpenFailures::Opened(int portNum)
{
    std::lock_guard lock(m_);
    errors_.erase(portNum);
}

std::optional<int> OpenFailures::Of(int portNum) const
{
    std::lock_guard lock(m_);
    const auto it = errors_.find(portNum);
    return it == errors_.end() ? std::nullopt : std::optional(it->second);
}

PortHints::Survey SurveyFor(const PortResolver& resolver, std::shared_ptr<const OpenFailures> failures)
{
    // Captures copies, as the function runs later on the worker, when the caller's reference may
    // be gone.
    return [resolver, failures] {
        const PortSurvey survey = SurveyPorts(resolver);
        const PortDoctor doctor(resolver, survey);
        PortHintTexts texts;
        for (const PortAssignment& p : survey.ports) {
            QStringList entry{QString::fromStdString(DescribePort(p, Language::Czech))};
            const std::optional<int> refused = failures ? failures->Of(p.portNum) : std::nullopt;
            for (const Finding& f : doctor.ForPort(p.portNum, refused.has_value(), refused.value_or(0)))
                entry << QStringLiteral("    ") + QString::fromStdString(f.czech);
            texts.entries << entry.join(QLatin1Char('\n'));
            // Added once per port, like the entry, so both lists share their indexes.
            texts.assigned << Assigned(resolver, p.portNum);
        }
        for (const FoundDevice& d : survey.devices) {
            // The system console is never offered as a port: the kernel and
            // a login write on it.
            const auto findings = doctor.ForDevice(d);
            if (std::any_of(findings.begin(), findings.end(),
                            [](const Finding& f) { return f.kind == Finding::Kind::Console; }))
                continue;
            // The path is what an assignment links to, so it stays as it is.
            texts.adapters.push_back(
                {QString::fromStdString(d.path), QString::fromStdString(Printable(d.description))});
        }
        QStringList lines;
        for (const std::string& line : ReportPorts(survey, doctor, Language::Czech))
            lines << QString::fromStdString(line);
        texts.whole = lines.join(QLatin1Char('\n'));
        return texts;
    };
}

} // namespace sekvor
