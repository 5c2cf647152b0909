/*
 * Classifies and unwraps stored exceptions by rethrowing them and catching by type, as an
 * exception_ptr gives no other access; null is tested before each rethrow, since rethrowing it is
 * undefined.
 */
#include "platform/state/errors.h"

namespace qp::state {
namespace {

std::string describe(const QString& provider, std::exception_ptr inner) {
  std::string what = "unknown error";
  try {
    if (inner) std::rethrow_exception(inner);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  return provider.toStdString() + " failed: " + what;
}

}  // namespace

DependencyError::DependencyError(const QString& provider, std::exception_ptr inner)
    : std::runtime_error(describe(provider, inner)), provider_(provider), inner_(inner) {}

// A DependencyError around a ProgrammingError gives false, being a runtime_error itself; unwrap
// with rootCause first to look deeper.
bool isProgrammingError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::logic_error&) {
    return true;
  } catch (...) {
  }
  return false;
}

bool isDependencyError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const DependencyError&) {
    return true;
  } catch (...) {
  }
  return false;
}

// Two DependencyErrors around a timeout take three passes: two unwrap, the third returns the
// timeout. Null comes back as null.
std::exception_ptr rootCause(std::exception_ptr error) {
  for (;;) {
    try {
      if (error) std::rethrow_exception(error);
      return error;
    } catch (const DependencyError& e) {
      error = e.inner();
    } catch (...) {
      return error;
    }
  }
}

}  // namespace qp::state
