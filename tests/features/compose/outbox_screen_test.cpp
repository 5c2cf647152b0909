/*
 * Exercises the outbox page from its rows down to the requests it sends, and the shared functions
 * that word an item's subject and errors. The fixture starts the application first; a test then
 * seeds items, opens the page and presses row buttons. Effects are checked on several sides: the
 * row, the snack bar, the count of requests and the status stored on the server. Held or scripted
 * answers make the moments in between visible, and changing a stored item behind the page's back
 * plays another device or the server moving on.
 */
#include "outbox_fixture.h"

#include "core/providers/outbox_controller.h"
#include "core/router/route_table.h"
#include "core/widgets/components.h"
#include "core/widgets/settings_blocks.h"
#include "features/compose/outbox_commands.h"
#include "platform/ui/text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

// The application is already running when a test begins, so items have to be seeded before
// openOutbox(), which counts them to know how many rows to wait for.
class Outbox : public OutboxFixture {
 protected:
  void SetUp() override {
    OutboxFixture::SetUp();
    start(0);
  }
  // Lists the texts in the order of the row's child widgets; the expectations compare that order
  // too.
  QStringList buttonsOf(const QString& id) const {
    QStringList texts;
    if (OutboxTile* row = tile(id))
      for (QPushButton* b : row->findChildren<QPushButton*>())
        if (b->isVisibleTo(row)) texts << b->text();
    return texts;
  }
  // What the row shows now: a row drawn anew leaves its old widgets for deletion.
  QString noticeOf(const QString& id) const {
    OutboxTile* row = tile(id);
    if (!row) return {};
    // An absent row and a row without a notice both give an empty text, so a test for "no notice"
    // should know that the row is there.
    for (auto* notice : row->findChildren<Notice*>())
      if (notice->isVisibleTo(row)) return notice->findChild<ui::TextLabel*>()->text();
    return {};
  }
  QString labelOf(const QString& id, const QString& name) const {
    OutboxTile* row = tile(id);
    if (!row) return {};
    for (auto* label : row->findChildren<ui::TextLabel*>(name))
      if (label->isVisibleTo(row)) return label->text();
    return {};
  }
};

