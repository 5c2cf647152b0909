/*
 * Checks sending and saving from the compose screen, above all when the server's answer is lost on
 * the way. The first part runs scheduleSendPresets and isSubmissionOf over tables of cases,
 * without a screen. The rest types a message into a ComposeScreen and stages each failure on the
 * fake server by holding, dropping or scripting an answer, or by editing its store. Results are
 * read from the snack text, the location, the count of requests and the store, so a message that
 * went twice shows up even if the screen looks right. Answers arrive asynchronously, so a test
 * waits with spinUntil before it checks.
 */
#include "compose_fixture.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/settings_controller.h"
#include "features/compose/compose_sending.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// ---- the times offered for a scheduled send -------------------------------------------------

struct PresetCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique in its suite.
  const char* name;
  QDate today;
  // Runs parallel to times: the label at an index belongs to the time at the same index.
  QStringList labels;
  QList<QDateTime> times;  // local
};

class SchedulePresets : public testing::TestWithParam<PresetCase> {};

TEST_P(SchedulePresets, OfferTomorrowAndTheNextMondayUnlessThatIsTomorrow) {
  const PresetCase& c = GetParam();
  // 21:45 is later than both hours offered, 8:00 and 13:00, so an entry worked out from today
  // instead of tomorrow would lie in the past and fail.
  const QDateTime now(c.today, QTime(21, 45));
  const QList<TimePreset> presets = scheduleSendPresets(now);
  // Splitting the presets into two lists compares number and order as well, and a failure tells
  // whether a label or a time was wrong.
  QStringList labels;
  QList<QDateTime> times;
  for (const TimePreset& p : presets) {
    labels << p.label;
    times << p.time;
  }
  EXPECT_EQ(labels, c.labels);
  EXPECT_EQ(times, c.times);
}

