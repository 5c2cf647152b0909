/*
 * Drives dialogs, bottom sheets and drawers in a real shown window, with synthetic mouse and key
 * events. Showing one returns an OverlayHandle at once; a test then acts on the handle's panel, or
 * on the scrim, which is the panel's parent widget. The outcome is read from closed(), usually
 * through answer(), which runs queued work first and gives nullopt while the overlay is still
 * open. The second group reuses the same fixture to check how a dialog's card fits its content, so
 * it lets the layouts settle before it measures.
 */
#include "platform/ui/overlays.h"
#include "helpers/dialog_fit.h"
#include "platform/async/fake_timer_service.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/text_label.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace qp::ui {
namespace {

// The window is 800 x 600 in each test that uses this fixture; the click points and expected
// rectangles below rely on that size.
class OverlaysTest : public testing::Test {
 protected:
  OverlaysTest() {
    window.resize(800, 600);
    window.show();
  }

  // The third value of each button is the result the dialog closes with, so a test can tell Cancel
  // (0) from Delete (1) by the answer.
  OverlayHandle twoButtonDialog() {
    DialogSpec spec;
    spec.title = QStringLiteral("Delete forever?");
    spec.message = QStringLiteral("This cannot be undone.");
    spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Delete"), ButtonVariant::Destructive, 1}};
    return showDialog(&anchor, spec);
  }

  // Returns the first button whose text() equals the label exactly, or null. Callers use the
  // result without a check, so the label must be one the dialog has. It suits labels without an
  // ampersand, which Qt reads as a mnemonic mark.
  static QPushButton* button(const OverlayHandle& h, const QString& label) {
    for (auto* b : h.panel()->findChildren<QPushButton*>())
      if (b->text() == label) return b;
    return nullptr;
  }

  // Queued work runs before the look, so an effect put off to a later turn has landed by then.
  // nullopt means still open, which is not the same as kDismissed: that is a settled answer.
  static std::optional<int> answer(const OverlayHandle& h) {
    FakeTimerService::runQueued();
    if (!h.closed().isSettled()) return std::nullopt;
    return h.closed().result();
  }

