/*
 * Drives the account page from the outside: accounts are put on a fake server, the page is opened
 * by its route, and keys, clicks and server events do the rest. Results are read from what the
 * page shows and from the requests the server received. Work that crosses the network ends later,
 * so tests wait with spinUntil, or with settle() where they must prove that nothing was sent.
 * Scripted answers have to be in place before the click that causes the request. Two parameterised
 * suites reuse the fixture for the Tab order after a status change and for the fit of the dialogs.
 */
#include "accounts_fixture.h"

#include "core/providers/accounts_controller.h"
#include "core/widgets/color_picker.h"
#include "core/widgets/settings_blocks.h"
#include "features/accounts/account_dialogs.h"
#include "features/accounts/account_edit_screen.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/accounts_screen.h"
#include "platform/ui/focus_ring.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "helpers/dialog_fit.h"
#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include "helpers/tab_walk.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Index of the confirming button for answerDialog(); 0 is the one that backs out. The backup
// dialog is answered with 2 and 3 as well.
constexpr int kConfirm = 1;

class AccountEditTest : public AccountsFixture {
 public:
  // The table of dialogs drives the page from outside the fixture.
  using AccountsFixture::answerDialog;
  using AccountsFixture::child;
  using AccountsFixture::click;
  using AccountsFixture::server;

 protected:
  // Both accounts must be on the server before the start, as the page opens straight on acc_1. The
  // second one keeps the list from being empty once acc_1 is removed.
  void open(Json account) {
    addAccount(account);
    addAccount(accountJson(u"other"_s, 9, u"Other"_s));
    start(u"/settings/accounts/acc_1"_s);
    ASSERT_NE(screen(), nullptr);
  }
  // The values the tests compare against. The colour is in lower case on purpose: the page must
  // treat it as equal to its own spelling and not as an edit.
  void openPlain() {
    Json a = accountJson(u"acc_1"_s, 0, u"Work"_s);
    a["displayName"] = "Ada";
    a["signature"] = "Best\nAda";
    a["color"] = "#8ab4f8";
    open(a);
  }
  // Looked up at each call, since navigation replaces the page; a pointer kept across it could
  // dangle.
  AccountEditScreen* screen() { return pageAs<AccountEditScreen>(); }
  // Works through key events, so the page sees the edits as typing. An empty text leaves the field
  // empty, as the selection is deleted first.
  void retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
  }
  // The bodies of all changes sent so far. With none sent the list is empty, and value(0) then
  // gives a default Json that fails a comparison instead of crashing.
  QList<Json> patches() {
    QList<Json> bodies;
    for (const auto& r : server.requestsTo("PATCH", u"/accounts/:id"_s)) bodies << r.json();
    return bodies;
  }
  QString statusText() { return child<ui::TextLabel>(u"statusText"_s)->text(); }
};

TEST_F(AccountEditTest, TypingBackToTheServersValuesIsClean) {
  openPlain();
  EXPECT_FALSE(screen()->isDirty());
  EXPECT_FALSE(screen()->showsSaveBar());
  // One character in and out again: the page has to compare with the server's values, as a flag
  // set by the first key would stay on.
  QTest::keyClicks(screen()->labelEdit(), u"x"_s);
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen()->isDirty());
  EXPECT_TRUE(screen()->showsSaveBar());
  QTest::keyClick(screen()->labelEdit(), Qt::Key_Backspace);
  QCoreApplication::processEvents();
  EXPECT_FALSE(screen()->isDirty());
  EXPECT_FALSE(screen()->showsSaveBar());
  // Surrounding blanks and trailing blank lines of the signature do not count; a leading blank does.
  retype(screen()->labelEdit(), u"  Work  "_s);
  screen()->signatureEdit()->setPlainText(u"Best\nAda\n\n  "_s);
  // Asked with no event loop in between, so the answer has to be right as soon as the text is set.
  EXPECT_FALSE(screen()->isDirty());
  screen()->signatureEdit()->setPlainText(u" Best\nAda"_s);
  EXPECT_TRUE(screen()->isDirty());
}

