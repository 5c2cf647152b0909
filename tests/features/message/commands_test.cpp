/*
 * Runs message commands and actions of a mail client against a fake server, and checks what is
 * offered, sent, shown, stored and reported. commandsFor is tested as a plain function; the rest
 * goes through three fixtures built on MessageFixture, for runMessageCommand, for
 * performMessageAction called directly, and for commands that open the compose page. A test
 * usually starts a command and keeps its future, answers whatever dialog or picker appears, awaits
 * the future, then compares the request sent, the server's store, the loaded lists and the snack
 * text. Where the state before the answer matters, the server's reply is held, because changes
 * show in the lists at once and are undone on refusal. Each fixture must call start() before it
 * loads a list or a message.
 */
#include "core/format/time_texts.h"
#include "core/pickers/picker_row.h"
#include "core/pickers/tag_picker.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/kept_message.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "helpers/fake_opener.h"
#include "platform/router/router.h"
#include "message_fixture.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"

#include "../../platform/os/qt_printers.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

using C = MessageCommand;

// Takes the fake store's message JSON and lays the overrides over it key by key, so an override
// also wins over the location given. Going through fromJson means the cases depend on the same
// field names the server sends.
MessageDetail detailAt(Location location, const Json& overrides = Json::object()) {
  Json m = FakeStore::messageJson(u"m1"_s, {{"location", wireName(location)}});
  for (const auto& [k, v] : overrides.items()) m[k] = v;
  return MessageDetail::fromJson(m);
}

// The commands are compared as a QList, so a right set in a wrong order fails too.
struct OfferCase {
  const char* name;
  MessageDetail detail;
  QList<MessageCommand> commands;
};

TEST(CommandsFor, ByPlaceInDisplayOrder) {
  const QSet<QString> own{u"ada@example.org"_s};
  // Far enough ahead that the message counts as snoozed whenever the test runs; this is what turns
  // snooze into unsnooze in the second case.
  const Json future = "2999-01-01T00:00:00.000Z";
  const Json unsubscribe = {{"url", "https://lists.example.org/u"}, {"mailto", nullptr},
                            {"oneClick", false}};
  const Json withCc = {{"cc", Json::array({{{"name", nullptr}, {"email", "bob@example.org"}}})}};
  const OfferCase cases[] = {
      {"inbox", detailAt(Location::inbox),
       {C::reply, C::forward, C::archive, C::delete_, C::snooze, C::tags, C::toggleFlag,
        C::togglePin, C::markUnread, C::spam, C::downloadEml}},
      {"inbox, snoozed, to several, with a list", detailAt(Location::inbox, {{"snoozedUntil", future},
                                                                       {"unsubscribe", unsubscribe},
                                                                       {"cc", withCc["cc"]}}),
       {C::reply, C::replyAll, C::forward, C::archive, C::delete_, C::unsnooze, C::tags,
        C::toggleFlag, C::togglePin, C::markUnread, C::spam, C::downloadEml, C::unsubscribe}},
      {"archive", detailAt(Location::archive),
       {C::reply, C::forward, C::moveToInbox, C::delete_, C::snooze, C::tags, C::toggleFlag,
        C::togglePin, C::markUnread, C::spam, C::downloadEml}},
      {"sent never archives, marks as spam or unsubscribes",
       detailAt(Location::sent, {{"unsubscribe", unsubscribe}}),
       {C::reply, C::forward, C::delete_, C::snooze, C::tags, C::toggleFlag, C::togglePin,
        C::markUnread, C::downloadEml}},
      {"drafts", detailAt(Location::drafts), {C::editDraft, C::discardDraft, C::tags, C::downloadEml}},
      {"junk", detailAt(Location::junk),
       {C::notSpam, C::delete_, C::forward, C::markUnread, C::downloadEml}},
      {"trash", detailAt(Location::trash), {C::restore, C::deleteForever, C::forward, C::downloadEml}},
      // Only the user besides the sender: nobody for reply-all to add.
      {"cc only the user", detailAt(Location::sent, {{"cc", Json::array({{{"name", nullptr},
                                                                           {"email", "ADA@example.org"}}})}}),
       {C::reply, C::forward, C::delete_, C::snooze, C::tags, C::toggleFlag, C::togglePin,
        C::markUnread, C::downloadEml}},
  };
  // For the second case this means three changes against the plain inbox row: replyAll appears
  // after reply because bob is not the user, unsnooze takes the place of snooze, and unsubscribe
  // comes last.
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commandsFor(c.detail, own), c.commands);
  }
}

