#pragma once

// How a cost grows with size, for tests that tell a linear cost from a quadratic one without a
// time limit: the quickest of several runs of each size, the runs of the two sizes taken in turn
// so that a busy machine slows both alike.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>

namespace qp::test {

// The quickest `large` run divided by the quickest `small` run.
inline double growthRatio(const std::function<void()>& small, const std::function<void()>& large,
                          int runs = 7) {
  qint64 quickest[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
  for (int run = 0; run < runs; ++run) {
    for (int which = 0; which < 2; ++which) {
      QElapsedTimer clock;
      clock.start();
      (which == 0 ? small : large)();
      quickest[which] = std::min(quickest[which], clock.nsecsElapsed());
    }
  }
  return double(quickest[1]) / double(std::max<qint64>(quickest[0], 1));
}

}  // namespace qp::test
