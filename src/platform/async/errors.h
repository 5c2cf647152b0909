#pragma once

#include <stdexcept>

namespace qp {

// A continuation or wait that can no longer happen: its context object was destroyed, or the
// object it waited on went away first.
class CancelledError : public std::runtime_error {
 public:
  CancelledError() : std::runtime_error("Cancelled") {}
  using std::runtime_error::runtime_error;
};

}  // namespace qp