// The lower-casing is what lets commandsFor compare addresses by set lookup. Accounts that are not
// there yet, given as nullopt, yield an empty set and not an error.
TEST(OwnEmails, LowerCasedAndEmptyForNone) {
  Account a;
  a.email = u"Ada@Example.org"_s;
  EXPECT_EQ(ownEmailsOf(QList<Account>{a}), QSet<QString>{u"ada@example.org"_s});
  EXPECT_TRUE(ownEmailsOf(std::nullopt).isEmpty());
}

class MessageCommands : public MessageFixture {
 protected:
  // The inbox list is loaded up front so that the tests can watch a message leave it and come
  // back; it holds m000, m001 and m002.
  void SetUp() override {
    MessageFixture::SetUp();
    start(3);
    loadedList(kInbox);
  }
  // Runs the command on the open message as the view does, waiting for its end.
  void run(const QString& id, MessageCommand command) { await(running(id, command)); }
  // Returns while the command may still be waiting for a dialog or the server, so a test can act
  // in between and await the future later. The message's detail is loaded first, as the command
  // decides from it, for instance between flag and unflag.
  Future<void> running(const QString& id, MessageCommand command) {
    return runMessageCommand(window.get(), scope(), loadedDetail(id), command, leave);
  }
  // The conversion from JSON to a string throws if the field is not a string, so this is for
  // messages that have a location.
  QString storedLocation(const QString& id) { return QString::fromStdString(stored(id)["location"]); }
};

// One row sets fields on the server, runs one command and names every effect to expect. The field
// and value are checked twice, in the server's store and in the open message.
struct SimpleCase {
  const char* name;
  MessageCommand command;
  Json before;  // the message's fields on the server first
  const char* action;
  QString text;  // empty: none
  bool leaves;
  const char* field;  // what the server then holds
  Json value;
};

TEST_F(MessageCommands, EachSimpleCommandSendsItsActionAndSaysSo) {
  const SimpleCase cases[] = {
      {"flag", C::toggleFlag, {{"isFlagged", false}}, "flag", {}, false, "isFlagged", true},
      {"unflag", C::toggleFlag, {{"isFlagged", true}}, "unflag", {}, false, "isFlagged", false},
      {"pin", C::togglePin, {{"isPinned", false}}, "pin", {}, false, "isPinned", true},
      {"unpin", C::togglePin, {{"isPinned", true}}, "unpin", {}, false, "isPinned", false},
      {"mark unread", C::markUnread, {{"isRead", true}}, "markUnread", {}, true, "isRead", false},
      {"move to inbox", C::moveToInbox, {{"location", "archive"}}, "moveToInbox",
       u"Moved to inbox"_s, false, "location", "inbox"},
      {"not spam", C::notSpam, {{"location", "junk"}}, "notSpam", u"Moved to inbox"_s, false,
       "location", "inbox"},
      {"spam", C::spam, {}, "spam", u"Moved to Spam"_s, true, "location", "junk"},
      {"unsnooze", C::unsnooze, {{"snoozedUntil", "2999-01-01T00:00:00.000Z"}}, "unsnooze",
       u"Unsnoozed"_s, false, "snoozedUntil", nullptr},
  };
  // All rows share one server and one message, so each has to undo what the last one left: the
  // stored fields, the cached detail, the snack, the request log and the left flag.
  for (const SimpleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A reference into the store, not a copy: writing through it changes what the server will
    // answer, and the assignment at the end of the loop resets that same message.
    Json& m = server.store().messages[0];
    for (const auto& [k, v] : c.before.items()) m[k] = v;
    // The store was changed behind the client's back. With the detail of the row before still
    // cached, the unflag row could see isFlagged as false and send flag instead.
    scope().invalidate(messageDetailProvider(u"m000"_s));
    messenger->clearSnacks();
    server.clearRequests();
    left = false;
    run(u"m000"_s, c.command);
    // Compares the whole log, so a second action or a second id would fail as well.
    EXPECT_EQ(sentActions(), (QList<std::pair<QString, QStringList>>{
                                 {QString::fromLatin1(c.action), {u"m000"_s}}}));
    EXPECT_EQ(stored(u"m000"_s)[c.field], c.value);
    EXPECT_EQ(snackText(), c.text);
    EXPECT_EQ(left, c.leaves);
    // The open message shows what the server answered.
    EXPECT_EQ(detail(u"m000"_s).value->summary.toJson()[c.field], c.value);
    // Back to an inbox message for the next row.
    m = messageAt(u"m000"_s, 0);
  }
}

