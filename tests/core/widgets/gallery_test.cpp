// Writes PNGs of the shared components, light and dark, under test-output/screenshots.
#include "core/theme/quillpost_theme.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/quillpost_mark.h"
#include "core/widgets/settings_blocks.h"
#include "helpers/screenshot.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/clock_settings.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace std::chrono_literals;

namespace qp {
namespace {

class Gallery : public testing::TestWithParam<bool> {
 protected:
  Gallery() : controller(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr) {
    if (qEnvironmentVariableIsEmpty("QP_TEST_OUTPUT"))
      qputenv("QP_TEST_OUTPUT", QByteArrayLiteral(QP_TEST_OUTPUT_DIR));
    controller.setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
  }
  ~Gallery() override {
    controller.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  }

  QString suffix() const { return GetParam() ? QStringLiteral("-dark") : QStringLiteral("-light"); }

  void snapshot(QWidget& w, const QString& name) {
    w.setAutoFillBackground(true);
    w.show();
    QApplication::processEvents();
    const QString path = test::writeScreenshot(&w, name + suffix());
    ASSERT_FALSE(path.isEmpty());
    EXPECT_GT(QFileInfo(path).size(), 1000);
  }

  static Tag tag(const char* name, const char* color) {
    Tag t;
    t.name = QString::fromUtf8(name);
    t.color = QString::fromLatin1(color);
    return t;
  }