// The rule turns on the weekday of today. 10 March 2024 is a Sunday, so tomorrow's entries already
// cover Monday. 31 December 2024 is a Tuesday, so the next Monday is six days on, 6 January 2025.
INSTANTIATE_TEST_SUITE_P(
    Days, SchedulePresets,
    testing::Values(
        // Monday is tomorrow: no third entry.
        PresetCase{"Sunday", QDate(2024, 3, 10), {u"Tomorrow morning"_s, u"Tomorrow afternoon"_s},
                   {QDateTime(QDate(2024, 3, 11), QTime(8, 0)),
                    QDateTime(QDate(2024, 3, 11), QTime(13, 0))}},
        // From a Monday the next Monday is a week away.
        PresetCase{"Monday", QDate(2024, 3, 11),
                   {u"Tomorrow morning"_s, u"Tomorrow afternoon"_s, u"Monday morning"_s},
                   {QDateTime(QDate(2024, 3, 12), QTime(8, 0)),
                    QDateTime(QDate(2024, 3, 12), QTime(13, 0)),
                    QDateTime(QDate(2024, 3, 18), QTime(8, 0))}},
        // The last day of a year: the month and the year roll over.
        PresetCase{"NewYearsEve", QDate(2024, 12, 31),
                   {u"Tomorrow morning"_s, u"Tomorrow afternoon"_s, u"Monday morning"_s},
                   {QDateTime(QDate(2025, 1, 1), QTime(8, 0)),
                    QDateTime(QDate(2025, 1, 1), QTime(13, 0)),
                    QDateTime(QDate(2025, 1, 6), QTime(8, 0))}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- which outbox item a lost send made ------------------------------------------------------

const Timestamp kStart = Timestamp::fromMSecsSinceEpoch(1'760'000'000'000);

// The lookup cases lean on this shape: two recipients in To so that one can be taken away, a Cc
// that can move to Bcc, and an empty Bcc that can gain an address. Bob has a name and Ann has
// none, which lets a case change names alone.
ComposeInput sentMessage() {
  return ComposeInput{.accountId = u"acc_a"_s,
                      .to = {Address{std::nullopt, u"ann@x.org"_s}, Address{u"Bob"_s, u"bob@y.org"_s}},
                      .cc = {Address{std::nullopt, u"cat@x.org"_s}},
                      .bcc = {},
                      .subject = u"Plans"_s};
}

// Builds the item that matches m in everything: the id is not among those known before, and the
// creation time is exactly the start of the send. A case then alters it, so a refusal can only
// come from that alteration.
OutboxItem itemOf(const ComposeInput& m) {
  return OutboxItem{.id = u"out_9"_s,
                    .accountId = m.accountId,
                    .status = OutboxStatus::scheduled,
                    .sendAt = kStart.addSecs(10),
                    .to = m.to,
                    .cc = m.cc,
                    .bcc = m.bcc,
                    .subject = m.subject,
                    .createdAt = kStart};
}

struct LookupCase {
  const char* name;
  // Alters the matching item in place before it is judged.
  std::function<void(OutboxItem&)> change;
  bool matches;
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, TakesOnlyTheItemOfThisSend) {
  OutboxItem item = itemOf(sentMessage());
  GetParam().change(item);
  // The marker holds when the send began and the outbox ids that were there already. An item with
  // one of those ids, such as out_2, cannot come from this send, however well the rest fits.
  const PendingSend marker{kStart, {u"out_1"_s, u"out_2"_s}};
  EXPECT_EQ(isSubmissionOf(item, sentMessage(), marker), GetParam().matches);
}

// Shifts the creation time against the start of the send; a negative number means earlier. msecs
// is captured by value because the returned function runs after this call has ended.
auto createdBy(qint64 msecs) {
  return [msecs](OutboxItem& i) { i.createdAt = kStart.addMSecs(msecs); };
}

// The table sets the limits of a match. An item may be up to 300,000 ms older than the send, that
// value included, and one millisecond more is refused. Blanks around the subject are ignored but
// its case counts. A sent item still counts as this send, a cancelled one does not.
INSTANTIATE_TEST_SUITE_P(
    Items, Lookup,
    ::testing::Values(
        LookupCase{"same", [](OutboxItem&) {}, true},
        // The server's clock against the client's, both ways.
        LookupCase{"serverBehind50ms", createdBy(-50), true},
        LookupCase{"serverBehind5s", createdBy(-5'000), true},
        LookupCase{"serverBehind2min", createdBy(-120'000), true},
        LookupCase{"serverAhead50ms", createdBy(50), true},
        LookupCase{"serverAhead5s", createdBy(5'000), true},
        LookupCase{"serverAhead2min", createdBy(120'000), true},
        LookupCase{"createdJust300sBefore", createdBy(-300'000), true},
        LookupCase{"createdOver300sBefore", createdBy(-300'001), false},
        LookupCase{"knownBefore", [](OutboxItem& i) { i.id = u"out_2"_s; }, false},
        LookupCase{"cancelled", [](OutboxItem& i) { i.status = OutboxStatus::cancelled; }, false},
        LookupCase{"sentAlready", [](OutboxItem& i) { i.status = OutboxStatus::sent; }, true},
        LookupCase{"otherAccount", [](OutboxItem& i) { i.accountId = u"acc_b"_s; }, false},
        LookupCase{"subjectBlanks", [](OutboxItem& i) { i.subject = u"  Plans "_s; }, true},
        LookupCase{"subjectCase", [](OutboxItem& i) { i.subject = u"plans"_s; }, false},
        LookupCase{"toOrderNamesCaseRepeats",
                   [](OutboxItem& i) {
                     i.to = {Address{u"B"_s, u" BOB@y.org"_s}, Address{u"Ann"_s, u"ann@x.org"_s},
                             Address{std::nullopt, u"Ann@X.org"_s}};
                   },
                   true},
        LookupCase{"toMissingOne", [](OutboxItem& i) { i.to.removeLast(); }, false},
        LookupCase{"ccMoved", [](OutboxItem& i) { i.bcc = i.cc; i.cc.clear(); }, false},
        LookupCase{"bccAdded",
                   [](OutboxItem& i) { i.bcc = {Address{std::nullopt, u"dan@x.org"_s}}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the send on the screen --------------------------------------------------------------------

class Sending : public ComposeFixture {
 protected:
  void SetUp() override {
    ComposeFixture::SetUp();
    start();
  }
  // Types a recipient and a subject but no body text. Returns null if no screen opened, because
  // ASSERT macros work only in functions returning void; callers therefore assert on the result
  // before using it.
  ComposeScreen* written() {
    ComposeScreen* screen = open();
    if (!screen) return nullptr;
    type(screen->toField()->input(), u"ann@x.org"_s);
    type(screen->subjectEdit(), u"Plans"_s);
    return screen;
  }
  // Changes the setting on the server, then waits until the client has read it back. Without the
  // wait a send could still use the old delay.
  void setUndoSeconds(int seconds) {
    server.store().settings["undoSendSeconds"] = seconds;
    scope().notifier(settingsProvider)->refresh().detach();
    ASSERT_TRUE(spinUntil([&] {
      const auto s = scope().read(settingsProvider);
      return s.current() && s.current()->undoSendSeconds == seconds;
    }));
  }
};

// The server's clock runs behind the client's: the item it made still counts as this send.
class SkewedServer : public Sending, public ::testing::WithParamInterface<qint64> {};

TEST_P(SkewedServer, ALostAnswerFindsTheItemAndNothingGoesTwice) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  auto sending = server.hold("POST", u"/outbox"_s);
  click(screen->sendButton());
  // Once the request is held the server has already stored the item and only the answer is
  // waiting. That leaves room to change the item before the client can look it up.
  ASSERT_TRUE(spinUntil([&] { return sending->held() == 1; }));
  Json& item = server.store().outbox.back();
  // Milliseconds are kept both in reading and in writing; without them the shifts of 50 ms would
  // be lost.
  const QDateTime created =
      QDateTime::fromString(QString::fromStdString(item["createdAt"].get<std::string>()),
                            Qt::ISODateWithMs);
  item["createdAt"] = created.addMSecs(GetParam()).toString(Qt::ISODateWithMs).toStdString();
  // Dropping comes after the shift, since the loss of the answer is what makes the client look in
  // the outbox.
  sending->drop();
  ASSERT_TRUE(spinUntil([&] {
    return snackText().startsWith(u"The connection broke off, but your server has the message. "_s);
  }));
  EXPECT_EQ(location(), u"/view/inbox"_s);
  // One POST and one item together show that the message was found rather than posted again.
  EXPECT_EQ(requestsTo("POST", "/outbox"), 1);
  EXPECT_EQ(server.store().outbox.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SkewedServer,
                         ::testing::Values(qint64(0), qint64(-50), qint64(-5'000), qint64(-120'000),
                                           qint64(50), qint64(5'000), qint64(120'000)),
                         [](const auto& info) {
                           // A minus sign is not allowed in a test name, so the sign turns into a
                           // word: -5000 gives behind5000ms, and 0 gives ahead0ms.
                           const qint64 v = info.param;
                           return std::string(v < 0 ? "behind" : "ahead") +
                                  std::to_string(v < 0 ? -v : v) + "ms";
                         });

TEST_F(Sending, AGatewayTimeOutIsLookedUpAtOnce) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  // The gateway gave up, but the server took the message.
  server.script("POST", u"/outbox"_s, FakeAnswer::error(504, u"http_504"_s, u"Gateway Timeout"_s));
  // Puts the item into the store by hand, from the request's own body, so that recipients, subject
  // and account match what was sent. With the screen as context the connection ends when the
  // screen is destroyed.
  QObject::connect(&server, &FakeServer::requestLogged, screen, [this] {
    const RecordedRequest& r = server.requests().last();
    // The look-up is logged too, so anything but the POST to the outbox is passed over; otherwise
    // the GET would add an item of its own.
    if (r.method != "POST" || !r.path.endsWith("/outbox")) return;
    const Json body = r.json();
    server.store().outbox.push_back({{"id", "out_5"},
                                     {"accountId", body["accountId"]},
                                     {"status", "scheduled"},
                                     {"sendAt", FakeStore::now().toStdString()},
                                     {"sentAt", nullptr},
                                     {"error", nullptr},
                                     {"to", body["to"]},
                                     {"cc", body["cc"]},
                                     {"bcc", body["bcc"]},
                                     {"subject", body["subject"]},
                                     {"createdAt", FakeStore::now().toStdString()}});
  });
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] {
    return snackText().startsWith(u"The connection broke off, but your server has the message. "_s);
  }));
  // A single look-up is enough, because the item is in the store before the client asks.
  EXPECT_EQ(requestsTo("GET", "/outbox"), 1);
  EXPECT_EQ(requestsTo("POST", "/outbox"), 1);
  EXPECT_EQ(location(), u"/view/inbox"_s);
}

TEST_F(Sending, ALostAnswerNotInTheOutboxFailsAndTheNextSendPostsAgain) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  server.script("POST", u"/outbox"_s, FakeAnswer::close());  // never reached the server
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText().startsWith(u"Not sent. "_s); }));
  EXPECT_EQ(requestsTo("GET", "/outbox"), 1);
  // The screen stays open with the message, so the user can press Send again.
  EXPECT_EQ(shownScreen(), screen);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  // The failed attempt and the new one. The scripted answer was used up by the first, so the
  // second reaches the store.
  EXPECT_EQ(requestsTo("POST", "/outbox"), 2);
  EXPECT_EQ(requestsTo("GET", "/outbox"), 1);  // the marker went with the first look-up
}

TEST_F(Sending, AnUndoTooLateSaysSoAndOpensNothing) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  // Changed behind the client's back: its notice still offers the undo, and only the server knows
  // that the message has gone.
  server.store().outbox.back()["status"] = "sent";
  pressSnackAction();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Too late: the message was already sent."_s; }));
  // Lets outstanding requests finish first, so that a screen opened by a late answer would be
  // caught by the next check.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(shownScreen(), nullptr);
  EXPECT_EQ(location(), u"/view/inbox"_s);
}

TEST_F(Sending, WithoutAnUndoDelayTheNoticeHasNoUndo) {
  // Has to come before the send, whose notice depends on the delay.
  setUndoSeconds(0);
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  QWidget* snack = messenger->currentSnackWidget();
  ASSERT_NE(snack, nullptr);
  EXPECT_TRUE(snack->findChildren<QAbstractButton*>().isEmpty());
  // The notice is still there after 5,900 ms and gone after 6,100 ms, which puts its lifetime at
  // about six seconds.
  advance(5'900);
  EXPECT_EQ(snackText(), u"Sending…"_s);
  advance(200);
  EXPECT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));
}

TEST_F(Sending, EscapeWhileSendingDoesNothing) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  auto sending = server.hold("POST", u"/outbox"_s);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return sending->held() == 1; }));
  // Escape is tried both on a field and on the screen itself, so neither way may open the close
  // question or leave while the request is under way.
  QTest::keyClick(screen->subjectEdit(), Qt::Key_Escape);
  QTest::keyClick(screen, Qt::Key_Escape);
  EXPECT_FALSE(overlayOpen());
  EXPECT_EQ(shownScreen(), screen);
  EXPECT_TRUE(screen->isBusy());
  sending->release();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  EXPECT_EQ(location(), u"/view/inbox"_s);
  // Leaving after the send must not save a draft of the message as well.
  EXPECT_EQ(requestsTo("PUT", "/drafts"), 0);
}

// ---- drafts whose answer was lost --------------------------------------------------------------

class Drafts : public Sending {
 protected:
  // Counts in the server's store, not by what the client believes, which is how a second copy left
  // by a lost answer comes to light. A message without a location does not count as a draft.
  int draftsOnServer() {
    int n = 0;
    for (const auto& m : server.store().messages)
      if (m.value("location", "") == "drafts") ++n;
    return n;
  }
  // Triggers the first entry with that text. If there is none the failure is recorded but the test
  // goes on, so it will also fail at its next wait.
  void saveFromMenu(ComposeScreen* screen) {
    for (QAction* a : screen->moreMenu()->actions())
      if (a->text() == u"Save draft") return a->trigger();
    ADD_FAILURE() << "no Save draft";
  }
};

TEST_F(Drafts, ASaveWhoseAnswerWasLostIsFoundAndNotMadeTwice) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  // Two answers are lost here, that of the save and that of the look-up after it, so the client
  // cannot tell whether the draft exists and has to report a failure.
  auto saving = server.hold("PUT", u"/drafts"_s);
  server.script("GET", u"/messages"_s, FakeAnswer::close());  // the look-up fails too
  saveFromMenu(screen);
  ASSERT_TRUE(spinUntil([&] { return saving->held() == 1; }));
  saving->drop();
  ASSERT_TRUE(spinUntil([&] { return snackText().startsWith(u"Could not save the draft. "_s); }));
  EXPECT_EQ(draftsOnServer(), 1);  // the server has it
  EXPECT_EQ(shownScreen(), screen);

  // The text now differs from the stored draft, so the next save must recognise the earlier one by
  // what was sent then, not by what is on the screen now.
  type(screen->bodyEdit(), u"More."_s);
  saveFromMenu(screen);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Draft saved"_s; }));
  EXPECT_EQ(draftsOnServer(), 1);
  const Json body = server.requestsTo("PUT", u"/drafts"_s).last().json();
  // The second save names the draft it replaces, which keeps the count at one.
  EXPECT_TRUE(body.contains("replaceDraftId"));
  // A result of 0 means that the text begins with the typed words; a missing text would give npos
  // instead.
  EXPECT_EQ(body["bodyText"].get<std::string>().find("More."), 0u);
}

TEST_F(Drafts, ALostAnswerFoundAtOnceIsSaved) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  auto saving = server.hold("PUT", u"/drafts"_s);
  saveFromMenu(screen);
  ASSERT_TRUE(spinUntil([&] { return saving->held() == 1; }));
  saving->drop();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Draft saved"_s; }));
  EXPECT_EQ(draftsOnServer(), 1);
  // The look-up alone settled the matter: the draft was not sent again.
  EXPECT_EQ(requestsTo("PUT", "/drafts"), 1);
  EXPECT_EQ(location(), u"/view/inbox"_s);
}

TEST_F(Drafts, ALostAnswerThatNeverArrivedSavesOnce) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  server.script("PUT", u"/drafts"_s, FakeAnswer::close());
  // A draft of the same recipients and subject, but another text, is not taken for it.
  server.store().messages.push_back(FakeStore::messageJson(
      u"old_draft"_s, {{"accountId", "acc_a"},
                       {"subject", "Plans"},
                       {"to", Json::array({{{"name", nullptr}, {"email", "ann@x.org"}}})},
                       {"location", "drafts"},
                       {"bodyText", "Something else"},
                       {"date", FakeStore::now().toStdString()},
                       {"receivedAt", FakeStore::now().toStdString()}}));
  saveFromMenu(screen);
  ASSERT_TRUE(spinUntil([&] { return snackText().startsWith(u"Could not save the draft. "_s); }));
  saveFromMenu(screen);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Draft saved"_s; }));
  // The older draft and the new one. Had the older been mistaken for the lost save, it would have
  // been replaced and the count would be 1.
  EXPECT_EQ(draftsOnServer(), 2);
  EXPECT_FALSE(server.requestsTo("PUT", u"/drafts"_s).last().json().contains("replaceDraftId"));
}

// ---- the close question and the keyboard -------------------------------------------------------

TEST_F(Sending, ReturnOnTheCloseQuestionSavesTheDraft) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  QTest::keyClick(screen->subjectEdit(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  // Asks the window rather than the application, because a window keeps its focus widget even when
  // it is not the active one, as can happen in a test run.
  QWidget* focused = window->focusWidget();
  ASSERT_NE(focused, nullptr);
  // Return acts on the focused button, so this default decides what a hasty key press does: it
  // keeps the text.
  EXPECT_EQ(qobject_cast<QAbstractButton*>(focused)->text(), u"Save draft"_s);
  QTest::keyClick(focused, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Draft saved"_s; }));
  EXPECT_EQ(requestsTo("PUT", "/drafts"), 1);
}

TEST_F(Sending, EscapeOnTheCloseQuestionStays) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  QTest::keyClick(screen->subjectEdit(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return !overlayOpen(); }));
  EXPECT_EQ(shownScreen(), screen);
  EXPECT_EQ(screen->subjectEdit()->text(), u"Plans"_s);
  // A count of zero proves something only after the traffic has come to rest; a save still on its
  // way would be missed.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("PUT", "/drafts"), 0);
}

TEST_F(Sending, ReturnOnDiscardKeepsTheMessage) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  for (QAction* a : screen->moreMenu()->actions())
    if (a->text() == u"Discard") a->trigger();
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  QWidget* focused = window->focusWidget();
  ASSERT_NE(qobject_cast<QAbstractButton*>(focused), nullptr);
  // Here the focus starts on the harmless choice, so Return cannot throw the message away.
  EXPECT_EQ(qobject_cast<QAbstractButton*>(focused)->text(), u"Cancel"_s);
  QTest::keyClick(focused, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return !overlayOpen(); }));
  EXPECT_EQ(shownScreen(), screen);
}

