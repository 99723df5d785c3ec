/*
 * Converts between a file's bytes and the ten field texts, one line per field, without reading
 * them as numbers.
 */
#include "characteristic_file.h"

#include "text_lines.h"

namespace sekvor {

AdvanceBreakpoints ParseCharacteristicFile(std::string_view content)
{
    const std::vector<std::string> lines = SplitLines(content);
    AdvanceBreakpoints texts;
    for (std::size_t i = 0; i < texts.size() && i < lines.size(); ++i)
        texts[i] = lines[i];
    return texts;
}

std::string FormatCharacteristicFile(const AdvanceBreakpoints& texts, EmptyField empty)
{
    // A copy, so the caller's texts keep their empty fields when zeros are written.
    std::vector<std::string> lines(texts.begin(), texts.end());
    if (empty == EmptyField::WriteZero) {
        for (std::string& line : lines) {
            if (line.empty())
                line.push_back('0');
        }
    }
    return JoinLines(lines);
}

} // namespace sekvor
