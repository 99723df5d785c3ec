// The line sekvor-send gives the unit, read from the pty while it waits
// for the answer: 9600 baud, one stop bit, raw, whatever another program
// left there. (A pty always says 8 data bits and no parity; the window's
// test records what is asked for those, tests/ui/unit_line_test.cpp.)

#include "characteristic/reply.h"
#include "send_run.h"

#include <termios.h>

namespace sekvor::test {
namespace {

TEST_F(SendTool, TheLineIs9600OneStopBitRawWhateverWasThere)
{
    PtyDevice unit(Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    termios other{};
    ASSERT_EQ(::tcgetattr(unit.MasterFd(), &other), 0);
    ::cfsetispeed(&other, B4800);
    ::cfsetospeed(&other, B4800);
    other.c_cflag |= CSTOPB;
    other.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    other.c_iflag |= ICRNL | IXON;
    other.c_oflag |= OPOST;
    ASSERT_EQ(::tcsetattr(unit.MasterFd(), TCSANOW, &other), 0);

    SendRun send(Home(), {Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << send.Output();
    termios held{};
    ASSERT_EQ(::tcgetattr(unit.MasterFd(), &held), 0);
    ASSERT_TRUE(unit.Write(std::string(1, static_cast<char>(ReplyStored))));
    EXPECT_EQ(send.Wait(), 0) << send.Output();

    EXPECT_EQ(::cfgetospeed(&held), speed_t{B9600});
    EXPECT_EQ(::cfgetispeed(&held), speed_t{B9600});
    EXPECT_EQ(held.c_cflag & CSIZE, tcflag_t{CS8});
    EXPECT_EQ(held.c_cflag & (CSTOPB | PARENB), tcflag_t{0});
    EXPECT_EQ(held.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t{0});
    EXPECT_EQ(held.c_iflag & (ICRNL | IXON), tcflag_t{0});
    EXPECT_EQ(held.c_oflag & OPOST, tcflag_t{0});
}

} // namespace
} // namespace sekvor::test
