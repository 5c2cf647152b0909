/*
 * Checks that many requests made in one turn cost a single update. request() only marks the merger
 * as pending; the callback runs later with the queued work, which the tests run by hand.
 */
#include "platform/ui/update_merger.h"
#include "platform/async/fake_timer_service.h"
#include "platform/async/run_later.h"

#include <gtest/gtest.h>

#include <memory>

namespace qp::ui {
namespace {

TEST(UpdateMerger, TheRequestsOfOneTurnBecomeOneUpdateOnTheNext) {
  QObject owner;
  int updates = 0;
  UpdateMerger merger(&owner, [&] { ++updates; });
  for (int i = 0; i < 5; ++i) merger.request();
  EXPECT_EQ(updates, 0) << "never inside the caller";
  EXPECT_TRUE(merger.pending());
  FakeTimerService::runQueued();
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(merger.pending());
  merger.request();
  FakeTimerService::runQueued();
  EXPECT_EQ(updates, 2);
}

TEST(UpdateMerger, ARequestMadeByTheUpdateItselfRunsOnTheTurnAfter) {
  QObject owner;
  int updates = 0;
  // Declared empty first so that the callback can capture it and call request() on it.
  std::unique_ptr<UpdateMerger> merger;
  merger = std::make_unique<UpdateMerger>(&owner, [&] {
    if (++updates == 1) merger->request();
  });
  merger->request();
  // Two runs: the first update and the one it asked for. A merger still marked pending during its
  // callback would swallow that request.
  EXPECT_EQ(drainRunLater(), 2u);
  EXPECT_EQ(updates, 2);
}

TEST(UpdateMerger, NothingRunsOnceTheOwnerOrTheMergerIsGone) {
  int updates = 0;
  {
    auto owner = std::make_unique<QObject>();
    UpdateMerger merger(owner.get(), [&] { ++updates; });
    merger.request();
    owner.reset();
    FakeTimerService::runQueued();
    merger.request();  // without an owner: dropped at once
    EXPECT_FALSE(merger.pending());
  }
  QObject owner;
  // Now the other order: the merger goes while its owner lives on. Both halves share one counter,
  // which must stay at zero.
  auto merger = std::make_unique<UpdateMerger>(&owner, [&] { ++updates; });
  merger->request();
  merger.reset();
  FakeTimerService::runQueued();
  EXPECT_EQ(updates, 0);
}

}  // namespace
}  // namespace qp::ui
