#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sekvor {

// What the port list says in its hints: one line per entry and the whole
// survey for the list itself.
struct PortHintTexts {
    QStringList entries; // "COM1: /dev/ttyUSB0 — FTDI FT232R USB UART" and what stands in its way
    QString whole;       // as sekvor-send --list-ports prints it
    // What the list's context menu offers: the adapters found, and which
    // COM numbers have an assignment that may be removed.
    struct Adapter {
        QString path;
        QString description;
    };
    std::vector<Adapter> adapters = {};
    QList<bool> assigned = {};
};

// Surveys the ports on a thread of its own, so that a slow or hostile /dev
// and /sys never hold up the window: Refresh() returns at once, and
// Updated() comes on the owner's thread when a new survey is ready. At most
// one survey runs; asking again meanwhile runs one more after it.
//
// The owner's thread looks for the result on a short timer while a survey
// is due, rather than the worker posting an event: Qt's event queue is
// guarded by locks ThreadSanitizer cannot see, and two of our threads
// posting to it (this one and the serial watcher) look like a race there.
class PortHints : public QObject {
    Q_OBJECT

public:
    using Survey = std::function<PortHintTexts()>;

    explicit PortHints(Survey survey, QObject* parent = nullptr);
    ~PortHints() override; // waits for a survey under way

    PortHints(const PortHints&) = delete;
    PortHints& operator=(const PortHints&) = delete;

    void Refresh();
    // The newest survey, if any is done.
    std::optional<PortHintTexts> Latest() const;

signals:
    void Updated();

private:
    void Work();
    void Collect();

    Survey survey_;
    QTimer poll_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool requested_ = false;              // guarded by m_
    bool surveying_ = false;              // guarded by m_
    bool fresh_ = false;                  // a result not yet announced; guarded by m_
    bool stop_ = false;                   // guarded by m_
    std::optional<PortHintTexts> latest_; // guarded by m_
    std::thread worker_;
};

// The last refused open of each port in this window and the system's error
// number for it, so that the port's hint answers that very failure. Safe
// on any thread: the survey reads it on its own.
class OpenFailures {
public:
    void Refused(int portNum, int systemError);
    void Opened(int portNum);
    std::optional<int> Of(int portNum) const;

private:
    mutable std::mutex m_;
    std::map<int, int> errors_; // guarded by m_
};

// The survey of the ports a resolver sees, as hint texts.
PortHints::Survey SurveyFor(const class PortResolver& resolver, std::shared_ptr<const OpenFailures> failures = nullptr);

} // namespace sekvor
