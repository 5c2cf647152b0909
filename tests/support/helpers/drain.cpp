#include "helpers/drain.h"

#include "platform/async/run_later.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace qp::test {

void abortReplies(QNetworkAccessManager& manager) {
  // Queued work may still send a request, and the waiters of an aborted one may send another.
  for (int round = 0; round < 16; ++round) {
    drainQueuedWork();
    bool aborted = false;
    for (QNetworkReply* reply : manager.findChildren<QNetworkReply*>()) {
      if (reply->isFinished()) continue;
      reply->abort();
      aborted = true;
    }
    if (!aborted) return;
  }
}

bool drainQueuedWork(int rounds) {
  if (QCoreApplication::instance() == nullptr) return pendingRunLater() == 0;
  for (int round = 0; round < rounds; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (pendingRunLater() != 0) continue;
    // One more round for what the last calls posted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (pendingRunLater() == 0) return true;
  }
  return false;
}

}  // namespace qp::test
