#pragma once

// A signed-in scope against the fake server with fake timers, a window with its own snack-bar
// host, and a downloads folder of its own, as the message view acts from them.

#include "features/message/message_actions.h"
#include "features/message/message_holders.h"
#include "message_list_fixture.h"
#include "platform/os/clock_settings.h"
#include "platform/os/file_opener.h"
#include "platform/ui/messenger.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace qp::test {

class MessageFixture : public MessageListFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `count` inbox messages on the server, signed in.
  void start(int count = 3);
  // Watches the holder as a screen does and spins until it loaded.
  MessageDetail loadedDetail(const QString& id);
  QList<MessageSummary> loadedThread(const QString& id);
  state::AsyncValue<MessageDetail> detail(const QString& id) {
    return scope().read(messageDetailProvider(id));
  }
  state::AsyncValue<QList<MessageSummary>> thread(const QString& id) {
    return scope().read(messageThreadProvider(id));
  }
  // The "loadImages" of each fetch of the message so far.
  QStringList imageChoices(const QString& id) const;
  // The message as a list holds it.
  std::optional<MessageSummary> inList(const MessageQuery& query, const QString& id);
  // The server's record of a message, with changes, as an event carries it.
  Json stored(const QString& id);
  void sendUpdated(const Json& message);
  void sendReconnected();

  QString snackText() const { return messenger->currentSnackText(); }
  void pressSnackAction();
  QWidget* topOverlay();
  // The texts of the labels of the top overlay, once one is shown.
  QStringList dialogTexts();
  // Presses a button of the top overlay once it is shown.
  void pressInOverlay(const QString& text);
  QList<std::pair<QString, QStringList>> sentActions() const;

  std::unique_ptr<QWidget> window;
  ui::Messenger* messenger = nullptr;
  std::shared_ptr<os::FakeFileOpener> opener;
  QList<QUrl> launched;
  bool launchAnswer = true;
  // When set, what was launched goes on to it (the system's launcher over a fake opener, say)
  // and it answers instead of `launchAnswer`.
  std::function<Future<bool>(const QUrl&)> launcher;
  os::FakeClockSettings clock{true};
  bool left = false;  // the leave callback ran
  std::function<void()> leave = [this] { left = true; };
};

}  // namespace qp::test
