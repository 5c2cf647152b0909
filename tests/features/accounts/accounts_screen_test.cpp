/*
 * Drives the account list page through synthetic mouse and key events and checks the cards shown,
 * the client's own account list and the requests that reach the fake server. Tests put accounts
 * into the server's store, start the router at the list and act on the tiles; a reorder shows in
 * the client first, then goes out as one PATCH for each account whose place changed. Later changes
 * reach the page by an event or a refresh, so checks after them poll with spinUntil. The keyboard
 * tests also need an active window, as the application has no focus widget without one.
 */
#include "accounts_fixture.h"

#include "core/providers/accounts_controller.h"

#include "features/accounts/account_edit_screen.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/accounts_screen.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class AccountsScreenTest : public AccountsFixture {
 protected:
  // Null while another page is on top. Ask again after navigating instead of keeping the pointer.
  AccountsScreen* screen() { return pageAs<AccountsScreen>(); }
  // Gives an empty list when the account list is not the top page, so it can be polled inside
  // spinUntil while pages change.
  QStringList shownIds() {
    QStringList ids;
    if (screen())
      for (auto* tile : screen()->tiles()) ids << tile->account().id;
    return ids;
  }
  // Each sortOrder equals the card's index, so the values a reorder must send are simply the new
  // positions.
  void seedThree() {
    addAccount(accountJson(u"a"_s, 0, u"Work"_s));
    addAccount(accountJson(u"b"_s, 1, u"Home"_s));
    addAccount(accountJson(u"c"_s, 2, u"Club"_s));
  }
  // Presses a card's handle, moves it just past the middle of another card and lets go.
  void drag(int from, int onto) {
    // Pending layout work has to run first, or the positions mapped below would come from cards
    // that are not in place yet.
    QCoreApplication::processEvents();
    auto tiles = screen()->tiles();
    QWidget* handle = tiles[from]->handle();
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    // The target lies 4 pixels past the middle in the direction of travel: above it when dragging
    // up, below it when dragging down. With from equal to onto it is 4 pixels below the card's own
    // middle, which must still count as its own place.
    const QPoint target =
        tiles[onto]->mapToGlobal(QPoint(tiles[onto]->width() / 2, tiles[onto]->height() / 2 + (onto < from ? -4 : 4)));
    // Events go straight to the handle even when the point lies over another card, as they do
    // while a pressed button grabs the mouse. The local position is worked out again for each
    // event, so it stays right if the handle moves along with its card.
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                    buttons, {});
      QCoreApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A first move halfway means that the handle has already seen movement before it gets to the
    // target.
    send(QEvent::MouseMove, (start + target) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, target, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::NoButton);
  }
  // Pairs the last path segment with the order sent: a PATCH for account a with sortOrder 2
  // becomes {a, 2}. Sorting by id makes the comparison independent of the order in which the
  // requests arrived.
  QList<std::pair<QString, int>> sortOrdersSent() {
    QList<std::pair<QString, int>> sent;
    for (const auto& r : server.requestsTo("PATCH", u"/accounts/:id"_s))
      sent.append({QString::fromLatin1(r.path.split('/').last()), r.json()["sortOrder"].get<int>()});
    std::sort(sent.begin(), sent.end());
    return sent;
  }
};

TEST_F(AccountsScreenTest, NoAccountsShowTheirOwnAddButtonOnly) {
  start();
  ASSERT_NE(screen(), nullptr);
  EXPECT_TRUE(textsOf(screen()).contains(u"No accounts yet"_s));
  EXPECT_TRUE(child<QPushButton>(u"emptyAddButton"_s)->isVisible());
  EXPECT_FALSE(screen()->floatingButton()->isVisible());
  shootBoth(u"accounts-empty"_s);
  click(u"emptyAddButton"_s);
  EXPECT_EQ(router().location().path(), u"/settings/accounts/add"_s);
}

