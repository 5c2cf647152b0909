/*
 * Tests the retry rule from two sides. A table calls the policy directly with a failure and the
 * number of retries already made, and expects a pause or none. The parameterized test then loads
 * the settings through a real scope, with the server scripted to fail, and steps fake timers to
 * see that requests go out exactly when the pauses end.
 */
#include "core/api/api_exception.h"
#include "core/models/json.h"
#include "core/providers/retry_policy.h"
#include "core/providers/session_state.h"
#include "core/providers/settings_controller.h"
#include "providers_fixture.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

std::exception_ptr apiError(int status) {
  return std::make_exception_ptr(ApiException(status, u"x"_s, u"x"_s));
}

struct RuleCase {
  const char* name;
  int retryCount;
  std::exception_ptr error;
  std::optional<std::chrono::milliseconds> pause;
};

TEST(RetryPolicyTest, DecidesByFailureAndCount) {
  // The wrapped 503 would be retried on its own; inside a DependencyError it must not be, as the
  // holder that failed first does its own retrying.
  const auto passedOn =
      std::make_exception_ptr(state::DependencyError(u"apiProvider"_s, apiError(503)));
  // The pause is 200 ms doubled per retry made: 200, 400, 800, then none after three. Rows 499 and
  // 500 mark the edge of the server errors, and status 1 shows that 0 alone counts as no answer.
  const RuleCase cases[] = {
      {"no answer, first retry", 0, apiError(0), 200ms},
      {"no answer, second retry", 1, apiError(0), 400ms},
      {"server error, third retry", 2, apiError(503), 800ms},
      {"server error after three retries", 3, apiError(503), std::nullopt},
      {"status 500", 0, apiError(500), 200ms},
      {"status 499", 0, apiError(499), std::nullopt},
      {"status 404", 0, apiError(404), std::nullopt},
      {"status 1", 0, apiError(1), std::nullopt},
      {"not logged in", 0, std::make_exception_ptr(StateError("Not logged in")), std::nullopt},
      {"answer of the wrong shape", 0,
       std::make_exception_ptr(
           JsonReadError("trashRetentionDays", JsonReadError::Problem::wrongType)),
       std::nullopt},
      {"failure of another holder", 0, passedOn, std::nullopt},
      {"other runtime failure", 0, std::make_exception_ptr(std::runtime_error("disk")), 200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(retryPolicy(c.retryCount, c.error), c.pause);
  }
}

// A load of the settings, answered by the server as scripted, through the scope's rule.
struct LoadCase {
  const char* name;
  FakeAnswer answer;
  int scriptedTimes;  // -1: every request
  // Includes the first request, so 4 means one load and three retries.
  int expectedRequests;
  bool endsLoaded;

  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class RetryLoadTest : public ProvidersFixture, public ::testing::WithParamInterface<LoadCase> {
 protected:
  // Equality rather than "at least" makes a surplus request fail the wait. A holder that is
  // waiting for its next retry must not report itself as loading, or this would time out.
  bool settled(int requests) {
    return spinUntil([&] {
      const auto value = scope().read(settingsProvider);
      return requestsTo("GET", "/settings") == requests && !value.isLoading();
    });
  }
  bool pauseIsPending(std::chrono::milliseconds pause) {
    const auto delays = timers.pendingDelays();
    return std::find(delays.begin(), delays.end(), pause) != delays.end();
  }
};

TEST_P(RetryLoadTest, RetriesOnlyWhatMaySucceedLater) {
  const LoadCase& c = GetParam();
  server.script("GET", u"/settings"_s, c.answer, c.scriptedTimes);
  makeScope(knownSession());
  keep(settingsProvider);

  for (int made = 1;; ++made) {
    ASSERT_TRUE(settled(made)) << "request " << made;
    if (made == c.expectedRequests) break;
    // After request 1 the shift gives 200 ms, after request 2 it gives 400, after request 3 it
    // gives 800.
    const std::chrono::milliseconds pause(200 << (made - 1));
    ASSERT_TRUE(pauseIsPending(pause)) << "pause " << pause.count();
    // Stops 1 ms short and lets the network settle, so a retry that came early would be seen
    // before the last millisecond is granted.
    advance(int(pause.count()) - 1);
    ASSERT_TRUE(network->settle());
    ASSERT_EQ(network->sent("GET", u"/settings"_s), made) << "retried before the pause ended";
    advance(1);
    ASSERT_TRUE(waitForRequests("GET", "/settings", made + 1));
  }
  // Far longer than the 1600 ms that a further doubling would give, so a retry too many would show
  // up here.
  advance(10'000);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(network->sent("GET", u"/settings"_s), c.expectedRequests);
  EXPECT_EQ(requestsTo("GET", "/settings"), c.expectedRequests);
  EXPECT_EQ(scope().read(settingsProvider).hasData(), c.endsLoaded);
}

// The last case fails twice with 502, after which the script is used up and the third request gets
// the fake server's ordinary settings.
INSTANTIATE_TEST_SUITE_P(
    Answers, RetryLoadTest,
    ::testing::Values(
        LoadCase{"notFound", FakeAnswer::error(404, u"not_found"_s, u"No"_s), -1, 1, false},
        LoadCase{"unavailable", FakeAnswer::error(503, u"unavailable"_s, u"Later"_s), -1, 4, false},
        LoadCase{"noAnswer", FakeAnswer::close(), -1, 4, false},
        LoadCase{"wrongShape", FakeAnswer::json({{"trashRetentionDays", "thirty"}}), -1, 1, false},
        LoadCase{"unavailableTwiceThenLoaded", FakeAnswer::bare(502), 2, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
