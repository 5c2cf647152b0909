#include "core/providers/failure_text.h"

#include "core/api/api_exception.h"
#include "platform/state/errors.h"

namespace qp {

QString failureText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(state::rootCause(error));
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace qp
