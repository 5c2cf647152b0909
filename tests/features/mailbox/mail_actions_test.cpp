/*
 * Drives bulk mail actions against a fake server and checks what the user sees at each stage. A
 * test seeds the server, starts the app on the inbox or another list, and calls an action, whose
 * effects on the list, open message, undo entry and snack bar are in place before the server
 * answers. Awaiting the returned future then shows whether that guess stood or was rolled back.
 * Later tests cover undo, permanent deletion behind a dialog, and tag and snooze actions whose
 * pickers are replaced by prepared answers. Expectations set before an await describe the
 * optimistic state, so the order of these steps matters.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <optional>
#include "core/providers/local_state.h"
#include "core/providers/kept_message.h"
#include "features/mailbox/pickers.h"
#include "features/message/message_holders.h"
#include "mailbox_fixture.h"
#include "features/mailbox/mail_icons.h"
#include "helpers/screenshot.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"
#include "core/theme/quillpost_theme.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

using Sent = QList<std::pair<QString, QStringList>>;

// QString::fromUtf16 gets no length here, so it reads up to the terminating zero; pass string
// literals or other zero-terminated text.
QStringList ids(std::initializer_list<const char16_t*> list) {
  QStringList out;
  for (const char16_t* id : list) out.append(QString::fromUtf16(id));
  return out;
}

// Builds m000 to m009, padded to three digits, and drops the ids in gone while the rest keep their
// order. Without m002, m003 and m004 the list runs m000, m001, m005 and on to m009. Tests with a
// four-message inbox take the first four entries through mid(0, 4).
QStringList tenWithout(const QStringList& gone) {
  QStringList all;
  for (int i = 0; i < 10; ++i) all.append(u"m%1"_s.arg(i, 3, 10, QLatin1Char('0')));
  for (const QString& id : gone) all.removeAll(id);
  return all;
}

class MailActions : public MailboxFixture {
 protected:
  // Reads the entry held at this moment. Tests keep the result and compare it later to show that
  // an action left the entry alone or put the earlier one back.
  UndoEntryPtr undoEntry() { return scope().read(undoControllerProvider); }
  // Looks in the server's own store, not in the app's list, so it tells whether an action really
  // arrived. An id the store no longer holds gives "gone" instead of a null dereference.
  QString locationOnServer(const char* id) {
    const Json* m = server.store().find(server.store().messages, QString::fromLatin1(id));
    return m ? QString::fromStdString((*m)["location"].get<std::string>()) : u"gone"_s;
  }
};

TEST_F(MailActions, ArchivingThreeOfTenMovesOnAndUndoPutsThemBackInOrder) {
  startWithInbox(10);
  // The open message is in the middle of the archived block, so its direct neighbour m004 is
  // leaving too and the choice has to skip on to m005.
  scope().notifier(selectedMessageIdProvider)->select(u"m003"_s);
  const QStringList archived = ids({u"m002", u"m003", u"m004"});

  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, archived), kInbox);
  // All of it before the server has answered.
  EXPECT_EQ(shown(kInbox), tenWithout(archived));
  EXPECT_EQ(openMessage(), u"m005"_s);  // the right neighbour
  // The id is also recorded as reached by auto-advance, which tells this move apart from a
  // selection made by the user.
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), u"m005"_s);
  ASSERT_NE(undoEntry(), nullptr);
  // The undo entry stores the inverse operation with the same ids, ready to send, and it exists
  // before the archive is confirmed.
  EXPECT_EQ(undoEntry()->ops,
            QList<MailOp>({{.ids = archived, .action = MessageAction::moveToInbox}}));
  EXPECT_EQ(snackText(), u"3 messages archived"_s);
  EXPECT_TRUE(await(archiving));
  EXPECT_EQ(locationOnServer("m003"), u"archive"_s);

  pressSnackAction();
  EXPECT_EQ(shown(kInbox), tenWithout({}));  // back at their places at once
  EXPECT_EQ(undoEntry(), nullptr);
  // The second POST is the undo. Its arrival does not yet prove that the store changed, hence the
  // wait on m004's location below.
  ASSERT_TRUE(waitForRequests("POST", "/messages/actions", 2));
  EXPECT_TRUE(spinUntil([&] { return locationOnServer("m004") == u"inbox"; }));
  EXPECT_EQ(sentActions(), (Sent{{u"archive"_s, archived}, {u"moveToInbox"_s, archived}}));
  // Lets work that is already due run, then checks the list again: the confirmed undo must not
  // reorder or duplicate the rows that were put back at once.
  advance(0);
  EXPECT_EQ(shown(kInbox), tenWithout({}));
}

// With rows m000 to m003 and the last two archived, nothing remains after the open m003, so the
// search turns back and stops at m001.
TEST_F(MailActions, ArchivingTheLastRowMovesBackToTheNearestRowBefore) {
  startWithInbox(4);
  scope().notifier(selectedMessageIdProvider)->select(u"m003"_s);
  auto archiving = runMailAction(context(), MessageAction::archive,
                                 messagesOf(kInbox, ids({u"m002", u"m003"})), kInbox);
  EXPECT_EQ(openMessage(), u"m001"_s);
  EXPECT_TRUE(await(archiving));
}

// Flagging does not take the row out of the inbox, so there is nothing to advance from: the
// selection stays and no auto-advanced id is recorded.
TEST_F(MailActions, ActionThatKeepsTheOpenMessageInTheListLeavesItOpen) {
  startWithInbox(4);
  scope().notifier(selectedMessageIdProvider)->select(u"m001"_s);
  auto flagging =
      runMailAction(context(), MessageAction::flag, messagesOf(kInbox, ids({u"m001"})), kInbox);
  EXPECT_EQ(openMessage(), u"m001"_s);
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), std::nullopt);
  // One message flagged: nothing to announce, but the undo is there.
  EXPECT_EQ(snackText(), QString());
  EXPECT_TRUE(await(flagging));
  // A missing snack bar does not mean a missing undo: the controller still holds the inverse and
  // sends unflag for the same id.
  EXPECT_TRUE(await(scope().notifier(undoControllerProvider)->undo()));
  EXPECT_EQ(sentActions().last(), (std::pair{u"unflag"_s, ids({u"m001"})}));
}

// The selection is dropped when the action covers all of it, and left whole when it holds a
// message the action did not touch. Selected m000 and m001 lie within the three marked read, so
// they are cleared; m000 and m003 are not covered by flagging m000, so both stay.
TEST_F(MailActions, SelectionOfTheActedOnMessagesIsCleared) {
  startWithInbox(4);
  auto selection = scope().notifier(selectionProvider);
  selection->selectAll(ids({u"m000", u"m001"}));
  auto first = runMailAction(context(), MessageAction::markRead,
                             messagesOf(kInbox, ids({u"m000", u"m001", u"m002"})), kInbox);
  EXPECT_TRUE(scope().read(selectionProvider).isEmpty());
  selection->selectAll(ids({u"m000", u"m003"}));
  auto second =
      runMailAction(context(), MessageAction::flag, messagesOf(kInbox, ids({u"m000"})), kInbox);
  EXPECT_EQ(scope().read(selectionProvider), ids({u"m000", u"m003"}));  // holds others too
  // Both actions are still in flight here; finishing them keeps their answers from arriving while
  // the fixture is being torn down.
  await(first);
  await(second);
}

// The call itself succeeds but one id is refused. The future gives false, yet just the refused row
// returns: m003 is back in the list while m002 and m004 stay archived.
TEST_F(MailActions, RefusalOfOneOfThreeBringsThatOneBackWithTheFailureText) {
  startWithInbox(10);
  auto& stored = server.store().messages;
  // Messages are stored in seeding order, so index 3 is m003. The app's list was loaded earlier
  // and still shows it.
  stored.erase(stored.begin() + 3);  // the server no longer knows m003
  const QStringList archived = ids({u"m002", u"m003", u"m004"});
  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, archived), kInbox);
  EXPECT_FALSE(await(archiving));
  EXPECT_EQ(shown(kInbox), tenWithout(ids({u"m002", u"m004"})));
  EXPECT_EQ(snackText(), u"Couldn't archive 1 of 3 messages: No such message"_s);
  ASSERT_NE(undoEntry(), nullptr);  // the rest can still be undone
  // The failure text is gone after 4000 ms, sooner than the "Archived" bar, which stays for the
  // full 5000.
  advance(4000);
  EXPECT_EQ(snackText(), QString());
}

TEST_F(MailActions, FailedCallRestoresAllForgetsTheUndoAndSaysWhy) {
  startWithInbox(4);
  // Taken before the action because a failed call must put back the entry that was there earlier,
  // whatever it was, rather than just clear it.
  const UndoEntryPtr before = undoEntry();
  server.script("POST", u"/messages/actions"_s, FakeAnswer::error(500, u"oops"_s, u"Broken"_s));
  auto deleting = runMailAction(context(), MessageAction::delete_,
                                messagesOf(kInbox, ids({u"m000", u"m002"})), kInbox);
  // The new entry is in place while the call is pending. Without this check the comparison after
  // the failure would also pass if no entry had ever been made.
  EXPECT_NE(undoEntry(), nullptr);
  EXPECT_FALSE(await(deleting));
  EXPECT_EQ(shown(kInbox), tenWithout({}).mid(0, 4));
  EXPECT_EQ(undoEntry(), before);
  EXPECT_EQ(snackText(), u"Couldn't delete the messages. Broken"_s);
}

// The open message moves on at once; when the call fails as a whole (no server behind it) the
// list puts the message back and the reading pane goes back to it, unless the user has opened
// another message by then.
class FailedArchive : public MailActions, public ::testing::WithParamInterface<bool> {};

// Archiving m001 opens m002 at once. If the selection is still on m002 when the call fails, m001
// is opened again; if m003 was opened in between, that choice wins. The row returns to the list in
// both cases.
TEST_P(FailedArchive, OpensTheMessageAgainThatItMovedOnFrom) {
  const bool movedOnMeanwhile = GetParam();
  startWithInbox(4);
  scope().notifier(selectedMessageIdProvider)->select(u"m001"_s);
  server.script("POST", u"/messages/actions"_s, FakeAnswer::close());
  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, ids({u"m001"})), kInbox);
  EXPECT_EQ(openMessage(), u"m002"_s);
  // Has to run before the await, while the archive is unanswered; afterwards the return to m001
  // would already have happened.
  if (movedOnMeanwhile) scope().notifier(selectedMessageIdProvider)->select(u"m003"_s);
  EXPECT_FALSE(await(archiving));
  EXPECT_EQ(shown(kInbox), tenWithout({}).mid(0, 4));
  EXPECT_EQ(openMessage(), movedOnMeanwhile ? u"m003"_s : u"m001"_s);
  EXPECT_TRUE(snackText().startsWith(u"Couldn't archive the message. "_s)) << qPrintable(snackText());
}

// With no server behind it, the message shown again is the one the reading pane held, not a load
// that says the server cannot be reached. The pane lets go of a message as it moves on.
TEST_F(MailActions, FailedArchiveShowsTheOpenMessageAsTheReadingPaneHadIt) {
  // showSelected stands in for the reading pane. On a change of selection it closes the old
  // subscription and clears the last value before listening to the new id, so a value seen later
  // cannot be left over from the message shown before.
  startWithInbox(4);
  state::Subscription pane;
  std::optional<state::AsyncValue<MessageDetail>> paneShows;
  auto showSelected = [&](const std::optional<QString>& id) {
    pane.close();
    paneShows.reset();
    if (id)
      pane = scope().listen(
          messageDetailProvider(*id), [&](const auto& value) { paneShows = value; }, true);
  };
  auto follow = scope().listen(selectedMessageIdProvider, showSelected);
  scope().notifier(selectedMessageIdProvider)->select(u"m001"_s);
  ASSERT_TRUE(spinUntil([&] { return paneShows && paneShows->hasValue(); }));
  // A copy is needed: moving on to m002 resets paneShows, and the comparison at the end needs the
  // content from before the archive.
  const MessageDetail shownBefore = *paneShows->current();

  server.script("POST", u"/messages/actions"_s, FakeAnswer::close());
  // Loads of a message now fail as well, so if returning to m001 fetched it again, the pane would
  // end with an error.
  server.script("GET", u"/messages/:id"_s, FakeAnswer::close(), -1);
  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, ids({u"m001"})), kInbox);
  EXPECT_EQ(openMessage(), u"m002"_s);
  EXPECT_FALSE(await(archiving));
  ASSERT_EQ(openMessage(), u"m001"_s);
  ASSERT_TRUE(paneShows);
  EXPECT_FALSE(paneShows->hasError());
  ASSERT_TRUE(paneShows->hasValue());
  EXPECT_EQ(*paneShows->current(), shownBefore);
  advance(0);
  // The one request is the first load of m001. A count of 2 would mean that the message was
  // fetched again instead of being shown from what was held.
  EXPECT_EQ(requestsTo("GET", "/messages/m001"), 1);
}

INSTANTIATE_TEST_SUITE_P(MailActions, FailedArchive, ::testing::Values(false, true),
                         [](const auto& info) {
                           // GoogleTest builds the test names from this text, so the two results
                           // must differ and consist of letters and digits.
                           return std::string(info.param ? "afterAnotherWasOpened" : "stillOnTheNext");
                         });

// The undo is started while the archive still waits for its delayed answer. The list is restored
// at once, but the inverse request has to wait; otherwise the server could handle the two in the
// wrong order.
TEST_F(MailActions, UndoWaitsForTheAnswerOfTheActionItUndoes) {
  startWithInbox(4);
  Json results = Json::array();
  // A scripted answer needs its own result for each id. Both are marked ok, so the archive counts
  // as fully successful.
  for (const char* id : {"m001", "m002"}) results.push_back({{"id", id}, {"ok", true}});
  server.script("POST", u"/messages/actions"_s,
                FakeAnswer::json({{"results", results}}).delayed(300));
  auto archiving = runMailAction(context(), MessageAction::archive,
                                 messagesOf(kInbox, ids({u"m001", u"m002"})), kInbox);
  ASSERT_TRUE(waitForRequests("POST", "/messages/actions", 1));
  bool answeredFirst = false;
  // Order is judged at the moment the second POST is logged: by then the archive's future must be
  // settled. Looking after both awaits would prove nothing, as both are finished by then in either
  // order.
  QObject::connect(&server, &FakeServer::requestLogged, &server, [&] {
    if (server.requestsTo("POST", u"/messages/actions"_s).size() == 2)
      answeredFirst = archiving.isSettled();
  });
  auto undoing = scope().notifier(undoControllerProvider)->undo();
  EXPECT_EQ(shown(kInbox), tenWithout({}).mid(0, 4));
  EXPECT_TRUE(await(undoing));
  EXPECT_TRUE(answeredFirst) << "the inverse went out before the action was answered";
  EXPECT_EQ(shown(kInbox), tenWithout({}).mid(0, 4));
}

TEST_F(MailActions, UndoAfterTheListWasDisposedGoesStraightToTheServer) {
  seedMessages(4);
  startSignedIn();
  const MessageQuery flagged{.view = MailView::all};
  // This subscription keeps the list alive. Closing it further down lets the scope dispose the
  // list, and the undo then has no list to restore rows in.
  auto held = scope().listen(messageListProvider(flagged), [](const auto&) {});
  ASSERT_TRUE(spinUntil([&] { return value(flagged).hasData(); }));
  auto archiving = runMailAction(context(), MessageAction::archive,
                                 messagesOf(flagged, ids({u"m000", u"m001"})), flagged);
  EXPECT_TRUE(await(archiving));
  held.close();
  ASSERT_TRUE(spinUntil([&] { return !scope().exists(messageListProvider(flagged)); }));
  // Counted just before the undo, so the later wait for one more request is not met by the refresh
  // that belongs to the archive.
  const int countsBefore = requestsTo("GET", "/counts");

  EXPECT_TRUE(await(scope().notifier(undoControllerProvider)->undo()));
  EXPECT_EQ(sentActions().last(), (std::pair{u"moveToInbox"_s, ids({u"m000", u"m001"})}));
  EXPECT_EQ(locationOnServer("m000"), u"inbox"_s);
  EXPECT_FALSE(scope().exists(messageListProvider(flagged)));  // not made again for this
  // The counts are not expected at once: time moves on 300 ms so that a delayed refresh can go
  // out.
  advance(300);
  EXPECT_TRUE(waitForRequests("GET", "/counts", countsBefore + 1));
}

TEST_F(MailActions, SecondUndoHasNothingToUndo) {
  startWithInbox(3);
  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, ids({u"m000"})), kInbox);
  EXPECT_EQ(snackText(), u"Archived"_s);
  EXPECT_TRUE(await(archiving));
  // Steps to one millisecond before the limit and then over it, pinning the duration to exactly
  // 5000 ms.
  advance(4999);
  EXPECT_EQ(snackText(), u"Archived"_s);  // five seconds, Undo or not
  advance(1);
  EXPECT_EQ(snackText(), QString());
  // The first call takes the archive's entry, so the second finds none. Just the text after the
  // second call is checked.
  await(undoFromSnackBar(scope(), messenger));
  await(undoFromSnackBar(scope(), messenger));
  EXPECT_EQ(snackText(), u"Nothing to undo"_s);
}

// An Undo button belongs to the action that showed it. Once the flag has replaced the archive as
// the latest entry, pressing the old button closes the bar but sends nothing and leaves the flag's
// entry in place.
TEST_F(MailActions, ASnackBarsUndoNeverUndoesALaterAction) {
  startWithInbox(3);
  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, ids({u"m000"})), kInbox);
  EXPECT_TRUE(await(archiving));
  ASSERT_EQ(snackText(), u"Archived"_s);
  // A flag has no snack bar of its own, but it is the action Z now undoes.
  auto flagging =
      runMailAction(context(), MessageAction::flag, messagesOf(kInbox, ids({u"m001"})), kInbox);
  EXPECT_TRUE(await(flagging));
  const UndoEntryPtr flag = undoEntry();
  ASSERT_EQ(snackText(), u"Archived"_s);

  pressSnackAction();
  EXPECT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));
  // Waits for the network to go quiet before looking at the requests, so an undo wrongly sent by
  // the button would be in the log by now.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(sentActions(), (Sent{{u"archive"_s, ids({u"m000"})}, {u"flag"_s, ids({u"m001"})}}));
  EXPECT_EQ(undoEntry(), flag);

  // This path takes the current entry, so it reverses the flag, and m000 stays archived.
  await(undoFromSnackBar(scope(), messenger));  // Z
  EXPECT_EQ(sentActions().last(), (std::pair{u"unflag"_s, ids({u"m001"})}));
  EXPECT_EQ(locationOnServer("m000"), u"archive"_s);
}

TEST_F(MailActions, PartlyRefusedUndoReportsLikeAnAction) {
  startWithInbox(3);
  auto archiving = runMailAction(context(), MessageAction::archive,
                                 messagesOf(kInbox, ids({u"m000", u"m001"})), kInbox);
  EXPECT_TRUE(await(archiving));
  auto& stored = server.store().messages;
  stored.erase(stored.begin() + 1);  // m001 went away meanwhile
  // The undo is sent as an ordinary moveToInbox action, so the failure text names that action and
  // counts 1 of 2, the refused m001.
  await(undoFromSnackBar(scope(), messenger));
  EXPECT_EQ(snackText(), u"Couldn't move to inbox 1 of 2 messages: No such message"_s);
}

TEST_F(MailActions, FailedUndoSaysSo) {
  startWithInbox(3);
  auto archiving =
      runMailAction(context(), MessageAction::archive, messagesOf(kInbox, ids({u"m000"})), kInbox);
  EXPECT_TRUE(await(archiving));
  server.script("POST", u"/messages/actions"_s, FakeAnswer::error(503, u"busy"_s, u"Try later"_s));
  // Counted before the undo so that one more listing proves a reload after the failure.
  const int listings = requestsTo("GET", "/messages");
  await(undoFromSnackBar(scope(), messenger));
  EXPECT_EQ(snackText(), u"Couldn't undo. Try later"_s);
  // A failed undo is used up, not offered again. The list had put m000 back at once, so it is
  // reloaded and ends as m001 and m002, with m000 still archived on the server.
  EXPECT_EQ(undoEntry(), nullptr);
  // The list shows what the server holds, not the guess of the undo.
  EXPECT_TRUE(waitForRequests("GET", "/messages", listings + 1));
  EXPECT_TRUE(spinUntil([&] { return shown(kInbox) == ids({u"m001", u"m002"}); }));
}

// Purging has no inverse, so it makes no undo entry and must not wipe the one from the flag. Its
// snack bar has no button for the same reason.
TEST_F(MailActions, DeletingForeverAsksFirstAndKeepsTheEarlierUndo) {
  startWithInbox(3);
  auto flagging =
      runMailAction(context(), MessageAction::flag, messagesOf(kInbox, ids({u"m000"})), kInbox);
  EXPECT_TRUE(await(flagging));
  const UndoEntryPtr earlier = undoEntry();

  auto cancelled = purgeMessages(context(), messagesOf(kInbox, ids({u"m001", u"m002"})), kInbox);
  auto dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  // Result 0 cancels and 1 confirms. After the cancel the log still holds one action, the flag.
  dialogs[0].close(0);
  await(cancelled);
  EXPECT_EQ(sentActions().size(), 1);

  auto purging = purgeMessages(context(), messagesOf(kInbox, ids({u"m001"})), kInbox);
  dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  dialogs[0].close(1);
  await(purging);
  EXPECT_EQ(sentActions().last(), (std::pair{u"purge"_s, ids({u"m001"})}));
  EXPECT_EQ(snackText(), u"Deleted forever"_s);
  EXPECT_TRUE(messenger->currentSnackWidget()->findChildren<QAbstractButton*>().isEmpty());
  EXPECT_EQ(undoEntry(), earlier);
}

// The question of deleting forever, by how many messages it names.
struct PurgeQuestion {
  QStringList messages;
  QString title;
  QString text;
  // GoogleTest finds this overload by argument lookup and prints the title for a failing case,
  // instead of the raw bytes of the struct.
  friend void PrintTo(const PurgeQuestion& q, std::ostream* os) { *os << q.title.toStdString(); }
};

class PurgeDialog : public MailActions, public ::testing::WithParamInterface<PurgeQuestion> {};

TEST_P(PurgeDialog, NamesTheMessagesAndCarriesTheDeleteForeverIcon) {
  // The one-message dialog is also pictured as the user sees it, under the app's look.
  const bool pictured = GetParam().messages.size() == 1;
  std::optional<ui::ThemeController> look;
  // Clears the application-wide style sheet even when an ASSERT leaves the test early, so the look
  // does not carry over into later tests. Being declared after look, the guard runs before the
  // controller is destroyed.
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  if (pictured) {
    look.emplace(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
    look->setMode(ui::ThemeMode::Light);
  }
  startWithInbox(3);
  auto asking = purgeMessages(context(), messagesOf(kInbox, GetParam().messages), kInbox);
  const auto dialogs = ui::openOverlays(window.get());
  ASSERT_EQ(dialogs.size(), 1u);
  QStringList texts;
  for (const auto* label : dialogs[0].panel()->findChildren<ui::TextLabel*>())
    texts << label->text();
  EXPECT_TRUE(texts.contains(GetParam().title)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(GetParam().text)) << texts.join(u'|').toStdString();
  auto* icon = dialogs[0].panel()->findChild<ui::IconView*>(u"qpDialogIcon"_s);
  ASSERT_NE(icon, nullptr);
  // Asks whether the icon would show once the panel does, so a hidden icon is caught without
  // depending on the state of the window around it.
  EXPECT_TRUE(icon->isVisibleTo(dialogs[0].panel()));
  EXPECT_EQ(icon->icon(), mail_icons::deleteForever);
  if (pictured) {
    // On its card, "Delete forever" filled in the error colour.
    QCoreApplication::processEvents();
    const ui::ColorScheme& colors = ui::activeTheme().colors;
    QWidget* panel = dialogs[0].panel();
    // Samples the card in the middle of its width, 8 pixels from the top, to read the plain
    // background rather than the dialog's content.
    EXPECT_EQ(panel->grab().toImage().pixelColor(panel->width() / 2, 8),
              colors.surfaceContainerHigh);
    QAbstractButton* purge = nullptr;
    for (auto* b : panel->findChildren<QAbstractButton*>())
      if (b->text() == u"Delete forever") purge = b;
    ASSERT_NE(purge, nullptr);
    // Sampled 3 pixels below the top edge, because the middle of the button could hit the label's
    // text instead of the fill.
    EXPECT_EQ(purge->grab().toImage().pixelColor(purge->width() / 2, 3), colors.error);
    EXPECT_FALSE(writeScreenshot(window.get(), u"delete-forever-dialog"_s).isEmpty());
  }
  // The dialog must be answered before the await, since the future waits for it. Cancelling also
  // lets the test check that asking alone sends nothing.
  dialogs[0].close(0);
  await(asking);
  EXPECT_TRUE(sentActions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ByCount, PurgeDialog,
    ::testing::Values(
        PurgeQuestion{{u"m001"_s},
                      u"Delete forever?"_s,
                      u"This message is permanently deleted from your provider. This can\u2019t "
                      u"be undone."_s},
        PurgeQuestion{{u"m001"_s, u"m002"_s},
                      u"Delete 2 messages forever?"_s,
                      u"These messages are permanently deleted from your provider. This can\u2019t "
                      u"be undone."_s}));

// Cancel has the focus when the dialog opens, so Return presses the harmless button and Escape
// dismisses. The loop opens a new dialog for each key and checks that it is gone before going on.
TEST_F(MailActions, ReturnAndEscapeOnDeleteForeverDeleteNothing) {
  startWithInbox(2);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    auto asking = purgeMessages(context(), messagesOf(kInbox, ids({u"m000"})), kInbox);
    auto* focused = qobject_cast<QAbstractButton*>(window->focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), u"Cancel"_s);
    QTest::keyClick(focused, key);
    await(asking);
    EXPECT_TRUE(ui::openOverlays(window.get()).empty());
  }
  // Settling first makes the empty log meaningful: a purge still on its way would otherwise be
  // missed.
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(sentActions().isEmpty());
}

// Replaces both pickers with functions that answer at once. They read the answer fields when
// called, so a test can change an answer between two actions; an empty optional stands for a
// dismissed picker.
class PickedActions : public MailActions {
 protected:
  void SetUp() override {
    MailActions::SetUp();
    // Set here so that the overrides are in place before a test body starts the app.
    extraOverrides = {
        tagPickerProvider.overrideWithValue(
            [this](QWidget*, const QStringList& initial, const QStringList& partial) {
              asked = {initial, partial};
              return ready(tagAnswer);
            }),
        snoozePickerProvider.overrideWithValue([this](QWidget*) { return ready(snoozeAnswer); })};
  }

  // What the tag picker was last given: first the tags shared by all the messages, then those
  // found on just some of them.
  std::pair<QStringList, QStringList> asked;
  std::optional<TagPickerResult> tagAnswer;
  std::optional<Timestamp> snoozeAnswer;
};

TEST_F(PickedActions, TagsOfSeveralMessagesAddAndRemoveAndUndoRestoresEachGroup) {
  seedMessages(3);
  auto& stored = server.store().messages;
  stored[0]["tagIds"] = Json::array({"t1", "t3"});
  // Same tags as m000 in another order, which the undo must still treat as one group.
  stored[2]["tagIds"] = Json::array({"t3", "t1"});
  stored[1]["tagIds"] = Json::array({"t2"});
  startSignedIn();
  loadedList(kInbox);
  // t1 left partial, t3 unchecked, t4 added.
  tagAnswer = TagPickerResult{.checked = {u"t4"_s}, .mixed = {u"t1"_s}};
  const QStringList all = ids({u"m000", u"m001", u"m002"});
  await(editTags(context(), messagesOf(kInbox, all), kInbox));
  EXPECT_EQ(asked.first, QStringList());
  // No tag is on all three messages, so all are partial, in order of first appearance: m000 gives
  // t1 and t3, m001 adds t2, and m002 brings nothing new.
  EXPECT_EQ(asked.second, (QStringList{u"t1"_s, u"t3"_s, u"t2"_s}));  // the messages' order
  EXPECT_EQ(sentActions(), (Sent{{u"addTags"_s, all}, {u"removeTags"_s, all}}));
  // t2 was neither checked nor left mixed, so it is removed along with t3. t1 stays as it was on
  // each message and appears in neither request.
  EXPECT_EQ(server.requests().last().json()["tagIds"], Json::array({"t3", "t2"}));
  EXPECT_EQ(snackText(), u"Tags of 3 messages updated"_s);

  await(scope().notifier(undoControllerProvider)->undo());
  const auto requests = server.requestsTo("POST", u"/messages/actions"_s);
  ASSERT_EQ(requests.size(), 4);
  // Restoring needs one request per distinct earlier tag set: m000 and m002 share t1 and t3, and
  // m001 had t2 alone. With the two edits before them that makes four requests.
  EXPECT_EQ(requests[2].json()["ids"], Json::array({"m000", "m002"}));
  EXPECT_EQ(requests[2].json()["tagIds"], Json::array({"t1", "t3"}));
  EXPECT_EQ(requests[3].json()["ids"], Json::array({"m001"}));
  EXPECT_EQ(requests[3].json()["tagIds"], Json::array({"t2"}));
}

// For a single message the whole list is sent as setTags rather than as additions and removals,
// which could not express the order t5, t1, t9, t4.
TEST_F(PickedActions, TheTagsOfOneMessageKeepTheOrderPicked) {
  seedMessages(2, {{"tagIds", Json::array({"t5", "t1"})}});
  startSignedIn();
  loadedList(kInbox);
  tagAnswer = TagPickerResult{.checked = {u"t5"_s, u"t1"_s, u"t9"_s, u"t4"_s}};
  await(editTags(context(), messagesOf(kInbox, ids({u"m000"})), kInbox));
  EXPECT_EQ(asked.first, (QStringList{u"t5"_s, u"t1"_s}));
  ASSERT_EQ(sentActions(), (Sent{{u"setTags"_s, ids({u"m000"})}}));
  EXPECT_EQ(server.requestsTo("POST", u"/messages/actions"_s).last().json()["tagIds"],
            Json::array({"t5", "t1", "t9", "t4"}));
}

// Both operations are refused for the missing m001. The text must count messages, not refusals, so
// it says 1 of 3 rather than 2.
TEST_F(PickedActions, FailureTextCountsEachRefusedMessageOnce) {
  seedMessages(3, {{"tagIds", Json::array({"t1"})}});
  startSignedIn();
  loadedList(kInbox);
  auto& stored = server.store().messages;
  stored.erase(stored.begin() + 1);
  tagAnswer = TagPickerResult{.checked = {u"t2"_s}};  // adds t2, removes t1: two operations
  await(editTags(context(), messagesOf(kInbox, ids({u"m000", u"m001", u"m002"})), kInbox));
  EXPECT_EQ(sentActions().size(), 2);
  EXPECT_EQ(snackText(), u"Couldn't update the tags of 1 of 3 messages: No such message"_s);
}

TEST_F(PickedActions, UnchangedTagsOfOneMessageSendNothing) {
  startWithInbox(2);
  // An empty result is an answer that leaves the untagged message as it is, while the reset
  // optional below is no answer at all. Neither may reach the server.
  tagAnswer = TagPickerResult{};
  await(editTags(context(), messagesOf(kInbox, ids({u"m000"})), kInbox));
  tagAnswer.reset();  // dismissed
  await(editTags(context(), messagesOf(kInbox, ids({u"m000"})), kInbox));
  EXPECT_TRUE(sentActions().isEmpty());
}

TEST_F(PickedActions, SnoozingAsksThePickerAndAnnouncesTheTime) {
  startWithInbox(3);
  snoozeAnswer = Timestamp::now().addSecs(3 * 24 * 3600);
  await(snoozeMessages(context(), messagesOf(kInbox, ids({u"m000", u"m001"})), kInbox));
  EXPECT_EQ(sentActions(), (Sent{{u"snooze"_s, ids({u"m000", u"m001"})}}));
  // The rest of the text depends on the current time, so just the start is compared.
  EXPECT_TRUE(snackText().startsWith(u"2 messages snoozed until "_s)) << snackText().toStdString();
  EXPECT_EQ(shown(kInbox), ids({u"m002"}));
  // The second round dismisses the picker. The count stays at 1, so m002 was not snoozed.
  snoozeAnswer.reset();
  await(snoozeMessages(context(), messagesOf(kInbox, ids({u"m002"})), kInbox));
  EXPECT_EQ(sentActions().size(), 1);
}

}  // namespace
}  // namespace qp::test
