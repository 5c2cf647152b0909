/*
 * Decides from the error and the number of retries so far whether a failed load is tried again,
 * ruling out hopeless errors before it works out a doubling pause.
 */
#include "core/providers/retry_policy.h"

#include "core/api/api_exception.h"
#include "platform/state/errors.h"

#include <algorithm>

namespace qp {

namespace {

constexpr int kMaxRetries = 3;
constexpr std::chrono::milliseconds kFirstPause{200};
constexpr std::chrono::milliseconds kLongestPause{6400};

bool isRefusal(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    // A status of 0 or from 500 up is no refusal, so a retry stays possible.
    return e.statusCode() >= 1 && e.statusCode() <= 499;
  } catch (...) {
  }
  return false;
}

}  // namespace

std::optional<std::chrono::milliseconds> retryPolicy(int retryCount, std::exception_ptr error) {
  if (!error || isRefusal(error)) return std::nullopt;
  if (retryCount >= kMaxRetries) return std::nullopt;
  if (state::isDependencyError(error) || state::isProgrammingError(error)) return std::nullopt;
  // The clamp keeps the shift count from going negative; a count of 2 gives 200 << 2 = 800.
  const std::chrono::milliseconds pause(kFirstPause.count() << std::clamp(retryCount, 0, 10));
  return std::min(pause, kLongestPause);
}

}  // namespace qp
