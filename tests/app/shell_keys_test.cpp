// The mail shortcuts over the real window: which messages a key acts on, and when it does
// nothing.
#include "core/providers/message_list_controller.h"
#include "core/router/routes.h"
#include "features/message/body/message_body.h"
#include "features/message/message_view.h"
#include "shell_fixture.h"

#include <QPushButton>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

class ShellKeysTest : public test::ShellFixture {
 protected:
  // Goes to a list and waits for its rows.
  QList<MessageSummary> showList(const QString& location) {
    router().go(location);
    const auto query = readEffectiveQuery(scope(), *listQueryForLocation(location));
    EXPECT_TRUE(test::spinUntil([&] { return !rows(query).isEmpty(); })) << location.toStdString();
    // The shell clears the selection once the new list has been shown; a key comes after that.
    settle();
    return rows(query);
  }
  struct Seed {
    const char* id;
    const char* location;
    bool flagged;
  };
  // Only these messages, newest first.
  void seed(std::initializer_list<Seed> seeds) {
    auto& messages = server.store().messages;
    messages = test::Json::array();
    int minute = 59;
    for (const Seed& s : seeds) {
      const std::string at = "2024-05-01T09:" + std::to_string(minute--) + ":00.000Z";
      messages.push_back(test::FakeStore::messageJson(
          QString::fromLatin1(s.id), {{"accountId", "acc_home"},
                                      {"location", s.location},
                                      {"isFlagged", s.flagged},
                                      {"date", at},
                                      {"receivedAt", at}}));
    }
  }
  void toggle(const QString& id) { scope().notifier(selectionProvider)->toggle(id); }
  // Settles the requests the client sent, so "nothing was sent" is checked on its side.
  void settle() { ASSERT_TRUE(network->settle()); }

  // Opens the message in the reading pane and clicks into its text, as a user starts reading.
  void clickIntoText(const QString& id) {
    select(id);
    PlainTextBody* body = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
      auto* view = pane() ? qobject_cast<MessageView*>(pane()->content()) : nullptr;
      body = view && view->messageId() == id ? view->findChild<PlainTextBody*>() : nullptr;
      return body && body->isVisible();
    }));
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(pane()->content()->isAncestorOf(QApplication::focusWidget()))
        << "the click left the focus outside the message";
  }
  // The top dialog's button with this text, once the dialog is open.
  QPushButton* dialogButton(const QString& text) {
    if (!test::spinUntil([&] { return !ui::openOverlays(app.get()).empty(); })) return nullptr;
    for (auto* button : ui::openOverlays(app.get()).back().panel()->findChildren<QPushButton*>())
      if (button->text() == text) return button;
    return nullptr;
  }
};

TEST_F(ShellKeysTest, ArchiveTakesOnlyTheSelectedMessagesThatAreInTheInbox) {
  seed({{"m1", "inbox", false}, {"m2", "archive", false}, {"m3", "inbox", false}});
  startSignedIn(1400);
  showList(Routes::view(MailView::all));
  toggle(u"m3"_s);
  toggle(u"m2"_s);
  toggle(u"m1"_s);

  press(Qt::Key_E);
  ASSERT_TRUE(test::spinUntil([&] { return !sentActions().isEmpty(); }));
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  // In list order, whatever the order of selecting.
  EXPECT_EQ(sentActions()[0], std::pair(u"archive"_s, QStringList{u"m1"_s, u"m3"_s}));
}

TEST_F(ShellKeysTest, DeleteInTheTrashDoesNothing) {
  startSignedIn(1400);
  showList(Routes::view(MailView::trash));
  press(Qt::Key_J);
  ASSERT_TRUE(selected().has_value());
  type('#');
  press(Qt::Key_Delete);
  settle();
  EXPECT_TRUE(sentActions().isEmpty());
}

