/*
 * Turns a reply's end into a future, checking isFinished() first because a signal already emitted
 * would never settle it.
 */
#include "platform/async/network/reply.h"

#include "platform/async/signal.h"

#include <QNetworkReply>

namespace qp {

Future<QNetworkReply*> replyFinished(QNetworkReply* reply) {
  if (reply->isFinished()) return ready(reply);
  auto finished = nextSignal(reply, &QNetworkReply::finished);
  return finished.then([reply] { return reply; });
}

}  // namespace qp
