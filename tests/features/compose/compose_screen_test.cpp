/*
 * Drives the compose screen through its own widgets against a fake server, then checks the
 * requests that arrived, the snack bar, the location and the pixels drawn. Tests open a screen,
 * most fill it with the same short message, and then send, schedule, close or discard it. Results
 * arrive asynchronously, so the tests spin until a condition holds, and move the clock by hand
 * where a delay matters. Settings are changed on the server and fetched again before the screen
 * opens. The later tests draw widgets into images and compare colours and geometry in light and
 * dark.
 */
#include "compose_fixture.h"

#include "core/models/compose_rules.h"
#include "core/pickers/picker_row.h"
#include "core/providers/events_providers.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/settings_controller.h"
#include "helpers/screenshot.h"
#include "core/theme/colors.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

class Compose : public ComposeFixture {
 protected:
  // The app is started here, so a test that needs other settings changes them on the running
  // server and then waits for the refresh.
  void SetUp() override {
    ComposeFixture::SetUp();
    start();
  }
  // Two recipients, a subject and a body, through the keyboard.
  void write(ComposeScreen* screen) {
    type(screen->toField()->input(), u"ann@x.org, Bob <bob@y.org>"_s);
    type(screen->subjectEdit(), u"Plans"_s);
    // The body already holds the signature, so the cursor goes to the very start; the typed text
    // then stands before the blank line and the signature.
    screen->bodyEdit()->moveCursor(QTextCursor::Start);
    type(screen->bodyEdit(), u"See you at nine."_s);
  }
  // Gives the bare addresses of one recorded send, without names. A negative index means the
  // latest one; with no send recorded there is nothing to index, so callers check the request
  // count first.
  QStringList sentTo(int index = -1) {
    const auto sends = server.requestsTo("POST", u"/outbox"_s);
    const Json body = sends.at(index < 0 ? sends.size() - 1 : index).json();
    QStringList to;
    for (const auto& a : body["to"]) to.append(QString::fromStdString(a["email"].get<std::string>()));
    return to;
  }
  // Triggers the action directly, without showing the menu. The first entry with exactly this text
  // wins, and a missing one fails the test instead of passing silently.
  void chooseMenu(ComposeScreen* screen, const QString& entry) {
    for (QAction* a : screen->moreMenu()->actions())
      if (a->text() == entry) return a->trigger();
    ADD_FAILURE() << "no entry " << entry.toStdString();
  }
};

TEST_F(Compose, SendShowsUndoAndUndoReopensEverythingWritten) {
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->title(), u"New message"_s);
  EXPECT_EQ(screen->fromBox()->currentText(), u"Work  acc_a@example.org"_s);
  // An untouched message is two line breaks and then the signature, which leaves an empty line to
  // write on.
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), u"\n\n-- \nAda\nQuillpost"_s);
  write(screen);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  EXPECT_EQ(location(), u"/view/inbox"_s);
  ASSERT_EQ(requestsTo("POST", "/outbox"), 1);
  const Json body = server.requestsTo("POST", u"/outbox"_s).last().json();
  // The name typed with Bob's address is not part of this comparison; it is checked after Undo,
  // where the To field must show it again.
  EXPECT_EQ(sentTo(), (QStringList{u"ann@x.org"_s, u"bob@y.org"_s}));
  EXPECT_EQ(body["subject"], "Plans");
  EXPECT_EQ(body["bodyText"], "See you at nine.\n\n-- \nAda\nQuillpost");
  EXPECT_EQ(body["accountId"], "acc_a");

  // Undo takes the message out of the outbox with a DELETE and opens a new screen from what was
  // sent, so the old pointer is not used from here on.
  pressSnackAction();
  ComposeScreen* again = waitForScreen();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(requestsTo("DELETE", "/outbox/:id"), 1);
  QStringList to;
  for (const Address& a : again->toField()->controller()->all()) to.append(formatAddress(a));
  EXPECT_EQ(to, (QStringList{u"ann@x.org"_s, u"Bob <bob@y.org>"_s}));
  EXPECT_EQ(again->subjectEdit()->text(), u"Plans"_s);
  EXPECT_EQ(again->bodyEdit()->toPlainText(), u"See you at nine.\n\n-- \nAda\nQuillpost"_s);
  EXPECT_TRUE(again->isDirty());  // reopened: closing asks
}

