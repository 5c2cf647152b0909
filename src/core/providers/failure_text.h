#pragma once

#include <QString>
#include <exception>

namespace qp {

// The text of a failure for a log line: an ApiException as "ApiException(<status> <code>: …)",
// anything else by what() (a failure passed on from another holder by its root cause).
QString failureText(std::exception_ptr error);

}  // namespace qp
