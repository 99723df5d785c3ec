/*
 * Makes the windows of a run and takes them down in order. CreateAppWindows() builds the main
 * window and an empty SecondaryWindows, then gives the first a pointer to the second; each
 * secondary window is made when its accessor is first called.
 */
#include "window_set.h"

#include "dgraf.h"
#include "form_main.h"
#include "frm_info.h"
#include "napoveda.h"

namespace sekvor {

// Defined here, where the window types are complete, as unique_ptr needs to delete them.
SecondaryWindows::SecondaryWindows() = default;
SecondaryWindows::~SecondaryWindows() = default;

TfrmNapoveda& SecondaryWindows::Napoveda()
{
    if (!napoveda_)
        napoveda_ = std::make_unique<TfrmNapoveda>();
    return *napoveda_;
}

TfrmGraf& SecondaryWindows::Graf()
{
    if (!graf_)
        graf_ = std::make_unique<TfrmGraf>();
    return *graf_;
}

TInfo& SecondaryWindows::About()
{
    if (!about_)
        about_ = std::make_unique<TInfo>();
    return *about_;
}

void SecondaryWindows::HideAll()
{
    if (napoveda_)
        napoveda_->hide();
    if (graf_)
        graf_->hide();
    if (about_)
        about_->hide();
}

AppWindows::AppWindows() = default;
AppWindows::AppWindows(AppWindows&&) noexcept = default;

AppWindows& AppWindows::operator=(AppWindows&& other) noexcept
{
    frmMain.reset(); // before the windows it points at
    frmMain = std::move(other.frmMain);
    secondary = std::move(other.secondary);
    return *this;
}

// Members are destroyed in reverse order of declaration, which alone would take the secondary
// windows first.
AppWindows::~AppWindows()
{
    // The main window goes first: it points at the others.
    frmMain.reset();
}

AppWindows CreateAppWindows(std::unique_ptr<VaComm> comm)
{
    AppWindows w;
    w.frmMain = std::make_unique<TfrmMain>(std::move(comm));
    w.secondary = std::make_unique<SecondaryWindows>();
    w.frmMain->SetAuxiliaryWindows(w.secondary.get());
    return w;
}

} // namespace sekvor
