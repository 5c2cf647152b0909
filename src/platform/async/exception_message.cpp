/*
 * Turns a captured exception into text by rethrowing it, because an exception_ptr gives no direct
 * access to what it holds.
 */
#include "platform/async/exception_message.h"

#include <stdexcept>

namespace qp {

QString exceptionMessage(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace qp