  ui::ThemeController controller;
};

TEST_P(Gallery, SharedComponents) {
  QWidget page;
  page.resize(760, 900);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* top = new QHBoxLayout();
  top->addWidget(new QuillpostMark(72));
  top->addWidget(new QuillpostMark(64));
  top->addSpacing(16);
  for (const auto& [email, name] :
       {std::pair{"abc@example.com", "Ada Byron"}, std::pair{"zoe@example.org", "Zoë Ölund"},
        std::pair{"noreply@shop.example", ""}})
    top->addWidget(
        new SenderAvatar(Address{*name ? std::optional(QString::fromUtf8(name)) : std::nullopt,
                                 QString::fromLatin1(email)},
                         40));
  top->addWidget(new SenderAvatar(std::nullopt, 40));
  for (const int size : {8, 10, 12, 14})
    top->addWidget(new AccountDot(QColor::fromRgba(0xFF6EDDB9), size), 0, Qt::AlignVCenter);
  top->addStretch(1);
  column->addLayout(top);

  auto* chips = new QHBoxLayout();
  chips->addWidget(new TagChip(tag("Work", "#8AB4F8")));
  chips->addWidget(new TagChip(
      tag("Receipts", "#F5E485"), false, [] {}, [] {}));
  chips->addWidget(new TagChip(tag("Family", "#FF98B8"), true));
  chips->addWidget(
      new TagChip(tag("A very long tag name that goes on", "#94AE84"), true, {}, [] {}));
  chips->addStretch(1);
  column->addLayout(chips);
  chips = new QHBoxLayout();
  auto* on = new ui::Switch();
  on->setChecked(true);
  chips->addWidget(on);
  chips->addWidget(new ui::Switch());
  auto* busy = new QPushButton(QStringLiteral("Signing in"));
  ui::setButtonVariant(busy, ui::ButtonVariant::Filled);
  busy->setFixedWidth(120);
  chips->addWidget(busy);
  chips->addStretch(1);
  column->addLayout(chips);

  auto* buttons = new QHBoxLayout();
  for (const auto& [label, variant] : {std::pair{"Filled", ui::ButtonVariant::Filled},
                                       std::pair{"Tonal", ui::ButtonVariant::Tonal},
                                       std::pair{"Outlined", ui::ButtonVariant::Outlined},
                                       std::pair{"Text", ui::ButtonVariant::Text},
                                       std::pair{"Delete", ui::ButtonVariant::Destructive}}) {
    auto* b = new QPushButton(QString::fromLatin1(label));
    ui::setButtonVariant(b, variant);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);

  auto* guide = new QWidget();
  auto* steps = new QVBoxLayout(guide);
  steps->setContentsMargins(0, 0, 0, 0);
  steps->addWidget(GuideStep::text(1, QStringLiteral("Open your Google account's security page.")));
  steps->addWidget(GuideStep::text(
      2, QStringLiteral(
             "Create an app password for Quillpost and paste it here; it is shown only once.")));
  column->addWidget(new SettingsSection(
      QStringLiteral("Set-up guide"), {new SectionPadding(guide)}, false,
      new ui::TextLabel(QStringLiteral("App passwords need two-step verification."),
                        ui::activeTheme().text.bodySmall)));

  std::vector<QWidget*> rows;
  for (const char* row : {"Signature", "Sync every 5 minutes", "Remote images"}) {
    auto* label = new ui::TextLabel(QString::fromLatin1(row), ui::activeTheme().text.bodyLarge);
    label->setContentsMargins(16, 12, 16, 12);
    rows.push_back(label);
  }
  column->addWidget(new SettingsSection(QStringLiteral("Account"), rows, true));

  auto* views = new QHBoxLayout();
  auto* empty = new EmptyState(ui::Icon::Inbox, QStringLiteral("Nothing here"),
                               QStringLiteral("Messages you archive show up here."));
  auto* error = new ErrorView(std::make_exception_ptr(std::runtime_error("x")), [] {});
  auto* loading = new LoadingView();
  for (QWidget* v : {static_cast<QWidget*>(empty), static_cast<QWidget*>(error),
                     static_cast<QWidget*>(loading)}) {
    v->setFixedHeight(260);
    views->addWidget(v);
  }
  column->addLayout(views);
  column->addStretch(1);
  setButtonBusy(busy, true);
  snapshot(page, QStringLiteral("components"));
}

TEST_P(Gallery, NoticesOfEachTone) {
  QWidget page;
  page.resize(560, 420);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(Notice::text(QStringLiteral("Your server runs an older version."),
                                 NoticeTone::info, QStringLiteral("Good to know")));
  column->addWidget(Notice::text(QStringLiteral("The account is connected."), NoticeTone::success));
  column->addWidget(new Notice(
      new ui::TextLabel(QStringLiteral("This server uses plain HTTP. Your password would travel "
                                       "unencrypted."),
                        ui::activeTheme().text.bodyMedium),
      NoticeTone::warning, std::nullopt, QStringLiteral("Not secure"),
      {new QPushButton(QStringLiteral("Use HTTPS")), new QPushButton(QStringLiteral("Continue"))}));
  column->addWidget(Notice::text(QStringLiteral("Wrong username or password."), NoticeTone::error));
  column->addStretch(1);
  snapshot(page, QStringLiteral("notices"));
}

TEST_P(Gallery, ConfirmDialogAndSnackBar) {
  FakeTimerService timers;
  QWidget window;
  window.resize(720, 520);
  ui::Messenger messenger(&window, timers);
  auto* body = new QVBoxLayout(&window);
  body->addWidget(new EmptyState(ui::Icon::Inbox, QStringLiteral("Inbox"),
                                 QStringLiteral("Everything is read.")));
  window.setAutoFillBackground(true);
  window.show();
  const Future<bool> answer =
      confirm(&window, QStringLiteral("Delete forever?"),
              QStringLiteral("These 3 messages will be deleted for good. This cannot be undone."),
              QStringLiteral("Delete"), true);
  snapshot(window, QStringLiteral("confirm-dialog"));
  ui::openOverlays(&window).front().close();

  ui::SnackSpec snack;
  snack.text = QStringLiteral("Archived 3 messages");
  snack.actionLabel = QStringLiteral("Undo");
  snack.duration = 5s;
  messenger.showSnack(snack);
  messenger.showBanner({QStringLiteral("Connection lost. Trying again…"),
                        ui::Icon::CloudOff,
                        {{QStringLiteral("Retry"), [] {}}}});
  snapshot(window, QStringLiteral("snack-bar"));
}

TEST_P(Gallery, LogoMarkLarge) {
  QWidget page;
  page.resize(288, 288);
  auto* box = new QVBoxLayout(&page);
  box->addWidget(new QuillpostMark(256), 0, Qt::AlignCenter);
  snapshot(page, QStringLiteral("logo"));
}

INSTANTIATE_TEST_SUITE_P(Themes, Gallery, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qp
