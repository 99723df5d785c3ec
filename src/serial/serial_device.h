#pragma once

#include "line_settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sekvor {

// Line-error flags as the event log decodes them (the Windows CE_* values,
// which is what users and old logs know).
namespace comm_errors {
inline constexpr std::uint32_t RxOver = 0x0001;
inline constexpr std::uint32_t Overrun = 0x0002;
inline constexpr std::uint32_t RxParity = 0x0004;
inline constexpr std::uint32_t Frame = 0x0008;
inline constexpr std::uint32_t Break = 0x0010;
inline constexpr std::uint32_t TxFull = 0x0100;
inline constexpr std::uint32_t Pto = 0x0200;
inline constexpr std::uint32_t Ioe = 0x0400;
inline constexpr std::uint32_t Dns = 0x0800;
inline constexpr std::uint32_t Oop = 0x1000;
inline constexpr std::uint32_t Mode = 0x8000;
} // namespace comm_errors

struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool rlsd = false;
    bool operator==(const ModemLines&) const = default;
};

// Running totals of line events kept by the driver.
struct LineCounters {
    std::uint32_t frame = 0;
    std::uint32_t overrun = 0;
    std::uint32_t parity = 0;
    std::uint32_t brk = 0;
    std::uint32_t bufOverrun = 0;
    // Changes of the modem lines, where the driver reports each one: a
    // pulse shorter than the watcher's sampling shows only here.
    std::uint32_t cts = 0;
    std::uint32_t dsr = 0;
    std::uint32_t ring = 0;
    std::uint32_t rlsd = 0;
};

// One open device. The serial component owns it; the GUI thread does every
// operation but the watcher's, which are marked. Failures throw EVaCommError.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    virtual void Apply(const LineSettings& settings) = 0;
    // Writes as much as goes within timeoutMs; returns the bytes written.
    virtual std::size_t Write(const std::string& bytes, int timeoutMs) = 0;
    // Takes up to max bytes that are already queued; never waits for more.
    virtual std::string Read(std::size_t max) = 0;
    virtual void Discard() = 0;
    // Nothing when the device has no modem lines (a pseudo-terminal).
    virtual std::optional<ModemLines> GetModemLines() = 0;

    // --- also called by the watcher thread ---
    virtual std::size_t InputQueued() = 0;
    virtual std::size_t OutputQueued() = 0;
    // Nothing when the driver keeps no counters.
    virtual std::optional<LineCounters> GetCounters() = 0;

    enum class Wake { Readable, Hangup, Timeout, Interrupted };
    // Blocks until input is waiting (only when wantReadable), the device
    // goes away, Interrupt() is called, or timeoutMs passes (-1: never).
    // On Hangup, *err holds the system's error number.
    virtual Wake Wait(bool wantReadable, int timeoutMs, int* err) = 0;
    // Any thread: makes a current or the next Wait return Interrupted.
    virtual void Interrupt() = 0;
    // When the watcher is to end, by the thread that stops it before the
    // join, and by the watcher itself as it ends: every Wait from now on
    // returns Interrupted, and what earlier ones left pending in the system
    // is ended (a system may make a thread's exit wait for its pending
    // I/O). Calling it again does no harm.
    virtual void EndWaits() { Interrupt(); }
};

} // namespace sekvor
