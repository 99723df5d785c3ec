// sekvor-send: sends the curve of a characteristic file to the ignition
// unit exactly as "Přenos" does, for workshops, test rigs and computers
// without a display; and lists what each COM number is.

#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "console.h"
#include "curve_tool.h"
#include "files/transfer_history.h"
#include "serial/comm_error.h"
#include "serial/port_discovery.h"
#include "serial/system_device.h"
#include "serial/termination_signals.h"
#include "serial/va_comm.h"
#include "transfer/transfer_session.h"

#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

namespace {

using namespace sekvor::tool; // 1 to 4 and 64, as every tool has them

// One exit status per outcome.
constexpr int ExitStored = ExitOk;
constexpr int ExitPort = 5;
constexpr int ExitTransferError = 6;
constexpr int ExitNoEeprom = 7;
constexpr int ExitOtherAnswer = 8;
constexpr int ExitNoAnswer = 9;
// ExitOutput (10): the message could not be printed; the log has the answer.

constexpr int TickMs = 500; // the window's readiness tick, which times the wait

constexpr const char* Usage = "Usage: sekvor-send [--port N] [--decimal-separator C] FILE\n"
                              "       sekvor-send --list-ports\n"
                              "\n"
                              "Sends the curve of a Sekvor characteristic file to the ignition unit on\n"
                              "COM N exactly as the window's \"Přenos\" does, waits for the unit's answer\n"
                              "(about 3 s) and prints the window's message for it. The curve is kept as a\n"
                              "restore point when the unit stores it.\n"
                              "\n"
                              "  --port N               the port, 1 to 4 for COM1 to COM4 (default 2)\n"
                              "  --decimal-separator C  read numbers with C as decimal separator\n"
                              "                         (default: the locale's, as the window reads it)\n"
                              "  --list-ports           say what COM1 to COM4 are and which serial devices\n"
                              "                         no COM number reaches\n"
                              "  --help                 show this text\n"
                              "\n"
                              "Exit status: 0 stored, 1 file unreadable, 2 a value is not a number,\n"
                              "3 the curve leaves 0 to 35 degrees, 4 a value is too large, 5 a port error,\n"
                              "6 transfer error, 7 no EEPROM, 8 some other answer, 9 no answer,\n"
                              "10 the message could not be printed (the log has the answer),\n"
                              "130 ended by Ctrl+C, 64 bad usage.\n";

struct Options {
    int port = 2;
    char separator = 0;
    bool listPorts = false;
    std::string file;
};

int UsageError(const std::string& why)
{
    std::cerr << "sekvor-send: " << why << "\nTry 'sekvor-send --help'.\n";
    return ExitUsage;
}

// Parsed options, or the exit status to end with.
std::variant<Options, int> Parse(int argc, char** argv)
{
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--list-ports") {
            o.listPorts = true;
        } else if (arg == "--port") {
            const char* v = hasValue ? argv[++i] : "";
            const auto [ptr, ec] = std::from_chars(v, v + std::strlen(v), o.port);
            if (ec != std::errc() || *ptr != '\0' || *v == '\0' || o.port < 1 || o.port > 4)
                return UsageError(std::string("--port takes 1 to 4, not '") + v + "'");
        } else if (arg == "--decimal-separator") {
            const auto parsed = sekvor::tool::ParseSeparator(hasValue ? argv[++i] : nullptr);
            if (const std::string* why = std::get_if<std::string>(&parsed))
                return UsageError(*why);
            o.separator = *std::get_if<char>(&parsed);
        } else if (arg == "--") {
            ++i;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            break;
        }
    }
    if (o.listPorts)
        return argc - i == 0 ? std::variant<Options, int>(o) : UsageError("--list-ports takes no FILE");
    if (argc - i != 1)
        return UsageError("expected exactly one FILE");
    o.file = argv[i];
    return o;
}

// Where COMn is looked up: the port folder, then the system's devices.
// SEKVOR_SYSTEM_ROOT moves /dev and /sys below another folder (a copy, or
// an empty folder for tests that must reach no real device).
sekvor::PortResolver Resolver()
{
    const char* root = std::getenv("SEKVOR_SYSTEM_ROOT");
    const std::string prefix = root != nullptr ? root : "";
    return sekvor::PortResolver(sekvor::PortResolver::DefaultPortFolder(),
                                sekvor::SystemTree{prefix + "/dev", prefix + "/sys"});
}

void ListPorts()
{
    const sekvor::PortResolver resolver = Resolver();
    for (const std::string& line : sekvor::DescribeSurvey(sekvor::SurveyPorts(resolver), resolver))
        std::cout << line << "\n";
}