// Undo is a second, ordinary action: archive is sent first, then moveToInbox for the same id. The
// message must return to its old place between m000 and m002, not to the end of the list.
TEST_F(MessageCommands, ArchiveOffersAnUndoThatStaysAndMovesItBack) {
  run(u"m001"_s, C::archive);
  EXPECT_TRUE(left);
  EXPECT_EQ(storedLocation(u"m001"_s), u"archive"_s);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m002"_s}));
  EXPECT_EQ(snackText(), u"Archived"_s);
  advance(60'000);  // stays until acted on
  EXPECT_EQ(snackText(), u"Archived"_s);
  pressSnackAction();
  // Counts from the start of the test: the archive was the first POST, the undo is the second.
  ASSERT_TRUE(waitForRequests("POST", "/messages/actions", 2));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(sentActions().last(), (std::pair{u"moveToInbox"_s, QStringList{u"m001"_s}}));
  EXPECT_EQ(storedLocation(u"m001"_s), u"inbox"_s);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
  EXPECT_EQ(snackText(), QString());  // a successful undo says nothing
}

// The command gets a widget of its own as its view, so that it can be destroyed while the undo is
// still on offer. The undo must therefore not depend on that widget, neither to run nor to report
// an error.
TEST_F(MessageCommands, UndoAfterTheViewClosedStillRunsAndReportsItsFailure) {
  auto* pane = new QWidget(window.get());
  pane->show();
  await(runMessageCommand(pane, scope(), loadedDetail(u"m000"_s), C::delete_, leave));
  EXPECT_EQ(snackText(), u"Moved to Recently deleted"_s);
  delete pane;  // the reading pane closed the message
  // Scripted only after the delete has gone through, so that the 500 meets the undo's request and
  // not the first one.
  server.script("POST", u"/messages/actions"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  pressSnackAction();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Down"; }));
  EXPECT_EQ(sentActions().last().first, u"restore"_s);
}

// Runs the command twice on the same message: Cancel has to end the future with no request sent
// and the view still open, which leaves the message intact for the confirmed run.
TEST_F(MessageCommands, DeleteForeverAsksFirstAndCancelChangesNothing) {
  auto cancelled = running(u"m000"_s, C::deleteForever);
  ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
  bool texts = false;
  // The text may sit in any label of the dialog, so all are looked at and one match is enough.
  for (ui::TextLabel* l : topOverlay()->findChildren<ui::TextLabel*>())
    texts |= l->text() == u"The message is permanently deleted from your mail account. "
                          u"This can\u2019t be undone."_s;
  EXPECT_TRUE(texts);
  pressInOverlay(u"Cancel"_s);
  await(cancelled);
  EXPECT_TRUE(sentActions().isEmpty());
  EXPECT_FALSE(left);

  auto confirmed = running(u"m000"_s, C::deleteForever);
  pressInOverlay(u"Delete forever"_s);
  await(confirmed);
  EXPECT_EQ(sentActions(), (QList<std::pair<QString, QStringList>>{{u"purge"_s, {u"m000"_s}}}));
  EXPECT_TRUE(left);
  EXPECT_EQ(snackText(), u"Deleted forever"_s);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m001"_s, u"m002"_s}));
  // The open message does not just vanish from the list; its detail turns into an error that
  // isMessageGone recognises.
  EXPECT_TRUE(isMessageGone(detail(u"m000"_s).error));
  // No undo for what is gone.
  EXPECT_TRUE(messenger->currentSnackWidget()->findChildren<QPushButton*>().isEmpty());
}

// The server gets the same purge as for deleting forever; only the button and the closing text
// differ.
TEST_F(MessageCommands, DiscardingADraftAsksWithItsOwnTexts) {
  server.store().messages[0]["location"] = "drafts";
  auto discarding = running(u"m000"_s, C::discardDraft);
  pressInOverlay(u"Discard"_s);
  await(discarding);
  EXPECT_EQ(sentActions().last().first, u"purge"_s);
  EXPECT_EQ(snackText(), u"Draft discarded"_s);
}

// The request itself succeeds here, but the result for m001 says ok is false. That has to count as
// a failure for this message, with the server's own wording shown.
TEST_F(MessageCommands, ARefusedActionBringsTheMessageBackAndSaysWhy) {
  server.script("POST", u"/messages/actions"_s,
                FakeAnswer::json({{"results", Json::array({{{"id", "m001"}, {"ok", false},
                                                            {"error", {{"code", "locked"},
                                                                       {"message", "Mailbox is read-only"}}}}})}}));
  // Holding the reply opens a window in which the change made ahead of the answer can be seen,
  // before the refusal takes it back.
  auto answer = server.hold("POST", u"/messages/actions"_s);
  auto archiving = running(u"m001"_s, C::archive);
  // Until the request has arrived at the server the checks below would prove nothing about the
  // state during the wait.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m002"_s}));  // shown at once
  EXPECT_EQ(detail(u"m001"_s).value->summary.location, Location::archive);
  answer->release();
  await(archiving);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
  EXPECT_EQ(detail(u"m001"_s).value->summary.location, Location::inbox);
  EXPECT_EQ(snackText(), u"Mailbox is read-only"_s);
  EXPECT_TRUE(left);  // the message stays closed
}

// The connection is closed without any answer, so there are no results per message. The list and
// the detail are still put back, and the text speaks of the connection since the server gave none.
TEST_F(MessageCommands, AFailedCallPutsEverythingBackWithTheErrorText) {
  server.script("POST", u"/messages/actions"_s, FakeAnswer::close());
  run(u"m002"_s, C::delete_);
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m001"_s, u"m002"_s}));
  EXPECT_EQ(detail(u"m002"_s).value->summary.location, Location::inbox);
  EXPECT_EQ(snackText(), u"Can't reach your Quillpost server. Check your connection."_s);
}

// The order of tagIds is part of what is sent. The message has c, a; picking d and then b gives c,
// a, d, b, although by position the tags would run a, b, c, d.
TEST_F(MessageCommands, TagsSendTheKeptTagsInTheirOrderThenTheNewOnesAsPicked) {
  server.store().tags = Json::array({tagJson(u"a"_s, u"Alpha"_s, 0), tagJson(u"b"_s, u"Beta"_s, 1),
                                     tagJson(u"c"_s, u"Gamma"_s, 2), tagJson(u"d"_s, u"Delta"_s, 3)});
  server.store().messages[0]["tagIds"] = Json::array({"c", "a"});
  keep(tagsProvider);
  loaded(tagsProvider);
  // Looks the panel up at each call, since every run of the command opens a new one.
  const auto apply = [&] {
    auto* panel = topOverlay()->findChild<TagPickerPanel*>();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
  };
  // The same tags again send nothing.
  auto same = running(u"m000"_s, C::tags);
  ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
  apply();
  await(same);
  // Applying an unchanged choice ends the command without a request, rather than sending setTags
  // with c, a again.
  EXPECT_TRUE(sentActions().isEmpty());

  auto adding = running(u"m000"_s, C::tags);
  ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
  auto* panel = topOverlay()->findChild<TagPickerPanel*>();
  panel->toggle(u"d"_s);
  panel->toggle(u"b"_s);
  apply();
  await(adding);
  // The added ones in the order picked, not by id.
  EXPECT_EQ(server.requestsTo("POST", u"/messages/actions"_s).last().json()["tagIds"],
            Json::array({"c", "a", "d", "b"}));
  EXPECT_EQ(sentActions().last().first, u"setTags"_s);
}

TEST_F(MessageCommands, SnoozeAsksThePickerAndOffersUnsnooze) {
  auto snoozing = running(u"m000"_s, C::snooze);
  PickerRow* tomorrow = nullptr;
  // The overlay and its rows are looked up again on each turn, so the wait also covers an overlay
  // that is up before its rows are.
  ASSERT_TRUE(spinUntil([&] {
    if (QWidget* top = topOverlay())
      for (PickerRow* r : top->findChildren<PickerRow*>())
        if (r->text() == u"Tomorrow") tomorrow = r;
    return tomorrow != nullptr;
  }));
  QTest::mouseClick(tomorrow, Qt::LeftButton);
  await(snoozing);
  // The picker means eight o'clock local time, while the server stores UTC with milliseconds. In a
  // zone two hours ahead of UTC, 08:00 tomorrow is stored as 06:00:00.000Z of that day.
  const QDateTime at8(QDate::currentDate().addDays(1), QTime(8, 0));
  EXPECT_EQ(sentActions().last().first, u"snooze"_s);
  EXPECT_EQ(QString::fromStdString(stored(u"m000"_s)["snoozedUntil"]),
            at8.toUTC().toString(Qt::ISODateWithMs));
  EXPECT_TRUE(left);
  EXPECT_EQ(snackText(), u"Snoozed until "_s + formatFullDateTime(at8, dateLocale(), true));
  pressSnackAction();
  ASSERT_TRUE(waitForRequests("POST", "/messages/actions", 2));
  EXPECT_EQ(sentActions().last().first, u"unsnooze"_s);
}

// Marking unread has to do two things besides the request: clear the auto-advanced message and
// remember m001 as kept unread.
TEST_F(MessageCommands, MarkUnreadKeepsAMessageMovedOnToUnread) {
  scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m001"_s);
  run(u"m001"_s, C::markUnread);
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), std::nullopt);
  EXPECT_TRUE(scope().notifier(autoAdvancedMessageProvider)->keptUnread(u"m001"_s));
  EXPECT_EQ(sentActions().last().first, u"markUnread"_s);
}