TEST_F(Compose, TheMoreButtonPopsItsMenuUpWithoutALoopOfItsOwn) {
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  // A menu run by the button itself would not return here until it closed.
  click(screen->moreButton());
  EXPECT_TRUE(screen->moreMenu()->isVisible());
  screen->moreMenu()->close();
}

TEST_F(Compose, TheUndoGoesWhenTheDelayIsOver) {
  server.store().settings["undoSendSeconds"] = 5;
  // The refresh runs on its own, so the wait below is needed: a send made earlier could still use
  // the previous delay.
  scope().notifier(settingsProvider)->refresh().detach();
  ASSERT_TRUE(spinUntil([&] {
    const auto s = scope().read(settingsProvider);
    return s.current() && s.current()->undoSendSeconds == 5;
  }));
  ComposeScreen* screen = open();
  write(screen);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  // The two steps lie on either side of the 5 s delay: at 4 s Undo is still offered, at 5.1 s it
  // is gone.
  advance(4000);
  EXPECT_EQ(snackText(), u"Sending…"_s);
  advance(1100);
  EXPECT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));
}

// The server may send before the client's own count of the undo delay runs out: "Sending…" ends
// when the outbox says the message went, not seconds later.
TEST_F(Compose, SendingEndsWhenTheOutboxSaysTheMessageWent) {
  server.store().settings["undoSendSeconds"] = 30;
  scope().notifier(settingsProvider)->refresh().detach();
  ASSERT_TRUE(spinUntil([&] {
    const auto s = scope().read(settingsProvider);
    return s.current() && s.current()->undoSendSeconds == 30;
  }));
  keep(eventsClientProvider);
  ComposeScreen* screen = open();
  write(screen);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  ASSERT_EQ(server.store().outbox.size(), 1u);
  // The client must have its outbox list loaded before the event comes in, so that the update
  // meets a known item.
  ASSERT_TRUE(spinUntil([&] { return scope().read(outboxProvider).current() != nullptr; }));
  // Only 2 of the 30 s have passed, so when the snack bar goes later in the test, the event is the
  // cause and not the countdown.
  advance(2000);
  EXPECT_EQ(snackText(), u"Sending…"_s);  // still held back: Undo stays
  Json item = server.store().outbox[0];
  item["status"] = "sent";
  item["sentAt"] = "2030-01-01T00:00:00.000Z";
  item.erase("input");
  // The store and the event carry the same changed item, so the client sees "sent" whether it
  // applies the event or fetches the list again.
  server.store().outbox[0] = item;
  sendEvent({{"type", "outbox.updated"}, {"data", {{"item", item}}}});
  EXPECT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));
}

// Without an undo delay there is no Undo to take back: "Sending…" keeps its 6 s after the
// outbox says the message went, instead of flashing by.
TEST_F(Compose, WithoutUndoSendingKeepsItsSixSeconds) {
  server.store().settings["undoSendSeconds"] = 0;
  scope().notifier(settingsProvider)->refresh().detach();
  ASSERT_TRUE(spinUntil([&] {
    const auto s = scope().read(settingsProvider);
    return s.current() && s.current()->undoSendSeconds == 0;
  }));
  keep(eventsClientProvider);
  ComposeScreen* screen = open();
  write(screen);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
  ASSERT_TRUE(spinUntil([&] { return scope().read(outboxProvider).current() != nullptr; }));
  Json item = server.store().outbox[0];
  item["status"] = "sent";
  item["sentAt"] = "2030-01-01T00:00:00.000Z";
  item.erase("input");
  server.store().outbox[0] = item;
  sendEvent({{"type", "outbox.updated"}, {"data", {{"item", item}}}});
  // Waiting until the client itself lists the message as sent matters here: otherwise the snack
  // bar could still be showing merely because the event had not arrived.
  ASSERT_TRUE(spinUntil([&] {
    const auto read = scope().read(outboxProvider);
    const auto* items = read.current();
    return items && !items->isEmpty() && items->first().status == OutboxStatus::sent;
  }));
  // 5.9 s is just short of the six seconds and 6.1 s just past them, which pins the duration from
  // both sides.
  advance(5900);
  EXPECT_EQ(snackText(), u"Sending…"_s);
  advance(200);
  EXPECT_TRUE(spinUntil([&] { return snackText().isEmpty(); }));
}

