#pragma once

// The curves the tests share, above all the worked example: 1000 ... 7000
// rpm = 10, 15, 20, 24, 27, 29, 30, 32, 33, 34 (the frame it gives is known
// byte for byte).

#include "characteristic/advance_table.h"
#include "characteristic/transfer_frame.h"

#include <string>

namespace sekvor::test {

inline AdvanceBreakpoints Flat(const std::string& text)
{
    AdvanceBreakpoints b;
    b.fill(text);
    return b;
}

inline AdvanceBreakpoints WorkedExample()
{
    return {"10", "15", "20", "24", "27", "29", "30", "32", "33", "34"};
}

// The worked example as Save writes it.
inline const std::string WorkedExampleFile = "10\r\n15\r\n20\r\n24\r\n27\r\n29\r\n30\r\n32\r\n33\r\n34";

// Its frame, as 186 hex digits.
inline const std::string WorkedFrameHex = "FFFFFFD9FFC2FFA1FF7BFF4DFF0BFE99FE3DFE0AFDD4FDB7FD99FD73FD4CFD23"
                                          "FCF8FCCCFC9DFC6CFC39FC04FBCCFB89FB42FAF8FAAAFA57F9FFF9A2F93FF8D6"
                                          "F865F7EDF76DF6E2F64EF5ADF4FFF442F373F291F198EF42ECA9E67ED1";

// Its frame's bytes, as the window sends them.
inline std::string WorkedFrame()
{
    AdvanceTable table{};
    const auto frame = PrepareTransferFrame(table, WorkedExample(), '.');
    return std::string(frame->begin(), frame->end());
}

// Field index of a speed, for tests that change one field.
inline int FieldOf(int rpm)
{
    for (int i = 0; i < BreakpointCount; ++i) {
        if (BreakpointSpeeds[i] == rpm)
            return i;
    }
    return -1;
}

} // namespace sekvor::test
