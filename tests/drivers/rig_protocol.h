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
#include <string_view>

namespace sekvor::rig {

inline constexpr std::string_view UsbLine = "usb";
inline constexpr std::string_view UartLine = "uart";

// A frame is complete after this many bytes; the unit answers each one.
inline constexpr std::size_t FrameBytes = 93;

// The guest's init prints this with the number of failed test programs,
// and the host takes its verdict from it.
inline constexpr std::string_view ResultMarker = "sekvor-drivers: result ";

} // namespace sekvor::rig