struct RestoreCase {
  Json restoreLocation;
  QString text;
};

// Without a restoreLocation, or with inbox, the text names no place; the others are named as the
// user sees them, so junk reads Spam.
TEST_F(MessageCommands, RestoreNamesThePlaceItReturnsTo) {
  const RestoreCase cases[] = {{nullptr, u"Restored"_s},
                               {"inbox", u"Restored"_s},
                               {"junk", u"Restored to Spam"_s},
                               {"archive", u"Restored to Archive"_s},
                               {"sent", u"Restored to Sent"_s}};
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.restoreLocation.dump());
    // The row before ran a restore on this message, so it is put back in the trash, and the detail
    // is invalidated below so that the new restoreLocation is read.
    server.store().messages[0]["location"] = "trash";
    server.store().messages[0]["restoreLocation"] = c.restoreLocation;
    scope().invalidate(messageDetailProvider(u"m000"_s));
    run(u"m000"_s, C::restore);
    EXPECT_EQ(snackText(), c.text);
  }
}

TEST_F(MessageCommands, SavingTheRawMessageSaysTheDownloadsName) {
  // The suggested file name comes from the disposition header stored here, not from the message id
  // or subject.
  server.store().files.insert(u"m000/raw"_s,
                              {"From: grace@example.org\r\n\r\nHi", "message/rfc822",
                               "attachment; filename=\"hello.eml\""});
  auto saving = running(u"m000"_s, C::downloadEml);
  QFileDialog* dialog = nullptr;
  // The dialog is found as a child of the window, which works only with Qt's own widget dialog; a
  // native one would offer no such widgets to drive.
  ASSERT_TRUE(spinUntil([&] {
    dialog = window->findChild<QFileDialog*>();
    return dialog && dialog->isVisible();
  }));
  // Only the part after the last slash is compared, as the folder differs by machine:
  // /home/x/hello.eml gives hello.eml.
  EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1), u"hello.eml"_s);
  // As the user types it over the suggestion.
  dialog->setDirectory(dir.path());
  // fileNameEdit is the object name Qt itself gives the name field, so this lookup depends on Qt's
  // internals.
  auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
  ASSERT_NE(name, nullptr);
  name->setText(u"mine.eml"_s);
  // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
  // dialog's own version still runs through the cast.
  static_cast<QDialog*>(dialog)->accept();
  await(saving);
  // The snack gives the name the server suggested, even though the file was written as mine.eml.
  EXPECT_EQ(snackText(), u"Saved hello.eml"_s);
  EXPECT_TRUE(QFile::exists(dir.filePath(u"mine.eml"_s)));
}

