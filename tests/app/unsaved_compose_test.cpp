// What happens to a compose screen with changes when the window closes or the session ends:
// it is saved as a draft first, and asks as its own close does when the server cannot take it.
#include "shell_fixture.h"

#include "core/router/route_table.h"
#include "features/compose/compose_screen.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qp::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Each test begins signed in, in a window 1280 wide with its inbox loaded, so the requests and
// drafts it then looks at come from the compose screen.
class UnsavedCompose : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    startSignedIn(1280);
    ASSERT_TRUE(inboxLoaded());
  }

  // Waits for a compose screen that is loaded, visible and idle, and returns null when none
  // appears in time, so callers check the result. Pass a screen as other to skip it. The QPointer
  // turns null if that screen is deleted meanwhile, so the comparison does not use a dangling
  // pointer.
  ComposeScreen* shownCompose(QPointer<ComposeScreen> other = nullptr) {
    ComposeScreen* screen = nullptr;
    spinUntil([&] {
      for (ComposeScreen* s : app->findChildren<ComposeScreen*>())
        if (s != other && s->isLoaded() && s->isVisible() && !s->isBusy()) screen = s;
      return screen != nullptr;
    });
    return screen;
  }
  ComposeScreen* openCompose() {
    // The result of the push is not awaited; the wait for a usable screen is in shownCompose().
    router().push(Routes::compose, ComposeArgs{}).detach();
    return shownCompose();
  }
  // Types with key events, so the screen sees the changes as a user's edits. The text is added to
  // what the fields already hold.
  void write(ComposeScreen* screen, const QString& subject) {
    screen->toField()->input()->setFocus();
    QTest::keyClicks(screen->toField()->input(), u"ann@x.org"_s);
    screen->subjectEdit()->setFocus();
    QTest::keyClicks(screen->subjectEdit(), subject);
  }
  // Keeps repeated subjects, so a count of 1 in a test also rules out a second copy of the draft.
  QStringList draftSubjects() {
    QStringList subjects;
    for (const auto& m : server.store().messages)
      if (m.value("location", "") == "drafts")
        subjects.append(QString::fromStdString(m["subject"].get<std::string>()));
    return subjects;
  }
  // The last open overlay is the one on top. Null means that no question is being asked.
  QWidget* dialog() const {
    auto open = ui::openOverlays(app.get());
    return open.empty() ? nullptr : open.back().panel();
  }
  // The question may come up only after a save has failed, so this waits for the button. It looks
  // in the topmost overlay alone and matches the whole label.
  void pressInDialog(const QString& text) {
    QAbstractButton* found = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      if (QWidget* top = dialog())
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
          if (b->text() == text && b->isVisible()) found = b;
      return found != nullptr;
    }));
    QTest::mouseClick(found, Qt::LeftButton);
  }
  int requestCount(const char* method, const QString& path) const {
    return int(server.requestsTo(method, path).size());
  }
};

TEST_F(UnsavedCompose, ClosingTheWindowSavesTheDraftFirst) {
  ComposeScreen* screen = openCompose();
  ASSERT_NE(screen, nullptr);
  write(screen, u"Half a plan"_s);
  // The first close is refused, and the window closes by itself once the server has the draft. The
  // test therefore waits for it to hide and does not call close() again.
  EXPECT_FALSE(app->close());  // held open while the draft is saved
  ASSERT_TRUE(spinUntil([&] { return !app->isVisible(); }));
  EXPECT_EQ(draftSubjects().count(u"Half a plan"_s), 1);
  EXPECT_EQ(requestCount("PUT", u"/drafts"_s), 1);
}

TEST_F(UnsavedCompose, AWindowWithoutChangesClosesAtOnce) {
  ASSERT_NE(openCompose(), nullptr);
  EXPECT_TRUE(app->close());
  // A compose screen that nobody has typed in must not leave an empty draft on the server.
  EXPECT_EQ(requestCount("PUT", u"/drafts"_s), 0);
}

TEST_F(UnsavedCompose, AServerThatDoesNotAnswerGetsTheQuestionInstead) {
  ComposeScreen* screen = openCompose();
  ASSERT_NE(screen, nullptr);
  write(screen, u"Half a plan"_s);
  // The server takes the request but keeps its answer back until release().
  auto saving = server.hold("PUT", u"/drafts"_s);
  EXPECT_FALSE(app->close());
  // The clock may move only after the save has reached the server; otherwise the time would not be
  // spent waiting for the answer.
  ASSERT_TRUE(spinUntil([&] { return saving->held() == 1; }));
  // No question after 4900 ms, but one after 4900 + 200 = 5100 ms, so the limit for the save lies
  // between the two.
  timers->advance(4900ms);
  EXPECT_EQ(dialog(), nullptr);
  timers->advance(200ms);
  ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
  EXPECT_TRUE(app->isVisible());
  pressInDialog(u"Cancel"_s);
  ASSERT_TRUE(spinUntil([&] { return dialog() == nullptr; }));
  EXPECT_TRUE(app->isVisible());
  // Cancel gives the user the screen back with the text unchanged.
  EXPECT_EQ(screen->subjectEdit()->text(), u"Half a plan"_s);

  // The late answer arrives: the next close finds that draft and replaces it.
  saving->release();
  // The client has to take in the late answer before the next close. Only then does it know of the
  // stored draft, and the count of 1 below shows that no second one was made.
  ASSERT_TRUE(network->settle());
  EXPECT_FALSE(app->close());
  ASSERT_TRUE(spinUntil([&] { return !app->isVisible(); }));
  EXPECT_EQ(draftSubjects().count(u"Half a plan"_s), 1);
}

