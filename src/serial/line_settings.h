#pragma once

namespace sekvor {

enum class Baudrate { br110, br300, br600, br1200, br2400, br4800, br9600, br19200, br38400, br57600, br115200 };
enum class Databits { db5, db6, db7, db8 };
enum class Parity { paNone, paOdd, paEven, paMark, paSpace };
enum class Stopbits { sb1, sb15, sb2 };
enum class FlowControl { fcNone, fcRtsCts, fcXonXoff };
enum class DTRControl { dtrDisable, dtrEnable };
enum class RTSControl { rtsDisable, rtsEnable };

// The line as the ignition unit speaks it unless told otherwise: 9600 8N1,
// no flow control, DTR and RTS held off.
struct LineSettings {
    Baudrate baudrate = Baudrate::br9600;
    Databits databits = Databits::db8;
    Parity parity = Parity::paNone;
    Stopbits stopbits = Stopbits::sb1;
    FlowControl flowControl = FlowControl::fcNone;
    DTRControl dtrControl = DTRControl::dtrDisable;
    RTSControl rtsControl = RTSControl::rtsDisable;

    bool operator==(const LineSettings&) const = default;
};

} // namespace sekvor
