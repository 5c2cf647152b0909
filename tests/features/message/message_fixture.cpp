/*
 * Builds the surroundings a message test acts in and gives it short ways to drive them and to see
 * what happened. SetUp layers a fake clock, a fake file opener, provider overrides and a window
 * with its snack-bar host over the base fixture, and TearDown takes them apart again. Tests then
 * seed the fake server and sign in, act through the scope or the overlay helpers, and read the
 * outcome from the providers, the server's store or the requests it recorded.
 */
#include "message_fixture.h"

#include "core/files/mail_platform.h"
#include "core/format/time_texts.h"
#include "core/providers/events_providers.h"
#include "platform/ui/overlays.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {

void MessageFixture::SetUp() {
  MessageListFixture::SetUp();
  setClockSettings(&clock);
  opener = std::make_shared<os::FakeFileOpener>();
  auto downloads = std::make_shared<const Downloads>(
      os::AppFolders{.data = dir.filePath(u"data"_s),
                     .cache = dir.filePath(u"cache"_s),
                     .temp = dir.filePath(u"temp"_s)},
      opener);
  extraOverrides.push_back(downloadsProvider.overrideWithValue(downloads));
  // Each address is noted before it is answered, so `launched` also holds those that were refused.
  // The answer is looked up at the time of the call, which lets a test change `launcher` or
  // `launchAnswer` midway.
  extraOverrides.push_back(openExternalLinkProvider.overrideWithValue([this](const QUrl& url) {
    launched.append(url);
    return launcher ? launcher(url) : ready(launchAnswer);
  }));
  window = std::make_unique<QWidget>();
  window->resize(1280, 720);
  messenger = new ui::Messenger(window.get(), timers);
  window->show();
}

// Overlays and the messenger end while their window still stands, and the clock is withdrawn
// because it is a member that dies with the fixture.
void MessageFixture::TearDown() {
  for (const ui::OverlayHandle& o : ui::openOverlays(window.get())) o.close();
  delete messenger;
  window.reset();
  setClockSettings(nullptr);
  MessageListFixture::TearDown();
}

void MessageFixture::start(int count) {
  seedMessages(count);
  startSignedIn();
}

MessageDetail MessageFixture::loadedDetail(const QString& id) {
  keep(messageDetailProvider(id));
  return loaded(messageDetailProvider(id));
}

QList<MessageSummary> MessageFixture::loadedThread(const QString& id) {
  keep(messageThreadProvider(id));
  return loaded(messageThreadProvider(id));
}

QStringList MessageFixture::imageChoices(const QString& id) const {
  QStringList choices;
  for (const auto& request : server.requestsTo("GET", u"/messages/"_s + id))
    for (const auto& [key, value] : request.queryItems())
      if (key == u"loadImages") choices.append(value);
  return choices;
}

// Gives nothing both when the query has no current list and when the message is not among its
// items.
std::optional<MessageSummary> MessageFixture::inList(const MessageQuery& query, const QString& id) {
  const auto held = value(query);
  if (const auto* list = held.current())
    for (const MessageSummary& m : list->items)
      if (m.id == id) return m;
  return std::nullopt;
}

// Returns a copy, so changing it leaves the server's store as it was.
Json MessageFixture::stored(const QString& id) {
  for (const auto& m : server.store().messages)
    if (m["id"] == id.toStdString()) return m;
  ADD_FAILURE() << "no message " << id.toStdString();
  return {};
}

void MessageFixture::sendUpdated(const Json& message) {
  sendMessageEvent("message.updated", message);
}

void MessageFixture::sendReconnected() {
  scope().read(sessionEventsProvider)->publish(ServerEvent::reconnected(), EventOrigin::server);
}

void MessageFixture::pressSnackAction() {
  QWidget* snack = messenger->currentSnackWidget();
  ASSERT_NE(snack, nullptr) << "no snack bar on screen";
  const auto buttons = snack->findChildren<QAbstractButton*>();
  ASSERT_FALSE(buttons.isEmpty()) << "the snack bar has no action";
  QTest::mouseClick(buttons.first(), Qt::LeftButton);
}

QWidget* MessageFixture::topOverlay() {
  auto open = ui::openOverlays(window.get());
  return open.empty() ? nullptr : open.back().panel();
}

// The wait may run out without an overlay; the list is then empty and the caller's own check
// fails.
QStringList MessageFixture::dialogTexts() {
  QStringList texts;
  spinUntil([&] { return topOverlay() != nullptr; });
  if (QWidget* top = topOverlay()) {
    for (auto* label : top->findChildren<QLabel*>()) texts.append(label->text());
  }
  return texts;
}

// The top overlay is looked up anew on every turn, so one that opens late is found too. Of several
// visible buttons with the same text the last is pressed.
void MessageFixture::pressInOverlay(const QString& text) {
  QPushButton* found = nullptr;
  spinUntil([&] {
    if (QWidget* top = topOverlay())
      for (QPushButton* b : top->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) found = b;
    return found != nullptr;
  });
  ASSERT_NE(found, nullptr) << "no button " << text.toStdString();
  QTest::mouseClick(found, Qt::LeftButton);
}

QList<std::pair<QString, QStringList>> MessageFixture::sentActions() const {
  QList<std::pair<QString, QStringList>> sent;
  for (const auto& request : server.requestsTo("POST", u"/messages/actions"_s)) {
    const Json body = request.json();
    QStringList ids;
    for (const auto& id : body["ids"]) ids.append(QString::fromStdString(id.get<std::string>()));
    sent.append({QString::fromStdString(body["action"].get<std::string>()), ids});
  }
  return sent;
}

}  // namespace qp::test