TEST_F(Outbox, ShowsEachKindInItsSectionWithItsTextsAndButtons) {
  // A sent item can carry an error too; it appears as a notice below, without its outer blanks.
  seedOutbox(u"out_sent"_s, "sent", u"Minutes"_s, {{"error", "  Bcc copy bounced  "}});
  seedOutbox(u"out_sched"_s, "scheduled", u"  "_s, {{"error", "SMTP busy"}, {"to", Json::array()}});
  // The account is one the server does not have, which leaves the row without an account dot.
  seedOutbox(u"out_sending"_s, "sending", u"On its way"_s, {{"accountId", "acc_gone"}});
  // The error starts with "Interrupted" once trimmed, which is what brings up the notice that the
  // message may have arrived.
  seedOutbox(u"out_failed"_s, "failed", u"Invoice"_s,
             {{"error", " Interrupted after DATA"},
              {"cc", Json::array({{{"name", "Cy"}, {"email", "cy@example.org"}}})}});
  seedOutbox(u"out_cancelled"_s, "cancelled", u"Never"_s);
  ASSERT_NE(openOutbox(), nullptr);

  // The sections have a fixed order that does not follow the seeding, where the sent item came
  // first. The scheduled and the sending item share the middle one.
  EXPECT_EQ(sectionTitles(),
            (QStringList{u"Not sent"_s, u"Waiting to be sent"_s, u"Sent in the last 24 hours"_s}));
  EXPECT_EQ(tile(u"out_cancelled"_s), nullptr);

  EXPECT_EQ(labelOf(u"out_failed"_s, u"outboxSubject"_s), u"Invoice"_s);
  // A recipient with a name is shown by it, one without by the address, and Cc follows To in the
  // same line.
  EXPECT_EQ(labelOf(u"out_failed"_s, u"outboxRecipients"_s), u"To bob@example.org, Cy"_s);
  EXPECT_EQ(statusText(u"out_failed"_s), u"Interrupted after DATA"_s);
  EXPECT_EQ(noticeOf(u"out_failed"_s), QString::fromUtf16(kMayHaveArrivedText));
  EXPECT_EQ(buttonsOf(u"out_failed"_s), (QStringList{u"Discard"_s, u"Edit"_s, u"Retry"_s}));
  // The account list may arrive after the outbox: the dot joins then.
  ASSERT_TRUE(spinUntil([&] { return tile(u"out_failed"_s)->findChild<AccountDot*>() != nullptr; }));
  EXPECT_EQ(tile(u"out_failed"_s)->findChild<AccountDot*>()->accessibleName(), u"From Work"_s);

  EXPECT_EQ(labelOf(u"out_sched"_s, u"outboxSubject"_s), u"(no subject)"_s);
  // The empty list replaces the seeded recipient, so the row has to say that there is none.
  EXPECT_EQ(labelOf(u"out_sched"_s, u"outboxRecipients"_s), u"No recipients"_s);
  EXPECT_TRUE(statusText(u"out_sched"_s).startsWith(u"Sends "_s));
  EXPECT_TRUE(statusText(u"out_sched"_s).endsWith(u" · retrying: SMTP busy"_s));
  EXPECT_EQ(buttonsOf(u"out_sched"_s), (QStringList{u"Don’t send"_s, u"Edit"_s}));

  EXPECT_EQ(statusText(u"out_sending"_s), u"Sending…"_s);
  EXPECT_TRUE(buttonsOf(u"out_sending"_s).isEmpty());
  // The wait for the failed row's dot above shows that the accounts have arrived, so a missing dot
  // here is not just a late one.
  EXPECT_EQ(tile(u"out_sending"_s)->findChild<AccountDot*>(), nullptr);  // unknown account

  EXPECT_TRUE(statusText(u"out_sent"_s).startsWith(u"Sent "_s));
  EXPECT_EQ(noticeOf(u"out_sent"_s), u"Bcc copy bounced"_s);
  EXPECT_TRUE(buttonsOf(u"out_sent"_s).isEmpty());

  // Takes one picture in each theme and goes back to light at the end.
  setDark(false);
  shootOutbox(u"outbox-light"_s);
  setDark(true);
  shootOutbox(u"outbox-dark"_s);
  setDark(false);
}

TEST_F(Outbox, OnlySectionsWithItemsAreShown) {
  seedOutbox(u"out_sent"_s, "sent");
  seedOutbox(u"out_failed"_s, "failed");
  ASSERT_NE(openOutbox(), nullptr);
  EXPECT_EQ(sectionTitles(), (QStringList{u"Not sent"_s, u"Sent in the last 24 hours"_s}));
}

TEST_F(Outbox, AnEmptyOutboxSaysSo) {
  OutboxScreen* screen = openOutbox();
  ASSERT_NE(screen, nullptr);
  // openOutbox() returns for an empty outbox as soon as no loading view is visible, so the empty
  // state gets a wait of its own.
  ASSERT_TRUE(spinUntil([&] { return screen->findChild<EmptyState*>() != nullptr; }));
  QStringList texts;
  for (auto* label : screen->findChild<EmptyState*>()->findChildren<ui::TextLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(u"Nothing on its way out"_s));
  EXPECT_TRUE(texts.contains(u"Scheduled messages and messages that could not be sent show up here."_s));
}

TEST_F(Outbox, AFailedFirstLoadShowsTheErrorAndItsRetryLoadsAgain) {
  seedOutbox(u"out_failed"_s, "failed");
  // The last argument limits the failure to one answer, so the retry below reaches the real list.
  server.script("GET", u"/outbox"_s, FakeAnswer::error(400, u"bad_request"_s, u"Outbox is resting"_s), 1);
  // Pushed directly because openOutbox() would wait for the seeded row, which cannot appear while
  // the load fails.
  scope().read(routerProvider)->push(Routes::outbox).detach();
  ErrorView* error = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    error = outboxScreen() ? outboxScreen()->findChild<ErrorView*>() : nullptr;
    return error && error->isVisible();
  }));
  EXPECT_EQ(error->text(), u"Outbox is resting"_s);
  QTest::mouseClick(error->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return tile(u"out_failed"_s) != nullptr; }));
}

