/*
 * Gives the mailbox tests a window with its own snack-bar host on top of the message list fixture,
 * and ways to read back what an action did. A test loads a list, picks summaries from it, runs an
 * action with them, then looks at the snack bar or at the requests the fake server recorded.
 */
#include "mailbox_fixture.h"

#include "core/providers/local_state.h"

#include <QAbstractButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {

void MailboxFixture::SetUp() {
  MessageListFixture::SetUp();
  window = std::make_unique<QWidget>();
  window->resize(1280, 720);  // three panes: opening shows the reading pane
  messenger = new ui::Messenger(window.get(), timers);
  window->show();
}

void MailboxFixture::TearDown() {
  // The messenger was built on the window, so it goes while the window still exists; the base
  // fixture, set up first, is torn down last.
  delete messenger;
  window.reset();
  MessageListFixture::TearDown();
}

void MailboxFixture::startWithInbox(int count) {
  // The messages are in the store before signing in, so the first load of the inbox already finds
  // them.
  seedMessages(count);
  startSignedIn();
  loadedList(kInbox);
}

QList<MessageSummary> MailboxFixture::messagesOf(const MessageQuery& query,
                                                 const QStringList& ids) {
  QList<MessageSummary> found;
  const auto held = value(query);  // kept: current() points into it
  if (const auto* list = held.current())
    for (const MessageSummary& m : list->items)
      if (ids.contains(m.id)) found.append(m);
  // A non-fatal check, since ASSERT needs a function returning void. After a failure the caller
  // still gets the shorter list.
  EXPECT_EQ(found.size(), ids.size()) << "not every message is loaded";
  return found;
}

void MailboxFixture::pressSnackAction() {
  QWidget* snack = messenger->currentSnackWidget();
  ASSERT_NE(snack, nullptr) << "no snack bar on screen";
  // The first button found is taken as the action.
  const auto buttons = snack->findChildren<QAbstractButton*>();
  ASSERT_FALSE(buttons.isEmpty()) << "the snack bar has no action";
  QTest::mouseClick(buttons.first(), Qt::LeftButton);
}

QList<std::pair<QString, QStringList>> MailboxFixture::sentActions() const {
  QList<std::pair<QString, QStringList>> sent;
  // Requests come in the order the server holds them, with the ids in the order of the body.
  for (const auto& request : server.requestsTo("POST", u"/messages/actions"_s)) {
    const Json body = request.json();
    QStringList ids;
    for (const auto& id : body["ids"]) ids.append(QString::fromStdString(id.get<std::string>()));
    sent.append({QString::fromStdString(body["action"].get<std::string>()), ids});
  }
  return sent;
}

}  // namespace qp::test
