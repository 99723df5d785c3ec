// sekvor-send: sends the curve of a characteristic file to the ignition
// unit exactly as "Přenos" does, for workshops, test rigs and computers
// without a display; and lists what each COM number is.

#include "base/termination_signals.h"
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "command_line.h"
#include "console.h"
#include "curve_tool.h"
#include "files/transfer_history.h"
#include "history_record.h"
#include "ports/port_assign.h"
#include "ports/port_discovery.h"
#include "ports/port_doctor.h"
#include "ports/system_console.h"
#include "serial/comm_error.h"
#include "serial/system_device.h"
#include "serial/va_comm.h"
#include "sheet_tool.h"
#include "transfer/termination_relay.h"
#include "transfer/transfer_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

namespace {

using namespace sekvor::tool; // 1 to 4 and 64, as every tool has them

// One exit status per outcome; those of the unit's answers (0, 6 to 9, and
// 12 for a "stored" that may answer an earlier frame) are in the answers'
// table, sekvor::AnswerMeanings.
constexpr int ExitPort = 5;
// ExitOutput (10): the message could not be printed; the log has the answer.

// After the open, bytes that come within this moment are an earlier run's
// late answer, never this frame's. A unit's answer is one byte (1 ms at
// 9600 baud) that a USB adapter passes on within its latency timer (16 ms
// by default); 300 ms holds that many times over and is little beside the
// 3 s the unit gets after the write.
constexpr int QuietMs = 300;

const std::string Usage = std::string("Usage: sekvor-send [--port N] [--decimal-separator C] [--note TEXT] [--diff]\n"
                                      "                   [--sheet FILE.pdf ...] FILE\n"
                                      "       sekvor-send --list-ports\n"
                                      "       sekvor-send --assign N DEVICE\n"
                                      "       sekvor-send --unassign N\n"
                                      "\n"
                                      "Sends the curve of a Sekvor characteristic file to the ignition unit on\n"
                                      "COM N exactly as the window's \"Přenos\" does, waits for the unit's answer\n"
                                      "(3 s) and prints the window's message for it. The curve is kept as a\n"
                                      "restore point when the unit stores it.\n"
                                      "\n"
                                      "  --port N               the port, 1 to 4 for COM1 to COM4 (default 2)\n"
                                      "  --decimal-separator C  read numbers with C as decimal separator\n"
                                      "                         (default: the locale's, as the window reads it)\n"
                                      "  --note TEXT            the note the transfer's record (and sheet) carries\n"
                                      "                         (vehicle, customer, reason); any text\n"
                                      "  --diff                 print what the curve changes against the one last\n"
                                      "                         stored through COM N's adapter, send nothing (0)\n"
                                      "  --list-ports           say what COM1 to COM4 are, what stands in their\n"
                                      "                         way, and which serial devices no COM number reaches\n"
                                      "  --assign N DEVICE      make DEVICE COM N for Sekvor (the window too)\n"
                                      "  --unassign N           remove that again\n"
                                      "  --help                 show this text\n") +
                          sekvor::tool::SheetUsage +
                          "                         (the sheet is written after the transfer, whatever\n"
                          "                         its outcome, which it shows)\n"
                          "\n"
                          "Exit status: 0 stored, 1 file unreadable, 2 a value is not a number,\n"
                          "3 the curve leaves 0 to 35 degrees, 4 a value is too large, 5 a port error,\n"
                          "6 transfer error, 7 no EEPROM, 8 some other answer, 9 no answer,\n"
                          "10 the message or the sheet could not be written (the log has the answer),\n"
                          "11 an assignment could not be made, 12 the unit answered stored, but the\n"
                          "answer may belong to an earlier frame still without one (check and send\n"
                          "again), 14 the history could not be read (--diff), 129 ended by SIGHUP,\n"
                          "130 ended by Ctrl+C, 143 ended by SIGTERM, 64 bad usage.\n";

constexpr int ExitAssign = 11;

struct Options {
    enum class Command { Send, ListPorts, Assign, Unassign, Diff } command = Command::Send;
    int port = 2;
    std::string separator; // empty: the locale's
    std::string file;      // or the device to assign
    sekvor::tool::SheetRequest sheet;
    std::optional<QByteArray> note;
};

// 1 to 4, or nothing.
std::optional<int> PortNumber(const std::string& text)
{
    int n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !sekvor::Listed(n))
        return std::nullopt;
    return n;
}

