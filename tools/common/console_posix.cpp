#include "console.h"

namespace sekvor {

void UseUtf8Console() {}

} // namespace sekvor
