#pragma once

#include "characteristic/advance_table.h"

#include <string>

namespace sekvor::testing_curves {

inline AdvanceBreakpoints Flat(const std::string& text)
{
    AdvanceBreakpoints b;
    b.fill(text);
    return b;
}

// The worked example: 1000 ... 7000 rpm = 10, 15, 20, 24, 27, 29, 30, 32, 33, 34.
inline AdvanceBreakpoints Rising()
{
    return {"10", "15", "20", "24", "27", "29", "30", "32", "33", "34"};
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

} // namespace sekvor::testing_curves
