#pragma once

// A signed-in scope against the fake server with fake timers, and a window with its own snack-bar
// host, as the list screen will act from it.

#include "core/providers/local_state.h"
#include "features/mailbox/mail_actions.h"
#include "message_list_fixture.h"
#include "platform/ui/messenger.h"

#include <QWidget>
#include <memory>

namespace qp::test {

// The id of the fixture's i-th message ("m007").
inline QString id(int i) {
  return QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
}

class MailboxFixture : public MessageListFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `count` inbox messages, signed in, the inbox loaded and held as a screen holds it.
  void startWithInbox(int count);
  MailContext context() { return MailContext(scope(), window.get()); }
  // The messages of the held list with these ids, in list order.
  QList<MessageSummary> messagesOf(const MessageQuery& query, const QStringList& ids);
  QString snackText() const { return messenger->currentSnackText(); }
  // Presses the snack bar's action button.
  void pressSnackAction();
  // The action and ids of every action request so far.
  QList<std::pair<QString, QStringList>> sentActions() const;
  std::optional<QString> openMessage() { return scope().read(selectedMessageIdProvider); }

  std::unique_ptr<QWidget> window;
  ui::Messenger* messenger = nullptr;
};

}  // namespace qp::test
