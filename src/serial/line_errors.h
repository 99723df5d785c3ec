#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sekvor {

// The event-log lines for a line-error mask, one per known flag, in the
// fixed order users know from the Windows flag names. Unknown bits are left
// out; a mask without known bits gives no line.
std::vector<std::string> DecodeLineErrors(std::uint32_t errors);

} // namespace sekvor
