/*
 * Turns a mask of line-error bits into readable texts by testing it against a fixed table.
 */
#include "line_errors.h"

#include "serial_device.h"

#include <array>
#include <utility>

namespace sekvor {

std::vector<std::string> DecodeLineErrors(std::uint32_t errors)
{
    using namespace comm_errors;
    // The order of the rows, not the value of the bits, sets the order of the result: a mask of
    // 0x0018 gives the break text first and the framing text second, although Frame (0x0008) is
    // the lower bit. The row count is part of the type, so a new row needs it raised.
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 11> Lines{{
        {Break, "The hardware detected a break condition."},
        {Dns, "Windows 95 only: A parallel device is not selected."},
        {Frame, "The hardware detected a framing error."},
        {Ioe, "An I/O error occurred during communications with the device."},
        {Mode, "The requested mode is not supported."},
        {Oop, "Windows 95 only: A parallel device signaled that it is out of paper."},
        {Overrun, "A character-buffer overrun has occurred. The next character is lost."},
        {Pto, "Windows 95 only: A time-out occurred on a parallel device."},
        {RxOver, "An input buffer overflow has occurred."},
        {RxParity, "The hardware detected a parity error."},
        {TxFull, "Transmit buffer overflow."},
    }};
    std::vector<std::string> out;
    for (const auto& [bit, text] : Lines) {
        if (errors & bit)
            out.emplace_back(text);
    }
    return out;
}

} // namespace sekvor