  QWidget window;
  // Declared after the window because it takes it as parent. It is also destroyed first and so
  // leaves the parent's child list; in the other order the window would try to delete a child that
  // is not on the heap.
  QWidget anchor{&window};
};

TEST_F(OverlaysTest, ADialogAnswersWithTheResultOfTheButtonPressed) {
  for (const auto& [label, expected] :
       {std::pair{QStringLiteral("Cancel"), 0}, std::pair{QStringLiteral("Delete"), 1}}) {
    SCOPED_TRACE(label.toStdString());
    const OverlayHandle dialog = twoButtonDialog();
    // Showing returns at once: the answer comes later, no nested loop runs.
    EXPECT_FALSE(dialog.closed().isSettled());
    QTest::mouseClick(button(dialog, label), Qt::LeftButton);
    EXPECT_EQ(answer(dialog), expected);
    // An answered dialog must also be gone from the window's list, so the second round starts with
    // no overlay left from the first.
    EXPECT_TRUE(openOverlays(&window).empty());
  }
}

TEST_F(OverlaysTest, EscapeOrATapOnTheScrimDismissesButATapOnTheCardDoesNot) {
  OverlayHandle dialog = twoButtonDialog();
  QWidget* scrim = dialog.panel()->parentWidget();
  // The point is in the card's own coordinates. Qt passes an unhandled press on to the parent,
  // here the scrim, where it would wrongly count as a tap outside.
  QTest::mouseClick(dialog.panel(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(answer(dialog), std::nullopt);
  // In the scrim's coordinates (5, 5) is the window's top left corner, well outside the centred
  // card.
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(answer(dialog), kDismissed);

  dialog = twoButtonDialog();
  // A real key press goes to the focused widget, so this one does too; the panel stands in when
  // nothing has the focus.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.panel(),
                  Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), kDismissed);
}

TEST_F(OverlaysTest, ADialogThatMustBeAnsweredIgnoresEscapeAndTheScrim) {
  DialogSpec spec;
  spec.title = QStringLiteral("Choose");
  spec.dismissible = false;
  spec.buttons = {{QStringLiteral("OK"), ButtonVariant::Filled, 7}};
  const OverlayHandle dialog = showDialog(&anchor, spec);
  // Both ways out are tried before the one check: either of them closing the dialog would settle
  // the answer and fail it.
  QTest::mouseClick(dialog.panel()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::keyClick(dialog.panel()->parentWidget(), Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), std::nullopt);
  QTest::mouseClick(button(dialog, QStringLiteral("OK")), Qt::LeftButton);
  EXPECT_EQ(answer(dialog), 7);
}

TEST_F(OverlaysTest, ADialogIsCentredAndItsMessageKeepsToItsWidth) {
  DialogSpec spec;
  spec.title = QStringLiteral("Title");
  // Each of the 400 letters becomes five characters, 2000 in all, far more than one line of 420 px
  // can hold, so the message has to wrap.
  spec.message = QString(400, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word "));
  spec.maxMessageWidth = 420;
  const OverlayHandle dialog = showDialog(&anchor, spec);
  const QRect card = dialog.panel()->geometry();
  // The tolerance covers integer rounding. QRect counts its right edge as left + width - 1, so a
  // 400 px card at x = 200 ends at 599 and has its centre at 399, not 400.
  EXPECT_NEAR(card.center().x(), window.width() / 2, 1);
  EXPECT_NEAR(card.center().y(), window.height() / 2, 1);
  auto* message = dialog.panel()->findChild<QWidget*>(QStringLiteral("qpDialogMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_LE(message->width(), 420);
  dialog.close();
}

TEST_F(OverlaysTest, ABottomSheetSitsOnTheBottomEdgeAndCanBeClosedFromItsContent) {
  auto* content = new QPushButton(QStringLiteral("Pick"));
  content->setMinimumHeight(120);
  const OverlayHandle sheet = showBottomSheet(&anchor, content);
  // QRect::bottom() is the last row inside the rectangle: a sheet touching the lower edge of the
  // 600 px window gives 599.
  EXPECT_EQ(sheet.panel()->geometry().bottom(), window.height() - 1);
  EXPECT_LE(sheet.panel()->width(), 640);
  // overlayOf finds the overlay from a widget inside it, so content can close its sheet without
  // being given the handle. The result 3 must arrive at the handle the opener holds.
  overlayOf(content).close(3);
  EXPECT_EQ(answer(sheet), 3);
}

TEST_F(OverlaysTest, ADrawerSlidesInFromTheStartEdgeAndClosesOnTheScrim) {
  const OverlayHandle drawer = showDrawer(&anchor, new QLabel(QStringLiteral("Sidebar")), 300);
  EXPECT_EQ(drawer.panel()->geometry(), QRect(0, 0, 300, window.height()));
  // The drawer covers x from 0 to 299, so x = 700 is on the scrim.
  QTest::mouseClick(drawer.panel()->parentWidget(), Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_EQ(answer(drawer), kDismissed);
}

TEST_F(OverlaysTest, AnOverlayFollowsTheWindowsSize) {
  const OverlayHandle drawer = showDrawer(&anchor, new QLabel(QStringLiteral("Sidebar")));
  window.resize(1000, 700);
  // The overlay learns of the new size through events, so these must run before its geometry is
  // read.
  QApplication::processEvents();
  EXPECT_EQ(drawer.panel()->parentWidget()->geometry(), QRect(0, 0, 1000, 700));
  EXPECT_EQ(drawer.panel()->height(), 700);
}

// A covered sheet shows nothing, and neither Escape nor a press on it answers while it is
// covered; uncovered it shows again with the keyboard where it was.
TEST_F(OverlaysTest, ACoveredOverlayShowsNothingAndAnswersNothingUntilUncovered) {
  auto* content = new QWidget;
  new QPushButton(QStringLiteral("First"), content);
  auto* second = new QPushButton(QStringLiteral("Second"), content);
  // The content has no layout, so both buttons would lie on top of each other at (0, 0) without
  // this move.
  second->move(0, 60);
  content->setMinimumHeight(120);
  window.activateWindow();
  // focusWidget() is null while no window of the application is active, so the focus checks below
  // need an active window first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Taken before the sheet opens: an equal picture while it is covered proves that neither the
  // panel nor the scrim leaves a trace.
  const QImage page = window.grab().toImage();
  const OverlayHandle sheet = showBottomSheet(&anchor, content);
  second->setFocus(Qt::TabFocusReason);
  sheet.setCovered(true);
  EXPECT_FALSE(sheet.panel()->isVisible());
  EXPECT_EQ(window.grab().toImage(), page);
  QWidget* scrim = sheet.panel()->parentWidget();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : scrim,
                  Qt::Key_Escape);
  QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(answer(sheet), std::nullopt);
  sheet.setCovered(false);
  EXPECT_TRUE(sheet.panel()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), second);  // not the first, where it would start
  QTest::keyClick(second, Qt::Key_Escape);
  EXPECT_EQ(answer(sheet), kDismissed);
}

// Stands outside the fixture because its window has to die in the middle of the test, while the
// handle lives on.
TEST(OverlayOfAClosedWindow, AnswersDismissedSoNoWaiterHangs) {
  auto window = std::make_unique<QWidget>();
  window->resize(400, 300);
  window->show();
  const OverlayHandle h = showDialog(window.get(), DialogSpec{});
  window.reset();
  // No queued work is run here on purpose: the answer must be settled by the time the window's
  // destructor returns.
  ASSERT_TRUE(h.closed().isSettled());
  EXPECT_EQ(h.closed().result(), kDismissed);
  h.close(3);  // harmless once gone
}

// With no widget to show on, the caller still gets a handle, already answered, and can wait on it
// as on any other.
TEST(OverlayWithoutWindow, AnswersDismissedAtOnce) {
  const OverlayHandle h = showDialog(nullptr, DialogSpec{});
  ASSERT_TRUE(h.closed().isSettled());
  EXPECT_EQ(h.closed().result(), kDismissed);
}

}  // namespace
}  // namespace qp::ui

namespace qp::ui {
namespace {

using OverlayFitTest = OverlaysTest;

// What appears after the dialog opened (an error below a field) gets its room: the card grows
// instead of squeezing the field or cutting the text.
TEST_F(OverlayFitTest, ADialogTakesTheSizeOfWhatItShowsAfterItOpened) {
  auto* content = new QWidget;
  content->setFixedWidth(380);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit(content);
  field->setMinimumHeight(48);
  column->addWidget(field);
  auto* error = new TextLabel(QString(), activeTheme().text.bodyMedium, content);
  error->setObjectName(QStringLiteral("error"));
  // Hidden widgets take no room in a layout, so the height measured first is that of the dialog
  // without the error.
  error->hide();
  column->addWidget(error);
  DialogSpec spec;
  spec.title = QStringLiteral("Change password");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, kCancel},
                  {QStringLiteral("Test & save"), ButtonVariant::Filled, kConfirm}};
  const OverlayHandle dialog = showDialog(&anchor, spec);
  test::settleLayouts();
  const int before = dialog.panel()->height();

