#include "platform/async/run_later.h"

#include "platform/async/exception_message.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <deque>
#include <stdexcept>
#include <utility>

namespace qp {
namespace {

// One queue for the loop's single thread. A single Qt event runs a batch: the calls queued before
// it started, so a call queued while the batch runs waits for the next turn.
struct Queue {
  std::deque<std::function<void()>> calls;
  bool eventPosted = false;
};

// Never destroyed: dropping a call still queued at exit can fail a promise, which queues more
// into a queue that is being torn down.
Queue& queue() {
  static auto* const q = new Queue;
  return *q;
}

// An exception must not unwind through Qt's event dispatch.
void runGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Quillpost: a queued call failed (%1)")
                                .arg(exceptionMessage(std::current_exception()));
  }
}

void runBatch() {
  auto& q = queue();
  q.eventPosted = false;
  auto count = q.calls.size();
  while (count-- > 0 && !q.calls.empty()) {
    auto fn = std::move(q.calls.front());
    q.calls.pop_front();
    runGuarded(fn);
  }
  if (!q.calls.empty() && !q.eventPosted) {
    q.eventPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &runBatch, Qt::QueuedConnection);
  }
}

}  // namespace

void runLater(std::function<void()> fn) {
  auto& q = queue();
  q.calls.push_back(std::move(fn));
  if (q.eventPosted) return;
  auto* app = QCoreApplication::instance();
  if (!app) return;  // no loop (yet, or any more): the call waits for the next one
  q.eventPosted = true;
  QMetaObject::invokeMethod(app, &runBatch, Qt::QueuedConnection);
}

void runLater(QObject* context, std::function<void()> fn) {
  if (!context) {
    runLater(std::move(fn));
    return;
  }
  runLater([guard = QPointer<QObject>(context), fn = std::move(fn)] {
    if (guard) fn();
  });
}

std::size_t drainRunLater(std::size_t limit) {
  auto& q = queue();
  std::size_t ran = 0;
  while (!q.calls.empty()) {
    if (ran++ >= limit) throw std::logic_error("queued calls never run out");
    auto fn = std::move(q.calls.front());
    q.calls.pop_front();
    fn();
  }
  return ran;
}

std::size_t pendingRunLater() {
  return queue().calls.size();
}

}  // namespace qp
