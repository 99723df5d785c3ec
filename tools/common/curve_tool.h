#pragma once

// What the command-line tools share: reading a characteristic file and
// turning it into the frame exactly as the window does, with one exit
// status per way it can fail, the same in every tool.

#include "characteristic/advance_table.h"
#include "characteristic/transfer_frame.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sekvor::tool {

constexpr int ExitOk = 0;
constexpr int ExitUnreadable = 1;
constexpr int ExitConversion = 2;
constexpr int ExitRange = 3;
constexpr int ExitArithmetic = 4;
constexpr int ExitOutput = 10; // what was to be printed could not be written
constexpr int ExitUsage = 64;

struct PreparedCurve {
    AdvanceBreakpoints texts; // the file's ten lines, as its bytes
    AdvanceTable table{};
    TransferFrame frame{};
};

// Reads the file (pipes too, up to 1 MiB) and builds the table and the
// frame with `separator` (one character as the file's bytes spell it;
// empty: the locale's, as the window reads it). On failure it says why on
// stderr, after "program: ", and gives the status. *textsRead, when given,
// gets the file's ten lines whenever the file could be read, even when they
// give no frame (a sheet shows them as refused).
std::variant<PreparedCurve, int> PrepareCurveFile(const char* program, const std::string& path,
                                                  std::string_view separator, AdvanceBreakpoints* textsRead = nullptr);

// The value of --decimal-separator (in the encoding files are read in), or
// nothing, with why it cannot be one in *why.
std::optional<std::string> ParseSeparator(const std::string& value, std::string* why);

} // namespace sekvor::tool
