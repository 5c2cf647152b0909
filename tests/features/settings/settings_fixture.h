#pragma once

// A signed-in scope against the fake server with fake timers, and a window that shows the
// router's pages with a snack-bar host, as the application shows the settings pages.

#include "providers_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/messenger.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QWidget>
#include <memory>

namespace qp::test {

class SettingsFixture : public ProvidersFixture {
 public:
  void SetUp() override;
  void TearDown() override;

  // Signed in; the router starts at `location`.
  void start(const QString& location = QStringLiteral("/settings"));
  nav::Router& router();
  QWidget* page();  // the router's top page
  template <class W>
  W* pageAs() {
    return dynamic_cast<W*>(page());
  }

  // The shown widget of that name (a part being replaced lingers, hidden, until deleted).
  template <class W = QWidget>
  W* child(const QString& name) {
    W* found = nullptr;
    for (W* w : window->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
      if (!found) found = w;
    }
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  // The shown button with this text.
  QAbstractButton* button(const QString& text);
  void click(QWidget* widget);
  void click(const QString& name) { click(child(name)); }
  void clickText(const QString& text) { click(button(text)); }
  QString snackText() const { return messenger->currentSnackText(); }
  // The texts of every shown text label under `root`, one per line.
  static QString textsOf(const QWidget* root);
  int dialogCount() const;
  // The top dialog's texts and buttons.
  QString dialogText();
  QWidget* dialogPanel();
  void answerDialog(int result);
  // Spins until the network is quiet and the work it queued has run.
  void settle();
  void setDark(bool dark);
  void shootBoth(const QString& name);

  QList<QUrl> opened;
  std::unique_ptr<QWidget> window;
  QStackedWidget* pages = nullptr;
  ui::Messenger* messenger = nullptr;
};

}  // namespace qp::test
