// The line sekvor-send gives the unit, read from the pty while it waits
// for the answer: 9600 baud, one stop bit, raw, whatever another program
// left there. (A pty always says 8 data bits and no parity; the window's
// test records what is asked for those, tests/ui/unit_line_test.cpp.)

#include "characteristic/reply.h"
#include "send_run.h"

#include "pty_device.h"

namespace sekvor::test {
namespace {

TEST_F(SendTool, TheLineIs9600OneStopBitRawWhateverWasThere)
{
    PtyDevice unit(Ports(), 2);
    ASSERT_TRUE(unit.Ok());
    ASSERT_TRUE(LeaveLineOtherwise(unit.MasterFd()));

    SendRun send(Home(), {Curve(WorkedExampleText)});
    ASSERT_EQ(unit.Read(TransferFrameSize, 5000).size(), TransferFrameSize) << send.Output();
    const std::vector<std::string> wrong = UnitLineDifferences(unit.MasterFd());
    ASSERT_TRUE(unit.Write(std::string(1, static_cast<char>(ReplyStored))));
    EXPECT_EQ(send.Wait(), 0) << send.Output();
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

} // namespace
} // namespace sekvor::test