TEST_F(Outbox, AFailedReloadKeepsTheList) {
  seedOutbox(u"out_failed"_s, "failed");
  OutboxScreen* screen = openOutbox();
  ASSERT_NE(tile(u"out_failed"_s), nullptr);
  server.script("GET", u"/outbox"_s, FakeAnswer::error(400, u"bad_request"_s, u"No"_s), 1);
  // The count is taken before the click, so the wait below is for the reload and not satisfied by
  // the first load.
  const int before = requestsTo("GET", "/outbox");
  QTest::mouseClick(screen->findChild<QAbstractButton*>(u"refreshOutbox"_s), Qt::LeftButton);
  ASSERT_TRUE(waitForRequests("GET", "/outbox", before + 1));
  ASSERT_TRUE(network->settle());
  // Checked after the failed answer has been dealt with: the old rows stay, and no error view
  // takes their place.
  EXPECT_NE(tile(u"out_failed"_s), nullptr);
  EXPECT_EQ(screen->findChild<ErrorView*>(), nullptr);
}

// A drag down from the top of the list on a narrow window, as a finger does.
void drag(QWidget* target, int dy) {
  // Starts near the top edge in the middle of the widget; dy is the whole way down in pixels.
  const QPoint from(target->width() / 2, 10);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  // Four moves spread the way: for dy = 200 they lie 50, 100, 150 and 200 below the start, so the
  // page sees a growing pull and not one jump.
  for (int step = 1; step <= 4; ++step)
    send(QEvent::MouseMove, from + QPoint(0, dy * step / 4), Qt::LeftButton);
  // On release the set of held buttons is already empty, as in a real release event.
  send(QEvent::MouseButtonRelease, from + QPoint(0, dy), Qt::NoButton);
}

TEST_F(Outbox, PullingTheListDownFarEnoughRefreshesIt) {
  window->resize(600, 800);
  seedOutbox(u"out_failed"_s, "failed", u"Invoice"_s);
  OutboxScreen* screen = openOutbox();
  ASSERT_NE(tile(u"out_failed"_s), nullptr);
  // The row itself lives across updates; the widgets inside it may not.
  QWidget* row = tile(u"out_failed"_s);
  // Anything still under way from opening the page has to finish first, or it would be counted as
  // a refresh.
  ASSERT_TRUE(network->settle());
  const int before = requestsTo("GET", "/outbox");

  drag(row, 40);  // not far enough
  ASSERT_TRUE(network->settle());
  // A pull of 40 pixels sends nothing while 200 does, so the threshold lies somewhere between the
  // two.
  EXPECT_EQ(requestsTo("GET", "/outbox"), before);

  // Holding the answer keeps the refresh running long enough to see its state and the indicator.
  auto gate = server.hold("GET", u"/outbox"_s);
  drag(row, 200);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  EXPECT_TRUE(screen->isRefreshing());
  auto* indicator = screen->findChild<QWidget*>(u"pullIndicator"_s);
  ASSERT_NE(indicator, nullptr);
  EXPECT_TRUE(indicator->isVisible());
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return !screen->isRefreshing(); }));
  EXPECT_FALSE(indicator->isVisible());
  // The four moves of one drag add up to a single request.
  EXPECT_EQ(requestsTo("GET", "/outbox"), before + 1);
}

TEST_F(Outbox, NarrowRowsPutTheirButtonsBelowTheText) {
  window->resize(420, 800);
  setDark(false);
  seedOutbox(u"out_failed"_s, "failed", u"Invoice"_s, {{"error", "Mailbox full"}});
  ASSERT_NE(openOutbox(), nullptr);
  OutboxTile* row = tile(u"out_failed"_s);
  QCoreApplication::processEvents();
  QPushButton* retry = row->button(u"Retry"_s);
  ui::TextLabel* status = nullptr;
  for (auto* label : row->findChildren<ui::TextLabel*>(u"outboxStatus"_s))
    if (label->isVisibleTo(row)) status = label;
  ASSERT_NE(status, nullptr);
  // Both points are mapped into the row, since button and label may have different parents. The
  // button's top must not lie above the label's lower edge.
  EXPECT_GE(retry->mapTo(row, QPoint()).y(), status->mapTo(row, QPoint(0, status->height())).y());
  shootOutbox(u"outbox-narrow"_s);
}

