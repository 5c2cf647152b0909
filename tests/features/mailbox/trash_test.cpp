/*
 * Drives the question asked before the trash is emptied, from the open dialog to the requests it
 * causes on a fake server. The fixture puts two messages in the trash and one beside them, signs
 * in and loads both the trash list and the counts. A test then opens the dialog with
 * confirmEmptyTrash, answers it by result or by key, and awaits the outcome afterwards, since the
 * wait cannot end while the dialog stands open. Request counts taken before an action are compared
 * with those after it to show what was sent or refreshed.
 */
#include "features/mailbox/trash.h"

#include "core/providers/counts_controller.h"
#include "core/theme/quillpost_theme.h"
#include "helpers/screenshot.h"
#include "features/mailbox/mail_icons.h"
#include "mailbox_fixture.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

const MessageQuery kTrash{.view = MailView::trash};

class EmptyTrash : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    seedMessages(2, {{"location", "trash"}});
    // Pushed without the trash location, so the dialog and the snack must still say 2, not 3.
    server.store().messages.push_back(messageAt(u"kept"_s, 9));
    startSignedIn();
    loadedList(kTrash);
    keep(countsProvider);
    loaded(countsProvider);
  }
  // Answers the one open dialog; answers its texts, a line each.
  QString answerDialog(int result) {
    auto dialogs = ui::openOverlays(window.get());
    // Stops here because index 0 below needs a dialog; the empty text returned makes the caller's
    // text checks fail too.
    if (dialogs.size() != 1) {
      ADD_FAILURE() << "expected one dialog, found " << dialogs.size();
      return {};
    }
    QString text;
    for (const auto* label : dialogs[0].panel()->findChildren<ui::TextLabel*>())
      text += label->text() + u'\n';
    // Closed after the texts are read, as the labels belong to the dialog's panel.
    dialogs[0].close(result);
    return text;
  }
};

TEST_F(EmptyTrash, ConfirmedEmptiesSaysHowManyAndRefreshesListAndCounts) {
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The style sheet is application-wide, so it is cleared on leaving, also when an ASSERT returns
  // early.
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  look.setMode(ui::ThemeMode::Light);
  auto emptying = confirmEmptyTrash(window.get(), scope());
  {
    const auto dialogs = ui::openOverlays(window.get());
    ASSERT_EQ(dialogs.size(), 1u);
    auto* icon = dialogs[0].panel()->findChild<ui::IconView*>(u"qpDialogIcon"_s);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon(), mail_icons::deleteForever);
    // "Delete forever" filled in the error colour, as the user sees it.
    QAbstractButton* purge = nullptr;
    for (auto* b : dialogs[0].panel()->findChildren<QAbstractButton*>())
      if (b->text() == u"Delete forever") purge = b;
    ASSERT_NE(purge, nullptr);
    QCoreApplication::processEvents();
    // Sampled at half the width but 3 px from the top, to hit the button's fill and not the
    // letters of its label.
    EXPECT_EQ(purge->grab().toImage().pixelColor(purge->width() / 2, 3),
              ui::activeTheme().colors.error);
    writeScreenshot(window.get(), u"empty-trash-dialog"_s);
  }
  const QString dialog = answerDialog(1);
  EXPECT_TRUE(dialog.contains(u"Empty Recently deleted?"_s)) << dialog.toStdString();
  EXPECT_TRUE(dialog.contains(emptyTrashMessage(2))) << dialog.toStdString();
  await(emptying);
  EXPECT_EQ(requestsTo("POST", "/messages/trash/empty"), 1);
  EXPECT_EQ(snackText(), u"2 messages deleted forever"_s);
  EXPECT_TRUE(spinUntil([&] { return shown(kTrash).isEmpty(); }));
  // Read before the clock moves, so that the request waited for is one more than those already
  // sent.
  const int counts = requestsTo("GET", "/counts");
  advance(300);
  EXPECT_TRUE(waitForRequests("GET", "/counts", counts + 1));
}

TEST_F(EmptyTrash, CancelledOrDismissedSendsAndRefreshesNothing) {
  for (int answer : {0, ui::kDismissed}) {
    const int lists = requestsTo("GET", "/messages");
    auto emptying = confirmEmptyTrash(window.get(), scope());
    answerDialog(answer);
    await(emptying);
    // The same step that brings the counts refresh after a confirmed answer, so a delayed refresh
    // would show here.
    advance(300);
    EXPECT_EQ(requestsTo("POST", "/messages/trash/empty"), 0);
    EXPECT_EQ(requestsTo("GET", "/messages"), lists);
  }
}

// Keys as the user presses them, on the focused widget of the window.
TEST_F(EmptyTrash, ReturnAndEscapeKeepTheTrash) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    auto emptying = confirmEmptyTrash(window.get(), scope());
    auto* focused = qobject_cast<QAbstractButton*>(window->focusWidget());
    ASSERT_NE(focused, nullptr);
    // Return presses the focused button, so the focus on Cancel is what keeps the trash.
    EXPECT_EQ(focused->text(), u"Cancel"_s);
    QTest::keyClick(focused, key);
    await(emptying);
    EXPECT_TRUE(ui::openOverlays(window.get()).empty());
  }
  // Lets requests under way arrive first; a count of 0 taken too early would prove nothing.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("POST", "/messages/trash/empty"), 0);
}

TEST_F(EmptyTrash, FailureIsReportedAndTheListRefreshedAllTheSame) {
  server.script("POST", u"/messages/trash/empty"_s,
                FakeAnswer::error(500, u"oops"_s, u"Disk full"_s));
  const int lists = requestsTo("GET", "/messages");
  auto emptying = confirmEmptyTrash(window.get(), scope());
  answerDialog(1);
  await(emptying);
  EXPECT_EQ(snackText(), u"Couldn't empty Recently deleted. Disk full"_s);
  // The failed POST must not skip the refresh: one list request more than before is expected.
  EXPECT_TRUE(waitForRequests("GET", "/messages", lists + 1));
}

}  // namespace
}  // namespace qp::test
