#include "curve_tool.h"

#include "characteristic/decimal.h"
#include "characteristic/reply.h"
#include "files/bounded_read.h"
#include "files/characteristic_file.h"
#include "files/locale_text.h"

#include <cstring>
#include <iostream>

namespace sekvor::tool {

std::variant<PreparedCurve, int> PrepareCurveFile(const char* program, const std::string& path, char separator,
                                                  AdvanceBreakpoints* textsRead)
{
    if (separator == 0)
        separator = LocaleDecimalSeparator(); // the window's rule
    std::string content;
    try {
        content = ReadBounded(path, ReadSource::AnyStream);
    } catch (const ReadFailure& e) {
        std::cerr << program << ": " << path << ": "
                  << (e.What() == ReadFailure::Kind::TooLarge ? "larger than 1 MiB, not a characteristic file"
                                                              : e.what())
                  << "\n";
        return ExitUnreadable;
    }
    PreparedCurve curve;
    curve.texts = ParseCharacteristicFile(content);
    if (textsRead != nullptr)
        *textsRead = curve.texts;
    std::optional<TransferFrame> frame;
    try {
        frame = PrepareTransferFrame(curve.table, curve.texts, separator);
    } catch (const ConversionError&) {
        std::cerr << ConversionErrorText << "\n";
        return ExitConversion;
    } catch (const ArithmeticError&) {
        std::cerr << program << ": a value is beyond the floating-point range\n";
        return ExitArithmetic;
    }
    if (!frame) {
        std::cerr << RangeErrorText << "\n";
        return ExitRange;
    }
    curve.frame = *frame;
    return curve;
}

std::variant<char, std::string> ParseSeparator(const char* value)
{
    if (value == nullptr || std::strlen(value) != 1)
        return std::string("--decimal-separator takes one character");
    if (!UsableDecimalSeparator(value[0]))
        return std::string("'") + value[0] + "' cannot be the decimal separator: numbers already use it";
    return value[0];
}

} // namespace sekvor::tool