TEST_F(Compose, AScheduledSendCarriesThePickedTimeInUtc) {
  ComposeScreen* screen = open();
  write(screen);
  // The schedule button is used in the wide layout, so the test stops here if the window is too
  // narrow for it.
  ASSERT_TRUE(screen->isWide());
  click(screen->scheduleButton());
  PickerRow* row = nullptr;
  // The picker opens some time after the click, so the top overlay is searched again on each turn
  // until the row exists.
  ASSERT_TRUE(spinUntil([&] {
    if (QWidget* top = topOverlay())
      for (PickerRow* r : top->findChildren<PickerRow*>())
        if (r->text() == u"Tomorrow morning") row = r;
    return row != nullptr;
  }));
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return snackText().startsWith(u"Scheduled for "_s); }));
  const Json body = server.requestsTo("POST", u"/outbox"_s).last().json();
  // The row means 8:00 tomorrow in local time, while the request carries UTC. In a zone two hours
  // ahead of UTC the expected text ends in T06:00:00.000Z.
  const QDateTime expected(QDate::currentDate().addDays(1), QTime(8, 0));
  EXPECT_EQ(QString::fromStdString(body["sendAt"].get<std::string>()),
            expected.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s));
}

TEST_F(Compose, ALostAnswerIsLookedUpAndNeverSentTwice) {
  ComposeScreen* screen = open();
  write(screen);
  // Holding the POST and then dropping it gives the unclear case: the server has stored the
  // message, but the client never gets an answer.
  auto sending = server.hold("POST", u"/outbox"_s);
  server.script("GET", u"/outbox"_s, FakeAnswer::close());  // the look-up fails too
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return sending->held() == 1; }));
  sending->drop();
  // With the look-up broken too, the client can't tell whether the message went, so it stays on
  // the screen with everything kept and is no longer busy.
  ASSERT_TRUE(spinUntil([&] { return snackText().startsWith(u"Can’t reach your Quillpost server"_s); }));
  EXPECT_FALSE(screen->isBusy());
  EXPECT_EQ(screen->subjectEdit()->text(), u"Plans"_s);
  EXPECT_EQ(server.store().outbox.size(), 1u);  // the server has it

  // The second tap asks the outbox before it posts. This GET succeeds and finds the message, so
  // the counts end at one POST and two GETs, the first of which failed.
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] {
    return snackText().startsWith(u"The connection broke off, but your server has the message. "_s);
  }));
  EXPECT_EQ(requestsTo("POST", "/outbox"), 1);
  EXPECT_EQ(requestsTo("GET", "/outbox"), 2);
  EXPECT_EQ(server.store().outbox.size(), 1u);
}

TEST_F(Compose, ARefusedSendKeepsEverything) {
  ComposeScreen* screen = open();
  write(screen);
  // An error answer is clear, unlike a lost connection: the server has replied that it did not
  // take the message, so the screen stays as it was and no look-up follows.
  server.script("POST", u"/outbox"_s,
                FakeAnswer::error(502, u"smtp_down"_s, u"The mail server is down"_s));
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText().startsWith(u"Not sent. "_s); }));
  EXPECT_EQ(requestsTo("GET", "/outbox"), 0);  // the server's own error: nothing to look up
  EXPECT_EQ(shownScreen(), screen);
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), u"See you at nine.\n\n-- \nAda\nQuillpost"_s);
  EXPECT_FALSE(screen->isBusy());
}

// One refused input and the snack bar text it must lead to. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct RefusalCase {
  const char* name;
  QString to;
  QString snack;
};

