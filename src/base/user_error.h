#pragma once

#include <stdexcept>

namespace sekvor {

// An error whose text the user must see, as it is: the application's one
// error handler shows these in a plain box and drops every other error.
// Only the serial component's errors are of this kind.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sekvor
