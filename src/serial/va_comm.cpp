#include "va_comm.h"

#include "base/termination_signals.h"
#include "comm_error.h"
#include "ports/port_discovery.h"
#include "serial_log.h"
#include "system_device.h"
#include "va_comm_session.h"
#include "watch_events.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcSerial, "sekvor.serial", QtWarningMsg)

namespace sekvor {

namespace {

// Bytes that waited in the input queue before the port opened answer no
// frame of this session: a unit that answered after an earlier run gave up
// would otherwise pass its late 03 off as the answer to the next frame.
void DiscardStaleInput(SerialDevice& device, int portNum)
{
    if (const std::size_t queued = device.InputQueued()) {
        const std::string stale = device.Read(queued);
        std::string hex;
        for (std::size_t i = 0; i < stale.size() && i < 16; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned char>(stale[i]));
            hex += byte;
        }
        qCDebug(lcSerial, "COM%d: discarded %zu byte(s) that waited before the port opened:%s%s", portNum, stale.size(),
                hex.c_str(), stale.size() > 16 ? " ..." : "");
    }
    device.Discard(); // what the driver still held
}

} // namespace

VaComm::VaComm(QObject* parent) : VaComm(PortResolver(PortResolver::DefaultPortFolder()), &OpenSystemDevice, parent) {}

VaComm::VaComm(PortResolver resolver, DeviceOpener opener, QObject* parent)
    : QObject(parent), resolver_(std::move(resolver)), opener_(std::move(opener))
{
    connect(
        this, &VaComm::BatchPending, this, [this] { DispatchPending(); }, Qt::QueuedConnection);
}

VaComm::~VaComm()
{
    if (session_) {
        // Going away with the port open: release the device, tell nobody.
        StopSession(*session_);
        session_->device.reset();
        session_.reset();
    }
}

void VaComm::OpenPort()
{
    if (session_)
        throw EVaCommError::PortIsOpen();
    const std::optional<std::string> path = resolver_.Resolve(portNum_);
    if (!path)
        throw EVaCommError::InvalidPort(portNum_);

    auto session = std::make_shared<Session>();
    session->device = opener_(*path, portNum_, settings_);
    session->path = *path;
    session->target = CanonicalPath(*path);
    DiscardStaleInput(*session->device, portNum_);
    // A queued signal: Qt carries it to this object's thread (and drops it
    // if the object goes first, though the destructor joins the watcher
    // before that anyway); the batch itself travels under the session's
    // mutex. A signal left over from an earlier session finds nothing
    // pending and does nothing.
    session->notify = [this] { emit BatchPending(); };
    try {
        session->initialLines = session->device->GetModemLines();
    } catch (const EVaCommError&) {
        // Lines we cannot read never change as far as events go.
    }
    session->initialCounters = session->device->GetCounters();
    // The watcher never takes SIGINT, SIGTERM or SIGHUP: they are for the
    // thread that runs the event loop, and a watcher blocked in a wait
    // could sit on one.
    try {
        WithoutTerminationSignals([&] { session->watcher = std::thread(Watch, session); });
    } catch (const std::system_error& e) {
        throw EVaCommError::System(comm_text::SettingEventMask, e.code().value());
    }
    session_ = std::move(session);
    qCDebug(lcSerial, "COM%d opened: %s", portNum_, path->c_str());
    if (OnOpen)
        OnOpen();
}

void VaComm::StopSession(Session& session)
{
    {
        std::lock_guard lock(session.m);
        session.stop = true;
    }
    session.cv.notify_all();
    // The watcher's pending waits end before the join: a system that makes
    // a thread's exit wait for its I/O would otherwise hang here.
    session.device->EndWaits();
    if (session.watcher.joinable())
        session.watcher.join();
}

void VaComm::ClosePort()
{
    if (!session_)
        return;
    std::shared_ptr<Session> session = std::move(session_);
    StopSession(*session);
    std::exception_ptr failure;
    if (!session->gone) {
        try {
            session->device->Discard();
        } catch (const EVaCommError&) {
            // A device that hung up a moment ago, before the watcher saw it,
            // has nothing left to discard: closing it succeeds, as it does
            // once the watcher has seen the hang-up.
            int err = 0;
            if (session->device->Wait(false, 0, &err) != SerialDevice::Wake::Hangup)
                failure = std::current_exception();
        }
    }
    // The device is released even when discarding failed, so the port is
    // free again and a second close is harmless.
    session->device.reset();
    qCDebug(lcSerial, "COM%d closed%s", portNum_, failure ? " after a failed discard" : "");
    if (failure)
        std::rethrow_exception(failure);
    if (OnClose)
        OnClose();
}