TEST_F(ShellKeysTest, FlagRemovesTheFlagsOnlyWhenEverySelectedMessageHasOne) {
  seed({{"m1", "inbox", true}, {"m2", "inbox", true}, {"m3", "inbox", false}});
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  toggle(u"m1"_s);
  toggle(u"m2"_s);
  press(Qt::Key_S);
  ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 1; }));
  EXPECT_EQ(sentActions()[0], std::pair(u"unflag"_s, QStringList{u"m1"_s, u"m2"_s}));

  // The action ended the selection. Neither is flagged now: with one more, all get the flag.
  scope().notifier(selectionProvider)->selectAll({u"m1"_s, u"m2"_s, u"m3"_s});
  press(Qt::Key_S);
  ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 2; }));
  EXPECT_EQ(sentActions()[1], std::pair(u"flag"_s, QStringList{u"m1"_s, u"m2"_s, u"m3"_s}));

  // The selected message alone, without a selection.
  select(u"m3"_s);
  press(Qt::Key_S);
  ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 3; }));
  EXPECT_EQ(sentActions()[2], std::pair(u"unflag"_s, QStringList{u"m3"_s}));
}

TEST_F(ShellKeysTest, AnsweringAndOpeningNeedTheSelectedMessageNotASelection) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  toggle(ids[0]);
  toggle(ids[1]);
  for (Qt::Key key : {Qt::Key_R, Qt::Key_A, Qt::Key_F, Qt::Key_Return}) press(key);
  EXPECT_EQ(location(), u"/view/inbox");

  scope().notifier(selectionProvider)->clear();
  select(ids[0]);
  press(Qt::Key_R);
  EXPECT_EQ(location(), Routes::compose);
  const ComposeArgs args = composeArgsOf(router().state());
  EXPECT_EQ(args.mode, ComposeMode::reply);
  EXPECT_EQ(args.messageId, ids[0]);
}

TEST_F(ShellKeysTest, SelectingWithXControlAAndEscape) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  press(Qt::Key_A, Qt::ShiftModifier);
  EXPECT_TRUE(selection().isEmpty());
  press(Qt::Key_J);
  press(Qt::Key_X);
  EXPECT_EQ(selection(), QStringList{ids[0]});
  press(Qt::Key_X);
  EXPECT_TRUE(selection().isEmpty());

  press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selection(), ids);
  // Escape clears the selection first, then the selected message.
  press(Qt::Key_Escape);
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(selected(), ids[0]);
  press(Qt::Key_Escape);
  EXPECT_EQ(selected(), std::nullopt);
}

struct LeftCase {
  const char* label;
  Qt::Key key;
  int expected;  // index into the list before the message left
};

void PrintTo(const LeftCase& c, std::ostream* os) {
  *os << c.label;
}

class ShellKeysLeft : public ShellKeysTest, public testing::WithParamInterface<LeftCase> {};

