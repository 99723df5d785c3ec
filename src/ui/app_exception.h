#pragma once

#include <exception>
#include <functional>

namespace sekvor {

// The one handler of errors that no operation catches itself. A UserError
// (a serial error) is shown with its own text in a plain box; every other error is
// dropped without a word (an out-of-range number, a file that would not
// write: the operation simply ends). The program goes on in every case.
void HandleAppException(std::exception_ptr error);

// Makes HandleAppException the application's handler. Until then, errors
// that reach Guarded are only written to the debug log.
void InstallAppExceptionHandler();
bool AppExceptionHandlerInstalled();

// Runs one event handler so that no exception leaves it into Qt's event
// loop: whatever escapes goes to the application's handler.
void Guarded(const std::function<void()>& handler) noexcept;

} // namespace sekvor
