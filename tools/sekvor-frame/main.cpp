// sekvor-frame: shows what "Přenos" would send for a characteristic file,
// without a port or a control unit.

#include "characteristic/decimal.h"
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "files/bounded_read.h"
#include "files/characteristic_file.h"
#include "files/locale_text.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitUnreadable = 1;
constexpr int ExitConversion = 2;
constexpr int ExitRange = 3;
constexpr int ExitArithmetic = 4;
constexpr int ExitUsage = 64;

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
            if (i + 1 >= argc || std::strlen(argv[i + 1]) != 1)
                return UsageError("--decimal-separator takes one character");
            separator = argv[++i][0];
            if (!sekvor::UsableDecimalSeparator(separator))
                return UsageError(std::string("'") + separator +
                                  "' cannot be the decimal separator: numbers already use it");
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
    const char* path = argv[i];
    if (separator == 0)
        separator = sekvor::LocaleDecimalSeparator(); // the window's rule

    std::string content;
    try {
        content = sekvor::ReadBounded(path, sekvor::ReadSource::AnyStream);
    } catch (const sekvor::ReadFailure& e) {
        std::cerr << "sekvor-frame: " << path << ": "
                  << (e.What() == sekvor::ReadFailure::Kind::TooLarge ? "larger than 1 MiB, not a characteristic file"
                                                                      : e.what())
                  << "\n";
        return ExitUnreadable;
    }

    sekvor::AdvanceTable advance{};
    std::optional<sekvor::TransferFrame> frame;
    try {
        frame = sekvor::PrepareTransferFrame(advance, sekvor::ParseCharacteristicFile(content), separator);
    } catch (const sekvor::ConversionError&) {
        std::cerr << sekvor::ConversionErrorText << "\n";
        return ExitConversion;
    } catch (const sekvor::ArithmeticError&) {
        std::cerr << "sekvor-frame: a value is beyond the floating-point range\n";
        return ExitArithmetic;
    }
    if (!frame) {
        std::cerr << sekvor::RangeErrorText << "\n";
        return ExitRange;
    }

    if (table) {
        for (int k = 0; k < sekvor::AdvanceTableSize; ++k) {
            std::cout << sekvor::SpeedOfEntry(k) << ' ' << FullPrecision(advance[k].Advance) << ' '
                      << FullPrecision(advance[k].TimerCount) << '\n';
        }
    } else {
        static constexpr char Hex[] = "0123456789ABCDEF";
        std::string line;
        for (std::uint8_t b : *frame) {
            line += Hex[b >> 4];
            line += Hex[b & 0xF];
        }
        std::cout << line << '\n';
    }
    std::cout.flush();
    return std::cout ? ExitOk : ExitUnreadable;
}