class Refusals : public Compose, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, NothingIsSent) {
  ComposeScreen* screen = open();
  type(screen->toField()->input(), GetParam().to);
  type(screen->subjectEdit(), u"Hi"_s);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return snackText() == GetParam().snack; }));
  // A request that was not made can only be counted once the network is quiet; checking straight
  // after the snack bar could miss a late POST.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("POST", "/outbox"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Refusals,
    ::testing::Values(RefusalCase{"noRecipient", u" , "_s, u"Add at least one recipient."_s},
                      RefusalCase{"invalid", u"ann@x.org, bob@"_s, u"Check this address: bob@"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Compose, AnEmptySubjectAsksFirst) {
  ComposeScreen* screen = open();
  type(screen->toField()->input(), u"ann@x.org"_s);
  click(screen->sendButton());
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  // Cancel must leave the message unsent but still sendable: the next click asks again, and only
  // the answer Send lets the POST go out.
  pressInOverlay(u"Cancel"_s);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("POST", "/outbox"), 0);
  click(screen->sendButton());
  pressInOverlay(u"Send"_s);
  EXPECT_TRUE(waitForRequests("POST", "/outbox", 1));
}

TEST_F(Compose, ClosingWithoutChangesLeavesAtOnce) {
  ComposeScreen* screen = open();
  type(screen->toField()->input(), u"   "_s);  // blanks are no change
  // Having no question here depends on the dirty check ignoring blanks, and also on the prefilled
  // signature not counting as a change.
  click(screen->closeButton());
  EXPECT_TRUE(spinUntil([&] { return location() == u"/view/inbox"; }));
  EXPECT_FALSE(overlayOpen());
}