// The selected message was acted on elsewhere: moving starts from the place it had.
TEST_P(ShellKeysLeft, MovingFromAMessageThatLeftTheListStartsAtItsPlace) {
  const LeftCase& c = GetParam();
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QStringList ids = inboxIds();
  select(ids[3]);
  events.sendEvent({{"type", "message.deleted"}, {"data", {{"id", ids[3].toStdString()}}}});
  ASSERT_TRUE(events.sync());
  ASSERT_TRUE(test::spinUntil([&] { return !inboxIds().contains(ids[3]); }));
  ASSERT_EQ(selected(), ids[3]);
  press(c.key);
  EXPECT_EQ(selected(), ids[c.expected]);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShellKeysLeft,
                         testing::Values(LeftCase{"next_takes_its_successor", Qt::Key_J, 4},
                                         LeftCase{"previous_the_one_before", Qt::Key_K, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShellKeysTest, NearingTheEndOfTheListLoadsTheNextPage) {
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const auto state = scope().read(messageListProvider(inboxQuery()));
  ASSERT_TRUE(state.current() && state.current()->nextCursor) << "the sample inbox has one page";
  const QStringList ids = inboxIds();
  settle();
  const auto loads = server.requestsTo("GET", u"/messages"_s).size();
  select(ids[ids.size() - 7]);
  press(Qt::Key_J);  // the sixth from the end: not yet
  settle();
  EXPECT_EQ(server.requestsTo("GET", u"/messages"_s).size(), loads);
  press(Qt::Key_J);  // the fifth from the end
  ASSERT_TRUE(test::spinUntil(
      [&] { return server.requestsTo("GET", u"/messages"_s).size() == loads + 1; }));
  EXPECT_TRUE(server.requestsTo("GET", u"/messages"_s).last().query.contains("cursor"));
}

TEST_F(ShellKeysTest, QuestionMarkOpensTheHelpAndCOpensCompose) {
  startSignedIn(1400);
  type('?');
  EXPECT_EQ(ui::openOverlays(app.get()).size(), 1u);
  ui::openOverlays(app.get())[0].close();
  ASSERT_TRUE(test::spinUntil([&] { return ui::openOverlays(app.get()).empty(); }));
  QCoreApplication::processEvents();
  press(Qt::Key_C);
  EXPECT_EQ(location(), Routes::compose);
  EXPECT_EQ(composeArgsOf(router().state()).mode, ComposeMode::newMessage);
}

// The message open in the reading pane, with the focus in its text: its own keys act on it alone,
// whatever the list's selection holds.
struct PaneKeyCase {
  const char* label;
  const char* seeded;  // where the three messages lie
  MailView view;
  char key;            // a typed character, or 0 for the Delete key
  const char* asks;    // the confirming button of a dialog the key opens first, or empty
  const char* action;  // what reaches the server for the opened message
  bool othersSelected;
};

void PrintTo(const PaneKeyCase& c, std::ostream* os) {
  *os << c.label;
}

class ShellPaneKeys : public ShellKeysTest, public testing::WithParamInterface<PaneKeyCase> {};

TEST_P(ShellPaneKeys, TheOpenedMessagesKeyActsOnItAlone) {
  const PaneKeyCase& c = GetParam();
  seed({{"m1", c.seeded, false}, {"m2", c.seeded, false}, {"m3", c.seeded, false}});
  startSignedIn(1400);
  showList(Routes::view(c.view));
  if (c.othersSelected) {
    toggle(u"m1"_s);
    toggle(u"m3"_s);
  }
  clickIntoText(u"m2"_s);
  settle();
  if (c.key)
    type(c.key);
  else
    press(Qt::Key_Delete);
  if (*c.asks) {
    QPushButton* confirm = dialogButton(QString::fromLatin1(c.asks));
    ASSERT_NE(confirm, nullptr) << "no dialog asked";
    QTest::mouseClick(confirm, Qt::LeftButton);
  }
  ASSERT_TRUE(test::spinUntil([&] { return !sentActions().isEmpty(); }));
  settle();
  ASSERT_EQ(sentActions().size(), 1);
  EXPECT_EQ(sentActions()[0], std::pair(QString::fromLatin1(c.action), QStringList{u"m2"_s}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShellPaneKeys,
    testing::Values(
        PaneKeyCase{"e_in_archive_moves_to_inbox", "archive", MailView::archive, 'e', "",
                    "moveToInbox", false},
        PaneKeyCase{"delete_in_trash_asks_to_delete_forever", "trash", MailView::trash, 0,
                    "Delete forever", "purge", false},
        PaneKeyCase{"hash_on_a_draft_discards_it", "drafts", MailView::drafts, '#', "Discard",
                    "purge", false},
        PaneKeyCase{"s_flags_the_opened_not_the_selected", "inbox", MailView::inbox, 's', "",
                    "flag", true},
        PaneKeyCase{"e_archives_the_opened_not_the_selected", "inbox", MailView::inbox, 'e', "",
                    "archive", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShellKeysTest, JAndKStillMoveFromTheOpenedMessagesText) {
  seed({{"m1", "inbox", false}, {"m2", "inbox", false}, {"m3", "inbox", false}});
  startSignedIn(1400);
  showList(Routes::view(MailView::inbox));
  clickIntoText(u"m2"_s);
  press(Qt::Key_J);
  EXPECT_EQ(selected(), u"m3"_s);
  ASSERT_TRUE(test::spinUntil([] { return QApplication::focusWidget() != nullptr; }));
  press(Qt::Key_K);
  EXPECT_EQ(selected(), u"m2"_s);
  settle();
  EXPECT_TRUE(sentActions().isEmpty());
}

}  // namespace
}  // namespace qp
