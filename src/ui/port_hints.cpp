#include "port_hints.h"

#include "base/termination_signals.h"
#include "serial/port_assign.h"
#include "serial/port_discovery.h"
#include "serial/port_doctor.h"
#include "ui_log.h"

namespace sekvor {

namespace {

constexpr int PollMs = 25;

} // namespace

PortHints::PortHints(Survey survey, QObject* parent) : QObject(parent), survey_(std::move(survey))
{
    poll_.setInterval(PollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Collect(); });
    WithoutTerminationSignals([this] { worker_ = std::thread([this] { Work(); }); });
}

PortHints::~PortHints()
{
    {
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
            if (stop_)
                return;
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
        if (texts) {
            latest_ = std::move(texts);
            fresh_ = true;
        }
    }
}

PortHints::Survey SurveyFor(const PortResolver& resolver)
{
    return [resolver] {
        const PortSurvey survey = SurveyPorts(resolver);
        const PortDoctor doctor(resolver, survey);
        PortHintTexts texts;
        for (const PortAssignment& p : survey.ports) {
            QStringList entry{QString::fromStdString(DescribePort(p))};
            for (const Finding& f : doctor.ForPort(p.portNum))
                entry << QStringLiteral("    ") + QString::fromStdString(f.czech);
            texts.entries << entry.join(QLatin1Char('\n'));
            texts.assigned << Assigned(resolver, p.portNum);
        }
        for (const FoundDevice& d : survey.devices)
            texts.adapters.push_back({QString::fromStdString(d.path), QString::fromStdString(d.description)});
        QStringList lines;
        for (const std::string& line : ReportPorts(survey, doctor, Language::Czech))
            lines << QString::fromStdString(line);
        texts.whole = lines.join(QLatin1Char('\n'));
        return texts;
    };
}

} // namespace sekvor