  // Too long for one line at the content's 380 px, so the card must allow for the wrapped height
  // and not for a single line.
  error->setText(QStringLiteral("The provider did not accept this password. With two-step "
                                "verification you need an app password."));
  error->show();
  test::settleLayouts();
  EXPECT_GT(dialog.panel()->height(), before);
  EXPECT_EQ(test::dialogFitProblems(dialog.panel()), std::vector<std::string>{});
  // The growth has to be shared above and below: a card that only grew downwards would be off
  // centre.
  EXPECT_NEAR(dialog.panel()->geometry().center().y(), window.height() / 2, 1);

  // A longer text later still fits; a shorter one gives the room back.
  error->setText(error->text() + u' ' + error->text());
  // The doubled text needs more lines still, and this time the label is already visible, so the
  // change of text alone must make the card grow.
  QApplication::processEvents();
  EXPECT_EQ(test::dialogFitProblems(dialog.panel()), std::vector<std::string>{});
  error->hide();
  test::settleLayouts();
  // Exactly the first height: no room may stay behind once the error is hidden.
  EXPECT_EQ(dialog.panel()->height(), before);
  dialog.close();
}

// Taller than the window, the card keeps inside it and its body scrolls; the buttons stay.
TEST_F(OverlayFitTest, ADialogTallerThanTheWindowScrollsInsideIt) {
  auto* content = new QWidget;
  content->setFixedSize(360, 1500);
  DialogSpec spec;
  spec.title = QStringLiteral("Licences");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Close"), ButtonVariant::Text, kCancel}};
  const OverlayHandle dialog = showDialog(&anchor, spec);
  test::settleLayouts();
  // At a window height of 600 the card may take at most 552 px.
  EXPECT_LE(dialog.panel()->height(), window.height() - 48);
  // The content keeps its full height, which shows that the body scrolls and does not squeeze it.
  EXPECT_EQ(content->height(), 1500);
  auto* body = dialog.panel()->findChild<QScrollArea*>(QStringLiteral("qpDialogBody"));
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->verticalScrollBar()->isVisible());
  QPushButton* close = button(dialog, QStringLiteral("Close"));
  // The button's corner is mapped into the card's coordinates; its whole rectangle must lie
  // inside, not pushed out by the tall body.
  EXPECT_TRUE(dialog.panel()->rect().contains(
      QRect(close->mapTo(dialog.panel(), QPoint()), close->size())));
  dialog.close();
}

