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

// How long a test waits for a state before it fails. Generous: a passing test never waits it out,
// and a machine busy with other builds, under the sanitizers, can take seconds for one answer.
inline constexpr std::chrono::milliseconds kWaitBound = std::chrono::seconds(30);

// Runs the event loop until `done` answers true or the time is up; answers whether it is done.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWaitBound);

template <class T>
decltype(auto) await(const Future<T>& future, std::chrono::milliseconds timeout = kWaitBound) {
  if (!spinUntil([&] { return future.isSettled(); }, timeout))
    throw AwaitTimeout("future did not settle in time");
  return future.result();
}

}  // namespace qp::test
