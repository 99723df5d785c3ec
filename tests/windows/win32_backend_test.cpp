// The Windows backend on a scripted fake of the Win32 communications calls
// (fake_comm_api.h), which keeps the rules Microsoft documents for them: the
// branches Wine cannot show (WaitCommEvent working, modem lines, a device
// that goes away, drivers that refuse a call or never end an operation, a
// port left in any state by the last program) and the ones it shows
// (WaitCommEvent refused, no modem lines), under the component's contract.

#include "event_pump.h"
#include "fake_comm_api.h"
#include "serial/comm_error.h"
#include "serial/va_comm.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>

namespace sekvor {
namespace {

using test::FakeComm;
using test::PumpUntil;

// The component's read and write time-out, and what a call bounded by it
// may take beyond it on a loaded machine.
constexpr qint64 TimeoutMs = VaComm::WriteTimeout;
constexpr qint64 MarginMs = 300;

// The component on COM2 of the fake, with what its events said.
struct Port {
    FakeComm fake;
    VaComm comm{PortResolver("unused", false), [this](const std::string& path, int n, const LineSettings& s) {
                    return OpenWin32Device(fake, path, n, s);
                }};
    std::string received;
    std::uint32_t errors = 0;
    int cts = 0;
    int rings = 0;
    int breaks = 0;
    std::string failure;

    Port()
    {
        comm.OnData = [this](int) { received += comm.ReadAvailable(); };
        comm.OnError = [this](std::uint32_t e) { errors |= e; };
        comm.OnCts = [this] { ++cts; };
        comm.OnRing = [this] { ++rings; };
        comm.OnBreak = [this] { ++breaks; };
        comm.OnException = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                failure = x.what();
            }
        };
    }

    // The unit answers; true when the component handed the bytes over.
    bool Answers(const std::string& bytes)
    {
        const std::string before = received;
        fake.Arrive(bytes);
        return PumpUntil([&] { return received == before + bytes || !failure.empty(); }) && failure.empty();
    }
};

// What a raw 9600 8N1 line without flow control looks like in a DCB.
void ExpectRaw9600_8N1(const DCB& d)
{
    EXPECT_EQ(d.BaudRate, static_cast<DWORD>(CBR_9600));
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, NOPARITY);
    EXPECT_EQ(d.StopBits, ONESTOPBIT);
    EXPECT_TRUE(d.fBinary);
    EXPECT_FALSE(d.fParity);
    EXPECT_FALSE(d.fOutxCtsFlow);
    EXPECT_FALSE(d.fOutxDsrFlow);
    EXPECT_EQ(d.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_FALSE(d.fDsrSensitivity);
    EXPECT_FALSE(d.fOutX);
    EXPECT_FALSE(d.fInX);
    EXPECT_FALSE(d.fErrorChar);
    EXPECT_FALSE(d.fNull);
    EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_FALSE(d.fAbortOnError);
    EXPECT_EQ(d.XonLim, 128);
    EXPECT_EQ(d.XoffLim, 128);
    EXPECT_EQ(d.XonChar, 0x11);
    EXPECT_EQ(d.XoffChar, 0x13);
    EXPECT_EQ(d.ErrorChar, 0);
    EXPECT_EQ(d.EofChar, 0);
    EXPECT_EQ(d.EvtChar, 0);
}

TEST(Win32Backend, OpensTheNamedPortAt9600_8N1AndWritesTheBytesAsTheyAre)
{
    Port p;
    p.comm.SetPortNum(2);
    p.comm.OpenPort();
    ExpectRaw9600_8N1(p.fake.State());
    EXPECT_EQ(p.fake.QueuesAsked(), std::make_pair(DWORD{4096}, DWORD{2048}));

    const std::string frame("\x00\xff\x11\x13\r\n", 6);
    EXPECT_TRUE(p.comm.SendString(frame));
    EXPECT_EQ(p.fake.Written(), frame);
    p.comm.ClosePort();
    EXPECT_TRUE(p.fake.Closed());
}

