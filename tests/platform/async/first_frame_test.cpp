#include "platform/async/first_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace qp {
namespace {

// The gate is the process's own: every test leaves it open.
class FirstFrameGate : public ::testing::Test {
 protected:
  void TearDown() override { firstFrameShown(); }
  std::vector<int> order;
};

TEST_F(FirstFrameGate, WithoutAHoldWorkRunsInsideTheCaller) {
  afterFirstFrame([&] { order.push_back(1); });
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_FALSE(waitingForFirstFrame());
}

TEST_F(FirstFrameGate, HeldWorkWaitsAndRunsInItsOrderOnceWhenTheGateOpens) {
  holdUntilFirstFrame();
  afterFirstFrame([&] { order.push_back(1); });
  afterFirstFrame({});  // nothing to do is no work
  afterFirstFrame([&] {
    order.push_back(2);
    // Added while the gate opens: it is open by then.
    afterFirstFrame([&] { order.push_back(3); });
  });
  afterFirstFrame([&] { order.push_back(4); });
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(waitingForFirstFrame());

  firstFrameShown();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(waitingForFirstFrame());
  firstFrameShown();  // a second opening runs nothing again
  EXPECT_EQ(order.size(), 4u);
}

}  // namespace
}  // namespace qp