// Five accounts, one rule each: a syncs without known progress, b syncs with progress, c has an
// error but no special status, d is paused with an error, and e needs a new sign-in.
TEST_F(AccountsScreenTest, CardsShowStatusProgressAndTheErrorsThatMatter) {
  Json first = accountJson(u"a"_s, 0, u"Work"_s);
  first["status"] = "initial_sync";
  Json second = accountJson(u"b"_s, 1, u"Home"_s);
  second["status"] = "initial_sync";
  second["syncProgress"] = {{"phase", "fetch"}, {"done", 1204}, {"total", 5000}};
  second["color"] = "#F5E485";
  Json third = accountJson(u"c"_s, 2, u"Club"_s);
  third["lastError"] = "Certificate expires soon";
  Json fourth = accountJson(u"d"_s, 3, u"Old"_s);
  fourth["status"] = "paused";
  fourth["lastError"] = "Hidden while paused";
  Json fifth = accountJson(u"e"_s, 4, u"Gmail"_s);
  fifth["status"] = "reauth_required";
  for (const Json& a : {first, second, third, fourth, fifth}) addAccount(a);
  start();
  ASSERT_EQ(shownIds(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
  const auto tiles = screen()->tiles();
  EXPECT_EQ(tiles[0]->findChild<AccountStatusChip*>()->text(), u"First sync"_s);
  EXPECT_EQ(tiles[0]->findChild<ui::TextLabel*>(u"syncProgressText"_s)->text(),
            u"Getting ready\u2026"_s);
  EXPECT_EQ(tiles[0]->findChild<QProgressBar*>()->maximum(), 0);  // moving, without a value
  EXPECT_EQ(tiles[1]->findChild<ui::TextLabel*>(u"syncProgressText"_s)->text(),
            u"1,204 of 5,000 messages"_s);
  const auto* bar = tiles[1]->findChild<QProgressBar*>();
  // 1204 of 5000 is 0.2408. Comparing the ratio leaves the bar free to use a scale of its own.
  EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.24, 0.01);
  auto* clubError = tiles[2]->findChild<ui::TextLabel*>(u"lastError"_s);
  ASSERT_NE(clubError, nullptr);
  // An error on an account that otherwise works is a quiet remark: ordinary secondary text colour
  // and no status chip.
  EXPECT_EQ(clubError->color(), ui::activeTheme().colors.onSurfaceVariant);
  EXPECT_EQ(tiles[2]->findChild<AccountStatusChip*>(), nullptr);
  // While an account is paused its last error gets no label at all, not even a hidden one.
  EXPECT_EQ(tiles[3]->findChild<ui::TextLabel*>(u"lastError"_s), nullptr);
  EXPECT_EQ(tiles[4]->findChild<AccountStatusChip*>()->accessibleName(),
            u"Sign in to Gmail again"_s);
  EXPECT_TRUE(screen()->floatingButton()->isVisible());
  shootBoth(u"accounts-list"_s);
  // A card opens its account's settings.
  QTest::mouseClick(tiles[2], Qt::LeftButton, {}, QPoint(60, 20));
  ASSERT_TRUE(spinUntil([&] { return pageAs<AccountEditScreen>() != nullptr; }));
  EXPECT_EQ(router().location().path(), u"/settings/accounts/c"_s);
}

TEST_F(AccountsScreenTest, DraggingTheFirstBelowTheLastStoresTheNewOrder) {
  seedThree();
  start();
  drag(0, 2);
  EXPECT_EQ(accounts().size(), 3);
  // Shown at once, before the server has answered.
  EXPECT_EQ(accounts()[2].id, u"a"_s);
  // All three places change, so three requests are due: a goes from 0 to 2, b from 1 to 0 and c
  // from 2 to 1.
  ASSERT_TRUE(spinUntil([&] { return server.requestsTo("PATCH", u"/accounts/:id"_s).size() == 3; }));
  EXPECT_EQ(sortOrdersSent(), (QList<std::pair<QString, int>>{{u"a"_s, 2}, {u"b"_s, 0}, {u"c"_s, 1}}));
  ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"b"_s, u"c"_s, u"a"_s}; }));
  // The server keeps it: a fresh load reads the same order.
  auto refreshing = scope().notifier(accountsProvider)->refresh();
  await(refreshing);
  QStringList ids;
  for (const Account& a : accounts()) ids << a.id;
  EXPECT_EQ(ids, (QStringList{u"b"_s, u"c"_s, u"a"_s}));
}

// Alt+Up on the focused card moves the account up, as dragging its handle does.
TEST_F(AccountsScreenTest, AltUpMovesTheFocusedCard) {
  seedThree();
  start();
  ASSERT_TRUE(spinUntil([&] { return shownIds().size() == 3; }));
  screen()->tiles()[2]->setFocus();
  // Moves c from index 2 to 1, which turns a, b, c into a, c, b.
  QTest::keyClick(screen()->tiles()[2], Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(accounts()[1].id, u"c"_s);  // at once
  ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"a"_s, u"c"_s, u"b"_s}; }));
  // Account a keeps sortOrder 0 and is not sent. Only b, from 1 to 2, and c, from 2 to 1, are.
  ASSERT_TRUE(spinUntil([&] { return server.requestsTo("PATCH", u"/accounts/:id"_s).size() == 2; }));
  EXPECT_EQ(sortOrdersSent(), (QList<std::pair<QString, int>>{{u"b"_s, 2}, {u"c"_s, 1}}));
  // The focus has to follow the account to its new index, so that pressing Alt+Up again would move
  // the same one. The window's own focusWidget() is asked because it answers even when the window
  // is not active.
  auto* focused = qobject_cast<AccountTile*>(window->focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->account().id, u"c"_s);
}

