#include "fonts.h"

namespace sekvor::fonts {

// Metric twins of the three, in the Debian package fonts-liberation2.
const Families& SystemFamilies()
{
    static const Families families{"Liberation Sans", "Liberation Sans", "Liberation Serif"};
    return families;
}

} // namespace sekvor::fonts
