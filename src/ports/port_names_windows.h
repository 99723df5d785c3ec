#pragma once

// What the Windows files of the serial core share about COM port names and
// the assignment files of the port folder.

#include <optional>
#include <string>
#include <string_view>

namespace sekvor {

// "COM7", "com7" or "\\.\COM7" as "COM7"; nothing when it is no COM port name.
std::optional<std::string> ComName(std::string_view text);

// Whether the system has the port now (its DOS device name exists).
bool ComPortPresent(const std::string& comName);

// The port an assignment file names, as "COM7"; nothing when the file
// cannot be read or names no COM port.
std::optional<std::string> ReadAssignment(const std::string& file);

// COMn's assignment file in the port folder: port-COMn.txt. Not COMn, nor
// COMn.txt: Windows takes those names, in any folder, for the device COMn
// itself.
std::string AssignmentFile(const std::string& portFolder, int portNum);

} // namespace sekvor
