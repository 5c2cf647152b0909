#pragma once

#include <exception>
#include <stdexcept>

namespace qp {

// A continuation or wait that can no longer happen: its context object was destroyed, or the
// object it waited on went away first.
class CancelledError : public std::runtime_error {
 public:
  CancelledError() : std::runtime_error("Cancelled") {}
  using std::runtime_error::runtime_error;
};

// Whether `error` is a CancelledError: work whose owner went, which nobody needs to hear about.
inline bool isCancelled(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace qp