TEST_F(AccountEditTest, SaveSendsOnlyWhatChanged) {
  openPlain();
  // A name that was emptied is a change, and is sent as an empty string and not left out.
  retype(screen()->nameEdit(), QString());
  screen()->signatureEdit()->setPlainText(u"Cheers\n\n"_s);
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen()->showsSaveBar());
  // The bar grows in.
  ASSERT_TRUE(spinUntil([&] {
    // Waits for the bar to reach its full height, so that the screenshot does not catch it half
    // open.
    return screen()->saveBar()->height() >= screen()->saveBar()->layout()->sizeHint().height();
  }));
  shootBoth(u"account-edit-dirty"_s);
  click(u"saveChangesButton"_s);
  ASSERT_TRUE(spinUntil([&] { return !screen()->isSaving(); }));
  const auto sent = patches();
  ASSERT_EQ(sent.size(), 1);
  // The colour the server holds in lower case is the same colour: not sent.
  EXPECT_EQ(sent[0], (Json{{"displayName", ""}, {"signature", "Cheers"}}));
  EXPECT_EQ(snackText(), u"Saved"_s);
  EXPECT_FALSE(screen()->isDirty());
  EXPECT_FALSE(screen()->showsSaveBar());
}

TEST_F(AccountEditTest, ABlankLabelIsRefusedWithoutARequest) {
  openPlain();
  retype(screen()->labelEdit(), u"   "_s);
  // With a blank label the caption speaks of "this account" instead of naming it.
  EXPECT_EQ(child<ui::TextLabel>(u"previewCaption"_s)->text(),
            u"Preview: mail of this account in the combined inbox."_s);
  click(u"saveChangesButton"_s);
  EXPECT_EQ(snackText(), u"Give the account a label."_s);
  // Lets the network come to rest first; an empty list right after the click could just mean that
  // the request was still on its way.
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(patches().isEmpty());
}

TEST_F(AccountEditTest, AnUnreadableColourIsSentInItsFormWithTheNextSave) {
  Json a = accountJson(u"acc_1"_s, 0, u"Work"_s);
  // Not a colour the page can read, so the picker falls back to #8D9095. That replacement alone
  // must not make the page dirty, or it would ask about edits nobody made.
  a["color"] = "purple";
  open(a);
  EXPECT_FALSE(screen()->isDirty());
  EXPECT_EQ(screen()->picker()->selected().rgba(), 0xFF8D9095u);
  retype(screen()->labelEdit(), u"Job"_s);
  click(u"saveChangesButton"_s);
  ASSERT_TRUE(spinUntil([&] { return !screen()->isSaving(); }));
  // The label was the only edit, yet the replaced colour goes along with it, so the server ends up
  // with a readable one.
  EXPECT_EQ(patches().value(0), (Json{{"label", "Job"}, {"color", "#8D9095"}}));
}

TEST_F(AccountEditTest, EditsSurviveAnUpdateFromElsewhereAndDiscardShowsTheNewest) {
  openPlain();
  retype(screen()->nameEdit(), u"Ada L."_s);
  // Starts from the account as the server holds it, so that the event differs in the label alone.
  Json changed = server.store().accounts[0];
  changed["label"] = "Renamed";
  sendEvent({{"type", "account.updated"}, {"data", {{"account", changed}}}});
  QCoreApplication::processEvents();
  EXPECT_EQ(screen()->nameEdit()->text(), u"Ada L."_s);
  // The label was not edited, but the form as a whole stays as it is while there are edits; the
  // new value waits for Discard.
  EXPECT_EQ(screen()->labelEdit()->text(), u"Work"_s);
  click(u"discardButton"_s);
  // Discard goes to the latest account and not to the one the page was opened with, which was
  // still called Work.
  EXPECT_EQ(screen()->labelEdit()->text(), u"Renamed"_s);
  EXPECT_EQ(screen()->nameEdit()->text(), u"Ada"_s);
  EXPECT_FALSE(screen()->isDirty());
}

TEST_F(AccountEditTest, LeavingWithEditsAsksFirst) {
  openPlain();
  retype(screen()->labelEdit(), u"Job"_s);
  // False means that the page held the navigation back and opened its dialog instead.
  EXPECT_FALSE(router().maybePop());
  EXPECT_TRUE(dialogText().contains(u"Your changes to Work are not saved yet."_s));
  // Backing out keeps both the page and the edit, so the next attempt to leave has to ask again.
  answerDialog(0);
  ASSERT_NE(screen(), nullptr);
  EXPECT_EQ(screen()->labelEdit()->text(), u"Job"_s);
  EXPECT_FALSE(router().maybePop());
  answerDialog(kConfirm);
  EXPECT_TRUE(spinUntil([&] { return pageAs<AccountsScreen>() != nullptr; }));
}

