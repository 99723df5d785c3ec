// sekvor-frame: shows what "Přenos" would send for a characteristic file,
// without a port or a control unit.

#include "characteristic/decimal.h"
#include "characteristic/reply.h"
#include "characteristic/transfer_frame.h"
#include "files/characteristic_file.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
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
                              "                         (default: the one of the current locale)\n"
                              "  --table                print the 125-row table 'rpm advance count'\n"
                              "                         instead of the frame\n"
                              "  --help                 show this text\n"
                              "\n"
                              "Exit status: 0 done, 1 file unreadable, 2 a value is not a number,\n"
                              "3 the curve leaves 0 to 35 degrees, 4 a value is too large, 64 bad usage.\n";

char LocaleDecimalSeparator()
{
    std::setlocale(LC_ALL, "");
    const char* point = std::localeconv()->decimal_point;
    // A multi-byte separator cannot be typed into one field character; such
    // locales get the C notation.
    if (point != nullptr && point[0] != '\0' && point[1] == '\0')
        return point[0];
    return '.';
}

std::string FullPrecision(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Plain stdio, so that a directory or a device error reports the system's
// own reason rather than a stream's generic failure.
bool ReadWholeFile(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    char buf[8192];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int savedErrno = errno;
    std::fclose(f);
    errno = savedErrno;
    return !failed;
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
        separator = LocaleDecimalSeparator();

    std::string content;
    if (!ReadWholeFile(path, content)) {
        std::cerr << "sekvor-frame: " << path << ": " << std::strerror(errno) << "\n";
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