TEST_F(Outbox, RetryReachesTheServerOnceWhileTheRowIsBusy) {
  seedOutbox(u"out_failed"_s, "failed", u"Invoice"_s, {{"error", "Mailbox full"}});
  ASSERT_NE(openOutbox(), nullptr);
  // With the answer held back the row stays busy, which gives the second click below its chance to
  // do harm.
  auto gate = server.hold("POST", u"/outbox/:id/retry"_s);
  press(u"out_failed"_s, u"Retry"_s);
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  EXPECT_TRUE(tile(u"out_failed"_s)->isBusy());
  EXPECT_FALSE(tile(u"out_failed"_s)->button(u"Edit"_s)->isEnabled());
  // The second click meets a busy row and must not send another request.
  QTest::mouseClick(tile(u"out_failed"_s)->button(u"Retry"_s), Qt::LeftButton);
  gate->release();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending “Invoice” again…"_s; }));
  EXPECT_EQ(requestsTo("POST", "/outbox/:id/retry"), 1);
  // The server's answer moved the item to the waiting ones, and the row's command ends after it.
  ASSERT_TRUE(spinUntil([&] { return sectionTitles() == QStringList{u"Waiting to be sent"_s}; }));
  EXPECT_TRUE(spinUntil([&] { return !tile(u"out_failed"_s)->isBusy(); }));
  // Counted again once the row is idle, so a click kept back until then would show up here.
  EXPECT_EQ(requestsTo("POST", "/outbox/:id/retry"), 1);
}

TEST_F(Outbox, EditTakesTheItemOutAndOpensItsDraft) {
  seedOutbox(u"out_sched"_s, "scheduled", u"Agenda"_s);
  ASSERT_NE(openOutbox(), nullptr);
  press(u"out_sched"_s, u"Edit"_s);
  // The subject comes from the draft that opens, so it shows that the item's content came along.
  EXPECT_EQ(composedSubject(), u"Agenda"_s);
  EXPECT_EQ(location(), u"/compose"_s);
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 1);
  // Taking an item out does not erase it on the server: it stays in the store as cancelled.
  EXPECT_EQ(stored(u"out_sched"_s)["status"], "cancelled");
}

TEST_F(Outbox, EditingAnItemAlreadyBeingSentSaysTooLateAndRefreshes) {
  seedOutbox(u"out_sched"_s, "scheduled", u"Agenda"_s);
  ASSERT_NE(openOutbox(), nullptr);
  // The page still shows the item as scheduled, with its Edit button, so the press below meets a
  // server that has moved on.
  stored(u"out_sched"_s)["status"] = "sending";  // the server started meanwhile
  const int listed = requestsTo("GET", "/outbox");
  press(u"out_sched"_s, u"Edit"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Too late: the message is already being sent."_s; }));
  // The refused edit stays on the outbox page instead of opening a draft.
  EXPECT_EQ(location(), u"/outbox"_s);
  ASSERT_TRUE(spinUntil([&] { return statusText(u"out_sched"_s) == u"Sending…"_s; }));
  EXPECT_GT(requestsTo("GET", "/outbox"), listed);
}

// Discard and Don't send ask first; only the destructive answer reaches the server.
struct DiscardCase {
  const char* status;
  const char* button;
  const char* title;
};

class OutboxDiscard : public Outbox, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(OutboxDiscard, AsksThenDiscardsAndOffersEdit) {
  const DiscardCase c = GetParam();
  const QString button = QString::fromUtf8(c.button);
  seedOutbox(u"out_1"_s, c.status, u"Plans"_s);
  ASSERT_NE(openOutbox(), nullptr);

  press(u"out_1"_s, button);
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  QStringList texts;
  for (auto* label : topOverlay()->findChildren<ui::TextLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title)));
  EXPECT_TRUE(texts.contains(u"“Plans” leaves the outbox and is not saved as a draft. To keep it, "
                             u"choose Edit instead."_s));
  pressInOverlay(u"Keep"_s);
  ASSERT_TRUE(spinUntil([&] { return !overlayOpen() && !tile(u"out_1"_s)->isBusy(); }));
  ASSERT_TRUE(network->settle());
  // Keep has to leave the server alone; the count is read after the network has settled, so a late
  // request would be caught.
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 0);

  press(u"out_1"_s, button);
  // The same question again, now confirmed: this is the one request the test allows.
  pressInOverlay(button);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"“Plans” will not be sent."_s; }));
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 1);
  ASSERT_TRUE(spinUntil([&] { return tile(u"out_1"_s) == nullptr; }));
  // The row is gone and the item cancelled, yet the snack bar's action can still open the message
  // for editing.
  pressSnackAction();
  EXPECT_EQ(composedSubject(), u"Plans"_s);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutboxDiscard,
                         ::testing::Values(DiscardCase{"failed", "Discard", "Discard this message?"},
                                           DiscardCase{"scheduled", "Don’t send",
                                                       "Don’t send this message?"}),
                         [](const auto& info) { return std::string(info.param.status); });

