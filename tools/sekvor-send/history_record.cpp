#include "history_record.h"

#include "curve_tool.h"
#include "files/file_io.h"
#include "files/history_options.h"
#include "files/locale_text.h"
#include "files/stored_curve.h"
#include "files/transfer_history.h"
#include "files/transfer_log.h"
#include "ports/port_discovery.h"
#include "transfer/adapter_name.h"

#include <cstring>
#include <iostream>

namespace sekvor::tool {

namespace {

// The adapter COM port leads to, by the port rules; empty when none.
QString AdapterOf(const PortResolver& resolver, int port, std::string* device)
{
    const std::optional<std::string> resolved = resolver.Resolve(port);
    if (!resolved)
        return {};
    *device = CanonicalPath(*resolved);
    return AdapterName(SurveyPorts(resolver), *device);
}

} // namespace

std::optional<QByteArray> RawNote(int argc, char** argv)
{
    std::optional<QByteArray> note;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--note") == 0 && i + 1 < argc)
            note = QByteArray(argv[++i]);
        else if (std::strncmp(argv[i], "--note=", 7) == 0)
            note = QByteArray(argv[i] + 7);
    }
    return note;
}

void PrepareRecord(TransferHistory& history, const PortResolver& resolver, int port,
                   const std::optional<QByteArray>& note)
{
    std::string device;
    const QString adapter = AdapterOf(resolver, port, &device);
    if (!adapter.isEmpty())
        history.SetAdapter(device, adapter, resolver.SimulatorServes(port, device));
    if (note)
        history.SetNextNote(*note);
}

int PrintDifference(const PortResolver& resolver, int port, const AdvanceBreakpoints& fileTexts,
                    std::string_view separator)
{
    std::string device;
    const QString adapter = AdapterOf(resolver, port, &device);
    if (adapter.isEmpty()) {
        std::cout << "COM" << port << " leads to no device, so there is no adapter to compare with.\n";
        return ExitOk;
    }
    // From the end of the log: the last curve through an adapter is
    // usually among its last lines.
    std::optional<StoredCurve> last;
    try {
        last = LastStoredCurve(HistoryFolder(), adapter);
    } catch (const FileError& e) {
        std::cerr << "sekvor-send: the history cannot be read: "
                  << Printable((e.FileName() + QStringLiteral(": ") + e.Reason()).toStdString()) << "\n";
        // Without the log, "no curve stored yet" would be a guess.
        return ExitHistoryUnreadable;
    }
    const DifferenceReport report = ReportDifference(
        last, adapter, fileTexts, separator.empty() ? std::string(1, LocaleDecimalSeparator()) : std::string(separator),
        LoadHistoryOptions().warnDegrees);
    // The log's fields are anyone's bytes: an escape sequence in a forged
    // adapter name must not reach the terminal.
    for (const QString& line : report.Text().split(QLatin1Char('\n')))
        std::cout << Printable(line.toStdString()) << "\n";
    return ExitOk;
}

} // namespace sekvor::tool
