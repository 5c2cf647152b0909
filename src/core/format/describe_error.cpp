/*
 * Turns an exception into one sentence by rethrowing its root cause and catching it by type, with
 * a general sentence for whatever is not an ApiException.
 */
#include "core/format/describe_error.h"

#include "core/api/api_exception.h"
#include "platform/state/errors.h"

namespace qp {

QString describeError(std::exception_ptr error) {
  // A holder that failed because another failed carries that one's failure.
  const std::exception_ptr cause = state::rootCause(error);
  // Rethrowing a null pointer is undefined, so this check must come first.
  if (!cause) return QStringLiteral("Something went wrong.");
  try {
    std::rethrow_exception(cause);
  } catch (const ApiException& e) {
    // Status 0 stands for no answer; the timeout is tested before the general case, which would
    // also match it.
    if (e.statusCode() == 0 && e.code() == u"timeout")
      return QStringLiteral("The server did not respond in time. Check your connection.");
    if (e.statusCode() == 0)
      return QStringLiteral("Can't reach your Quillpost server. Check your connection.");
    return e.message();
  } catch (...) {
  }
  return QStringLiteral("Something went wrong.");
}

}  // namespace qp
