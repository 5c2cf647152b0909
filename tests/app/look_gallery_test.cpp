// The whole window over the sample data at a short 720 px window, narrow and wide, light and
// dark: the screens whose look is easy to get wrong, each written as a PNG to look at.
#include "core/widgets/feedback.h"
#include "features/auth/login_screen.h"
#include "features/settings/settings_kit.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "shell_fixture.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

class LookGallery : public test::ShellFixture,
                    public testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  int width() const { return std::get<0>(GetParam()); }
  ThemeMode theme() const { return std::get<1>(GetParam()) ? ThemeMode::dark : ThemeMode::light; }
  ThemeMode otherTheme() const {
    return theme() == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
  }
  QString shotName(const char* what) const {
    return QString::fromLatin1(what) + u"-%1x720-"_s.arg(width()) +
           (theme() == ThemeMode::dark ? u"dark"_s : u"light"_s);
  }

  void signedIn() {
    startSignedIn(width());
    app->resize(width(), 720);
    setTheme(theme());
    ASSERT_TRUE(inboxLoaded());
  }
  QWidget* topPage(const QString& path) {
    QWidget* page = nullptr;
    EXPECT_TRUE(test::spinUntil([&] {
      page = router().topPage();
      return location() == path && page && page->isVisible();
    }));
    return page;
  }
  // Once pages have faded in and nothing on screen still spins.
  void settledShot(const char* what) {
    EXPECT_TRUE(test::spinUntil([&] {
      for (QWidget* w : app->findChildren<QWidget*>()) {
        if (qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())) return false;
        if (qobject_cast<ui::CircularProgress*>(w) && w->isVisible()) return false;
      }
      return true;
    }));
    shoot(shotName(what));
  }
  QRect inWindow(const QWidget* w) const {
    return w->visibleRegion().boundingRect().translated(w->mapTo(app.get(), QPoint(0, 0)));
  }
};

// The inbox with its account tints, a message with its tag pill and reply buttons, and a snack
// bar over it that keeps clear of those buttons.
TEST_P(LookGallery, TheInboxAndAMessageWithASnackBar) {
  signedIn();
  settledShot("inbox");

  const QString id = inboxIds().first();
  QWidget* reading = nullptr;
  if (pane()) {
    select(id);
    ASSERT_TRUE(test::spinUntil([&] { return paneSubject() == subjectOf(id); }));
    reading = pane();
  } else {
    clickRow(id);
    reading = topPage(Routes::message(id));
    ASSERT_NE(reading, nullptr);
  }
  // The view builds its content afresh as the message changes (marked read): look it up each time.
  const auto replies = [&]() -> QWidget* {
    for (QWidget* w : reading->findChildren<QWidget*>(u"replyButtons"_s))
      if (w->isVisible()) return w;
    return nullptr;
  };
  ASSERT_TRUE(test::spinUntil([&] { return replies() != nullptr; }));
  settledShot("message");

  app->messenger()->replaceSnack(ui::SnackSpec{.text = u"Archived"_s,
                                               .actionLabel = u"Undo"_s,
                                               .actionContext = app.get(),
                                               .onAction = [] {},
                                               .duration = std::nullopt});
  ASSERT_NE(app->messenger()->currentSnackWidget(), nullptr);
  settledShot("message-snack");
  ASSERT_NE(replies(), nullptr);
  EXPECT_FALSE(app->messenger()->snackRect().intersects(inWindow(replies())));
  app->messenger()->clearSnacks();
}

// Rows of a caption and its control, segmented buttons and drop-downs, the ring of a focused
// back button, and a dialog opened before the theme changed.
TEST_P(LookGallery, TheSettingsTheRuleEditorAndADialogAfterAThemeChange) {
  signedIn();
  router().push(Routes::settings).detach();
  QWidget* settings = topPage(Routes::settings);
  ASSERT_NE(settings, nullptr);
  settledShot("settings");
  // Further down: the theme and density as segmented buttons, each row a caption and a control.
  auto* density = settings->findChildren<kit::SegmentedChoice*>().value(1);
  auto* scroll = settings->findChild<QScrollArea*>();
  ASSERT_NE(density, nullptr);
  ASSERT_NE(scroll, nullptr);
  scroll->ensureWidgetVisible(density, 0, 120);
  settledShot("settings-appearance");

  const QString editor = Routes::settings + u"/rules/edit"_s;
  router().push(editor).detach();
  QWidget* page = topPage(editor);
  ASSERT_NE(page, nullptr);
  app->activateWindow();
  auto* back = page->findChild<QToolButton*>(u"backButton"_s);
  ASSERT_NE(back, nullptr);
  back->setFocus(Qt::TabFocusReason);
  settledShot("rule-editor");

  setTheme(otherTheme());
  const Future<bool> answer =
      confirm(app.get(), u"Delete this rule?"_s, u"Messages it sorted stay where they are."_s,
              u"Delete"_s, true);
  ASSERT_FALSE(ui::openOverlays(app.get()).empty());
  setTheme(theme());
  settledShot("dialog-after-theme-change");
  ui::openOverlays(app.get()).front().close();
  EXPECT_TRUE(test::spinUntil([&] { return answer.isSettled(); }));
}

TEST_P(LookGallery, TheSendFailureBanner) {
  server.store().outbox.push_back({{"id", "out_1"},
                                   {"accountId", "acc_work"},
                                   {"status", "failed"},
                                   {"sendAt", "2024-05-01T09:30:00.000Z"},
                                   {"sentAt", nullptr},
                                   {"error", "Mailbox full"},
                                   {"to", test::Json::array()},
                                   {"cc", test::Json::array()},
                                   {"bcc", test::Json::array()},
                                   {"subject", "Invoice"},
                                   {"createdAt", "2024-05-01T09:00:00.000Z"}});
  signedIn();
  app->lifecycleChanged(AppLifecycle::resumed);
  ASSERT_TRUE(test::spinUntil([&] { return app->messenger()->currentBannerWidget() != nullptr; }));
  settledShot("send-failure-banner");
}

// Wide, the brand panel fits beside the form without a scroll bar; narrow, the form stands alone.
TEST_P(LookGallery, TheSignInScreen) {
  systemTheme.setDark(theme() == ThemeMode::dark);
  start(QSize(width(), 720));
  auto* login = app->findChild<LoginScreen*>();
  ASSERT_NE(login, nullptr);
  QCoreApplication::processEvents();
  if (width() >= 1000) {
    for (auto* scroll : login->findChildren<QScrollArea*>()) {
      if (!scroll->isVisible()) continue;
      EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << scroll->objectName().toStdString();
    }
  }
  settledShot("sign-in");
}

INSTANTIATE_TEST_SUITE_P(ThemesAndWidths, LookGallery,
                         testing::Combine(testing::Values(600, 1400), testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace qp