TEST_F(Outbox, ARetryOfExpiredContentMarksItAndDiscardsWithoutEdit) {
  // The item looks like any failed one until its retry is refused; the page learns from that
  // answer that the content has expired.
  seedOutbox(u"out_old"_s, "failed", u"Old news"_s, {{"contentExpired", true}});
  ASSERT_NE(openOutbox(), nullptr);
  press(u"out_old"_s, u"Retry"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == QString::fromUtf16(kExpiredOutboxText); }));
  // The mark is kept by id outside the row, in a provider, and the row then shows the expired text
  // without Retry and Edit.
  EXPECT_TRUE(scope().read(expiredOutboxItemsProvider).contains(u"out_old"_s));
  ASSERT_TRUE(spinUntil([&] { return statusText(u"out_old"_s) == QString::fromUtf16(kExpiredOutboxText); }));
  EXPECT_EQ(tile(u"out_old"_s)->button(u"Retry"_s), nullptr);
  EXPECT_EQ(tile(u"out_old"_s)->button(u"Edit"_s), nullptr);
  EXPECT_TRUE(noticeOf(u"out_old"_s).isEmpty());

  // The row's Discard needs no question and offers no Edit.
  press(u"out_old"_s, u"Discard"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"“Old news” was discarded."_s; }));
  // Read after the discard is confirmed, so it shows that the row went through without a dialog.
  EXPECT_FALSE(overlayOpen());
  EXPECT_TRUE(messenger->currentSnackWidget()->findChildren<QPushButton*>(u"qpSnackAction"_s).isEmpty());
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 1);
}

TEST_F(Outbox, TheExpiredSnackBarsDiscardNeedsNoRow) {
  seedOutbox(u"out_old"_s, "failed", u"Old news"_s, {{"contentExpired", true}});
  ASSERT_NE(openOutbox(), nullptr);
  press(u"out_old"_s, u"Retry"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == QString::fromUtf16(kExpiredOutboxText); }));
  // The snack bar lasts 10 s.
  advance(9000);
  // After 9 of its 10 seconds the text must still be there, so its action can be pressed.
  EXPECT_EQ(snackText(), QString::fromUtf16(kExpiredOutboxText));
  pressSnackAction();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"“Old news” was discarded."_s; }));
  // The snack bar's own action discards the item; the row's Discard button is not used here.
  EXPECT_EQ(stored(u"out_old"_s)["status"], "cancelled");
}

TEST_F(Outbox, AConflictForAnItemNoLongerFailedMarksNothing) {
  seedOutbox(u"out_1"_s, "failed", u"Plans"_s);
  ASSERT_NE(openOutbox(), nullptr);
  // The retry is refused as in the expired case, but here because the item is no longer failed.
  // The two must be told apart, or a healthy item would be marked as expired.
  stored(u"out_1"_s)["status"] = "scheduled";  // another device retried it
  press(u"out_1"_s, u"Retry"_s);
  ASSERT_TRUE(spinUntil([&] {
    return snackText() == u"This message changed meanwhile. The outbox is up to date again."_s;
  }));
  EXPECT_TRUE(scope().read(expiredOutboxItemsProvider).isEmpty());
  ASSERT_TRUE(spinUntil([&] { return statusText(u"out_1"_s).startsWith(u"Sends "_s); }));
}

