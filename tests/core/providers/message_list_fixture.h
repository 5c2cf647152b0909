#pragma once

// Message lists read through the scope as the screens read them, against the fake server's
// messages.

#include "core/providers/message_list_controller.h"
#include "providers_fixture.h"

#include <QStringList>

namespace qp::test {

class MessageListFixture : public ProvidersFixture {
 public:
  // One message as the fake server stores it, received `minutesAgo` before the newest seed.
  static Json messageAt(const QString& id, int minutesAgo, const Json& overrides = {});

 protected:
  static const MessageQuery kInbox;  // the unified inbox

  // `count` inbox messages m000, m001, … on the server, newest first, a minute apart.
  void seedMessages(int count, const Json& overrides = Json::object());
  static Json summary(const Json& message) { return FakeStore::summaryOf(message); }

  // Signed in with a scope as the entry point makes it.
  void startSignedIn();

  // Reads the list (keeping it alive, as a screen does) and spins until it has loaded.
  MessageListState loadedList(const MessageQuery& query);
  state::AsyncValue<MessageListState> value(const MessageQuery& query) {
    return scope().read(messageListProvider(query));
  }
  QStringList shown(const MessageQuery& query);
  std::shared_ptr<MessageListController> controller(const MessageQuery& query) {
    return scope().notifier(messageListProvider(query));
  }

  // The "limit" of each listing request so far, in order.
  QList<int> listingLimits() const;
  void sendMessageEvent(const char* type, const Json& message);
};

QStringList idsOf(const QList<MessageSummary>& items);

}  // namespace qp::test