TEST_F(UnsavedCompose, DiscardInTheQuestionEndsTheClose) {
  ComposeScreen* screen = openCompose();
  ASSERT_NE(screen, nullptr);
  write(screen, u"Half a plan"_s);
  // An error answer brings the question at once, so this test does not move the clock. It is
  // scripted before the close that sends the request.
  server.script("PUT", u"/drafts"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s));
  EXPECT_FALSE(app->close());
  pressInDialog(u"Discard"_s);
  ASSERT_TRUE(spinUntil([&] { return !app->isVisible(); }));
  EXPECT_EQ(draftSubjects().count(u"Half a plan"_s), 0);
}

TEST_F(UnsavedCompose, SigningOutSavesTheOpenDraftWhileTheSessionHolds) {
  ComposeScreen* screen = openCompose();
  ASSERT_NE(screen, nullptr);
  write(screen, u"Half a plan"_s);
  // Not awaited here, since the sign-out first has to save the draft. The change of page shows
  // that it has gone through.
  auto signingOut = scope().notifier(sessionProvider)->logout();
  ASSERT_TRUE(spinUntil([&] { return location() == u"/login"_s; }));
  EXPECT_EQ(draftSubjects().count(u"Half a plan"_s), 1);
  // Keeps the last part of each matching path in order of arrival, so a path ending in
  // /auth/logout becomes "logout". The draft must come first, because the server takes it only
  // while the session is valid.
  QStringList order;
  for (const RecordedRequest& r : server.requests())
    if (r.path.endsWith("/drafts") || r.path.endsWith("/auth/logout"))
      order.append(QString::fromLatin1(r.path.mid(r.path.lastIndexOf('/') + 1)));
  EXPECT_EQ(order, (QStringList{u"drafts"_s, u"logout"_s}));
}

TEST_F(UnsavedCompose, StayingInTheQuestionKeepsTheSession) {
  ComposeScreen* screen = openCompose();
  ASSERT_NE(screen, nullptr);
  write(screen, u"Half a plan"_s);
  server.script("PUT", u"/drafts"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s));
  auto signingOut = scope().notifier(sessionProvider)->logout();
  pressInDialog(u"Cancel"_s);
  // A sign-out that the user stops still has to finish, or its caller would wait for good.
  ASSERT_TRUE(spinUntil([&] { return signingOut.isSettled(); }));
  EXPECT_TRUE(scope().read(sessionProvider).isLoggedIn());
  EXPECT_EQ(requestCount("POST", u"/auth/logout"_s), 0);
  // The same screen object, so the user goes on in the text they were writing and not in a
  // reopened copy.
  EXPECT_EQ(shownCompose(), screen);
}

TEST_F(UnsavedCompose, ClosingAfterTheUndoOfASendKeepsTheMessage) {
  ComposeScreen* screen = openCompose();
  ASSERT_NE(screen, nullptr);
  // The first screen may be deleted once the message is sent. The QPointer keeps it apart from the
  // reopened one without pointing at freed memory.
  const QPointer<ComposeScreen> first(screen);
  write(screen, u"Sent too soon"_s);
  QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
  QWidget* snack = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    snack = app->messenger()->currentSnackWidget();
    // The text is checked too, so that the click does not land on some other message shown at the
    // bottom.
    return snack && app->messenger()->currentSnackText() == u"Sending…"_s;
  }));
  QTest::mouseClick(snack->findChildren<QAbstractButton*>().first(), Qt::LeftButton);
  // The server has taken the message back out of the outbox: the reopened screen holds it alone.
  ComposeScreen* again = shownCompose(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->subjectEdit()->text(), u"Sent too soon"_s);
  // Nobody has typed in the reopened screen, yet it counts as changed: closing without a save
  // would lose the message.
  EXPECT_FALSE(app->close());
  ASSERT_TRUE(spinUntil([&] { return !app->isVisible(); }));
  EXPECT_EQ(draftSubjects().count(u"Sent too soon"_s), 1);
}

}  // namespace
}  // namespace qp::test
