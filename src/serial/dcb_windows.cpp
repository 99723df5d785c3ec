/*
 * Translates the component's line settings into the DCB that SetCommState takes, and prepares the
 * DCB written back when a port is closed. RawDcb starts from zeros and takes nothing from the
 * driver's current state, so what the last program set cannot leak into ours. RestoredDcb goes the
 * other way and starts from the DCB that was found.
 */
#include "dcb_windows.h"

namespace sekvor {

namespace {

DWORD ToBaud(Baudrate b)
{
    switch (b) {
    case Baudrate::br110: return CBR_110;
    case Baudrate::br300: return CBR_300;
    case Baudrate::br600: return CBR_600;
    case Baudrate::br1200: return CBR_1200;
    case Baudrate::br2400: return CBR_2400;
    case Baudrate::br4800: return CBR_4800;
    case Baudrate::br9600: return CBR_9600;
    case Baudrate::br19200: return CBR_19200;
    case Baudrate::br38400: return CBR_38400;
    case Baudrate::br57600: return CBR_57600;
    case Baudrate::br115200: return CBR_115200;
    }
    // Reached by a value that no case names, which then runs at 9600.
    return CBR_9600;
}

BYTE ToByteSize(Databits d)
{
    switch (d) {
    case Databits::db5: return 5;
    case Databits::db6: return 6;
    case Databits::db7: return 7;
    case Databits::db8: return 8;
    }
    return 8;
}

BYTE ToParity(Parity p)
{
    switch (p) {
    case Parity::paNone: return NOPARITY;
    case Parity::paOdd: return ODDPARITY;
    case Parity::paEven: return EVENPARITY;
    case Parity::paMark: return MARKPARITY;
    case Parity::paSpace: return SPACEPARITY;
    }
    return NOPARITY;
}

// SetCommState takes 1.5 stop bits only with 5 data bits and 2 only with 6
// to 8. A UART told "more than one" sends 1.5 after 5 bits and 2 after
// more, which is what the POSIX backend's CSTOPB gives too.
BYTE ToStopBits(Stopbits s, BYTE byteSize)
{
    if (s == Stopbits::sb1)
        return ONESTOPBIT;
    // Whatever is not sb1 is decided by the data bits alone: 8 bits give TWOSTOPBITS, 5 give
    // ONE5STOPBITS.
    return byteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
}

} // namespace

DCB RawDcb(const LineSettings& s)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = ToBaud(s.baudrate);
    dcb.ByteSize = ToByteSize(s.databits);
    dcb.Parity = ToParity(s.parity);
    // Needs dcb.ByteSize, so it must follow the line that sets it.
    dcb.StopBits = ToStopBits(s.stopbits, dcb.ByteSize);
    dcb.fBinary = TRUE;
    dcb.fParity = s.parity != Parity::paNone;
    dcb.fOutxCtsFlow = s.flowControl == FlowControl::fcRtsCts;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = s.dtrControl == DTRControl::dtrEnable ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    // Our own sending goes on after the driver has sent XOFF for a full input queue.
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = dcb.fInX = s.flowControl == FlowControl::fcXonXoff;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // Handshake wins over rtsControl: the driver then moves RTS itself, by the room in its input
    // queue.
    dcb.fRtsControl = s.flowControl == FlowControl::fcRtsCts  ? RTS_CONTROL_HANDSHAKE
                      : s.rtsControl == RTSControl::rtsEnable ? RTS_CONTROL_ENABLE
                                                              : RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    // Used only while XON/XOFF is on; SetCommState checks them regardless.
    dcb.XonLim = 128;
    // With the 4096-byte input queue the backend asks for, XOFF goes out when fewer than 128 bytes
    // are free, above 3968 queued, and XON once fewer than 128 are left.
    dcb.XoffLim = 128;
    dcb.XonChar = 0x11;
    // Must differ from XonChar, or SetCommState fails even with flow control off.
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    return dcb;
}

DCB RestoredDcb(const DCB& found)
{
    DCB dcb = found;
    dcb.DCBlength = sizeof dcb;
    // DTR and RTS go off whatever the last program had chosen; the other settings stay as found.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    return dcb;
}

} // namespace sekvor
