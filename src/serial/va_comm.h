#pragma once

#include "line_settings.h"
#include "ports/port_names.h"
#include "serial_device.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace sekvor {

enum class ModemLine { Cts, Dsr, Ring, Rlsd };

// The serial component of the main window: one port, its fixed line
// settings, and its events delivered on the thread that owns the component
// (the GUI thread).
//
// Threading: OpenPort starts one watcher thread that waits for line events.
// It hands each batch of events to the GUI thread and waits until the
// handlers have returned before it watches again, so handlers never overlap
// and always see the device state that caused them. ClosePort stops the
// watcher and joins it; after it returns no handler runs, also when it was
// called from inside a handler or from a nested event loop of one.
class VaComm : public QObject {
    Q_OBJECT

public:
    using DeviceOpener = std::function<std::unique_ptr<SerialDevice>(const std::string& path, int portNum,
                                                                     const LineSettings& settings)>;

    explicit VaComm(QObject* parent = nullptr);
    // For tests: where COMn is looked up and how a device is opened.
    VaComm(PortResolver resolver, DeviceOpener opener, QObject* parent = nullptr);
    ~VaComm() override;

    VaComm(const VaComm&) = delete;
    VaComm& operator=(const VaComm&) = delete;

    // --- operations (all throw EVaCommError) ---
    void OpenPort();
    void ClosePort();
    bool Active() const { return session_ != nullptr; }
    // The path the open port was opened by (the link in the port folder
    // when COMn is one); empty while closed.
    std::string DevicePath() const;
    // The device node itself, every link resolved when the port opened (a
    // link may lead nowhere once the device has vanished); empty while closed.
    std::string DeviceTarget() const;

    int PortNum() const { return portNum_; }
    // Where COMn is looked up.
    const PortResolver& Resolver() const { return resolver_; }
    void SetPortNum(int portNum);

    const LineSettings& Settings() const { return settings_; }
    void SetBaudrate(Baudrate v);
    void SetDatabits(Databits v);
    void SetStopbits(Stopbits v);
    void SetParity(Parity v);
    void SetFlowControl(FlowControl v);
    void SetDTRControl(DTRControl v);
    void SetRTSControl(RTSControl v);

    // One write of all bytes; waits at most WriteTimeout. True when every
    // byte went out.
    bool SendString(const std::string& bytes);
    // Waits, at most timeoutMs, until every byte written has left the port
    // (the device's output queue is empty), and returns the bytes that came
    // in meanwhile: they came before the last byte had left. Not tcdrain:
    // output stopped by flow control would hold that for ever, and it
    // could not tell which bytes came while it waited.
    std::string Drain(int timeoutMs);
    // Every byte queued now, in order of arrival; empty when closed.
    std::string ReadAvailable();
    // False for every line while closed or on a device without modem lines.
    bool LineIsOn(ModemLine line);

    static constexpr int ReadTimeout = 1000;  // ms
    static constexpr int WriteTimeout = 1000; // ms

    // --- events, run on the owning thread ---
    std::function<void()> OnOpen;
    std::function<void()> OnClose;
    std::function<void(std::uint32_t errors)> OnError;
    std::function<void(int count)> OnData;
    std::function<void()> OnCts;
    std::function<void()> OnDsr;
    std::function<void()> OnRing;
    std::function<void()> OnRlsd;
    std::function<void()> OnTxEmpty;
    std::function<void()> OnBreak;

    // Where an exception raised while a batch is handled goes (the handlers'
    // own, or the component's, such as a vanished device). The application
    // points this at its one error handler; no exception leaves the
    // component into Qt's event loop.
    std::function<void(std::exception_ptr)> OnException;

    struct Session;

signals:
    // Emitted by the watcher thread: a batch waits for its handlers. Only
    // the component itself connects to it.
    void BatchPending();

private:
    void ApplySettings();
    void DispatchPending();
    void Report(std::exception_ptr error);
    void StopSession(Session& session);

    PortResolver resolver_;
    DeviceOpener opener_;
    int portNum_ = 2;
    LineSettings settings_;
    std::shared_ptr<Session> session_;
};

} // namespace sekvor