// SetCommState refuses some of what other programs leave behind, and the
// rest would change the bytes; a pending line error under fAbortOnError
// makes the driver refuse all but ClearCommError. Whatever was left, the
// port opens as a raw line and carries a frame and its answer.
TEST(Win32Backend, WhateverTheLastProgramLeftThePortOpensAsARawLine)
{
    struct Case {
        const char* left;
        void (*change)(DCB&);
        DWORD errors;
    };
    const Case cases[] = {
        {"Windows' defaults", [](DCB&) {}, 0},
        {"XonChar equal to XoffChar", [](DCB& d) { d.XoffChar = d.XonChar; }, 0},
        {"XON/XOFF limits of 25000", [](DCB& d) { d.XonLim = d.XoffLim = 25000; }, 0},
        {"CTS and DSR flow control", [](DCB& d) { d.fOutxCtsFlow = d.fOutxDsrFlow = d.fDsrSensitivity = TRUE; }, 0},
        {"XON/XOFF on", [](DCB& d) { d.fOutX = d.fInX = TRUE; }, 0},
        {"NUL stripping, error replacement and abort on error",
         [](DCB& d) {
             d.fNull = d.fErrorChar = d.fAbortOnError = TRUE;
             d.ErrorChar = '?';
             d.EvtChar = '\n';
         },
         0},
        {"a DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, 0},
        {"RTS toggling", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, 0},
        {"a framing error not read, under abort on error", [](DCB& d) { d.fAbortOnError = TRUE; }, CE_FRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        Port p;
        c.change(p.fake.starting);
        p.fake.startingErrors = c.errors;
        EXPECT_NO_THROW(p.comm.OpenPort());
        if (!p.comm.Active())
            continue;
        ExpectRaw9600_8N1(p.fake.State());
        EXPECT_TRUE(p.comm.SendString(std::string(93, '\0')));
        EXPECT_TRUE(p.Answers("\x03"));
        p.comm.ClosePort();
    }
}

// Put back at close: the DCB found (DTR and RTS held off: the port is
// still ours, and the defaults have both on) and the time-outs found.
TEST(Win32Backend, ClosingPutsBackTheDcbAndTimeoutsFoundWithoutRaisingDtrOrRts)
{
    Port p;
    const DCB found = p.fake.starting;
    p.comm.OpenPort();
    EXPECT_TRUE(p.comm.SendString("\x01"));
    p.comm.ClosePort();
    const DCB now = p.fake.State();
    EXPECT_EQ(p.fake.LineRises(), 0);
    EXPECT_EQ(now.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(now.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_EQ(now.BaudRate, found.BaudRate);
    EXPECT_EQ(now.ByteSize, found.ByteSize);
    EXPECT_EQ(now.Parity, found.Parity);
    EXPECT_EQ(now.XonLim, found.XonLim);
    EXPECT_EQ(now.XoffLim, found.XoffLim);
    const COMMTIMEOUTS t = p.fake.Timeouts();
    EXPECT_EQ(t.ReadIntervalTimeout, p.fake.startingTimeouts.ReadIntervalTimeout);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, p.fake.startingTimeouts.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, p.fake.startingTimeouts.WriteTotalTimeoutConstant);
}

// SetCommState takes 1.5 stop bits only with 5 data bits and 2 only with
// 6 to 8; "more than one" is whichever of them the data bits allow.
TEST(Win32Backend, StopBitsAreOnesSetCommStateTakes)
{
    struct Case {
        Databits data;
        Stopbits stop;
        BYTE expected;
    };
    const Case cases[] = {
        {Databits::db8, Stopbits::sb1, ONESTOPBIT},    {Databits::db8, Stopbits::sb15, TWOSTOPBITS},
        {Databits::db8, Stopbits::sb2, TWOSTOPBITS},   {Databits::db6, Stopbits::sb15, TWOSTOPBITS},
        {Databits::db5, Stopbits::sb15, ONE5STOPBITS}, {Databits::db5, Stopbits::sb2, ONE5STOPBITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.data) * 10 + static_cast<int>(c.stop));
        Port p;
        p.comm.SetDatabits(c.data);
        p.comm.SetStopbits(c.stop);
        EXPECT_NO_THROW(p.comm.OpenPort());
        if (!p.comm.Active())
            continue;
        EXPECT_EQ(p.fake.State().StopBits, c.expected);
        p.comm.ClosePort();
    }
}

// Data never waits for WaitCommEvent: it comes through the one-byte read,
// in order, whether or not the driver supports the event wait.
TEST(Win32Backend, BytesArriveInOrderWithAndWithoutWaitCommEvent)
{
    for (const DWORD waitCommError : {DWORD{0}, DWORD{ERROR_NOT_SUPPORTED}}) {
        SCOPED_TRACE(waitCommError == 0 ? "WaitCommEvent works" : "WaitCommEvent refused (Wine)");
        Port p;
        p.fake.waitCommError = waitCommError;
        p.comm.OpenPort();
        p.fake.Arrive("\x03");
        ASSERT_TRUE(PumpUntil([&] { return p.received.size() == 1; }));
        p.fake.Arrive(std::string("\x01\x02\x00\xff", 5));
        ASSERT_TRUE(PumpUntil([&] { return p.received.size() == 6; })) << p.received.size();
        EXPECT_EQ(p.received, std::string("\x03\x01\x02\x00\xff", 6));
        EXPECT_EQ(p.failure, "");
        p.comm.ClosePort();
    }
}

// A real driver: the event wait reports a CTS change, a framing error and
// a ring pulse already over when the watcher looks, and is armed again
// after each.
TEST(Win32Backend, WaitCommEventReportsLineEventsAndIsArmedAgain)
{
    Port p;
    p.comm.OpenPort();
    ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 1; }));
    p.fake.Raise(EV_CTS, MS_CTS_ON);
    ASSERT_TRUE(PumpUntil([&] { return p.cts == 1; }));
    EXPECT_TRUE(p.comm.LineIsOn(ModemLine::Cts));
    ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 2; })); // armed again
    p.fake.Raise(EV_ERR | EV_BREAK, MS_CTS_ON, CE_FRAME | CE_BREAK);
    ASSERT_TRUE(PumpUntil([&] { return p.breaks == 1; }));
    EXPECT_EQ(p.errors, comm_errors::Frame | comm_errors::Break);
    ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 3; }));
    p.fake.Raise(EV_RING, MS_CTS_ON); // RING rose and fell again
    EXPECT_TRUE(PumpUntil([&] { return p.rings == 1; }));
    EXPECT_FALSE(p.comm.LineIsOn(ModemLine::Ring));
    p.comm.ClosePort();
}

