#pragma once

// A signed-in scope against the fake server with fake timers, the real router showing the
// compose screen in a window with its own snack-bar host.

#include "features/compose/compose_screen.h"
#include "message_list_fixture.h"
#include "platform/os/clock_settings.h"
#include "platform/ui/messenger.h"

#include <QStackedWidget>
#include <QWidget>
#include <memory>

namespace qp::test {

class ComposeFixture : public MessageListFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Two accounts (the first with a signature), `messages` inbox messages, signed in.
  void start(int messages = 1);
  // Pushes "/compose" and waits until the screen has loaded.
  ComposeScreen* open(ComposeArgs args = {});
  ComposeScreen* shownScreen() const;
  ComposeScreen* waitForScreen(ComposeScreen* other = nullptr);

  void type(QWidget* widget, const QString& text);
  void click(QAbstractButton* button);
  QWidget* topOverlay() const;
  void pressInOverlay(const QString& text);
  bool overlayOpen() const { return topOverlay() != nullptr; }
  QString snackText() const { return messenger->currentSnackText(); }
  void pressSnackAction();
  QString location() const;
  void setDark(bool dark);
  // Whether the page's fade-in ended in time.
  bool waitForFade();
  void shoot(const QString& name);

  std::unique_ptr<QWidget> window;
  QStackedWidget* pages = nullptr;
  ui::Messenger* messenger = nullptr;
  os::FakeClockSettings clock{true};
};

}  // namespace qp::test