TEST_F(Compose, ClosingWithChangesAsksAndSavesADraft) {
  ComposeScreen* screen = open();
  // The second entry is no valid address. It still counts as written text, so closing asks, but it
  // is left out of the saved draft.
  type(screen->toField()->input(), u"ann@x.org, not valid"_s);
  // Escape is sent to the subject field to show that closing by key works from inside an editor
  // and asks the same question as the close button.
  QTest::keyClick(screen->subjectEdit(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  pressInOverlay(u"Cancel"_s);
  ASSERT_TRUE(spinUntil([&] { return !overlayOpen(); }));
  EXPECT_EQ(shownScreen(), screen);

  click(screen->closeButton());
  pressInOverlay(u"Save draft"_s);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Draft saved"_s; }));
  const Json body = server.requestsTo("PUT", u"/drafts"_s).last().json();
  ASSERT_EQ(body["to"].size(), 1u);  // a draft keeps only valid addresses
  EXPECT_EQ(body["to"][0]["email"], "ann@x.org");
  EXPECT_EQ(location(), u"/view/inbox"_s);
}

TEST_F(Compose, DiscardAsksBeforeAnythingIsLost) {
  ComposeScreen* screen = open();
  type(screen->bodyEdit(), u"Half a thought"_s);
  chooseMenu(screen, u"Discard"_s);
  ASSERT_TRUE(spinUntil([&] { return overlayOpen(); }));
  pressInOverlay(u"Cancel"_s);
  ASSERT_TRUE(spinUntil([&] { return !overlayOpen(); }));
  // After Cancel the same screen object is still shown, so nothing was rebuilt and the text is
  // still in it.
  EXPECT_EQ(shownScreen(), screen);
  chooseMenu(screen, u"Discard"_s);
  pressInOverlay(u"Discard"_s);
  EXPECT_TRUE(spinUntil([&] { return location() == u"/view/inbox"; }));
  // Discarding must not leave a draft behind, so no PUT may have been made on the way out.
  EXPECT_EQ(requestsTo("PUT", "/drafts"), 0);
}

TEST_F(Compose, ReplyAllStartsWithTheRulesAndTheSignatureFollowsTheAccount) {
  // The original went to the user's own address and to one other person. A reply to all must
  // address the sender in To and the other person in Cc, and leave the own address out.
  Json original = messageAt(u"orig"_s, 1,
                            {{"accountId", "acc_a"},
                             {"subject", "Lunch"},
                             {"from", {{"name", "Ann"}, {"email", "ann@x.org"}}},
                             {"to", Json::array({{{"name", nullptr}, {"email", "acc_a@example.org"}},
                                                 {{"name", nullptr}, {"email", "cat@x.org"}}})},
                             {"cc", Json::array()},
                             {"bodyText", "Noon?"}});
  server.store().messages.push_back(original);
  ComposeScreen* screen =
      open(ComposeArgs{.mode = ComposeMode::replyAll, .messageId = u"orig"_s});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->title(), u"Reply all"_s);
  EXPECT_EQ(screen->subjectEdit()->text(), u"Re: Lunch"_s);
  EXPECT_EQ(screen->toField()->controller()->addresses().value(0).email, u"ann@x.org"_s);
  ASSERT_EQ(screen->ccField()->controller()->addresses().size(), 1);
  EXPECT_EQ(screen->ccField()->controller()->addresses()[0].email, u"cat@x.org"_s);
  const QString body = screen->bodyEdit()->toPlainText();
  EXPECT_TRUE(body.startsWith(u"\n\n-- \nAda\nQuillpost\n\nOn "_s)) << body.toStdString();
  EXPECT_TRUE(body.endsWith(u", Ann wrote:\n> Noon?"_s)) << body.toStdString();
  // What the screen fills in by itself, here recipients, subject, signature and quote, is the
  // starting state and not a change.
  EXPECT_FALSE(screen->isDirty());

  screen->fromBox()->setCurrentIndex(1);
  // Qt emits activated only when the user picks an entry, not when the index is set from code, so
  // the test emits it to run the screen's handler.
  Q_EMIT screen->fromBox()->activated(1);
  // The second account has no signature, so the old one is removed and the quote follows the empty
  // lines directly. The quote itself must survive the change.
  EXPECT_FALSE(screen->bodyEdit()->toPlainText().contains(u"-- \nAda"_s));
  EXPECT_TRUE(screen->bodyEdit()->toPlainText().startsWith(u"\n\nOn "_s));
  EXPECT_TRUE(screen->isDirty());
  EXPECT_EQ(screen->input()->inReplyToId, u"orig"_s);
}

// The floating panel keeps its 24 px margin at every window height; what does not fit scrolls
// inside it.
TEST_F(Compose, ThePanelKeepsItsMarginInAShortWindow) {
  ComposeScreen* screen = open();
  write(screen);
  for (const int height : {720, 560}) {
    SCOPED_TRACE(height);
    window->resize(1280, height);
    // The resize only takes effect in the layout once pending events have run; reading the
    // geometry earlier could give the old size.
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->isWide());
    const QRect panel(screen->panel()->mapTo(window.get(), QPoint(0, 0)), screen->panel()->size());
    EXPECT_EQ(panel.top(), 24);
    // QRect's bottom is the last row inside the rectangle, so one is added to get the edge. In a
    // 720 px window the last row is 695, and 720 - 696 = 24.
    EXPECT_EQ(window->height() - (panel.bottom() + 1), 24);
    // The rounded bottom corners show what lies behind the panel, not the panel's colour (once
    // the page transition's fade has ended).
    const QColor surface = ui::activeTheme().colors.surface;
    ASSERT_TRUE(waitForFade());
    QImage shot;
    // The grab is repeated until the middle of the panel, 4 px above its lower edge, has the plain
    // surface colour. Only then does a different colour in the corners say something about their
    // rounding.
    EXPECT_TRUE(spinUntil([&] {
      shot = window->grab().toImage();
      return shot.pixelColor(panel.center().x(), panel.bottom() - 4) == surface;
    }));
    EXPECT_NE(shot.pixelColor(panel.left() + 1, panel.bottom() - 1), surface);
    EXPECT_NE(shot.pixelColor(panel.right() - 1, panel.bottom() - 1), surface);
    // Only the panel's direct children are measured, and hidden ones are skipped because they take
    // no part in the layout. None may reach below the panel, or the short window would cut it off.
    for (QWidget* part : screen->panel()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (part->isHidden()) continue;
      SCOPED_TRACE(part->metaObject()->className());
      EXPECT_LE(part->geometry().bottom(), screen->panel()->height() - 1);
    }
  }
  window->resize(1280, 720);
  for (const bool dark : {false, true}) {
    setDark(dark);
    shoot(dark ? u"compose-panel-720-dark"_s : u"compose-panel-720-light"_s);
  }
  setDark(false);
}