TEST_F(AccountEditTest, APausedAccountResumesThroughTheSwitch) {
  Json a = accountJson(u"acc_1"_s, 0, u"Work"_s);
  a["status"] = "paused";
  // An error left over from before the pause; a paused account must not show it.
  a["lastError"] = "not shown";
  open(a);
  EXPECT_EQ(statusText(), u"Paused"_s);
  EXPECT_FALSE(child<QPushButton>(u"syncNowButton"_s)->isEnabled());
  auto* pause = child<ui::Switch>(u"pauseSwitch"_s);
  EXPECT_TRUE(pause->isChecked());
  EXPECT_FALSE(textsOf(screen()).contains(u"not shown"_s));
  QTest::mouseClick(pause, Qt::LeftButton);
  // The switch follows the account, which follows the server's answer.
  EXPECT_TRUE(pause->isChecked());
  ASSERT_TRUE(spinUntil([&] { return !pause->isChecked(); }));
  EXPECT_EQ(patches().value(0), (Json{{"paused", false}}));
}

TEST_F(AccountEditTest, SyncNowAsksTheServerAndSaysSo) {
  openPlain();
  EXPECT_EQ(statusText(), u"Up to date"_s);
  click(u"syncNowButton"_s);
  // Waits for the message first; by then the request is known to have arrived, and exactly one is
  // expected.
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Checking Work for new mail\u2026"_s; }));
  EXPECT_EQ(server.requestsTo("POST", u"/accounts/:id/sync"_s).size(), 1);
}

// The colour swatches, kept across a pick, stay between the label and Remove in the Tab order,
// and a swatch picked with Space keeps the focus.
TEST_F(AccountEditTest, TabReachesTheSwatchesBeforeRemoveAndAPickKeepsTheFocus) {
  openPlain();
  // Qt gives keyboard focus only within the active window, so the test activates it and waits
  // before it sets any focus.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* swatch = child<QAbstractButton>(u"swatch_Slate"_s);
  swatch->setFocus(Qt::TabFocusReason);
  QTest::keyClick(swatch, Qt::Key_Space);
  QCoreApplication::processEvents();
  // Deletions asked for with deleteLater() are carried out here. Had the pick replaced the
  // swatches, the focused one would be gone by now and the focus with it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), u"swatch_Slate"_s);
  EXPECT_TRUE(static_cast<QAbstractButton*>(focused)->isChecked());
  QWidget* remove = child<QWidget>(u"removeRow"_s);
  // As the application's key conventions make it: Tab leaves the signature.
  for (auto* text : screen()->findChildren<QPlainTextEdit*>()) text->setTabChangesFocus(true);
  const QList<QWidget*> way = tabWalk(child<FormField>(u"labelField"_s)->edit(), remove);
  // The walk must end on Remove; otherwise it stopped short and the count of swatches below would
  // say little.
  ASSERT_EQ(way.last(), remove);
  qsizetype swatches = 0;
  // Adds 1 for each widget whose name starts with the prefix, and 0 for the others.
  for (QWidget* w : way) swatches += w->objectName().startsWith(u"swatch_");
  EXPECT_GE(swatches, 8) << "every palette colour on the way to Remove";
  EXPECT_EQ(outOfOrder(way), QStringList{}) << outOfOrder(way).join(u"; "_s).toStdString();
}

