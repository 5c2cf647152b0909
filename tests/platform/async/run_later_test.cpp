#include "platform/async/run_later.h"

#include "helpers/await.h"
#include "platform/async/future.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qp {
namespace {

TEST(RunLater, RunsInQueueOrderOnTheLoopAndSkipsDeadContexts) {
  std::vector<int> order;
  auto context = std::make_unique<QObject>();
  runLater([&] { order.push_back(1); });
  runLater(context.get(), [&] { order.push_back(2); });
  runLater([&] {
    order.push_back(3);
    runLater([&] { order.push_back(5); });  // queued while running: a later turn
  });
  runLater([&] { order.push_back(4); });
  context.reset();
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(test::spinUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 5}));
}

TEST(RunLater, AThrowingCallDoesNotStopTheOthers) {
  bool after = false;
  runLater([] { throw std::runtime_error("broken"); });
  runLater([&] { after = true; });
  EXPECT_TRUE(test::spinUntil([&] { return after; }));
}

// A call still queued when the process ends may hold the last copy of a promise; dropping it
// fails the future, whose waiter is queued in turn. The sanitizer build sees a queue torn down
// under that second call as a leak, which fails the exit code.
TEST(RunLaterDeathTest, CallsStillQueuedAtExitAreLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        {
          Promise<int> promise;
          promise.future().then([](int) {}).detach();
          runLater([promise] {});  // the last copy
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qp
