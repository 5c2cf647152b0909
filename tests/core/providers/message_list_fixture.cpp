/*
 * Puts messages into the fake server with times counted back from one fixed instant, signs a scope
 * in, and reads lists and recorded requests back for the tests. Seeding writes straight into the
 * server's store. loadedList keeps the provider before it waits, whereas shown takes the list as
 * it is now.
 */
#include "message_list_fixture.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace qp::test {

const MessageQuery MessageListFixture::kInbox{.view = MailView::inbox};

namespace {

// Counts back from noon UTC, so 90 gives 10:30 on the same day; 60LL makes the product 64 bits
// wide.
QString at(int minutesAgo) {
  return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)
      .addSecs(-60LL * minutesAgo)
      .toString(Qt::ISODateWithMs);
}

}  // namespace

Json MessageListFixture::messageAt(const QString& id, int minutesAgo, const Json& overrides) {
  // "date" in step with "receivedAt", by which the list orders and shows a message.
  Json m = FakeStore::messageJson(
      id, {{"date", at(minutesAgo).toStdString()}, {"receivedAt", at(minutesAgo).toStdString()}});
  // Applied last, so an override wins over the times above; overriding receivedAt alone leaves
  // date behind.
  for (const auto& [key, v] : overrides.items()) m[key] = v;
  return m;
}

void MessageListFixture::seedMessages(int count, const Json& overrides) {
  for (int i = 0; i < count; ++i)
    server.store().messages.push_back(
        messageAt(u"m%1"_s.arg(i, 3, 10, QLatin1Char('0')), i, overrides));
}

void MessageListFixture::startSignedIn() {
  makeScope();
  signIn();
}

MessageListState MessageListFixture::loadedList(const MessageQuery& query) {
  keep(messageListProvider(query));
  return loaded(messageListProvider(query));
}

QStringList MessageListFixture::shown(const MessageQuery& query) {
  const auto v = value(query);
  // An empty result means either no list yet or a list without messages.
  return v.current() ? idsOf(v.current()->items) : QStringList();
}

QList<int> MessageListFixture::listingLimits() const {
  QList<int> limits;
  for (const auto& request : server.requestsTo("GET", u"/messages"_s)) {
    // A request without a limit adds nothing.
    for (const auto& [key, v] : request.queryItems())
      if (key == u"limit") limits << v.toInt();
  }
  return limits;
}

void MessageListFixture::sendMessageEvent(const char* type, const Json& message) {
  sendEvent({{"type", type}, {"data", {{"message", summary(message)}}}});
}

QStringList idsOf(const QList<MessageSummary>& items) {
  QStringList out;
  for (const auto& m : items) out << m.id;
  return out;
}

}  // namespace qp::test
