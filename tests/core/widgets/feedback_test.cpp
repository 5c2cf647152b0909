/*
 * Checks the ways the app answers the user: confirm dialogs, snacks and the opening of external
 * links. The fixture supplies a shown window with a page in it, a messenger and a fake timer
 * service, so time and queued callbacks advance only when a test says so. Link tests replace the
 * launcher through a provider override, then read from the messenger what the user was told.
 * Answers arrive as futures, which need the queue run before they are looked at.
 */
#include "core/widgets/feedback.h"
#include "core/api/api_exception.h"
#include "helpers/await.h"
#include "helpers/fake_opener.h"
#include "platform/async/fake_timer_service.h"
#include "platform/state/scope.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace qp {
namespace {

class FeedbackTest : public testing::Test {
 protected:
  FeedbackTest() : messenger(&window, timers) {
    window.resize(900, 640);
    window.show();
  }

  // Runs the queued callbacks first, since an answer may still be waiting there. The result has
  // three states: nullopt while pending, otherwise the yes or no.
  std::optional<bool> settled(const Future<bool>& f) {
    FakeTimerService::runQueued();
    if (!f.isSettled()) return std::nullopt;
    return f.result();
  }

  // Looks through the overlays open on the window and gives the first button with that text, or
  // null if there is none.
  QPushButton* dialogButton(const QString& label) {
    for (const auto& overlay : ui::openOverlays(&window))
      for (auto* b : overlay.panel()->findChildren<QPushButton*>())
        if (b->text() == label) return b;
    return nullptr;
  }

