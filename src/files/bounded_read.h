#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace sekvor {

// Nothing Sekvor reads is larger than a few hundred bytes; this cap keeps a
// wrong choice (a disk image, a log) from freezing the window or eating
// memory.
inline constexpr std::size_t ReadCapBytes = std::size_t{1} << 20; // 1 MiB

enum class ReadSource {
    // The window: regular files only. A FIFO or a device would block it or
    // never end (a FIFO with no writer, /dev/zero).
    RegularFileOnly,
    // Command-line tools: pipes such as /dev/stdin are fine, they block as
    // any filter does; the cap still holds.
    AnyStream,
};

// Why a read was refused or failed.
class ReadFailure : public std::runtime_error {
public:
    enum class Kind { System, NotRegularFile, TooLarge };
    ReadFailure(Kind kind, int error);
    Kind What() const { return kind_; }
    int Errno() const { return errno_; } // System only

private:
    Kind kind_;
    int errno_;
};

// The whole file, at most ReadCapBytes. Opening never blocks for a regular
// file; a file that grows past the cap while it is read is refused too.
// The path is UTF-8 on Windows (opened by the wide calls), the name's own
// bytes elsewhere.
std::string ReadBounded(const std::string& path, ReadSource source);

} // namespace sekvor
