#pragma once

// Awaiting a QNetworkReply:
//
//   QNetworkReply* reply = nam.get(request);
//   auto done = qp::replyFinished(reply);
//   co_await done;                      // the reply has finished, with or without an error
//   if (reply->error() != QNetworkReply::NoError) ...

#include "platform/async/future.h"

class QNetworkReply;

namespace qp {

// Settles with the reply once it has finished; fails with CancelledError when the reply is
// destroyed before it finishes. The caller keeps owning the reply.
Future<QNetworkReply*> replyFinished(QNetworkReply* reply);

}  // namespace qp