void VaComm::SetPortNum(int portNum)
{
    if (portNum == portNum_)
        return;
    if (session_)
        throw EVaCommError::PortIsOpen();
    portNum_ = portNum;
}

void VaComm::ApplySettings()
{
    if (session_)
        session_->device->Apply(settings_);
}

void VaComm::SetBaudrate(Baudrate v)
{
    settings_.baudrate = v;
    ApplySettings();
}
void VaComm::SetDatabits(Databits v)
{
    settings_.databits = v;
    ApplySettings();
}
void VaComm::SetStopbits(Stopbits v)
{
    settings_.stopbits = v;
    ApplySettings();
}
void VaComm::SetParity(Parity v)
{
    settings_.parity = v;
    ApplySettings();
}
void VaComm::SetFlowControl(FlowControl v)
{
    settings_.flowControl = v;
    ApplySettings();
}
void VaComm::SetDTRControl(DTRControl v)
{
    settings_.dtrControl = v;
    ApplySettings();
}
void VaComm::SetRTSControl(RTSControl v)
{
    settings_.rtsControl = v;
    ApplySettings();
}

std::string VaComm::DevicePath() const
{
    return session_ ? session_->path : std::string();
}

std::string VaComm::DeviceTarget() const
{
    return session_ ? session_->target : std::string();
}

bool VaComm::SendString(const std::string& bytes)
{
    if (!session_)
        throw EVaCommError::NotOpen(comm_text::WriteError);
    const std::size_t written = session_->device->Write(bytes, WriteTimeout);
    qCDebug(lcSerial, "wrote %zu of %zu bytes", written, bytes.size());
    if (written > 0) {
        session_->txPending = true;
        session_->device->Interrupt();
    }
    return written == bytes.size();
}

std::string VaComm::Drain(int timeoutMs)
{
    std::string early;
    if (!session_)
        return early;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    try {
        while (session_->device->OutputQueued() > 0 && std::chrono::steady_clock::now() < deadline) {
            early += ReadAvailable();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const EVaCommError&) {
        // A device that went away has nothing more to send; the watcher
        // reports it, with the read error the user knows.
    }
    return early;
}

std::string VaComm::ReadAvailable()
{
    if (!session_)
        return {};
    Session& s = *session_;
    const std::size_t queued = s.device->InputQueued();
    if (queued == 0)
        return {};
    std::string bytes = s.device->Read(queued);
    qCDebug(lcSerial, "read %zu bytes, the first %02X", bytes.size(),
            bytes.empty() ? 0u : static_cast<unsigned char>(bytes.front()));
    std::lock_guard lock(s.m);
    s.reported -= std::min(s.reported, bytes.size());
    return bytes;
}

bool VaComm::LineIsOn(ModemLine line)
{
    if (!session_)
        return false;
    const std::optional<ModemLines> lines = session_->device->GetModemLines();
    if (!lines)
        return false;
    switch (line) {
    case ModemLine::Cts: return lines->cts;
    case ModemLine::Dsr: return lines->dsr;
    case ModemLine::Ring: return lines->ring;
    case ModemLine::Rlsd: return lines->rlsd;
    }
    return false;
}

void VaComm::Report(std::exception_ptr error)
{
    try {
        if (OnException) {
            OnException(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("sekvor: serial error: %s", e.what());
    } catch (...) {
        qWarning("sekvor: unknown serial error");
    }
}

void VaComm::DispatchPending()
{
    const std::shared_ptr<Session> session = session_;
    if (!session)
        return;
    std::optional<EventBatch> batch;
    {
        std::lock_guard lock(session->m);
        batch.swap(session->pending);
    }
    if (!batch)
        return;

    // Whatever the handlers do, the watcher is let go when they are done.
    struct Release {
        Session& s;
        ~Release()
        {
            {
                std::lock_guard lock(s.m);
                s.busy = false;
            }
            s.cv.notify_all();
        }
    } release{*session};

    // A handler may close (or close and reopen) the port; the rest of the
    // batch then belongs to a port that no longer exists.
    const auto closed = [&] { return session_ != session; };
    const auto run = [&](bool inBatch, const std::function<void()>& handler) {
        if (inBatch && handler && !closed())
            handler();
    };
    try {
        if (batch->failure)
            std::rethrow_exception(batch->failure);
        if (batch->error && OnError && !closed())
            OnError(batch->errors);
        if (batch->data && batch->count > 0 && OnData && !closed())
            OnData(static_cast<int>(batch->count));
        run(batch->cts, OnCts);
        run(batch->dsr, OnDsr);
        run(batch->ring, OnRing);
        run(batch->rlsd, OnRlsd);
        run(batch->txEmpty, OnTxEmpty);
        run(batch->brk, OnBreak);
    } catch (...) {
        Report(std::current_exception());
    }
}

} // namespace sekvor