// Parsed options, or the exit status to end with.
std::variant<Options, int> Parse(int argc, char** argv)
{
    sekvor::tool::CommandLine line("sekvor-send", Usage.c_str());
    const QCommandLineOption port = line.Value("port", "N");
    const QCommandLineOption separator = line.Value("decimal-separator", "C");
    const QCommandLineOption list = line.Switch("list-ports");
    const QCommandLineOption assign = line.Value("assign", "N");
    const QCommandLineOption unassign = line.Value("unassign", "N");
    const sekvor::tool::SheetOptions sheet(line, true);
    const QCommandLineOption& note = sheet.Note();
    const QCommandLineOption diff = line.Switch("diff");
    int status = ExitOk;
    Options o;
    if (!line.Parse(argc, argv, &status) || !sheet.Read(line, &o.sheet, &status))
        return status;
    const std::vector<std::string> rest = line.Rest();
    if (int{line.IsSet(list)} + int{line.IsSet(assign)} + int{line.IsSet(unassign)} > 1)
        return line.UsageError("--list-ports, --assign and --unassign go alone");
    if (line.IsSet(port)) {
        const std::optional<int> n = PortNumber(line.ValueOf(port));
        if (!n)
            return line.UsageError("--port takes " + sekvor::ListedNumbers() + ", not '" + line.ValueOf(port) + "'");
        o.port = *n;
    }
    std::optional<std::string> decimal = line.Separator(separator, &status);
    if (!decimal)
        return status;
    o.separator = std::move(*decimal);
    if (line.IsSet(list)) {
        o.command = Options::Command::ListPorts;
        return rest.empty() ? std::variant<Options, int>(o) : line.UsageError("--list-ports takes no FILE");
    }
    for (const auto& [option, command] :
         {std::pair{&assign, Options::Command::Assign}, std::pair{&unassign, Options::Command::Unassign}}) {
        if (!line.IsSet(*option))
            continue;
        const std::optional<int> n = PortNumber(line.ValueOf(*option));
        if (!n)
            return line.UsageError("--" + option->names().constFirst().toStdString() + " takes " +
                                   sekvor::ListedNumbers() + ", not '" + line.ValueOf(*option) + "'");
        o.command = command;
        o.port = *n;
        const std::size_t wanted = command == Options::Command::Assign ? 1 : 0;
        if (rest.size() != wanted)
            return line.UsageError(wanted ? "--assign N takes exactly one DEVICE" : "--unassign N takes nothing more");
        if (wanted)
            o.file = rest.front();
        return o;
    }
    if (rest.size() != 1)
        return line.UsageError("expected exactly one FILE");
    o.file = rest.front();
    if (line.IsSet(diff)) {
        // --diff sends nothing: no record for a note, no transfer for a sheet.
        if (line.IsSet(note) || !o.sheet.path.isEmpty())
            return line.UsageError("--diff sends nothing, so it takes neither --note nor --sheet");
        o.command = Options::Command::Diff;
    }
    if (line.IsSet(note))
        o.note = sekvor::tool::RawNote(argc, argv);
    return o;
}

// Where COMn is looked up: the port folder, then the system's devices.
// SEKVOR_SYSTEM_ROOT moves /dev and /sys below another folder (a copy, or
// an empty folder for tests that must reach no real device).
sekvor::PortResolver Resolver()
{
    const char* root = std::getenv("SEKVOR_SYSTEM_ROOT");
    const std::string prefix = root != nullptr ? root : "";
    return sekvor::PortResolver(sekvor::PortResolver::DefaultPortFolder(), sekvor::SystemTree::Below(prefix));
}

void ListPorts()
{
    const sekvor::PortResolver resolver = Resolver();
    const sekvor::PortSurvey survey = sekvor::SurveyPorts(resolver);
    const sekvor::PortDoctor doctor(resolver, survey);
    for (const std::string& line : sekvor::ReportPorts(survey, doctor, sekvor::Language::English))
        std::cout << line << "\n";
}

int Assign(const Options& opt)
{
    const sekvor::PortResolver resolver = Resolver();
    try {
        if (opt.command == Options::Command::Assign) {
            const std::string target = sekvor::AssignPort(resolver, opt.port, opt.file);
            std::cout << "COM" << opt.port << " is now " << target << "\n";
        } else {
            sekvor::UnassignPort(resolver, opt.port);
            std::cout << "COM" << opt.port << " has no assignment now\n";
        }
    } catch (const sekvor::AssignError& e) {
        std::cerr << "sekvor-send: " << e.what() << "\n";
        return ExitAssign;
    }
    return ExitOk;
}

