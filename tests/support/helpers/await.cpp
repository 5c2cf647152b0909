/*
 * Blocks a test in a local event loop while a 1 ms poll timer retests the condition and a
 * single-shot deadline timer bounds the wait.
 */
#include "helpers/await.h"

#include <QEventLoop>
#include <QTimer>

namespace qp::test {

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QTimer deadline;
  bool timedOut = false;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  poll.start(1);
  deadline.setSingleShot(true);
  deadline.start(timeout);
  loop.exec();
  // A condition that comes true only as the deadline fires still counts as met.
  return !timedOut || done();
}

}  // namespace qp::test