// The server's message is passed on as it stands, and the download fails before there is anything
// to save.
TEST_F(MessageCommands, AFailedRawDownloadSaysWhy) {
  server.script("GET", u"/messages/m000/raw"_s, FakeAnswer::error(404, u"not_found"_s, u"No raw"_s));
  run(u"m000"_s, C::downloadEml);
  EXPECT_EQ(snackText(), u"No raw"_s);
}

// With both a web address and a mail address on offer, the web page wins. Only its host is named
// in the question, while the launcher later gets the full address with its query.
TEST_F(MessageCommands, UnsubscribeByWebPageAsksFirst) {
  server.store().messages[0]["unsubscribe"] = {
      {"url", "https://lists.example.org/u?id=1"}, {"mailto", "mailto:leave@example.org"},
      {"oneClick", true}};
  auto cancelled = running(u"m000"_s, C::unsubscribe);
  ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
  QStringList texts;
  for (ui::TextLabel* l : topOverlay()->findChildren<ui::TextLabel*>()) texts.append(l->text());
  EXPECT_TRUE(texts.contains(u"Unsubscribe from Grace Hopper?"_s)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(u"The unsubscribe page of lists.example.org opens in your browser."_s));
  pressInOverlay(u"Cancel"_s);
  await(cancelled);
  EXPECT_TRUE(launched.isEmpty());

  // Makes the launcher report that nothing opened, which must end in a message rather than in
  // silence.
  launchAnswer = false;
  auto opening = running(u"m000"_s, C::unsubscribe);
  pressInOverlay(u"Open page"_s);
  await(opening);
  EXPECT_EQ(launched, QList<QUrl>{QUrl(u"https://lists.example.org/u?id=1"_s)});
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"No app can open this link."; }));
}