// After the port's own message: what stands in its way, if the system says.
void Diagnose(int port, const sekvor::EVaCommError& error)
{
    const bool openFailed = sekvor::OpenRefused(error);
    if (!openFailed && error.Failure() != sekvor::CommFailure::InvalidPort)
        return;
    try {
        const sekvor::PortResolver resolver = Resolver();
        const sekvor::PortSurvey survey = sekvor::SurveyPorts(resolver);
        const sekvor::PortDoctor doctor(resolver, survey);
        for (const sekvor::Finding& f : doctor.ForPort(port, openFailed, error.SystemError()))
            std::cerr << "  " << f.english << "\n";
    } catch (const std::exception&) {
        // Only advice: the port's message has been said.
    }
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
    sekvor::UseUnitLine(comm);
    comm.OpenPort(); // discards whatever an earlier run's unit still sent
}

// How the run ends: the first outcome stands, and it ends the event loop.
class Outcome {
public:
    void Set(int status, std::string why = {})
    {
        if (!status_) {
            status_ = status;
            why_ = std::move(why);
        }
        QCoreApplication::exit(0);
    }
    const std::optional<int>& Status() const { return status_; }
    const std::string& Why() const { return why_; } // of a port error or a signal

private:
    std::optional<int> status_;
    std::string why_;
};

int PortError(const std::exception& e)
{
    std::cerr << "sekvor-send: " << e.what() << "\n";
    return ExitPort;
}

// By the POSIX numbers the exit statuses use (129, 130, 143): Windows'
// headers have no SIGHUP, and its console events are given these numbers.
std::string SignalName(int sig)
{
    switch (sig) {
    case 1: return "SIGHUP";
    case 2: return "SIGINT";
    case 15: return "SIGTERM";
    default: return "signal " + std::to_string(sig);
    }
}

// What a run did: the exit status, and the record of the frame if any
// byte of it left; else why nothing did.
struct Run {
    int status = 0;
    std::optional<sekvor::TransferRecord> record;
    std::string notSentReason;
};

// The unit's bytes and the port's failures. The session alone decides
// which bytes answer the frame and when silence is silence.
void Listen(sekvor::VaComm& comm, sekvor::TransferSession& session, Outcome& outcome)
{
    comm.OnData = [&session](int) { session.DataEvent(); };
    QObject::connect(&session, &sekvor::TransferSession::Decided, &session,
                     [&session, &outcome](sekvor::ReplyMessage message) {
                         const sekvor::AnswerMeaning& meaning = sekvor::MeaningOf(message);
                         if (message == sekvor::ReplyMessage::Timeout)
                             std::cout << meaning.text << "\n";
                         else
                             PrintAnswer(message, session.ReplyText());
                         // Silence answers nothing, so it can be no earlier frame's answer either.
                         if (message == sekvor::ReplyMessage::Timeout || !session.AnswerUncertain()) {
                             outcome.Set(meaning.exitStatus);
                             return;
                         }
                         std::cerr << "sekvor-send: an earlier frame to this unit is still without an answer; this "
                                      "answer may be that one's: check the unit and send again\n";
                         outcome.Set(meaning.exitStatusUncertain);
                     });
    comm.OnException = [&session, &outcome](const std::exception_ptr& e) {
        session.PortFailed(e);
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            outcome.Set(PortError(x), x.what());
        }
    };
}

// Runs the event loop for ms, or until the outcome is set (a signal).
void Quiet(int ms, const Outcome& outcome)
{
    if (outcome.Status())
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(); // QCoreApplication::exit ends it too
}