// Space on a focused "Sync now" syncs, and the focus comes back to the button once the request
// has ended; meanwhile it rests on no other control (the next key would act on that one).
TEST_F(AccountEditTest, SyncNowByKeyboardKeepsTheFocusOnTheButton) {
  ui::FocusRing::install();
  openPlain();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* sync = child<QPushButton>(u"syncNowButton"_s);
  // Enters by Tab from the neighbour, so that the focus arrives with a keyboard reason, as the
  // focus ring expects of a keyboard user.
  child<QWidget>(u"leadingButton"_s)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), sync);
  // Disabling a focused button makes Qt pass the focus on to the next control. Each stop is
  // recorded, because a short visit elsewhere would not show at the end.
  QList<QWidget*> focused;
  QObject recording;  // ends before the list
  QObject::connect(qApp, &QApplication::focusChanged, &recording,
                   [&](QWidget*, QWidget* now) { focused << now; });
  // Two rounds, because the first could succeed and still leave the button or the ring in a state
  // that breaks the second. The number of requests has to equal the round, so an extra sync shows
  // as well.
  for (int round = 1; round <= 2; ++round) {
    QTest::keyClick(sync, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] {
      // The request alone is not the end of it: the progress must be gone and the button enabled
      // before the focus can be back.
      return server.requestsTo("POST", u"/accounts/:id/sync"_s).size() == round &&
             !screen()->findChild<ButtonProgress*>() && sync->isEnabled();
    }));
    QCoreApplication::processEvents();
    // The same object as before, not a new button under the old name.
    EXPECT_EQ(child<QPushButton>(u"syncNowButton"_s), sync);
    EXPECT_EQ(QApplication::focusWidget(), sync) << round;
    ASSERT_NE(ui::FocusRing::current(), nullptr);
    EXPECT_EQ(ui::FocusRing::current()->target(), sync);
  }
  EXPECT_EQ(snackText(), u"Checking Work for new mail\u2026"_s);
  for (QWidget* w : focused)
    EXPECT_TRUE(w == sync || w->focusPolicy() == Qt::NoFocus) << w->metaObject()->className();
}

// How far a button's label stands from the end of its icon's glyph, as it is painted.
qreal iconToLabelGap(QPushButton* button) {
  // The glyph is square and starts at the left of its pixmap, so it ends at left + height,
  // whatever the pixmap's width. An icon at 24 with height 18 ends at 42, and a label starting at
  // 50 gives a gap of 8.
  PaintRecorder recorder(button->size());
  button->render(&recorder);
  const auto lines = recorder.lines();
  // Anything but one icon and one line of text cannot be measured; -1 is no valid gap and fails
  // the caller's check.
  if (recorder.pixmaps().size() != 1 || lines.size() != 1) return -1;
  const QRectF icon = recorder.pixmaps().first();
  return lines[0].baseline.x() - (icon.left() + icon.height());
}

// The status section sets its buttons' icons itself (a sign-in button's follows the way of
// signing in, Sync now's comes back after its progress): they keep the app's gap all the same.
TEST_F(AccountEditTest, TheStatusButtonsKeepTheIconGapAfterASyncAndAStatusChange) {
  Json a = accountJson(u"acc_1"_s, 0, u"Work"_s);
  a["status"] = "error";
  a["lastError"] = "IMAP login failed";
  open(a);
  auto* sync = child<QPushButton>(u"syncNowButton"_s);
  // The sync swaps the icon for the progress and back, so what is measured afterwards is the icon
  // the page set again.
  QTest::mouseClick(sync, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return server.requestsTo("POST", u"/accounts/:id/sync"_s).size() == 1 &&
           !screen()->findChild<ButtonProgress*>() && sync->isEnabled();
  }));
  EXPECT_NEAR(iconToLabelGap(sync), ui::kButtonIconGap, 0.5);
  EXPECT_NEAR(iconToLabelGap(child<QPushButton>(u"passwordButton"_s)), ui::kButtonIconGap, 0.5);

  // The same account now signs in through the provider, so the page has to offer another button in
  // place of the password one.
  a["provider"] = "gmail";
  a["authType"] = "oauth2";
  a["status"] = "reauth_required";
  sendEvent({{"type", "account.updated"}, {"data", {{"account", a}}}});
  ASSERT_TRUE(spinUntil([&] {
    // The button may not exist yet, or exist hidden, while the event is being worked off; both
    // count as not ready.
    auto* signIn = screen()->findChild<QPushButton*>(u"signInAgainButton"_s);
    return signIn && signIn->isVisible();
  }));
  // More than one button can carry this name; a hidden one has no say in what the user sees.
  for (auto* b : screen()->findChildren<QPushButton*>(u"signInAgainButton"_s)) {
    if (b->isVisible()) {
      EXPECT_NEAR(iconToLabelGap(b), ui::kButtonIconGap, 0.5);
    }
  }
}

