#pragma once

#include <optional>
#include <string>

namespace sekvor {

// How sekvor-sim holds COMn, both halves in one place: the simulator takes
// and gives up its claim here, and the port rules, the survey and
// assignment read it here (Linux only).
//
// The claim is the link <ports>/COMn to the simulator's pty and, beside it,
// the file .COMn.sim-lock, which the simulator keeps write-locked for as
// long as it runs (an open file description's lock, which others may ask
// about without taking it) and in which it writes the link's target before
// the link exists. A link whose lock file is free yet names the link's
// target was left by a simulator that was killed: its pty may be someone's
// terminal by now, so it leads nowhere.
namespace sim_link {

std::string LockName(int portNum); // ".COMn.sim-lock"

// A sekvor-sim that runs holds COMn.
bool Running(const std::string& portFolder, int portNum);
// `device` is the pty of the sekvor-sim that runs on COMn (the one its
// lock file names), so what goes to it reaches no unit.
bool Serves(const std::string& portFolder, int portNum, const std::string& device);
// COMn's link is one a killed sekvor-sim left behind.
bool LeftBehind(const std::string& portFolder, int portNum);
// Removes the lock file of a simulator that no longer runs, so that it
// cannot disown a link the user makes later (the next pty may get the same
// name). Assignment calls it: the port folder is the user's again.
void ForgetEnded(const std::string& portFolder, int portNum);

// A running simulator's pty assigned to another COM number (--assign 3
// /dev/pts/5, or the menu) holds only while that simulator runs: once it
// ends, its pty may become anybody's terminal, and the frame would be typed
// into it. The assignment is tied to the simulator's claim by the file
// .COMn.sim-tie beside the link, naming the simulator's COM number, the
// link it ties (its inode and when it was made, and its target: a link
// the user makes by hand later is theirs) and the claim's lock file as it
// was (a simulator started later on that number is another one).
std::string TieName(int portNum); // ".COMn.sim-tie"

// The COM number of the running simulator whose pty device is, if any.
std::optional<int> HolderOf(const std::string& portFolder, const std::string& device);
// Ties COMn's link, as it is now, to simulator simPort's claim; the
// system's error number when it cannot be recorded, 0 when it is.
int Tie(const std::string& portFolder, int portNum, int simPort);
// COMn's assignment is tied to no simulator any more.
void Untie(const std::string& portFolder, int portNum);
// The COM number of the simulator COMn's link is tied to, when that
// simulator has ended: COMn then leads nowhere.
std::optional<int> TiedToEnded(const std::string& portFolder, int portNum);

// The simulator's claim on COMn, given up (the link removed while it is
// still ours, the lock released) when it goes.
class Claim {
public:
    Claim() = default;
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    // Links pts as COMn in portFolder; the reason when it cannot (another
    // simulator holds COMn, the user's own link or file is there, the
    // folder cannot be written).
    std::optional<std::string> Take(const std::string& portFolder, int portNum, const std::string& pts);
    const std::string& Link() const { return link_; }

private:
    std::string link_;
    std::string target_;
    int lock_ = -1;
};

} // namespace sim_link

} // namespace sekvor