// Wine: no event wait and no modem lines. Line errors are still found by
// sampling ClearCommError, and the lines read as off.
TEST(Win32Backend, WithoutWaitCommEventErrorsAreSampledAndLinesReadOff)
{
    Port p;
    p.fake.waitCommError = ERROR_NOT_SUPPORTED;
    p.fake.modemLinesWork = false;
    p.comm.OpenPort();
    p.fake.Raise(0, 0, CE_OVERRUN);
    ASSERT_TRUE(PumpUntil([&] { return p.errors != 0; }));
    EXPECT_EQ(p.errors, comm_errors::Overrun);
    EXPECT_FALSE(p.comm.LineIsOn(ModemLine::Cts));
    EXPECT_EQ(p.fake.CommWaits(), 1); // tried once, then left alone
    p.comm.ClosePort();
}

// The watcher's thread ends with nothing pending, whether the driver ends
// a waiting WaitCommEvent on a cancel or only on the mask change (Wine):
// the system would otherwise cancel what is left and wait for it, for
// minutes on a driver that ignores the cancel. The fake fails the test when
// a thread ends with an operation pending.
TEST(Win32Backend, ClosingEndsTheWatchersOperationsBeforeItsThreadEnds)
{
    for (const bool cancelEndsWait : {true, false}) {
        SCOPED_TRACE(cancelEndsWait ? "CancelIoEx ends the wait" : "CancelIoEx leaves the wait alone");
        Port p;
        p.fake.cancelEndsCommWait = cancelEndsWait;
        p.comm.OpenPort();
        ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 1; }));
        ASSERT_TRUE(p.Answers("\x03")); // the one-byte read is waiting again by now
        test::PumpFor(100);
        p.comm.ClosePort();
        EXPECT_EQ(p.fake.Faults(), std::vector<std::string>{});
    }
}

