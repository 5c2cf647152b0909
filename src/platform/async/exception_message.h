#pragma once

#include <QString>

#include <exception>

namespace qp {

// The text of a failure for a log line: what() of a standard exception, else "unknown error".
QString exceptionMessage(const std::exception_ptr& error);

}  // namespace qp