TEST_F(Compose, ScreensInBothThemesAndLayouts) {
  ComposeScreen* screen = open();
  write(screen);
  // The focus is set on purpose so that the pictures don't depend on where typing last left it.
  screen->toField()->input()->setFocus();
  QCoreApplication::processEvents();
  for (const bool dark : {false, true}) {
    setDark(dark);
    shoot(dark ? u"compose-panel-dark"_s : u"compose-panel-light"_s);
  }
  // At 600 px the same open screen has to change from the floating panel to the full page; it is
  // not opened anew, so the written text is in these pictures too.
  window->resize(600, 800);
  QCoreApplication::processEvents();
  EXPECT_FALSE(screen->isWide());
  for (const bool dark : {false, true}) {
    setDark(dark);
    shoot(dark ? u"compose-page-dark"_s : u"compose-page-light"_s);
  }
  setDark(false);
}

// ---- the Send button and the From list ------------------------------------------------------

// The application's palette and style sheet, put back as they were when it goes.
[[nodiscard]] auto restoresLook() {
  // The current look is copied when this is called and put back when the returned guard goes out
  // of scope, also when a failed ASSERT leaves the test early. The result must be kept in a named
  // variable, since a dropped guard would restore at once.
  return qScopeGuard(
      [palette = qApp->palette(), sheet = qApp->styleSheet(), theme = ui::activeTheme()] {
        ui::setActiveTheme(theme);
        qApp->setPalette(palette);
        qApp->setStyleSheet(sheet);
      });
}

// The darkest opaque pixel of `area`: text in its colour where the glyphs cover whole pixels.
QColor darkest(const QImage& image, const QRect& area) {
  // White is the starting point, so an area without a darker opaque pixel gives white. This finds
  // the text only where it is darker than its background, which is why the callers use the light
  // theme.
  QColor best = Qt::white;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (const QColor px = image.pixelColor(x, y);
          px.alpha() == 255 && px.lightness() < best.lightness())
        best = px;
  return best;
}

// Sum of the differences in red, green and blue, from 0 for equal colours to 765 for black against
// white. For example, (10, 20, 30) and (13, 18, 30) are 5 apart.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// One account drawn in `box` of `image`: its dot, the label in the text colour, and after two
// blanks the address in the secondary colour.
void expectAccountOption(const QImage& image, const QRect& box, const QFont& font,
                         const QString& label, const QColor& dot) {
  SCOPED_TRACE(label.toStdString());
  // Samples a point inside the dot, 5 px from the left edge at middle height. The small tolerance
  // allows for slight differences in how the colour is drawn.
  EXPECT_LT(distance(image.pixelColor(box.x() + 5, box.center().y()), dot), 12);
  QFont strong = font;
  strong.setWeight(QFont::Medium);
  const int labelStart = box.x() + 20;
  // The label is measured in the medium weight it is drawn in, and the blanks after it in the
  // normal one. Measuring both alike would shift the start of the address and mix the two colours.
  const int labelEnd = labelStart + QFontMetrics(strong).horizontalAdvance(label);
  const int addressStart = labelEnd + QFontMetrics(font).horizontalAdvance(u"  "_s);
  const ui::ColorScheme& c = ui::activeTheme().colors;
  const QColor ink = darkest(image, QRect(labelStart, box.y(), labelEnd - labelStart, box.height()));
  // The first 60 px of the address are enough to find its colour, and the strip stays clear of
  // what follows further right.
  const QColor muted = darkest(image, QRect(addressStart, box.y(), 60, box.height()));
  EXPECT_LT(distance(ink, c.onSurface), 40) << ink.name().toStdString();
  EXPECT_LT(distance(muted, c.onSurfaceVariant), 40) << muted.name().toStdString();
  // Being close to the secondary colour is not enough if the two text colours are similar, so the
  // address must also differ clearly from the main one.
  EXPECT_GT(distance(muted, c.onSurface), 40) << muted.name().toStdString();
}