// The unsubscribe page through the system's launcher, whose desktop opener fails.
TEST_F(MessageCommands, AnUnsubscribePageTheDesktopCannotOpenSaysSo) {
  server.store().messages[0]["unsubscribe"] = {
      {"url", "https://lists.example.org/u?id=1"}, {"mailto", "mailto:leave@example.org"},
      {"oneClick", true}};
  FakeOpener xdgOpen;
  // Here an opener process exits with 3. A non-zero exit must lead to the same text as a launcher
  // that answers false, and the address must reach the process unchanged.
  launcher = xdgOpen.launcher(timers, u"exit 3"_s);
  auto opening = running(u"m000"_s, C::unsubscribe);
  pressInOverlay(u"Open page"_s);
  await(opening);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"No app can open this link."; }));
  EXPECT_EQ(xdgOpen.recordedArgs(), u"https://lists.example.org/u?id=1"_s);
}

// ---- the action on its own ------------------------------------------------------------------

class MessageAction_ : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    start(3);
    loadedList(kInbox);
  }
  // Gives the summaries as the loaded inbox has them, in the order of the ids. Each id must be in
  // that list, since the lookup is dereferenced without a check.
  QList<MessageSummary> inbox(const QStringList& ids) {
    QList<MessageSummary> found;
    for (const QString& id : ids) found.append(*inList(kInbox, id));
    return found;
  }
};

// The future still completes, with an empty result, but onApplied is not called. The network is
// settled before counting so that a late request would be caught.
TEST_F(MessageAction_, AnEmptyListSendsNothingAndRunsNothing) {
  bool applied = false;
  const auto results = await(performMessageAction(scope(), {}, MessageAction::archive,
                                                  {.onApplied = [&] { applied = true; }}));
  EXPECT_TRUE(results.isEmpty());
  EXPECT_FALSE(applied);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("POST", "/messages/actions"), 0);
}

TEST_F(MessageAction_, OneRefusalOfThreeKeepsTheOtherTwoAndRefreshesTheCounts) {
  // The client still lists m001 while the server no longer knows it, so one request brings two
  // successes and one refusal.
  server.store().messages.erase(server.store().messages.begin() + 1);  // m001 is gone there
  keep(countsProvider);
  loaded(countsProvider);
  const int countsBefore = requestsTo("GET", "/counts");
  auto archiving =
      performMessageAction(scope(), inbox({u"m000"_s, u"m001"_s, u"m002"_s}), MessageAction::archive);
  // One refusal is enough for the future to throw, though the other two went through. The
  // exception carries just the refused messages, and only m001 returns to the inbox.
  try {
    await(archiving);
    ADD_FAILURE() << "no refusal";
  } catch (const MessageActionException& e) {
    EXPECT_EQ(e.message(), u"No such message"_s);
    ASSERT_EQ(e.refused().size(), 1);
    EXPECT_EQ(e.refused()[0].id, u"m001"_s);
  }
  EXPECT_EQ(shown(kInbox), QStringList{u"m001"_s});
  const MessageQuery archive{.view = MailView::archive};
  loadedList(archive);
  EXPECT_EQ(shown(archive), (QStringList{u"m000"_s, u"m002"_s}));
  // Moves the test clock on so that a delayed refresh of the counts can fire; the baseline taken
  // earlier leaves out the first load.
  advance(300);
  ASSERT_TRUE(waitForRequests("GET", "/counts", countsBefore + 1));
}

TEST_F(MessageAction_, ARefusalWithoutAnErrorHasTheGeneralText) {
  server.script("POST", u"/messages/actions"_s,
                FakeAnswer::json({{"results", Json::array({{{"id", "m000"}, {"ok", false}}})}}));
  auto flagging = performMessageAction(scope(), inbox({u"m000"_s}), MessageAction::flag);
  try {
    await(flagging);
    ADD_FAILURE() << "no refusal";
  } catch (const MessageActionException& e) {
    // current_exception() holds the refusal only inside this handler, so the text has to be asked
    // for here.
    EXPECT_EQ(describeActionError(std::current_exception()), u"The server rejected the change."_s);
  }
}

// Only a purge answered without the message makes it gone.
TEST_F(MessageAction_, AnAnswerWithoutTheMessageMeansGoneOnlyForAPurge) {
  // Loaded before the action, so that flagging has to add m000 to a list that is already there and
  // not to one fetched afterwards.
  const MessageQuery flagged{.view = MailView::flagged};
  loadedList(flagged);
  loadedDetail(u"m000"_s);
  // Reports success but carries no message. For a flag, the change already made on the client must
  // then stand, in both lists and in the open message.
  server.script("POST", u"/messages/actions"_s,
                FakeAnswer::json({{"results", Json::array({{{"id", "m000"}, {"ok", true}}})}}));
  await(performMessageAction(scope(), inbox({u"m000"_s}), MessageAction::flag));
  EXPECT_TRUE(inList(kInbox, u"m000"_s)->isFlagged);
  EXPECT_EQ(shown(flagged), QStringList{u"m000"_s});
  EXPECT_TRUE(detail(u"m000"_s).hasData());

  server.script("POST", u"/messages/actions"_s,
                FakeAnswer::json({{"results", Json::array({{{"id", "m001"}, {"ok", true}}})}}));
  await(performMessageAction(scope(), inbox({u"m001"_s}), MessageAction::purge));
  EXPECT_EQ(shown(kInbox), (QStringList{u"m000"_s, u"m002"_s}));
}

