/*
 * Follows a client's requests by watching its network manager gain child objects. The event filter
 * notes each new child at once, and identify() later fills in method and address or drops what is
 * no reply. The counting methods call identify() first, so they work on whole entries only.
 * settle() alternates between waiting for answers and running queued work until neither brings
 * anything new.
 */
#include "helpers/network_probe.h"

#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"
#include "platform/async/run_later.h"

#include <QChildEvent>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qp::test {
namespace {

QByteArray methodOf(const QNetworkReply& reply) {
  switch (reply.operation()) {
    case QNetworkAccessManager::GetOperation:
      return "GET";
    case QNetworkAccessManager::HeadOperation:
      return "HEAD";
    case QNetworkAccessManager::PutOperation:
      return "PUT";
    case QNetworkAccessManager::PostOperation:
      return "POST";
    case QNetworkAccessManager::DeleteOperation:
      return "DELETE";
    case QNetworkAccessManager::CustomOperation:
      return reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    case QNetworkAccessManager::UnknownOperation:
      break;
  }
  // Not empty, because identify() takes an empty method to mean an entry it has not looked at yet.
  return "?";
}

// Compares segment by segment after "/api/v1", which is 7 characters long: "/api/v1/accounts/7"
// leaves "accounts" and "7", which match "/accounts/:id" but not "/accounts". The query plays no
// part, as path() leaves it out.
bool matchesApiPath(const QUrl& url, const QString& pattern) {
  const QString path = url.path();
  const qsizetype api = path.indexOf(u"/api/v1");
  if (api < 0) return false;
  const QStringList segments = path.mid(api + 7).split(u'/', Qt::SkipEmptyParts);
  const QStringList wanted = pattern.split(u'/', Qt::SkipEmptyParts);
  if (segments.size() != wanted.size()) return false;
  for (qsizetype i = 0; i < wanted.size(); ++i)
    if (!wanted[i].startsWith(u':') && wanted[i] != segments[i]) return false;
  return true;
}

}  // namespace

NetworkProbe::NetworkProbe(QNetworkAccessManager& manager) : manager_(&manager) {
  // Every reply is a child of its manager: its arrival is the request being sent.
  manager.installEventFilter(this);
  connect(&manager, &QNetworkAccessManager::finished, this,
          [this](QNetworkReply* reply) { finished(reply); });
}

bool NetworkProbe::eventFilter(QObject* watched, QEvent* event) {
  // The event comes while the child's QObject constructor runs, too early to cast it to a reply,
  // so only the pointer is kept and the method stays empty.
  if (watched == manager_ && event->type() == QEvent::ChildAdded)
    sent_.append({static_cast<QChildEvent*>(event)->child(), {}, {}, false, false});
  return QObject::eventFilter(watched, event);
}

// A child seen while it was still being made is told apart once it is whole.
void NetworkProbe::identify() const {
  for (qsizetype i = 0; i < sent_.size();) {
    Sent& s = sent_[i];
    if (s.method.isEmpty()) {
      const auto* reply = qobject_cast<const QNetworkReply*>(s.reply.data());
      // Either another kind of child or one destroyed before it was looked at. Entries already
      // identified keep their method and address even after their reply is deleted, so they still
      // count as sent.
      if (!reply) {
        sent_.removeAt(i);
        continue;
      }
      s.method = methodOf(*reply);
      s.url = reply->url();
      // The reply may have finished before this first look at it.
      s.finished = reply->isFinished();
    }
    ++i;
  }
}

void NetworkProbe::finished(QNetworkReply* reply) {
  identify();
  for (Sent& s : sent_)
    if (s.reply == reply) s.finished = true;
}

int NetworkProbe::sent(const QByteArray& method, const QString& pattern) const {
  identify();
  return int(std::count_if(sent_.cbegin(), sent_.cend(), [&](const Sent& s) {
    return !s.cleared && s.method == method && matchesApiPath(s.url, pattern);
  }));
}

int NetworkProbe::sent() const {
  identify();
  return int(std::count_if(sent_.cbegin(), sent_.cend(), [](const Sent& s) { return !s.cleared; }));
}

int NetworkProbe::inFlight() const {
  identify();
  return int(std::count_if(sent_.cbegin(), sent_.cend(), [](const Sent& s) {
    const auto* reply = qobject_cast<const QNetworkReply*>(s.reply.data());
    // A reply deleted without finishing leaves a null pointer and no longer counts, so settle()
    // does not wait for it.
    return !s.finished && reply && !reply->isFinished();
  }));
}

void NetworkProbe::clear() {
  identify();
  sent_.removeIf([](const Sent& s) { return s.finished; });
  for (Sent& s : sent_) s.cleared = true;
}

bool NetworkProbe::settle(std::chrono::milliseconds timeout) {
  for (;;) {
    if (!spinUntil([this] { return inFlight() == 0; }, timeout)) return false;
    identify();
    // Taken after identify() so that children which are no replies do not distort the comparison.
    // If the queued work sends a request, the list grows, and another round follows even when that
    // request has already been answered.
    const qsizetype before = sent_.size();
    FakeTimerService::runQueued();
    identify();
    if (inFlight() == 0 && sent_.size() == before && pendingRunLater() == 0) return true;
  }
}

}  // namespace qp::test