TEST_F(Compose, EachAccountOfTheFromListShowsItsDotLabelAndAddress) {
  const auto unstyled = restoresLook();
  setDark(false);
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  QComboBox* from = screen->fromBox();
  ASSERT_EQ(from->count(), 2);
  EXPECT_EQ(from->itemText(1), u"Home  acc_b@example.org"_s);
  // The expected colours are read from the server's accounts, so the test follows the fixture's
  // data instead of repeating it.
  const auto colorOf = [&](int i) {
    return parseHexColor(QString::fromStdString(server.store().accounts[i]["color"].get<std::string>()));
  };
  const QColor work = colorOf(0);
  const QColor home = colorOf(1);

  // The style is asked where the closed box draws its text, so the check uses the real edit field
  // without the arrow and the frame.
  QStyleOptionComboBox option;
  option.initFrom(from);
  const QRect field =
      from->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, from);
  expectAccountOption(from->grab().toImage(), field, from->font(), u"Work"_s, work);

  from->showPopup();
  QAbstractItemView* list = from->view();
  ASSERT_TRUE(spinUntil([&] { return list->isVisible(); }));
  QCoreApplication::processEvents();
  // Drawn on the card's colour: the list's window is clear around its rounded card.
  QImage shown(list->viewport()->size(), QImage::Format_RGB32);
  shown.fill(ui::activeTheme().colors.surfaceContainer);
  list->viewport()->render(&shown);
  const QRect second = list->visualRect(from->model()->index(1, 0));
  // The row is narrowed by 12 px on both sides because its content is inset; the dot and label
  // offsets are counted from there.
  expectAccountOption(shown, second.adjusted(12, 0, -12, 0), list->font(), u"Home"_s, home);
  EXPECT_FALSE(writeScreenshot(list->window(), u"compose-from-list"_s).isEmpty());
  from->hidePopup();
}

// While a send runs, the wide Send keeps its label and shows an 18 px circular progress where
// its icon was.
TEST_F(Compose, BusyWideSendShowsProgressInPlaceOfItsIcon) {
  const auto unstyled = restoresLook();
  setDark(false);  // pictured as the user sees it
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isWide());
  write(screen);
  auto* send = qobject_cast<QPushButton*>(screen->sendButton());
  ASSERT_NE(send, nullptr);
  // A point 3 px below the top edge, in the middle, lies above the label and so shows the button's
  // fill.
  EXPECT_EQ(send->grab().toImage().pixelColor(send->width() / 2, 3),
            ui::activeTheme().colors.primary);
  for (const auto* idle : send->findChildren<ui::CircularProgress*>()) EXPECT_FALSE(idle->isVisible());
  // The held POST keeps the send running for as long as the checks and the picture need; without
  // it the busy state could be over before it is looked at.
  auto sending = server.hold("POST", u"/outbox"_s);
  click(send);
  ASSERT_TRUE(spinUntil([&] { return sending->held() == 1; }));
  ASSERT_TRUE(screen->isBusy());
  auto* progress = send->findChild<ui::CircularProgress*>();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->size(), QSize(18, 18));
  EXPECT_EQ(send->text(), u"Send"_s);
  // Before the label, centred with it in the button.
  const int label = send->fontMetrics().horizontalAdvance(send->text());
  EXPECT_GE(progress->x(), 0);
  EXPECT_EQ(progress->y(), (send->height() - 18) / 2);
  // Progress, gap and label are centred as one group, so the space right of the label equals the
  // space left of the progress. With a width of 100, a gap of 8 and a label of 30 the group is 56
  // wide: it starts at 22, and 100 - (40 + 8 + 30) is 22 as well. One pixel is allowed for
  // rounding.
  EXPECT_NEAR(send->width() - (progress->geometry().right() + 1 + ui::kButtonIconGap + label),
              progress->x(), 1);
  shoot(u"compose-sending"_s);
  sending->release();
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Sending…"_s; }));
}

// The narrow Send is a filled icon button: the primary colour around the icon.
TEST_F(Compose, NarrowSendIsAFilledIconButton) {
  // The window is made narrow before the screen opens, so this covers a screen that starts in the
  // narrow layout rather than one that changes to it.
  window->resize(600, 800);
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_FALSE(screen->isWide());
  write(screen);
  QAbstractButton* send = screen->sendButton();
  ASSERT_TRUE(send->isVisible());
  const auto unstyled = restoresLook();
  EXPECT_EQ(send->toolTip(), u"Send"_s);
  for (const bool dark : {false, true}) {
    setDark(dark);
    const QImage image = send->grab().toImage();
    const ui::ColorScheme& c = ui::activeTheme().colors;
    // The sample lies 4 px below the top edge, between the rim and the icon, and must be the exact
    // primary colour of the theme just set.
    EXPECT_EQ(image.pixelColor(send->width() / 2, 4), c.primary) << dark;
    shoot(dark ? u"compose-page-send-dark"_s : u"compose-page-send-light"_s);
  }
  setDark(false);
}