// The preview of the rows stands in the card of its section, each rounded: on screen (not only
// in a grab) its corners show the card and not its rows, and no painter is refused on the way.
TEST_F(AccountEditTest, ThePreviewKeepsItsRoundedCornersInItsSection) {
  Json a = accountJson(u"acc_1"_s, 0, u"Chess club"_s);
  a["status"] = "error";
  a["lastError"] = "IMAP login failed";
  a["color"] = "#C62828";
  open(a);
  auto* preview = screen()->findChild<AccountRowPreview*>();
  ASSERT_NE(preview, nullptr);
  // The first direct child of the preview holds the rows, and its corners are the ones to look at.
  // value(0) gives null when there is none, which the next check catches.
  QWidget* rows = preview->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
  ASSERT_NE(rows, nullptr);
  // Goes up through the ancestors and scrolls each scroll area on the way; the grab of the screen
  // below has only what is really in view.
  for (QWidget* w = preview; w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(preview);
  QCoreApplication::processEvents();
  const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
  const QPoint origin = rows->mapTo(window.get(), QPoint(0, 0));
  const QColor card = ui::activeTheme().colors.surfaceContainerHighest;
  // Two opposite corners must show the card. The third point, near the top and half way across,
  // must not: it proves that the rows were drawn there at all.
  EXPECT_EQ(QColor(shown.pixel(origin)), card);
  EXPECT_EQ(QColor(shown.pixel(origin + QPoint(rows->width() - 1, rows->height() - 1))), card);
  EXPECT_NE(QColor(shown.pixel(origin + QPoint(rows->width() / 2, 4))), card);
  shoot(u"account-edit-preview-in-its-section"_s);
}

// The status section follows the account; its buttons keep their place in the Tab order,
// between the back button and the label field.
struct StatusChange {
  // Sent as the account's status and used as the name of the test, so it may hold only letters,
  // digits and underscores.
  const char* status;
  QStringList buttons;  // reached by Tab, in order
};

void PrintTo(const StatusChange& c, std::ostream* os) {
  *os << c.status;
}

// Adds the parameter to the existing fixture, so the helpers above also serve these tests.
class StatusTabOrderTest : public AccountEditTest,
                           public ::testing::WithParamInterface<StatusChange> {};

TEST_P(StatusTabOrderTest, FollowsTheScreenAfterTheStatusChanges) {
  openPlain();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Repeats the values of openPlain() so that only status and error change; a different label or
  // signature would test more than the status section.
  Json changed = accountJson(u"acc_1"_s, 0, u"Work"_s);
  changed["displayName"] = "Ada";
  changed["signature"] = "Best\nAda";
  changed["color"] = "#8ab4f8";
  changed["status"] = GetParam().status;
  changed["lastError"] = "IMAP login failed";
  sendEvent({{"type", "account.updated"}, {"data", {{"account", changed}}}});
  // The text is the sign that the event has reached the page. Walking earlier would follow the old
  // buttons.
  ASSERT_TRUE(spinUntil([&] { return statusText() != u"Up to date"_s; }));
  QCoreApplication::processEvents();

  QStringList reached;
  child<QWidget>(u"leadingButton"_s)->setFocus(Qt::TabFocusReason);
  // At most six steps, so a focus that never reaches the label field ends in a failure and not in
  // an endless loop. The label field itself is not noted down.
  for (int i = 0; i < 6 && QApplication::focusWidget() != screen()->labelEdit(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (QApplication::focusWidget() != screen()->labelEdit())
      reached << QApplication::focusWidget()->objectName();
  }
  ASSERT_EQ(QApplication::focusWidget(), screen()->labelEdit());
  EXPECT_EQ(reached, GetParam().buttons);
  // One step back from the label field must land on the last button, so the order holds in both
  // directions.
  QTest::keyClick(screen()->labelEdit(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), GetParam().buttons.last());
}

// Tab skips disabled buttons. Sync now is disabled while an account is paused or needs a new
// password, so only the error case lists it.
INSTANTIATE_TEST_SUITE_P(Statuses, StatusTabOrderTest,
                         ::testing::Values(StatusChange{"error",
                                                        {u"syncNowButton"_s, u"passwordButton"_s}},
                                           StatusChange{"reauth_required", {u"passwordButton"_s}},
                                           StatusChange{"paused", {u"passwordButton"_s}}),
                         [](const auto& info) { return std::string(info.param.status); });

TEST_F(AccountEditTest, ANewPasswordIsTestedAndItsRefusalExplained) {
  Json a = accountJson(u"acc_1"_s, 0, u"Work"_s);
  a["status"] = "reauth_required";
  a["lastError"] = "Password no longer accepted";
  open(a);
  EXPECT_EQ(statusText(), u"Needs the new password"_s);
  EXPECT_FALSE(child<QPushButton>(u"syncNowButton"_s)->isEnabled());
  EXPECT_TRUE(textsOf(screen()).contains(u"Password no longer accepted"_s));
  shootBoth(u"account-edit-reauth"_s);
  click(u"passwordButton"_s);
  ASSERT_EQ(ui::openOverlays(window.get()).size(), 1u);
  auto* field = child<FormField>(u"newPasswordField"_s);
  QPushButton* submit = nullptr;
  // Compares the text as the user reads it, because an ampersand in a button's raw text marks a
  // shortcut unless it is doubled.
  for (auto* b : ui::openOverlays(window.get())[0].panel()->findChildren<QPushButton*>())
    if (ui::literalText(b) == u"Test & save") submit = b;
  ASSERT_NE(submit, nullptr);
  EXPECT_FALSE(submit->isEnabled());
  // Return must obey the same rule as the disabled button and send nothing for an empty password.
  QTest::keyClick(field->edit(), Qt::Key_Return);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(patches().isEmpty());
  // Blanks can be part of a password, so two of them are enough to enable the button, and they are
  // sent untrimmed below.
  QTest::keyClicks(field->edit(), u"  "_s);
  EXPECT_TRUE(submit->isEnabled());
  // Answers one request only: the first try is refused, and the same click later gets the server's
  // normal answer.
  server.script("PATCH", u"/accounts/:id"_s,
                FakeAnswer::error(422, u"auth_failed"_s, u"no"_s, Json{{"provider", "imap"}}));
  QTest::mouseClick(submit, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    return dialogText().contains(u"The provider did not accept this password. With two-step "
                                 u"verification you need an app password."_s);
  }));
  shootBoth(u"account-password-dialog"_s);
  // The refused password stays in the field, so the user can correct it or, as here, try again
  // without typing.
  EXPECT_EQ(field->text(), u"  "_s);
  QTest::mouseClick(submit, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(window.get()).empty(); }));
  EXPECT_EQ(patches().last(), (Json{{"password", "  "}}));
  EXPECT_TRUE(spinUntil([&] { return snackText() == u"Password updated. Syncing again."_s; }));
}

