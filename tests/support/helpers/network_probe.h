#pragma once

// What a client's QNetworkAccessManager has sent, seen from the client's side, so that a test
// can prove "nothing was sent" or "the answer has been taken in" without waiting a fixed time:
//
//   qp::test::NetworkProbe probe(*scope.read(httpClientProvider));
//   app->lifecycleChanged(AppLifecycle::resumed);   // must send nothing
//   ASSERT_TRUE(probe.settle());                    // all answered, all queued work run
//   EXPECT_EQ(probe.sent("GET", u"/accounts"_s), 0);

#include "helpers/await.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

class QNetworkReply;

namespace qp::test {

class NetworkProbe final : public QObject {
 public:
  explicit NetworkProbe(QNetworkAccessManager& manager);

  // Requests sent since the probe was made or cleared whose method and API path (the part
  // after "/api/v1") match; ":name" in the pattern matches one segment.
  int sent(const QByteArray& method, const QString& pattern) const;
  int sent() const;
  // Sent and not answered yet.
  int inFlight() const;
  void clear();

  // Runs the loop until every request sent has been answered and the work it queued has run,
  // also the requests that work sends; false when that takes longer than `timeout`.
  bool settle(std::chrono::milliseconds timeout = kWaitBound);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Sent {
    QPointer<QObject> reply;  // a reply still being made when it is seen first
    QByteArray method;
    QUrl url;
    bool finished = false;
    bool cleared = false;  // sent before clear(): still followed until answered
  };
  void identify() const;
  void finished(QNetworkReply* reply);

  QPointer<QNetworkAccessManager> manager_;
  mutable QList<Sent> sent_;
};

}  // namespace qp::test
