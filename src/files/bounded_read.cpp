/*
 * Picks the exception's text from the kind: the system's message for error, or a fixed phrase that
 * ignores error.
 */
#include "bounded_read.h"

#include "base/system_message.h"

namespace sekvor {

ReadFailure::ReadFailure(Kind kind, int error)
    : std::runtime_error(kind == Kind::System           ? ErrnoMessage(error)
                         : kind == Kind::NotRegularFile ? "not a regular file"
                                                        : "larger than the read cap"),
      kind_(kind), errno_(error)
{}

} // namespace sekvor