// A write the driver ends by itself with 995 (a purge, an unplug) is
// refused; one cancelled at the time-out is a short write; one whose
// cancel is ignored too returns within the time-out and a small margin.
TEST(Win32Backend, AWriteEndsByTheDriverOrByTheTimeOut)
{
    struct Case {
        FakeComm::WriteEnd end;
        bool all;
        std::string written;
        std::string error; // the start of the text raised
    };
    const Case cases[] = {
        {FakeComm::WriteEnd::AtOnce, true, "abcd", ""},
        {FakeComm::WriteEnd::AbortedByDriver, false, "", "Write error (995), "},
        {FakeComm::WriteEnd::CancelledPartly, false, "ab", ""},
        {FakeComm::WriteEnd::Never, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        Port p;
        p.fake.writeEnd = c.end;
        p.comm.OpenPort();
        QElapsedTimer t;
        t.start();
        try {
            EXPECT_EQ(p.comm.SendString("abcd"), c.all);
            EXPECT_EQ(c.error, "");
        } catch (const EVaCommError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
            EXPECT_NE(c.error, "") << e.what();
        }
        EXPECT_LT(t.elapsed(), TimeoutMs + MarginMs);
        EXPECT_EQ(p.fake.Written(), c.written);
        p.comm.ClosePort();
    }
}

// 995 on a read is an abort, never a hang-up: the byte a cancelled read
// carried is handed over, and reads the driver aborts at once are tried
// again.
TEST(Win32Backend, AbortedReadsKeepTheirBytesAndAreNoHangup)
{
    {
        SCOPED_TRACE("the waiting read ends with 995 and one byte");
        Port p;
        p.comm.OpenPort();
        ASSERT_TRUE(p.Answers("\x01"));
        ASSERT_TRUE(PumpUntil([&] { return p.fake.AbortRead("\x03"); })); // once the next read waits
        EXPECT_TRUE(PumpUntil([&] { return p.received == "\x01\x03"; })) << p.received.size();
        EXPECT_EQ(p.failure, "");
        p.comm.ClosePort();
    }
    {
        SCOPED_TRACE("three reads fail at once with 995");
        Port p;
        p.fake.readsAbortedAtOnce = 3;
        p.comm.OpenPort();
        ASSERT_TRUE(PumpUntil([&] { return p.fake.ReadCalls() > 3; })); // the fourth read waits
        EXPECT_EQ(p.failure, "");
        EXPECT_TRUE(p.Answers("\x03")) << p.failure;
        EXPECT_LT(p.fake.ReadCalls(), 50); // tried again after a pause, not in a loop
        p.comm.ClosePort();
    }
}

// A driver that never ends an operation, not even cancelled: taking the
// queued bytes returns within the read time-out and a small margin, and
// closing the device within the same bound (no watcher runs here: these
// are the GUI thread's own waits).
TEST(Win32Backend, WaitsOnADriverThatNeverEndsAnOperationAreBounded)
{
    FakeComm fake;
    fake.neverEnds = true;
    std::unique_ptr<SerialDevice> device = OpenWin32Device(fake, "\\\\.\\COM2", 2, LineSettings{});
    int err = 0;
    EXPECT_EQ(device->Wait(true, 0, &err), SerialDevice::Wake::Timeout); // the read and the event wait start
    QElapsedTimer t;
    t.start();
    device.reset();
    EXPECT_LT(t.elapsed(), TimeoutMs + MarginMs) << "closing";
    EXPECT_TRUE(fake.Closed());

    device = OpenWin32Device(fake, "\\\\.\\COM2", 2, LineSettings{});
    fake.Arrive("\x03\x01");
    ASSERT_EQ(device->InputQueued(), 2u);
    t.restart();
    EXPECT_EQ(device->Read(2), "");
    EXPECT_LT(t.elapsed(), TimeoutMs + MarginMs) << "reading";
}

// Some virtual ports refuse ClearCommError (87): a port without statistics,
// like one without modem lines. Its bytes still arrive.
TEST(Win32Backend, APortWhoseDriverRefusesClearCommErrorHasNoStatistics)
{
    Port p;
    p.fake.clearCommErrorError = ERROR_INVALID_PARAMETER;
    ASSERT_NO_THROW(p.comm.OpenPort());
    EXPECT_TRUE(p.comm.SendString(std::string(93, '\0')));
    EXPECT_TRUE(p.Answers("\x03\x01")) << p.failure;
    p.comm.ClosePort();
}

// Also the watcher's thread, which ends by itself here, leaves no
// operation pending (the fake fails the test otherwise).
TEST(Win32Backend, AVanishedAdapterIsReportedOnceAndThePortStillCloses)
{
    Port p;
    p.comm.OpenPort();
    ASSERT_TRUE(PumpUntil([&] { return p.fake.CommWaits() >= 1; })); // the watcher waits
    p.fake.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return !p.failure.empty(); }));
    EXPECT_EQ(p.failure.rfind("Read error (5), ", 0), 0u) << p.failure;
    test::PumpFor(200);
    p.comm.ClosePort();
    EXPECT_TRUE(p.fake.Closed());
}

TEST(Win32Backend, OpenFailuresGiveTheComponentsTexts)
{
    struct Case {
        DWORD openError;
        DWORD setStateError;
        std::string text;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 0, "Invalid port number (COM3)"},
        {ERROR_ACCESS_DENIED, 0, "Can't open device COM3"},
        {0, ERROR_INVALID_PARAMETER, "Error writing dcb (87), "},
    };
    for (const Case& c : cases) {
        Port p;
        p.fake.openError = c.openError;
        p.fake.setStateError = c.setStateError;
        p.comm.SetPortNum(3);
        try {
            p.comm.OpenPort();
            ADD_FAILURE() << "opened";
        } catch (const EVaCommError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
        EXPECT_FALSE(p.comm.Active());
        EXPECT_TRUE(p.fake.Closed()) << c.text;
    }
}

} // namespace
} // namespace sekvor