  // The order of these members matters. The messenger is built from the window and the timers, so
  // it comes after them and is destroyed before them. The page is a child of the window and must
  // go first, or the window would try to delete a member.
  FakeTimerService timers;
  QWidget window;
  QWidget page{&window};
  ui::Messenger messenger;
};

TEST_F(FeedbackTest, ConfirmAnswersYesOnlyForItsConfirmButton) {
  enum class Leave { Confirm, Cancel, Escape, Scrim };
  for (const auto& [how, expected] :
       {std::pair{Leave::Confirm, true}, std::pair{Leave::Cancel, false},
        std::pair{Leave::Escape, false}, std::pair{Leave::Scrim, false}}) {
    SCOPED_TRACE(static_cast<int>(how));
    const Future<bool> answer =
        confirm(&page, QStringLiteral("Remove account?"),
                QStringLiteral("Its mail leaves this client."), QStringLiteral("Remove"), true);
    // The dialog is open but nobody has answered, so the future must still be pending.
    EXPECT_EQ(settled(answer), std::nullopt);
    // The scrim is the panel's parent. Taking the front overlay works because each round ends with
    // none left open.
    QWidget* scrim = ui::openOverlays(&window).front().panel()->parentWidget();
    switch (how) {
      case Leave::Confirm:
        QTest::mouseClick(dialogButton(QStringLiteral("Remove")), Qt::LeftButton);
        break;
      case Leave::Cancel:
        QTest::mouseClick(dialogButton(QStringLiteral("Cancel")), Qt::LeftButton);
        break;
      case Leave::Escape:
        QTest::keyClick(scrim, Qt::Key_Escape);
        break;
      case Leave::Scrim:
        // A point near the corner, so that the click lands beside the dialog's panel and not on
        // it.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
        break;
    }
    EXPECT_EQ(settled(answer), expected);
    EXPECT_TRUE(ui::openOverlays(&window).empty());
  }
}

TEST_F(FeedbackTest, ADestructiveConfirmButtonTakesTheErrorColours) {
  for (const bool destructive : {true, false}) {
    const Future<bool> answer =
        confirm(&page, QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("OK"), destructive);
    QPushButton* ok = dialogButton(QStringLiteral("OK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->property("qpVariant").toString(), destructive ? u"destructive" : u"filled");
    EXPECT_EQ(dialogButton(QStringLiteral("Cancel"))->property("qpVariant").toString(), u"text");
    // Closing the overlay from code counts as a no, and it clears the window for the next round,
    // which looks for the same labels.
    ui::openOverlays(&window).front().close();
    EXPECT_EQ(settled(answer), false);
  }
}

TEST_F(FeedbackTest, TwoSnacksInARowLeaveOnlyTheSecond) {
  showSnack(&page, QStringLiteral("Saved"));
  showSnack(&page, QStringLiteral("Deleted"));
  EXPECT_EQ(messenger.currentSnackText(), u"Deleted");
  // The second snack replaces the first rather than queueing behind it.
  EXPECT_EQ(messenger.waitingSnacks(), 0);
  // A snack stays for 4000 ms: it is still there at 3999 and gone one later. The further hour
  // shows that the first one does not come back.
  timers.advance(3999ms);
  EXPECT_EQ(messenger.currentSnackText(), u"Deleted");
  timers.advance(1ms);
  EXPECT_TRUE(messenger.currentSnackText().isEmpty());
  timers.advance(1h);
  EXPECT_TRUE(messenger.currentSnackText().isEmpty());
}

TEST_F(FeedbackTest, AnErrorSnackDescribesTheFailure) {
  showErrorSnack(&page, std::make_exception_ptr(ApiException(0, QStringLiteral("timeout"), {})));
  EXPECT_EQ(messenger.currentSnackText(),
            u"The server did not respond in time. Check your connection.");
}

class OpenLinkTest : public FeedbackTest {
 protected:
  // Runs openLink with the given launcher in place of the system's. The future must settle without
  // an error whatever the launcher does, because a failure is told to the user in a snack and not
  // to the caller.
  void open(OpenExternalLink launcher, const char* url = "https://example.com/help") {
    state::Scope scope({openExternalLinkProvider.overrideWithValue(std::move(launcher))});
    Future<void> done = openLink(&page, scope, QUrl(QString::fromLatin1(url)));
    FakeTimerService::runQueued();
    ASSERT_TRUE(done.isSettled());
    EXPECT_FALSE(done.hasError());
  }
};

TEST_F(OpenLinkTest, SaysSoWhenTheSystemCouldNotOpenTheAddress) {
  const OpenExternalLink refuses = [](const QUrl&) { return ready(false); };
  const OpenExternalLink failsLater = [](const QUrl&) {
    Promise<bool> p;
    // The future is already rejected when it is handed over; the next launcher throws before there
    // is any future. Both must end in the same snack.
    p.reject(std::make_exception_ptr(std::runtime_error("no handler")));
    return p.future();
  };
  // The return type is spelled out because a lambda that only throws would be deduced to return
  // void.
  const OpenExternalLink throwsAtOnce = [](const QUrl&) -> Future<bool> {
    throw std::runtime_error("launch failed");
  };
  for (const auto& launcher : {refuses, failsLater, throwsAtOnce}) {
    // The expected text is the same in each round, so a snack left from the last one would hide a
    // missing one.
    messenger.clearSnacks();
    open(launcher);
    EXPECT_EQ(messenger.currentSnackText(), u"Could not open https://example.com/help");
  }
}

TEST_F(OpenLinkTest, StaysQuietWhenItOpenedOrThePageHasGone) {
  QList<QUrl> opened;
  open([&](const QUrl& url) {
    opened << url;
    return ready(true);
  });
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/help"))});
  EXPECT_TRUE(messenger.currentSnackText().isEmpty());

  // The launcher now refuses, which would bring up a snack on a visible page; on a hidden one
  // nothing may appear.
  page.hide();
  open([](const QUrl&) { return ready(false); });
  EXPECT_TRUE(messenger.currentSnackText().isEmpty());
}

// The system's launcher with the desktop's opener behind it: what the opener reports reaches
// the page that asked.
TEST_F(OpenLinkTest, SaysSoWhenTheDesktopsOpenerFails) {
  // The bodies stand for success, a failing exit status and a process ended by a signal, which has
  // no exit status of its own. In a shell, $$ is its own process id.
  for (const auto& [body, snack] : {std::pair{u"exit 0", u""},
                                    std::pair{u"exit 3", u"Could not open https://example.com/help"},
                                    std::pair{u"kill -KILL $$", u"Could not open https://example.com/help"}}) {
    SCOPED_TRACE(QString::fromUtf16(body).toStdString());
    messenger.clearSnacks();
    test::FakeOpener xdgOpen;
    state::Scope scope({openExternalLinkProvider.overrideWithValue(
        OpenExternalLink(xdgOpen.launcher(timers, QString::fromUtf16(body))))});
    test::await(openLink(&page, scope, QUrl(QStringLiteral("https://example.com/help"))));
    EXPECT_EQ(xdgOpen.recordedArgs(), u"https://example.com/help");
    EXPECT_EQ(messenger.currentSnackText(), QString::fromUtf16(snack));
  }
}

TEST_F(OpenLinkTest, TheSystemLauncherRefusesSchemesOutsideTheAllowList) {
  // No override here, so the provider gives its default launcher. A refusal is an ordinary false,
  // neither an error nor an answer left pending.
  state::Scope scope;
  const OpenExternalLink launch = scope.read(openExternalLinkProvider);
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
    const Future<bool> answer = launch(QUrl(QString::fromLatin1(url)));
    EXPECT_EQ(settled(answer), false) << url;
  }
}

TEST(QuillpostLinks, AreWebAddresses) {
  for (const QUrl* url : {&QuillpostLinks::docs(), &QuillpostLinks::googleAppPasswords(),
                          &QuillpostLinks::microsoftSetup(), &QuillpostLinks::pushSetup()}) {
    EXPECT_TRUE(url->isValid());
    EXPECT_EQ(url->scheme(), u"https");
  }
  // Repeated calls must give the same object; the loop above also relies on references, as it
  // keeps their addresses.
  EXPECT_EQ(&QuillpostLinks::docs(), &QuillpostLinks::docs());
}

}  // namespace
}  // namespace qp