TEST_F(AccountEditTest, RemovingAsksAndTheListsFollow) {
  openPlain();
  click(u"removeRow"_s);
  EXPECT_TRUE(dialogText().contains(u"Remove Work from Quillpost?"_s));
  answerDialog(0);
  // Waits until nothing is under way, so the empty list proves that backing out sent no removal.
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(server.requestsTo("DELETE", u"/accounts/:id"_s).isEmpty());
  click(u"removeRow"_s);
  answerDialog(kConfirm);
  ASSERT_TRUE(spinUntil([&] { return pageAs<AccountsScreen>() != nullptr; }));
  EXPECT_EQ(snackText(), u"Work was removed from Quillpost."_s);
  // The removal has to show in two places: in the accounts the app holds and in the tiles of the
  // list page.
  ASSERT_EQ(accounts().size(), 1);
  EXPECT_EQ(accounts()[0].id, u"other"_s);
  EXPECT_EQ(pageAs<AccountsScreen>()->tiles().size(), 1);
}

TEST_F(AccountEditTest, MailOnlyInTheBackupAsksOnceMore) {
  openPlain();
  // The count of messages that would be lost. It travels in the details of the refusal and decides
  // between the singular and the plural text.
  const Json details{{"backupOnlyMessages", 2}};
  server.script("DELETE", u"/accounts/:id"_s,
                FakeAnswer::error(409, u"conflict"_s, u"Backup only"_s, details));
  click(u"removeRow"_s);
  answerDialog(kConfirm);
  // The first dialog has closed by now, so the one overlay is the second question.
  ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(window.get()).size() == 1; }));
  EXPECT_TRUE(dialogText().contains(
      u"2 messages in Recently deleted exist only in Quillpost\u2019s backup and will be lost if "
      u"you remove Work. Restore them first, or remove anyway."_s));
  shootBoth(u"account-backup-only"_s);
  // A refusal of the forced removal is only reported.
  server.script("DELETE", u"/accounts/:id"_s,
                FakeAnswer::error(409, u"conflict"_s, u"Still backup only"_s, details));
  // Remove anyway: the same request again, this time with force=true in the query.
  answerDialog(2);
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Still backup only"_s; }));
  // No third question follows, or a server that keeps refusing would hold the user in a loop of
  // dialogs.
  EXPECT_TRUE(ui::openOverlays(window.get()).empty());
  const auto deletes = server.requestsTo("DELETE", u"/accounts/:id"_s);
  ASSERT_EQ(deletes.size(), 2);
  // The first request must not carry the force flag, as the user had not yet been told what would
  // be lost.
  EXPECT_FALSE(deletes[0].hasQuery);
  EXPECT_EQ(deletes[1].query, "force=true");
  // Neither refusal may take the account off the list.
  EXPECT_EQ(accounts().size(), 2);
}

