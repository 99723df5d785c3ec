/*
 * Takes a characteristic file from its path to a frame ready for sending: read with a size limit,
 * split into texts, converted and range-checked. The result holds either the finished curve or the
 * exit status of the step that failed, whose reason is by then on standard error. ParseSeparator
 * vets a separator given by the user before it is used here.
 */
#include "curve_tool.h"

#include "characteristic/decimal.h"
#include "characteristic/reply.h"
#include "files/bounded_read.h"
#include "files/characteristic_file.h"
#include "files/locale_text.h"

#include <iostream>

namespace sekvor::tool {

std::variant<PreparedCurve, int> PrepareCurveFile(const char* program, const std::string& path,
                                                  std::string_view separator, AdvanceBreakpoints* textsRead)
{
    const char localeSeparator = LocaleDecimalSeparator(); // the window's rule
    // The view points at the local char above, which outlives each use below; the length is given
    // because no terminating NUL follows it.
    if (separator.empty())
        separator = std::string_view(&localeSeparator, 1);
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
    // Copied before the conversion, so the caller has the texts even when a value is then refused.
    // A file that could not be read leaves *textsRead untouched.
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
    // An empty frame means the texts converted to numbers but were refused for their range; text
    // that is no number has already left through ConversionError.
    if (!frame) {
        std::cerr << RangeErrorText << "\n";
        return ExitRange;
    }
    curve.frame = *frame;
    return curve;
}

std::optional<std::string> ParseSeparator(const std::string& value, std::string* why)
{
    // One character, not one byte: "·" is two bytes in UTF-8. Bytes that
    // are no character in the locale's encoding reach here as U+FFFD.
    if (!OneCharacter(value) || value == "\xEF\xBF\xBD") {
        *why = "--decimal-separator takes one character";
        return std::nullopt;
    }
    // *why is written only on refusal, and an accepted value is returned unchanged.
    if (!UsableDecimalSeparator(value)) {
        *why = "'" + value + "' cannot be the decimal separator: numbers already use it";
        return std::nullopt;
    }
    return value;
}

} // namespace sekvor::tool
