#include "platform/async/run_later.h"

#include "helpers/await.h"

#include <gtest/gtest.h>

#include <QObject>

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

}  // namespace
}  // namespace qp