TEST_F(AccountEditTest, OpenRecentlyDeletedGoesToTheTrash) {
  openPlain();
  server.script("DELETE", u"/accounts/:id"_s,
                FakeAnswer::error(409, u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", 1}}));
  click(u"removeRow"_s);
  answerDialog(kConfirm);
  ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(window.get()).size() == 1; }));
  EXPECT_TRUE(dialogText().contains(u"1 message in Recently deleted exists only"_s));
  // The answer that leaves for the trash instead of removing; no forced request is made on this
  // way.
  answerDialog(3);
  EXPECT_TRUE(spinUntil([&] { return router().location().path() == u"/view/trash"; }));
}

TEST_F(AccountEditTest, AnAccountRemovedElsewhereIsNotFound) {
  openPlain();
  // Only the event arrives; nobody on this page asked for a removal. The page stays open and says
  // so instead of going back to the list.
  sendEvent({{"type", "account.deleted"}, {"data", {{"id", "acc_1"}}}});
  ASSERT_TRUE(spinUntil([&] { return textsOf(screen()).contains(u"Account not found"_s); }));
  EXPECT_FALSE(screen()->showsAccount());
}

TEST_F(AccountEditTest, HeaderNamesTheWayOfSigningIn) {
  Json a = accountJson(u"acc_1"_s, 0, u"Mail"_s);
  a["provider"] = "gmail";
  a["authType"] = "oauth2";
  a["status"] = "syncing";
  // A message that came with an account now syncing; it must stay hidden, as it does for a paused
  // one.
  a["lastError"] = "quiet";
  open(a);
  EXPECT_EQ(child<ui::TextLabel>(u"kindLine"_s)->text(), u"Gmail \u00b7 Signed in with Google"_s);
  EXPECT_EQ(statusText(), u"Syncing"_s);
  EXPECT_FALSE(textsOf(screen()).contains(u"quiet"_s));
  EXPECT_TRUE(child<QPushButton>(u"signInAgainButton"_s)->isVisible());
  shootBoth(u"account-edit"_s);
}

// Each dialog of the account page after what it shows changed: its texts wholly inside the
// card, its fields at their full height, nothing drawn over a field.
struct AccountDialogCase {
  // The name becomes part of the test's name and of the screenshot's, so each must be unique.
  const char* name;
  // Brings the dialog into the state to be measured, using only the members the fixture makes
  // public. It may return before the answer has come.
  std::function<void(AccountEditTest&)> open;
  // Part of the text that appears last; the test waits for it before it measures.
  QString shows;
};

class AccountDialogFitTest : public AccountEditTest,
                             public ::testing::WithParamInterface<AccountDialogCase> {};

