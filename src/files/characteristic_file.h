#pragma once

#include "characteristic/advance_table.h"

#include <string>
#include <string_view>

namespace sekvor {

// A characteristic file is ten lines: the texts of the fields for 1000 ...
// 7000 rpm, exactly as typed. Nothing is converted or checked on the way in
// or out; that happens only when the values are used.

// Line k fills field k; a line the file does not have reads empty, lines
// after the tenth are of no account.
AdvanceBreakpoints ParseCharacteristicFile(std::string_view content);

enum class EmptyField { Keep, WriteZero };

// The file's bytes.
// Kept: "Save as" has always written "0" for an empty field, "Save" writes
// every text unchanged; stored files and the old tool rely on both.
std::string FormatCharacteristicFile(const AdvanceBreakpoints& texts, EmptyField empty);

} // namespace sekvor