TEST_F(AccountsScreenTest, ARefusedReorderSaysWhyAndReturnsToTheServersOrder) {
  seedThree();
  start();
  server.script("PATCH", u"/accounts/:id"_s,
                FakeAnswer::error(503, u"unavailable"_s, u"Try later"_s));
  drag(2, 0);
  // The client shows c first before the refusal comes in; the waits below then see the message and
  // the old order restored.
  EXPECT_EQ(accounts()[0].id, u"c"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Try later"_s; }));
  ASSERT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"a"_s, u"b"_s, u"c"_s}; }));
}

TEST_F(AccountsScreenTest, ADropAtItsOwnPlaceSendsNothing) {
  seedThree();
  start();
  drag(1, 1);
  // Without letting the network settle, a request still on its way would go unnoticed and the
  // check for none would pass too early.
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(server.requestsTo("PATCH", u"/accounts/:id"_s).isEmpty());
}

TEST_F(AccountsScreenTest, AFailedLoadOffersTryAgain) {
  // Has to be scripted before signing in and navigating, or the first load could already have
  // succeeded. It covers one request, so the retry is answered from the store.
  server.script("GET", u"/accounts"_s, FakeAnswer::error(403, u"forbidden"_s, u"Not for you"_s), 1);
  makeScope();
  signIn();
  router().attach(pages);
  window->show();
  router().go(u"/settings/accounts"_s);
  ASSERT_TRUE(spinUntil([&] { return textsOf(window.get()).contains(u"Not for you"_s); }));
  shoot(u"accounts-load-failed"_s);
  // Added only after the failure has been shown, so a card for it proves that the button caused a
  // second load.
  addAccount(accountJson(u"a"_s, 0, u"Work"_s));
  for (auto* button : window->findChildren<QPushButton*>())
    if (button->isVisible() && button->text() == u"Try again") QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return shownIds() == QStringList{u"a"_s}; }));
}

// An account that is fine has no chip to press: its card is the only way to its settings, also
// by keyboard.
class AccountCardKeysTest : public AccountsScreenTest,
                            public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(AccountCardKeysTest, TabReachesACardAndTheKeyOpensItsSettings) {
  seedThree();
  ui::FocusRing::install();
  start();
  // QApplication::focusWidget() is null until one of the application's windows is active, and the
  // loop below sends its keys to that widget.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ASSERT_EQ(shownIds().size(), 3);
  AccountTile* home = screen()->tiles()[1];
  screen()->setFocus(Qt::OtherFocusReason);
  // Tab passes the other controls on its way to the second card. The limit of 30 ends the loop if
  // the card cannot be reached, and the assertion after it then reports that.
  for (int i = 0; i < 30 && QApplication::focusWidget() != home; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), home) << "Tab never reached the card";
  ASSERT_NE(ui::FocusRing::current(), nullptr);
  EXPECT_EQ(ui::FocusRing::current()->target(), home);
  EXPECT_EQ(home->accessibleName(), u"Settings of Home"_s);
  QTest::keyClick(home, GetParam());
  ASSERT_TRUE(spinUntil([&] { return pageAs<AccountEditScreen>() != nullptr; }));
  EXPECT_EQ(router().location().path(), u"/settings/accounts/b"_s);
}

// What changes the account list under a focused card (Home, the second of Work, Home, Club).
enum class Change { anotherAccount, itsOwnAccount, theServersOrder };

// An empty `changed` means that no card may be made anew: every tile must still be the same widget
// after the change.
struct ListChange {
  const char* name;
  Change change;
  QStringList order;  // the cards afterwards
  QString changed;    // the account that looks different: its card is made anew
};

// googletest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const ListChange& c, std::ostream* os) {
  *os << c.name;
}

class AccountCardFocusTest : public AccountsScreenTest,
                             public ::testing::WithParamInterface<ListChange> {
 protected:
  // Delivers the whole account as an update event. Called with the label and sortOrder from
  // seedThree(), it makes the card look different while its place stays the same.
  void failing(const QString& id, int sortOrder, const QString& label) {
    Json a = accountJson(id, sortOrder, label);
    a["status"] = "error";
    a["lastError"] = "IMAP login failed";
    sendEvent({{"type", "account.updated"}, {"data", {{"account", a}}}});
  }
  void apply(Change change) {
    switch (change) {
      case Change::anotherAccount:
        return failing(u"c"_s, 2, u"Club"_s);
      case Change::itsOwnAccount:
        return failing(u"b"_s, 1, u"Home"_s);
      case Change::theServersOrder: {
        // The order is changed behind the client's back, so only the refresh reveals it. With -1,
        // b sorts before a at 0, which gives b, a, c.
        for (Json& a : server.store().accounts)
          if (a["id"] == "b") a["sortOrder"] = -1;
        auto refreshing = scope().notifier(accountsProvider)->refresh();
        await(refreshing);
        return;
      }
    }
  }
};

