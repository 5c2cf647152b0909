#pragma once

#include "helpers/drain.h"

#include <gtest/gtest.h>

namespace qp::test {

// After every test, once its fixture is gone: runs what it left queued (deferred deletes, calls
// for a later turn), so nothing of it reaches the next test or stays behind at exit.
class DrainAfterEachTest final : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { drainQueuedWork(); }
};

inline void drainAfterEachTest() {
  testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
}

}  // namespace qp::test
