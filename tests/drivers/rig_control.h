/*
 * Turns each call into one text line to the host and blocks until one line comes back, so requests
 * never overlap. Ask does the exchange and the other methods only word the request. The host keeps
 * received bytes, the set answer and an armed pull per device until Reset. PullAfter only arms a
 * pull; Pulled waits for the device to go.
 */
#pragma once

// The guest's end of the control line: asks the host to play the unit, to
// pull a device out or to plug it back (rig_protocol.h).

#include "rig_protocol.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace sekvor::rig {

class RigControl {
public:
    explicit RigControl(const std::string& node)
    {
        fd_ = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error("cannot open the control line " + node);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        // With both at zero a read returns at once, even with nothing, so the waiting is done in
        // poll, where the ceiling applies.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &t);
        ::tcflush(fd_, TCIOFLUSH);
    }
    ~RigControl() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close it twice.
    RigControl(const RigControl&) = delete;
    RigControl& operator=(const RigControl&) = delete;

    // The host's answer after "ok "; a refusal or silence throws. The
    // ceiling is against a hang, and long enough for a PCI removal, which
    // waits for the guest's ACPI handler.
    std::string Ask(const std::string& request, int ceilingMs = 40000)
    {
        const std::string line = request + "\n";
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("the control line refused: " + request);
        std::string reply;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
        while (reply.empty() || reply.back() != '\n') {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                throw std::runtime_error("no answer from the host to: " + request);
            char c;
            if (::read(fd_, &c, 1) == 1)
                reply += c;
        }
        reply.pop_back();
        if (reply == "ok")
            return {};
        // "ok 4142" gives "4142"; "ok " with nothing after it gives an empty string.
        if (reply.rfind("ok ", 0) == 0)
            return reply.substr(3);
        throw std::runtime_error("the host refused '" + request + "': " + reply);
    }

    // Also disarms a pull, but does not plug back a device that is out.
    void Reset(std::string_view line) { Ask("reset " + std::string(line)); }
    // Empty bytes: silence.
    void Answer(std::string_view line, const std::string& bytes)
    {
        // The host splits on spaces and drops empty words, so silence needs a mark of its own.
        Ask("answer " + std::string(line) + " " + (bytes.empty() ? "-" : Hex(bytes)));
    }
    void Send(std::string_view line, const std::string& bytes) { Ask("send " + std::string(line) + " " + Hex(bytes)); }
    std::string Received(std::string_view line)
    {
        const std::optional<std::string> bytes = FromHex(Ask("received " + std::string(line)));
        if (!bytes)
            throw std::runtime_error("the rig's host sent no hex");
        return *bytes;
    }
    // Bytes count from the last Reset, including those already received: with 8 asked for and 5
    // there, the delay starts after 3 more.
    void PullAfter(std::string_view line, std::size_t bytes, int delayMs)
    {
        Ask("pull " + std::string(line) + " " + std::to_string(bytes) + " " + std::to_string(delayMs));
    }
    void Pulled(std::string_view line) { Ask("pulled " + std::string(line)); }
    void Pull(std::string_view line)
    {
        PullAfter(line, 0, 0);
        Pulled(line);
    }
    // Returns when QEMU has accepted the device; the guest's node may appear later.
    void Plug(std::string_view line) { Ask("plug " + std::string(line)); }

private:
    int fd_ = -1;
};

} // namespace sekvor::rig
