#include "app_exception.h"

#include "message_box.h"
#include "serial/comm_error.h"

#include <QString>
#include <QtGlobal>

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
    } catch (const EVaCommError& e) {
        ShowMessageBox(BoxKind::Plain, QString::fromUtf8(e.what()));
    } catch (...) {
        // Deliberately silent: the user has always been told nothing here.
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