TEST_F(Outbox, ExpiredMarksAreForgottenWithTheSession) {
  // The mark is set directly; no item with this id has to be in the outbox.
  scope().notifier(expiredOutboxItemsProvider)->add(u"out_old"_s);
  EXPECT_EQ(scope().read(expiredOutboxItemsProvider), QSet<QString>{u"out_old"_s});
  await(session().logout());
  EXPECT_TRUE(scope().read(expiredOutboxItemsProvider).isEmpty());
}

TEST_F(Outbox, CommandsWithoutAMessengerStillAnswer) {
  seedOutbox(u"out_1"_s, "scheduled", u"Plans"_s);
  // The commands get this list as it was loaded, so items[0] still says scheduled after the
  // discard below has cancelled it on the server.
  const auto items = loaded(outboxProvider);
  ASSERT_EQ(items.size(), 1);
  EXPECT_FALSE(await(retryOutboxItem(scope(), nullptr, items[0])));  // not failed: conflict
  // The order matters: this discard succeeds and is the reason why the edit after it fails.
  EXPECT_TRUE(await(discardOutboxItem(scope(), nullptr, items[0])));
  EXPECT_FALSE(await(editOutboxItem(scope(), nullptr, items[0])));  // already cancelled
}

// The texts every outbox row and banner share.
struct TextCase {
  const char* subject;
  std::optional<const char*> error;
  const char* subjectText;
  const char* errorText;
  bool mayHaveArrived;
};

// Needs no fixture: the functions are called with an item built in place, without server or
// window.
class OutboxTexts : public ::testing::TestWithParam<TextCase> {};

std::string textCaseName(const ::testing::TestParamInfo<TextCase>& info) {
  // The names are matched by position, so this list needs one entry for each case below, in the
  // same order. The subjects cannot serve as names, being partly blank or repeated.
  static const char* const names[] = {"Trimmed", "NoError", "BlankError", "InterruptedAnyCase",
                                      "InterruptedNotFirst"};
  return names[info.index];
}

TEST_P(OutboxTexts, ReadTheItem) {
  const TextCase c = GetParam();
  OutboxItem item;
  item.subject = QString::fromUtf8(c.subject);
  // With no error in the case the field stays unset, not empty.
  if (c.error) item.error = QString::fromUtf8(*c.error);
  EXPECT_EQ(outboxSubject(item), QString::fromUtf8(c.subjectText));
  EXPECT_EQ(sendErrorOf(item), QString::fromUtf8(c.errorText));
  EXPECT_EQ(mayHaveBeenDelivered(item), c.mayHaveArrived);
  // The sentence is built from the two texts above, so the first case reads: Couldn’t send
  // “Plans”: Mailbox full.
  EXPECT_EQ(sendFailureText(item), u"Couldn’t send “"_s + QString::fromUtf8(c.subjectText) +
                                       u"”: "_s + QString::fromUtf8(c.errorText));
}

// A blank error gets the same stand-by sentence as none. Delivery counts as possible when the
// trimmed error begins with "interrupted" in any case: "  iNTERRUPTED while sending" qualifies,
// "Connection interrupted" does not, since the word comes second.
INSTANTIATE_TEST_SUITE_P(
    Items, OutboxTexts,
    ::testing::Values(
        TextCase{" Plans ", " Mailbox full ", "Plans", "Mailbox full", false},
        TextCase{" \t ", std::nullopt, "(no subject)", "The message could not be sent.", false},
        TextCase{"", "   ", "(no subject)", "The message could not be sent.", false},
        TextCase{"Hi", "  iNTERRUPTED while sending", "Hi", "iNTERRUPTED while sending", true},
        TextCase{"Hi", "Connection interrupted", "Hi", "Connection interrupted", false}),
    textCaseName);

}  // namespace
}  // namespace qp::test