TEST_F(MessageAction_, WithoutSettingsADeletedMessageIsGuessedToGoIn30Days) {
  const MessageQuery trash{.view = MailView::trash};
  loadedList(trash);
  // The answer is held so that the dates read below are the client's own guess and not the
  // server's values.
  auto answer = server.hold("POST", u"/messages/actions"_s);
  const Timestamp before = Timestamp::now();
  auto deleting = performMessageAction(scope(), inbox({u"m002"_s}), MessageAction::delete_);
  // Read with no wait in between: the change must be in the trash list by the time
  // performMessageAction returns.
  const auto guess = inList(trash, u"m002"_s);
  ASSERT_TRUE(guess);
  ASSERT_TRUE(guess->purgeAt && guess->deletedAt);
  // Thirty calendar days in local time, not 720 hours: deleted on 10 March at 09:00 means gone on
  // 9 April at 09:00, even if the clocks change in between.
  EXPECT_EQ(guess->purgeAt->toLocalDateTime(), guess->deletedAt->toLocalDateTime().addDays(30));
  EXPECT_GE(*guess->deletedAt, before);
  answer->release();
  await(deleting);
}

// The program may end while an action waits for its answer: the answer then changes nothing.
TEST_F(MessageAction_, AnAnswerAfterTheScopeWentTouchesNothing) {
  auto answer = server.hold("POST", u"/messages/actions"_s);
  auto archiving = performMessageAction(scope(), inbox({u"m000"_s}), MessageAction::archive);
  // The request must already be under way; otherwise dropping the scope would test an action that
  // was never sent.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  makeScope();  // the scope of the action is gone, and its HTTP client with it
  answer->release();
  advance(31'000);  // the call ends by its own time-out
  // Which exception comes is left open. What matters is that the future ends and that nothing
  // reaches into the scope that is gone.
  EXPECT_ANY_THROW(await(archiving));
}

TEST_F(MessageAction_, LoadedListsAreTheHeldFixedTagAndAccountLists) {
  server.store().tags = Json::array({tagJson(u"t1"_s, u"Work"_s, 0)});
  server.store().accounts = Json::array({accountJson(u"acc_1"_s, 0)});
  keep(tagsProvider);
  loaded(tagsProvider);
  const MessageQuery tag{.view = MailView::all, .tagId = u"t1"_s};
  const MessageQuery account{.view = MailView::inbox, .accountIds = {u"acc_1"_s}};
  const MessageQuery search{.view = MailView::all, .q = u"hello"_s};
  const MessageQuery two{.view = MailView::inbox, .accountIds = {u"acc_1"_s, u"acc_2"_s}};
  const MessageQuery junk{.view = MailView::junk};
  // Held in a mixed order on purpose of the comparison below: the result has inbox and junk first,
  // then the tag, then the account. The search and the list of two accounts are left out.
  for (const auto& q : {tag, account, search, two, junk}) keep(messageListProvider(q));
  // The list for acc_1 is held but missing here, because the accounts are not loaded yet; it joins
  // once they are.
  EXPECT_EQ(loadedMessageLists(scope()), (QList<MessageQuery>{kInbox, junk, tag}));
  keep(accountsProvider);
  loaded(accountsProvider);
  EXPECT_EQ(loadedMessageLists(scope()), (QList<MessageQuery>{kInbox, junk, tag, account}));
  // Nothing is made by asking.
  EXPECT_FALSE(scope().exists(messageListProvider(MessageQuery{.view = MailView::sent})));
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// Commands that open the compose page, with a stand-in page that notes what it was given.
class ComposeCommands : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    RoutePages pages;
    pages.compose = [this](state::Scope&, const ComposeArgs& args) {
      composed.append(args);
      return new QWidget;
    };
    extraOverrides.push_back(
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages)));
    start(2);
  }
  Future<void> running(const QString& id, MessageCommand command) {
    return runMessageCommand(window.get(), scope(), loadedDetail(id), command, leave);
  }
  std::shared_ptr<nav::Router> router() { return scope().read(routerProvider); }
  // Waits until there is a page to pop, since compose opens some time after the command starts;
  // popping it is what lets the command's future finish.
  void closeCompose() {
    ASSERT_TRUE(spinUntil([&] { return router()->canPop(); }));
    router()->pop();
  }

  QList<ComposeArgs> composed;
};

