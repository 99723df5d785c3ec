#pragma once

#include "serial/va_comm.h"

#include <memory>

namespace sekvor {

class TfrmGraf;
class TfrmMain;
class TfrmNapoveda;
class TInfo;

// The help, chart and about windows: each is made, hidden, the first time
// it is asked for, and then lives for the rest of the run, so a window
// keeps its place, size and chart points between showings. Making them
// at start cost a tenth of the work before the main window's first paint.
class SecondaryWindows {
public:
    SecondaryWindows();
    SecondaryWindows(const SecondaryWindows&) = delete;
    SecondaryWindows& operator=(const SecondaryWindows&) = delete;
    ~SecondaryWindows();

    TfrmNapoveda& Napoveda();
    TfrmGraf& Graf();
    TInfo& About();

    // Hides those that exist; makes none.
    void HideAll();

private:
    std::unique_ptr<TfrmNapoveda> napoveda_;
    std::unique_ptr<TfrmGraf> graf_;
    std::unique_ptr<TInfo> about_;
};

// The windows of a run. The main window points at the secondary ones,
// which sit at a fixed address, so the set can be moved.
struct AppWindows {
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<SecondaryWindows> secondary;

    // The secondary windows, made on first use.
    TfrmNapoveda* frmNapoveda() { return &secondary->Napoveda(); }
    TfrmGraf* frmGraf() { return &secondary->Graf(); }
    TInfo* Info() { return &secondary->About(); }

    AppWindows();
    AppWindows(AppWindows&&) noexcept;
    AppWindows& operator=(AppWindows&& other) noexcept;
    ~AppWindows();
};

AppWindows CreateAppWindows(std::unique_ptr<VaComm> comm = nullptr);

} // namespace sekvor
