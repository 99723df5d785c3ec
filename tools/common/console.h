#pragma once

namespace sekvor {

// The tools print UTF-8 (the unit's answers are Czech). A Linux terminal
// takes it as it is; a Windows console must be told, or it shows the bytes
// in its OEM code page.
void UseUtf8Console();

// Call first: a program started with standard input, output or error
// closed would give that number to the next file it opens, the serial port
// among them, and print into it. Each closed one is opened on the null
// device. False when standard output was closed: nothing the tool prints
// could be seen, so it says so on standard error (after "program: ") and
// the caller ends before doing anything.
bool StandardStreamsOpen(const char* program);

// Flushes and closes standard output; false, with the reason on standard
// error after "program: ", when what was printed did not all get written
// (a full disk, a closed pipe). Nothing may be printed after it.
bool FinishOutput(const char* program);

} // namespace sekvor
