#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sekvor {

// Splits a text file into lines. A line ends at CR LF, a lone LF or a lone
// CR and is taken whole; a line end after the last line starts no new line,
// so an empty text has no lines at all.
std::vector<std::string> SplitLines(std::string_view text);

// Joins lines with CR LF between them and none after the last.
// Kept: the files have always been written so, and the old tool and
// Windows editors read them so.
std::string JoinLines(const std::vector<std::string>& lines);

} // namespace sekvor
