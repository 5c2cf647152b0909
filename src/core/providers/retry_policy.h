#pragma once

#include <chrono>
#include <exception>
#include <optional>

namespace qp {

// The scope's one rule for a holder whose load failed: the pause before the next attempt, or none.
// Never for a refusal of the server (status 1 to 499), a programming error ("Not logged in", an
// answer of the wrong shape) or a failure passed on from another holder; otherwise at most three
// retries after 200, 400 and 800 ms.
std::optional<std::chrono::milliseconds> retryPolicy(int retryCount, std::exception_ptr error);

}  // namespace qp
