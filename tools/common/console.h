#pragma once

#include <string>
#include <vector>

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

// Why standard output failed when the failing write's errno is gone (a
// buffered write failed long before): EPIPE for a pipe whose reader has
// gone, else 0.
int LostOutputError();

// The command line, each argument in UTF-8 on Windows: main()'s own
// arguments are in the 8-bit code page there, which turns every character
// it lacks (a file in a folder named 曲線) into '?'. Elsewhere main()'s
// arguments as they are.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Whether CommandLineArguments gives UTF-8 (Windows), not the locale's
// encoding, for the options that are text (--note).
bool ArgumentsInUtf8();

// main()'s argc and argv over CommandLineArguments, for parsers that take
// those.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv) : args_(CommandLineArguments(argc, argv))
    {
        for (std::string& a : args_)
            pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
    }
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int Count() const { return static_cast<int>(args_.size()); }
    char** Values() { return pointers_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

} // namespace sekvor
