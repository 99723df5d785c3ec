#pragma once

// What the two halves of the driver rig say to each other. The guest's tests
// ask on the control line (a third serial port of the guest, ttyS3), one line
// per request, and the host answers each with one line: "ok", "ok <data>" or
// "error <why>". Bytes travel as hex, two digits each.
//
//   reset <line>                  forget what the unit received; no answer, nothing armed
//   answer <line> <hex>|-         the unit's answer to every frame from now on (- is silence)
//   send <line> <hex>             the unit sends these bytes now
//   received <line>               -> ok <hex>: every byte the unit received since the reset
//   pull <line> <bytes> <ms>      arm: pull the device <ms> after the unit has received
//                                 <bytes> bytes since the reset (0 0: now); answers at once
//   pulled <line>                 -> ok once the device is gone from the machine
//   plug <line>                   put the device back; ok once QEMU has it
//
// <line> is usb (the FTDI adapter on the xHCI controller) or uart (the PCI
// 16550).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sekvor::rig {

inline constexpr std::string_view UsbLine = "usb";
inline constexpr std::string_view UartLine = "uart";

// A frame is complete after this many bytes; the unit answers each one.
inline constexpr std::size_t FrameBytes = 93;

// Bytes as two upper-case hex digits each, and back; nothing for a text
// that is not such hex.
inline std::string Hex(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string s;
    for (const unsigned char b : bytes) {
        s += Digits[b >> 4];
        s += Digits[b & 0xF];
    }
    return s;
}

inline std::optional<std::string> FromHex(std::string_view hex)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

// The guest's init prints this with the number of failed test programs,
// and the host takes its verdict from it.
inline constexpr std::string_view ResultMarker = "sekvor-drivers: result ";

} // namespace sekvor::rig
