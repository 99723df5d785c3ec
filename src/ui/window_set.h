#pragma once

#include "serial/va_comm.h"

#include <memory>

namespace sekvor {

class TfrmGraf;
class TfrmMain;
class TfrmNapoveda;
class TInfo;

// The four windows of a run. All live for the whole run; the three
// secondary ones are created hidden after the main window, in this order.
struct AppWindows {
    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmNapoveda> frmNapoveda;
    std::unique_ptr<TfrmGraf> frmGraf;
    std::unique_ptr<TInfo> Info;

    AppWindows();
    AppWindows(AppWindows&&) noexcept;
    AppWindows& operator=(AppWindows&& other) noexcept;
    ~AppWindows();
};

AppWindows CreateAppWindows(std::unique_ptr<VaComm> comm = nullptr);

} // namespace sekvor
