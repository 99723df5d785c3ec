#include "port_hints.h"

#include "serial/port_discovery.h"
#include "serial/termination_signals.h"
#include "ui_log.h"

namespace sekvor {

PortHints::PortHints(Survey survey, QObject* parent) : QObject(parent), survey_(std::move(survey))
{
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
        }
        std::optional<PortHintTexts> texts;
        try {
            texts = survey_();
        } catch (const std::exception& e) {
            // Only hints: a failure to look must never get in the user's way.
            qCDebug(lcUi, "port hints not refreshed: %s", e.what());
        }
        if (!texts)
            continue;
        {
            std::lock_guard lock(m_);
            latest_ = std::move(texts);
        }
        emit Updated(); // queued to the owner's thread; carries nothing of ours
    }
}

PortHints::Survey SurveyFor(const PortResolver& resolver)
{
    return [resolver] {
        const PortSurvey survey = SurveyPorts(resolver);
        PortHintTexts texts;
        for (const PortAssignment& p : survey.ports)
            texts.entries << QString::fromStdString(DescribePort(p));
        QStringList lines;
        for (const std::string& line : DescribeSurvey(survey, resolver))
            lines << QString::fromStdString(line);
        texts.whole = lines.join(QLatin1Char('\n'));
        return texts;
    };
}

} // namespace sekvor