// A control with no use for Return (a spin box) leaves it to the dialog's confirming button;
// a dialog without one keeps Return to its focused control.
TEST_F(OverlayFitTest, ReturnInAControlWithoutUseForItPressesTheConfirmingButton) {
  for (const bool confirming : {true, false}) {
    SCOPED_TRACE(confirming ? "with a confirming button" : "without");
    auto* box = new QSpinBox;
    DialogSpec spec;
    spec.title = QStringLiteral("Select time");
    spec.content = box;
    spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, kCancel},
                    {QStringLiteral("OK"), ButtonVariant::Text, 5, confirming}};
    const OverlayHandle dialog = showDialog(&anchor, spec);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The dialog gives its first focus to the content, so Return really starts at the spin box and
    // not at a button.
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answer(dialog), confirming ? std::optional(5) : std::nullopt);
    // Needed after the round without a confirming button, whose dialog is still open.
    dialog.close();
  }
}

TEST_F(OverlayFitTest, AButtonShowsItsAmpersandAsWritten) {
  DialogSpec spec;
  spec.title = QStringLiteral("Change password");
  spec.buttons = {{QStringLiteral("Test & save"), ButtonVariant::Filled, kConfirm}};
  const OverlayHandle dialog = showDialog(&anchor, spec);
  EXPECT_EQ(test::eatenAmpersands(dialog.panel()), std::vector<std::string>{});
  QPushButton* save = dialog.panel()->findChild<QPushButton*>();
  // Qt takes a single ampersand in a button's text as a mnemonic mark, so the check uses
  // literalText, the label as the user reads it, and not text().
  EXPECT_EQ(literalText(save), QStringLiteral("Test & save"));
  EXPECT_TRUE(save->shortcut().isEmpty());  // no Alt+S
  dialog.close();
}

}  // namespace
}  // namespace qp::ui
