#pragma once

namespace sekvor {

// The tools print UTF-8 (the unit's answers are Czech). A Linux terminal
// takes it as it is; a Windows console must be told, or it shows the bytes
// in its OEM code page.
void UseUtf8Console();

} // namespace sekvor
