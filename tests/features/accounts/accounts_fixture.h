#pragma once

// A signed-in scope against the fake server with fake timers, and a window that shows the
// router's pages with a snack-bar host, as the application shows the account pages.

#include "core/models/account.h"
#include "providers_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/messenger.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QWidget>
#include <memory>

namespace qp::test {

class AccountsFixture : public ProvidersFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Signed in; the router starts at `location` over the account pages.
  void start(const QString& location = QStringLiteral("/settings/accounts"));
  nav::Router& router();
  QWidget* page();  // the router's top page
  template <class W>
  W* pageAs() {
    return dynamic_cast<W*>(page());
  }
  void addAccount(const Json& account) { server.store().accounts.push_back(account); }
  // The account list as the client holds it, once loaded.
  QList<Account> accounts();

  // The shown widget of that name (a part being replaced lingers, hidden, until deleted).
  template <class W = QAbstractButton>
  W* child(const QString& name) {
    W* found = nullptr;
    for (W* w : window->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
      if (!found) found = w;
    }
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  void click(const QString& name);
  void type(const QString& fieldName, const QString& text);
  QString snackText() const { return messenger->currentSnackText(); }
  // The texts of every text label under `root`, one per line.
  static QString textsOf(const QWidget* root);
  // The one open dialog's texts; closes it with `result` when given.
  QString dialogText();
  void answerDialog(int result);
  void setDark(bool dark);
  void shoot(const QString& name);
  void shootBoth(const QString& name);

  // What was handed to the system's browser; it answers `browserOpens`.
  QList<QUrl> opened;
  bool browserOpens = true;

  std::unique_ptr<QWidget> window;
  QStackedWidget* pages = nullptr;
  ui::Messenger* messenger = nullptr;
};

}  // namespace qp::test