// At a narrow and a wide window of 720 px, light and dark: the panel keeps its margin, and while
// a snack bar shows (here one of two lines) the panel ends above it instead of under it.
class ComposeLook : public Compose, public testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  int width() const { return std::get<0>(GetParam()); }
  bool dark() const { return std::get<1>(GetParam()); }
  // The picture's name carries the width and theme, as in "compose-snack-600x720-dark", so that
  // the four runs don't overwrite each other's files.
  QString shotName(const QString& what) const {
    return what + u"-%1x720-"_s.arg(width()) + (dark() ? u"dark"_s : u"light"_s);
  }
  // Geometry is relative to the parent widget, so rectangles are moved into window coordinates
  // before they are compared with each other or the window's edges.
  QRect inWindow(const QWidget* w) const { return {w->mapTo(window.get(), QPoint(0, 0)), w->size()}; }
};

TEST_P(ComposeLook, ThePanelMakesRoomForASnackBar) {
  ComposeScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  write(screen);
  window->resize(width(), 720);
  setDark(dark());
  // The layout changes at 1000 px, so 600 runs the page without margins and 1400 the floating
  // panel with 24 px.
  ASSERT_EQ(screen->isWide(), width() >= 1000);
  const int margin = screen->isWide() ? 24 : 0;
  // Takes the expected gap below the panel, since that is what a snack bar changes. The top margin
  // must stay the same, and so must the sides: centred when wide, full width when narrow.
  const auto expectMargin = [&](int bottom) {
    const QRect panel = inWindow(screen->panel());
    EXPECT_EQ(panel.top(), margin);
    EXPECT_EQ(window->height() - 1 - panel.bottom(), bottom);
    if (screen->isWide()) {
      EXPECT_EQ(panel.left(), window->width() - 1 - panel.right());
    } else {
      EXPECT_EQ(panel.width(), window->width());
    }
  };
  expectMargin(margin);
  shoot(shotName(u"compose-panel"_s));

  messenger->replaceSnack(ui::SnackSpec{
      .text = u"Can’t reach your Quillpost server, so it is not clear whether the message was "
              u"sent. When you tap Send again, Quillpost first checks whether the server "
              u"already has it."_s});
  QWidget* bar = messenger->currentSnackWidget();
  ASSERT_NE(bar, nullptr);
  QCoreApplication::processEvents();
  const QRect snack = bar->geometry();
  const QRect panel = inWindow(screen->panel());
  EXPECT_FALSE(snack.intersects(panel));
  for (const QWidget* live : {static_cast<const QWidget*>(screen->bodyEdit()),
                              static_cast<const QWidget*>(screen->subjectEdit()),
                              static_cast<const QWidget*>(screen->sendButton())}) {
    // The visible region leaves out what the parents clip and is in the widget's own coordinates,
    // so it is moved into the window's. A part that is scrolled out of sight therefore does not
    // count as lying under the bar.
    const QRect shown = live->visibleRegion().boundingRect();
    EXPECT_FALSE(snack.intersects(shown.translated(live->mapTo(window.get(), QPoint(0, 0)))))
        << live->metaObject()->className();
  }
  // The bar stands in the same space above as below it, and the panel keeps its margin.
  expectMargin(window->height() - snack.top() + 16);
  EXPECT_GE(window->height() - 1 - panel.bottom(), margin);
  // What is written can still be reached: the editor ends above the bar and scrolls.
  EXPECT_LT(inWindow(screen->bodyEdit()).top(), snack.top());
  shoot(shotName(u"compose-snack"_s));

  messenger->hideCurrentSnack();
  // Once the bar is hidden the panel must take back its full height; this is read directly,
  // without waiting for events.
  expectMargin(margin);
  setDark(false);
}

// Two widths times two themes give four runs, named for example "600Dark" and "1400Light".
INSTANTIATE_TEST_SUITE_P(ThemesAndWidths, ComposeLook,
                         testing::Combine(testing::Values(600, 1400), testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace qp::test