// Sends the frame and waits for the answer with the window's own transfer
// session: the first byte of the first data event decides. Unlike the
// window, whose tick runs from its start, the wait starts once the frame
// has left, so the unit always gets the window's longest wait (3 s).
Run Transfer(const Options& opt, const sekvor::TransferFrame& frame, const sekvor::AdvanceBreakpoints& fileTexts)
{
    int argc = 1;
    char name[] = "sekvor-send";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    sekvor::VaComm comm(Resolver(), &sekvor::OpenSystemDevice);
    sekvor::TransferHistory history;
    sekvor::tool::PrepareRecord(history, comm.Resolver(), opt.port, opt.note);
    sekvor::TransferSession session(comm, history, sekvor::AnswerClock::FromTheWrite);
    Outcome outcome;
    Listen(comm, session, outcome);
    // The outcome is set on this thread, until the transfer is over: then
    // a signal ends the program as it would any other.
    QObject signalContext;
    sekvor::HandleTerminationSignals(&signalContext, [&outcome](int sig) {
        outcome.Set(128 + sig, "ukončeno signálem " + SignalName(sig) + " před odesláním");
    });

    // The kernel writes on the system console and a login may run there:
    // the frame would be typed into it, so it is never opened.
    if (const std::optional<std::string> console = sekvor::ConsoleBehind(comm.Resolver(), opt.port)) {
        std::cerr << "sekvor-send: COM" << opt.port << " leads to the system console (" << sekvor::Printable(*console)
                  << "); nothing is sent. Assign the adapter: sekvor-send --assign " << opt.port << " DEVICE\n";
        return {ExitPort, history.LastRecord(),
                "COM" + std::to_string(opt.port) + " vede na systémovou konzoli (" + sekvor::Printable(*console) + ")"};
    }
    try {
        OpenPort(comm, opt.port);
        // Bytes now are a late answer to an earlier frame: the session
        // records them as such. A signal taken meanwhile sends nothing.
        Quiet(QuietMs, outcome);
        if (outcome.Status()) {
            session.Flush();
            comm.ClosePort();
            return {*outcome.Status(), history.LastRecord(), outcome.Why()};
        }
        // Bytes left unsent: not a transfer the unit can answer.
        if (!session.Send(frame, fileTexts))
            throw sekvor::EVaCommError::WriteTimedOut();
    } catch (const sekvor::EVaCommError& e) {
        // Before the write (no device, a port held by another program) the
        // frame never left; a write that failed has a record that says so.
        session.Flush();
        const int status = PortError(e);
        Diagnose(opt.port, e);
        return {status, history.LastRecord(), e.what()};
    }
    if (!outcome.Status())
        QCoreApplication::exec();

    // After the message: the record never delays it. A signal during the
    // wait leaves the frame waiting, which the log calls interrupted.
    session.Finish();
    try {
        comm.ClosePort(); // termios restored, lock released
    } catch (const sekvor::EVaCommError& e) {
        // Said, but the answer stands: a unit that stored the curve has it,
        // and a script that took 5 for "not sent" would send it again.
        std::cerr << "sekvor-send: " << e.what() << "\n";
    }
    return {outcome.Status().value_or(sekvor::MeaningOf(sekvor::ReplyMessage::Timeout).exitStatus),
            history.LastRecord(),
            {}};
}

} // namespace

int main(int argc, char** argv)
{
    sekvor::TakeOverProcessSignals(); // before any thread exists
    if (!sekvor::StandardStreamsOpen("sekvor-send"))
        return ExitOutput;
    sekvor::UseUtf8Console();
    sekvor::Utf8Arguments args(argc, argv); // file names outside the code page too
    argc = args.Count();
    argv = args.Values();
    const std::variant<Options, int> parsed = Parse(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options opt = *std::get_if<Options>(&parsed);
    if (opt.command == Options::Command::ListPorts) {
        ListPorts();
        return sekvor::FinishOutput("sekvor-send") ? ExitOk : ExitOutput;
    }
    if (opt.command == Options::Command::Assign || opt.command == Options::Command::Unassign) {
        const int status = Assign(opt);
        return sekvor::FinishOutput("sekvor-send") ? status : ExitOutput;
    }
    const std::variant<PreparedCurve, int> prepared = PrepareCurveFile("sekvor-send", opt.file, opt.separator);
    if (const int* status = std::get_if<int>(&prepared))
        return *status;
    const PreparedCurve& curve = *std::get_if<PreparedCurve>(&prepared);
    if (opt.command == Options::Command::Diff)
        return sekvor::tool::PrintDifference(Resolver(), opt.port, curve.texts, opt.separator);
    const Run run = Transfer(opt, curve.frame, curve.texts);
    int status = run.status;
    if (!opt.sheet.path.isEmpty()) {
        const int written = WriteTransferSheet("sekvor-send", opt.sheet, curve.texts, opt.file, opt.separator,
                                               {opt.port, run.record, QString::fromUtf8(run.notSentReason.c_str())});
        status = written == ExitOk ? status : written;
    }
    // The unit's answer is in the log whatever happens to the message.
    return sekvor::FinishOutput("sekvor-send") ? status : ExitOutput;
}
