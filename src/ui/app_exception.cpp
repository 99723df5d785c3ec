#include "app_exception.h"

#include "base/user_error.h"
#include "ui_log.h"
#include "widgets/message_box.h"

#include <QString>
#include <QtGlobal>

Q_LOGGING_CATEGORY(lcUi, "sekvor.ui", QtWarningMsg)

namespace sekvor {

namespace {
bool installed = false;
} // namespace

void InstallAppExceptionHandler()
{
    installed = true;
}
bool AppExceptionHandlerInstalled()
{
    return installed;
}

void HandleAppException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        ShowMessageBox(BoxKind::Plain, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        // Kept: every other error has always ended its operation without a
        // word to the user (a number beyond the double range, say).
        qCDebug(lcUi, "dropped: %s", e.what());
    } catch (...) {
        qCDebug(lcUi, "dropped an error of unknown kind");
    }
}

void Guarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!installed) {
            qWarning("sekvor: error before the error handler was installed");
            return;
        }
        try {
            HandleAppException(error);
        } catch (...) {
            // The handler itself failed (no memory for a box): nothing left to do.
        }
    }
}

} // namespace sekvor
