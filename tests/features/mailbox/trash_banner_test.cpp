// The notice above the trash list: the server's retention, and the link to the settings.
#include "core/providers/settings_controller.h"
#include "core/router/route_table.h"
#include "core/theme/quillpost_theme.h"
#include "features/mailbox/trash_banner.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/theme_controller.h"

#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Shows a TrashBanner in a signed-in mailbox and checks its sentence against the retention held by
// the test server. SetUp adds its route override before a test calls startSignedIn, and the banner
// is created after that from the same scope. The tests then follow the text from its fallback
// through later settings, the link to the settings route and back, and pictures in both themes.
class TrashBannerTest : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    RoutePages pages;
    // A plain widget stands for the settings page, so the link test depends on the route alone.
    pages.settings = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
    extraOverrides = {
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
  }
  // The caller passes number and unit together, because one day needs the singular.
  static QString kept(const QString& days) {
    return u"Deleted mail is kept for "_s + days +
           u" (Settings), then permanently deleted from your provider."_s;
  }
  QString location() { return scope().read(routerProvider)->location().toString(); }
};

TEST_F(TrashBannerTest, SaysThirtyDaysUntilTheSettingsArriveThenTheServersRetention) {
  server.store().settings["trashRetentionDays"] = 7;
  auto answer = server.hold("GET", u"/settings"_s);
  startSignedIn();
  auto* banner = new TrashBanner(scope(), window.get());
  // Waits until the settings request is held at the server, so the 30 days checked next can't come
  // from the stored 7.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));
  EXPECT_EQ(banner->text(), kept(u"30 days"_s));
  answer->release();
  EXPECT_TRUE(spinUntil([&] { return banner->text() == kept(u"7 days"_s); }))
      << banner->text().toStdString();

  // Zero must read "0 days" and not fall back to 30. The store changes only on the server side, so
  // a refresh is needed to bring each value to the banner.
  for (const auto& [days, text] : {std::pair{1, u"1 day"_s}, std::pair{0, u"0 days"_s}}) {
    server.store().settings["trashRetentionDays"] = days;
    await(scope().notifier(settingsProvider)->refresh());
    EXPECT_TRUE(spinUntil([&] { return banner->text() == kept(text); }))
        << banner->text().toStdString();
  }
}

TEST_F(TrashBannerTest, SettingsLinkOpensTheSettingsOnTop) {
  startSignedIn();
  auto* banner = new TrashBanner(scope(), window.get());
  EXPECT_TRUE(banner->paragraph()->text().contains(u"<a href"_s));
  EXPECT_EQ(banner->paragraph()->textFormat(), Qt::RichText);
  const QString before = location();
  // Emits the label's signal directly, so no click position within the text is needed. The pop
  // afterwards shows that the earlier location was kept beneath the settings.
  Q_EMIT banner->paragraph()->linkActivated(u"settings"_s);
  EXPECT_EQ(location(), u"/settings"_s);
  scope().read(routerProvider)->pop();
  EXPECT_EQ(location(), before);
}

TEST_F(TrashBannerTest, PicturesInBothThemes) {
  startSignedIn();
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The style sheet belongs to the whole application and would reach later tests. Declared after
  // look, the guard runs before look is destroyed, even when an assertion returns early.
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  look.setMode(ui::ThemeMode::Light);
  QWidget page;
  page.setAutoFillBackground(true);
  auto* banner = new TrashBanner(scope(), &page);
  ASSERT_TRUE(spinUntil([&] { return banner->text() == kept(u"30 days"_s); }));
  // The width of 448 is the 480 page less 16 on each side. A widget without height-for-width
  // returns -1, in which case the size hint is used.
  banner->setGeometry(16, 12, 448, banner->heightForWidth(448) > 0
                                          ? banner->heightForWidth(448)
                                          : banner->sizeHint().height());
  // The extra 24 leaves 12 above and 12 below the banner.
  page.resize(480, banner->height() + 24);
  page.show();
  for (const bool dark : {false, true}) {
    look.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    // Lets pending style and paint events run before the picture is taken.
    QApplication::processEvents();
    writeScreenshot(&page, u"trash-banner-"_s + (dark ? u"dark"_s : u"light"_s));
  }
}

}  // namespace
}  // namespace qp::test
