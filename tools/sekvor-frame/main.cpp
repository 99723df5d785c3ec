// sekvor-frame: shows what "Přenos" would send for a characteristic file,
// without a port or a control unit.

#include "characteristic/advance_table.h"
#include "characteristic/transfer_frame.h"
#include "console.h"
#include "curve_tool.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using namespace sekvor::tool;

constexpr const char* Usage = "Usage: sekvor-frame [--decimal-separator C] [--table] FILE\n"
                              "\n"
                              "Reads a Sekvor characteristic file (ten lines: the advance in degrees at\n"
                              "1000, 1500, 2000, 2500, 3000, 3500, 4000, 5000, 6000 and 7000 rpm) and\n"
                              "prints the 93-byte frame that Sekvor would send to the ignition unit, as\n"
                              "186 upper-case hex digits.\n"
                              "\n"
                              "  --decimal-separator C  read numbers with C as decimal separator\n"
                              "                         (default: the one of the current locale, as\n"
                              "                         the Sekvor window uses it)\n"
                              "  --table                print the 125-row table 'rpm advance count'\n"
                              "                         instead of the frame\n"
                              "  --help                 show this text\n"
                              "\n"
                              "Exit status: 0 done, 1 file unreadable, 2 a value is not a number,\n"
                              "3 the curve leaves 0 to 35 degrees, 4 a value is too large, 64 bad usage.\n";

std::string FullPrecision(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

int UsageError(const std::string& why)
{
    std::cerr << "sekvor-frame: " << why << "\n"
              << "Try 'sekvor-frame --help'.\n";
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    sekvor::UseUtf8Console();
    char separator = 0;
    bool table = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return ExitOk;
        }
        if (arg == "--table") {
            table = true;
        } else if (arg == "--decimal-separator") {
            const auto parsed = ParseSeparator(i + 1 < argc ? argv[++i] : nullptr);
            if (const std::string* why = std::get_if<std::string>(&parsed))
                return UsageError(*why);
            separator = *std::get_if<char>(&parsed);
        } else if (arg == "--") {
            ++i;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else {
            break;
        }
    }
    if (argc - i != 1)
        return UsageError("expected exactly one FILE");
    const std::variant<PreparedCurve, int> prepared = PrepareCurveFile("sekvor-frame", argv[i], separator);
    if (const int* status = std::get_if<int>(&prepared))
        return *status;
    const PreparedCurve& curve = *std::get_if<PreparedCurve>(&prepared);
    const sekvor::AdvanceTable& advance = curve.table;
    const sekvor::TransferFrame& frame = curve.frame;

    if (table) {
        for (int k = 0; k < sekvor::AdvanceTableSize; ++k) {
            std::cout << sekvor::SpeedOfEntry(k) << ' ' << FullPrecision(advance[k].Advance) << ' '
                      << FullPrecision(advance[k].TimerCount) << '\n';
        }
    } else {
        static constexpr char Hex[] = "0123456789ABCDEF";
        std::string line;
        for (std::uint8_t b : frame) {
            line += Hex[b >> 4];
            line += Hex[b & 0xF];
        }
        std::cout << line << '\n';
    }
    std::cout.flush();
    return std::cout ? ExitOk : ExitUnreadable;
}
