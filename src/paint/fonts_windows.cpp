#include "fonts.h"

namespace sekvor::fonts {

// Every Windows has these three.
const Families& SystemFamilies()
{
    static const Families families{"MS Sans Serif", "Arial", "Times New Roman"};
    return families;
}

} // namespace sekvor::fonts
