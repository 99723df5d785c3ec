#include "window_set.h"

#include "dgraf.h"
#include "form_main.h"
#include "frm_info.h"
#include "napoveda.h"

namespace sekvor {

AppWindows::AppWindows() = default;
AppWindows::AppWindows(AppWindows&&) noexcept = default;

AppWindows& AppWindows::operator=(AppWindows&& other) noexcept
{
    frmMain.reset(); // before the windows it points at
    frmMain = std::move(other.frmMain);
    frmNapoveda = std::move(other.frmNapoveda);
    frmGraf = std::move(other.frmGraf);
    Info = std::move(other.Info);
    return *this;
}

AppWindows::~AppWindows()
{
    // The main window goes first: it points at the others.
    frmMain.reset();
}

AppWindows CreateAppWindows(std::unique_ptr<VaComm> comm)
{
    AppWindows w;
    w.frmMain = std::make_unique<TfrmMain>(std::move(comm));
    w.frmNapoveda = std::make_unique<TfrmNapoveda>();
    w.frmGraf = std::make_unique<TfrmGraf>();
    w.Info = std::make_unique<TInfo>();
    w.frmMain->SetAuxiliaryWindows(w.frmNapoveda.get(), w.frmGraf.get(), w.Info.get());
    return w;
}

} // namespace sekvor