int ExitFor(sekvor::ReplyMessage message)
{
    switch (message) {
    case sekvor::ReplyMessage::Stored: return ExitStored;
    case sekvor::ReplyMessage::TransferError: return ExitTransferError;
    case sekvor::ReplyMessage::NoEeprom: return ExitNoEeprom;
    case sekvor::ReplyMessage::Timeout: return ExitNoAnswer;
    case sekvor::ReplyMessage::None: break;
    }
    return ExitOtherAnswer;
}

void PrintAnswer(sekvor::ReplyMessage message, const std::string& bytes)
{
    if (message == sekvor::ReplyMessage::None) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes.front()));
        std::cout << "The unit answered " << hex << ", which is no known answer.\n";
    } else {
        std::cout << sekvor::ReplyMessageText(message) << "\n";
    }
}

void OpenPort(sekvor::VaComm& comm, int port)
{
    comm.SetPortNum(port);
    comm.SetBaudrate(sekvor::Baudrate::br9600);
    comm.SetDatabits(sekvor::Databits::db8);
    comm.SetStopbits(sekvor::Stopbits::sb1);
    comm.SetParity(sekvor::Parity::paNone);
    comm.OpenPort(); // discards whatever an earlier run's unit still sent
}

// Sends the frame and waits for the answer with the window's own transfer
// session: the first byte of the first data event decides. Unlike the
// window, whose tick runs from its start, the tick starts with the write,
// so the unit always gets the window's longest wait, six ticks (3 s).
int Transfer(const Options& opt, const sekvor::TransferFrame& frame, const sekvor::AdvanceBreakpoints& fileTexts)
{
    int argc = 1;
    char name[] = "sekvor-send";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    sekvor::VaComm comm(Resolver(), &sekvor::OpenSystemDevice);
    sekvor::TransferHistory history;
    sekvor::TransferSession session(comm, history);
    std::optional<int> result; // the first outcome stands
    const auto finish = [&](int status) {
        if (!result)
            result = status;
        QCoreApplication::exit(0);
    };
    const auto portError = [&](const std::exception& e) {
        std::cerr << "sekvor-send: " << e.what() << "\n";
        return ExitPort;
    };
    comm.OnData = [&](int) {
        const sekvor::ReplyMessage message = session.DataEvent();
        if (session.ReplyText().empty())
            return;
        PrintAnswer(message, session.ReplyText());
        finish(ExitFor(message));
    };
    comm.OnException = [&](std::exception_ptr e) {
        session.PortFailed(e);
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            finish(portError(x));
        }
    };
    sekvor::OnTerminationSignal(&app, [&](int sig) { finish(128 + sig); });

    try {
        OpenPort(comm, opt.port);
        // Bytes left unsent: not a transfer the unit can answer.
        if (!session.Send(frame, fileTexts))
            throw sekvor::EVaCommError::WriteTimedOut();
    } catch (const sekvor::EVaCommError& e) {
        session.Flush();
        return portError(e);
    }

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (session.Tick() == sekvor::ReplyMessage::Timeout) {
            std::cout << sekvor::ReplyMessageText(sekvor::ReplyMessage::Timeout) << "\n";
            finish(ExitNoAnswer);
        }
    });
    tick.start(TickMs);
    QCoreApplication::exec();

    // After the message: the record never delays it. A signal during the
    // wait leaves the frame waiting, which the log calls interrupted.
    session.Finish();
    try {
        comm.ClosePort(); // termios restored, lock released
    } catch (const sekvor::EVaCommError& e) {
        std::cerr << "sekvor-send: " << e.what() << "\n";
        if (result == ExitStored)
            result = ExitPort;
    }
    return result.value_or(ExitNoAnswer);
}

} // namespace

int main(int argc, char** argv)
{
    sekvor::TakeOverProcessSignals(); // before any thread exists
    if (!sekvor::StandardStreamsOpen("sekvor-send"))
        return ExitOutput;
    sekvor::UseUtf8Console();
    const std::variant<Options, int> parsed = Parse(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options opt = *std::get_if<Options>(&parsed);
    if (opt.listPorts) {
        ListPorts();
        return sekvor::FinishOutput("sekvor-send") ? ExitOk : ExitOutput;
    }
    const std::variant<PreparedCurve, int> prepared = PrepareCurveFile("sekvor-send", opt.file, opt.separator);
    if (const int* status = std::get_if<int>(&prepared))
        return *status;
    const PreparedCurve& curve = *std::get_if<PreparedCurve>(&prepared);
    const int status = Transfer(opt, curve.frame, curve.texts);
    // The unit's answer is in the log whatever happens to the message.
    return sekvor::FinishOutput("sekvor-send") ? status : ExitOutput;
}
