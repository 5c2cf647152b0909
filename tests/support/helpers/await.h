#pragma once

// Waiting in tests (only there): spins a local event loop until a future settles.
//
//   auto accounts = qp::test::await(api.listAccounts());   // the value, or the failure rethrown

#include "platform/async/future.h"

#include <chrono>
#include <functional>
#include <stdexcept>

namespace qp::test {

class AwaitTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the event loop until `done` answers true or the time is up; answers whether it is done.
bool spinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

template <class T>
decltype(auto) await(const Future<T>& future,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  if (!spinUntil([&] { return future.isSettled(); }, timeout))
    throw AwaitTimeout("future did not settle in time");
  return future.result();
}

}  // namespace qp::test