// Every change of the list renders the page again. The focused card keeps the focus, also
// when it is made anew, so the next key acts on it: not on the Undo of the snack bar, which is
// where the focus of a card that hides goes next.
TEST_P(AccountCardFocusTest, StaysOnTheCardAcrossAReload) {
  const ListChange& c = GetParam();
  seedThree();
  ui::FocusRing::install();
  start();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ASSERT_EQ(shownIds().size(), 3);
  // Kept only to compare identities later. After the change these pointers must not be
  // dereferenced, because a card made anew may have replaced and deleted an old one.
  const QList<AccountTile*> before = screen()->tiles();
  screen()->setFocus(Qt::OtherFocusReason);
  for (int i = 0; i < 30 && QApplication::focusWidget() != before[1]; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), before[1]);
  bool undone = false;
  // The snack bar is the trap: if the focus slipped to its Undo button, the Space pressed at the
  // end would set `undone` instead of opening the settings.
  messenger->showSnack(ui::SnackSpec{.text = u"Archived"_s,
                                     .actionLabel = u"Undo"_s,
                                     .actionContext = screen(),
                                     .onAction = [&] { undone = true; },
                                     .duration = std::nullopt});
  QCoreApplication::processEvents();
  QList<QWidget*> focused;
  QObject recording;  // ends before the list
  // `recording` is the context object of the connection. Destroying it disconnects the lambda, so
  // focus changes during teardown cannot append to a list that is already gone.
  QObject::connect(qApp, &QApplication::focusChanged, &recording,
                   [&](QWidget*, QWidget* now) { focused << now; });

  apply(c.change);
  // The order alone may hold before the change arrives: wait for the changed card too.
  ASSERT_TRUE(spinUntil([&] {
    // A tile of the changed account that is still one of the old widgets means the change has not
    // been rendered yet. With an empty `changed` no id matches and the order alone decides.
    const QList<AccountTile*> now = screen()->tiles();
    return shownIds() == c.order && std::none_of(now.begin(), now.end(), [&](AccountTile* t) {
             return t->account().id == c.changed && before.contains(t);
           });
  })) << shownIds().join(u',').toStdString();
  QCoreApplication::processEvents();
  // Home is at index 1 after either event and at 0 after the refresh. It is never the last card,
  // so at + 1 below stays in range.
  const int at = int(c.order.indexOf(u"b"_s));
  AccountTile* home = screen()->tiles()[at];
  // Cards are reused across a reload: each one must be an old widget, except that of the changed
  // account, which must be new.
  for (AccountTile* tile : screen()->tiles())
    EXPECT_EQ(before.contains(tile), tile->account().id != c.changed)
        << tile->account().id.toStdString();
  EXPECT_EQ(QApplication::focusWidget(), home);
  // The whole history counts, not just the end: one direct move to the new card when Home itself
  // was remade, otherwise no focus change at all. A detour through another widget, or through
  // none, would show up here.
  EXPECT_EQ(focused, c.changed == u"b" ? QList<QWidget*>{home} : QList<QWidget*>{});
  ASSERT_NE(ui::FocusRing::current(), nullptr);
  EXPECT_EQ(ui::FocusRing::current()->target(), home);
  if (c.changed == u"b") shoot(u"accounts-focus-kept-by-a-new-card"_s);
  // Tab goes on to the card shown after it, and back.
  QTest::keyClick(home, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), screen()->tiles()[at + 1]);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), home);
  QTest::keyClick(home, Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return pageAs<AccountEditScreen>() != nullptr; }));
  EXPECT_EQ(router().location().path(), u"/settings/accounts/b"_s);
  EXPECT_FALSE(undone);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AccountCardFocusTest,
    ::testing::Values(
        ListChange{
            "anotherAccountChanges", Change::anotherAccount, {u"a"_s, u"b"_s, u"c"_s}, u"c"_s},
        ListChange{"itsOwnAccountChanges", Change::itsOwnAccount, {u"a"_s, u"b"_s, u"c"_s}, u"b"_s},
        ListChange{"theServersOrderChangesOnARefresh",
                   Change::theServersOrder,
                   {u"b"_s, u"a"_s, u"c"_s},
                   QString()}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Keys, AccountCardKeysTest,
                         ::testing::Values(Qt::Key_Return, Qt::Key_Space),
                         [](const auto& info) {
                           // googletest allows only letters, digits and underscores in these
                           // names, so the key is spelled out.
                           return std::string(info.param == Qt::Key_Space ? "Space" : "Return");
                         });

}  // namespace
}  // namespace qp::test