TEST_F(ComposeCommands, RepliesAndForwardsCarryTheirModeAndEndWhenComposeCloses) {
  const std::pair<MessageCommand, ComposeMode> cases[] = {
      {C::reply, ComposeMode::reply},
      {C::replyAll, ComposeMode::replyAll},
      {C::forward, ComposeMode::forward},
      {C::editDraft, ComposeMode::editDraft}};
  // m001 is an inbox message, yet editDraft opens compose too: running a command does not check
  // whether commandsFor would offer it.
  for (const auto& [command, mode] : cases) {
    SCOPED_TRACE(int(mode));
    auto composing = running(u"m001"_s, command);
    ASSERT_TRUE(spinUntil([&] { return !composed.isEmpty(); }));
    // Taking the entry out empties the list again, so the wait in the next round can only be met
    // by that round's own page.
    EXPECT_EQ(composed.takeLast(), (ComposeArgs{.mode = mode, .messageId = u"m001"_s}));
    EXPECT_FALSE(composing.isSettled());
    closeCompose();
    await(composing);
  }
  EXPECT_FALSE(left);
}

TEST_F(ComposeCommands, UnsubscribeByMailWritesToTheListFromTheMessagesAccount) {
  // With no web address the mail is written instead, and as this one names no subject, the text
  // Unsubscribe is filled in.
  server.store().messages[0]["unsubscribe"] = {
      {"url", nullptr}, {"mailto", "mailto:leave@lists.example.org"}, {"oneClick", false}};
  // An ftp address is no web page, so this falls back to the mail as well. Its query is decoded:
  // remove%20me becomes the subject remove me, and now becomes the body.
  server.store().messages[1]["unsubscribe"] = {
      {"url", "ftp://lists.example.org/x"},
      {"mailto", "mailto:leave@lists.example.org?subject=remove%20me&body=now"},
      {"oneClick", false}};
  auto first = running(u"m000"_s, C::unsubscribe);
  ASSERT_TRUE(spinUntil([&] { return composed.size() == 1; }));
  closeCompose();
  await(first);
  ASSERT_TRUE(composed[0].prefill);
  EXPECT_EQ(composed[0].mode, ComposeMode::newMessage);
  EXPECT_EQ(composed[0].prefill->accountId, u"acc_1"_s);
  EXPECT_EQ(composed[0].prefill->to, QList<Address>{Address{.email = u"leave@lists.example.org"_s}});
  EXPECT_EQ(composed[0].prefill->subject, u"Unsubscribe"_s);

  // A link that is no web page falls back to the mail, whose own subject stays.
  auto second = running(u"m001"_s, C::unsubscribe);
  ASSERT_TRUE(spinUntil([&] { return composed.size() == 2; }));
  closeCompose();
  await(second);
  EXPECT_EQ(composed[1].prefill->subject, u"remove me"_s);
  EXPECT_EQ(composed[1].prefill->bodyText, std::optional(u"now"_s));
}

// The upper-case HTTP still counts as a web page, so the question appears. Cancel then ends the
// whole command; it is not taken as a reason to try the mail address.
TEST_F(ComposeCommands, ACancelledWebUnsubscribeNeverTriesTheMail) {
  server.store().messages[0]["unsubscribe"] = {
      {"url", "HTTP://lists.example.org/u"}, {"mailto", "mailto:leave@lists.example.org"},
      {"oneClick", false}};
  auto asking = running(u"m000"_s, C::unsubscribe);
  pressInOverlay(u"Cancel"_s);
  await(asking);
  EXPECT_TRUE(composed.isEmpty());
  EXPECT_TRUE(launched.isEmpty());
}

// Leaves twice: the first time compose is on top and is popped, which also ends its future and
// shows the archive again. The second time nothing can be popped, so it goes to the inbox.
TEST_F(ComposeCommands, LeavingPopsThePageOrGoesToTheInbox) {
  router()->go(u"/view/archive"_s);
  auto composing = openCompose(scope(), ComposeArgs{});
  ASSERT_TRUE(spinUntil([&] { return router()->canPop(); }));
  leaveRoute(scope());
  await(composing);
  EXPECT_EQ(router()->location().path(), u"/view/archive"_s);
  leaveRoute(scope());
  EXPECT_EQ(router()->location().path(), u"/view/inbox"_s);
}

}  // namespace
}  // namespace qp::test