// ---- the sending account as the account list changes --------------------------------------------

TEST_F(Sending, TheChosenAccountStaysAcrossUpdates) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  screen->fromBox()->setCurrentIndex(1);
  // Setting the index from code does not emit activated, which Qt keeps for a choice by the user,
  // so it is emitted by hand to make the screen take the second account as chosen.
  Q_EMIT screen->fromBox()->activated(1);
  // Counts rows taken out of the box, to show that the update changes the entry in place instead
  // of removing it and adding it again, which could move the selection.
  int removed = 0;
  QObject::connect(screen->fromBox()->model(), &QAbstractItemModel::rowsRemoved, screen,
                   [&removed] { ++removed; });
  // A copy, so the server's own record stays as it was; the change reaches the client only through
  // upsert.
  Json account = server.store().accounts[1];
  account["status"] = "initial_sync";
  account["label"] = "Home, syncing";
  scope().notifier(accountsProvider)->upsert(Account::fromJson(account));
  ASSERT_TRUE(spinUntil([&] { return screen->fromBox()->currentText().startsWith(u"Home, syncing"_s); }));
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(screen->input()->accountId, u"acc_b"_s);
}

TEST_F(Sending, ARemovedAccountFallsBackAndSaysSo) {
  ComposeScreen* screen = written();
  ASSERT_NE(screen, nullptr);
  screen->fromBox()->setCurrentIndex(1);
  Q_EMIT screen->fromBox()->activated(1);
  // Makes sure the second account really was in use; otherwise the fall back to acc_a below would
  // prove nothing.
  ASSERT_EQ(screen->input()->accountId, u"acc_b"_s);
  // Removed on another device: the next list no longer holds it.
  server.store().accounts.erase(server.store().accounts.begin() + 1);
  scope().notifier(accountsProvider)->refreshQuietly();
  ASSERT_TRUE(spinUntil([&] { return screen->input()->accountId == u"acc_a"_s; }));
  EXPECT_EQ(screen->fromBox()->currentText(), u"Work  acc_a@example.org"_s);
  EXPECT_EQ(snackText(),
            u"The account you were writing from was removed, so this message now goes from "
            u"acc_a@example.org."_s);
  // The signature follows the account it now goes from.
  EXPECT_TRUE(screen->bodyEdit()->toPlainText().contains(u"-- \nAda"_s));
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  // The request itself must carry the new account, not just the text in the box.
  EXPECT_EQ(server.requestsTo("POST", u"/outbox"_s).last().json()["accountId"], "acc_a");
}

}  // namespace
}  // namespace qp::test