TEST_P(AccountDialogFitTest, ShowsEveryTextWholeAndEveryFieldAtItsFullHeight) {
  openPlain();
  GetParam().open(*this);
  ASSERT_TRUE(spinUntil([&] {
    return ui::openOverlays(window.get()).size() == 1 && dialogText().contains(GetParam().shows);
  }));
  // The new text has just made the dialog grow, so the layout gets a turn before anything is
  // measured.
  QApplication::processEvents();
  QWidget* card = ui::openOverlays(window.get()).back().panel();
  // Compared with an empty list and not by its size, so that a failure prints the problems
  // themselves.
  EXPECT_EQ(dialogFitProblems(card), std::vector<std::string>{});
  EXPECT_EQ(eatenAmpersands(card), std::vector<std::string>{});
  EXPECT_FALSE(
      writeScreenshot(window.get(), u"account-fit-"_s + QString::fromLatin1(GetParam().name))
          .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, AccountDialogFitTest,
    ::testing::Values(
        AccountDialogCase{"WrongPassword",
                          [](AccountEditTest& t) {
                            t.server.script("PATCH", u"/accounts/:id"_s,
                                            FakeAnswer::error(422, u"auth_failed"_s, u"no"_s,
                                                              Json{{"provider", "imap"}}));
                            t.click(u"passwordButton"_s);
                            auto* field = t.child<FormField>(u"newPasswordField"_s);
                            QTest::keyClicks(field->edit(), u"wrong"_s);
                            // Sent with Return, which has to work like a click on the button once
                            // the field has text.
                            QTest::keyClick(field->edit(), Qt::Key_Return);
                          },
                          u"With two-step verification you need an app password."_s},
        AccountDialogCase{"CustomColorError",
                          [](AccountEditTest& t) {
                            t.click(u"customSwatch"_s);
                            auto* hex = t.child<FormField>(u"hexField"_s);
                            hex->edit()->clear();
                            // Five digits where six are needed: one short is enough to bring up
                            // the hint, and no request is involved.
                            QTest::keyClicks(hex->edit(), u"8ab4f"_s);
                          },
                          u"Six hex digits, e.g. 8AB4F8"_s},
        AccountDialogCase{"BackupOnly",
                          [](AccountEditTest& t) {
                            // The refusal turns the confirmed removal into the second dialog,
                            // which is the one to be measured.
                            t.server.script("DELETE", u"/accounts/:id"_s,
                                            FakeAnswer::error(409, u"conflict"_s, u"m"_s,
                                                              Json{{"backupOnlyMessages", 3}}));
                            t.click(u"removeRow"_s);
                            t.answerDialog(kConfirm);
                          },
                          u"Restore them first, or remove anyway."_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The warning stands above the title, in the error colour, as in every dialog with an icon.
TEST_F(AccountEditTest, TheBackupOnlyWarningStandsAboveItsTitle) {
  openPlain();
  server.script("DELETE", u"/accounts/:id"_s,
                FakeAnswer::error(409, u"conflict"_s, u"m"_s, Json{{"backupOnlyMessages", 3}}));
  click(u"removeRow"_s);
  answerDialog(kConfirm);
  ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(window.get()).size() == 1; }));
  QWidget* card = ui::openOverlays(window.get())[0].panel();
  auto* icon = card->findChild<ui::IconView*>(u"qpDialogIcon"_s);
  auto* title = card->findChild<QWidget*>(u"qpDialogTitle"_s);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(title, nullptr);
  // Bottom edge of the icon against the top edge of the title, both in the card's coordinates, so
  // the two may not overlap.
  EXPECT_LT(icon->mapTo(card, QPoint(0, icon->height())).y(), title->mapTo(card, QPoint()).y());
  EXPECT_NEAR(icon->mapTo(card, icon->rect().center()).x(), card->width() / 2, 1);
  EXPECT_EQ(icon->color(), ui::activeTheme().colors.error);
}

// "Test & save" reads as written on the password dialog, and takes no Alt key.
TEST_F(AccountEditTest, ThePasswordDialogShowsItsAmpersand) {
  openPlain();
  click(u"passwordButton"_s);
  QWidget* card = ui::openOverlays(window.get())[0].panel();
  // Finds labels in which an ampersand was taken for a shortcut mark and so vanished from view.
  EXPECT_EQ(eatenAmpersands(card), std::vector<std::string>{});
  QStringList labels;
  for (auto* b : card->findChildren<QPushButton*>()) labels << ui::literalText(b);
  EXPECT_TRUE(labels.contains(u"Test & save"_s)) << labels.join(u", ").toStdString();
}

}  // namespace
}  // namespace qp::test
