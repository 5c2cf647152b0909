// Writes PNGs of the shared components, light and dark, under test-output/screenshots.
#include "core/theme/quillpost_theme.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/form_field.h"
#include "core/widgets/quillpost_mark.h"
#include "core/widgets/settings_blocks.h"
#include "helpers/await.h"
#include "helpers/screenshot.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/clock_settings.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/quillpost_style.h"
#include "platform/ui/switch.h"
#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace std::chrono_literals;

namespace qp {
namespace {

// Each test of this fixture runs twice, the bool parameter choosing dark (true) or light (false).
// The mode is set in the constructor, so it stands before a test body builds its first widget, and
// a body's local widgets are gone again before the destructor switches the mode back.
class Gallery : public testing::TestWithParam<bool> {
 protected:
  Gallery() : controller(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr) {
    // A value already in the environment wins; the compiled-in directory is only the fallback for
    // an unset or empty variable. qputenv changes the whole process, so tests that run later see
    // the same directory.
    if (qEnvironmentVariableIsEmpty("QP_TEST_OUTPUT"))
      qputenv("QP_TEST_OUTPUT", QByteArrayLiteral(QP_TEST_OUTPUT_DIR));
    controller.setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
  }
  // The application object outlives the fixture, so a style sheet left on it would colour whatever
  // test runs next. The body runs before the controller member is destroyed, so setMode still has
  // its object.
  ~Gallery() override {
    controller.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  }

  // Keeps the two runs from overwriting each other: "logo" becomes logo-light and logo-dark.
  QString suffix() const { return GetParam() ? QStringLiteral("-dark") : QStringLiteral("-light"); }

  // Shows the widget, lets pending layout and paint events run, then writes the picture. The
  // ASSERT leaves only this helper, not the calling test, so a test goes on after a failed write.
  void snapshot(QWidget& w, const QString& name) {
    w.setAutoFillBackground(true);
    w.show();
    QApplication::processEvents();
    const QString path = test::writeScreenshot(&w, name + suffix());
    ASSERT_FALSE(path.isEmpty());
    // The bound is in bytes. It catches an empty or nearly empty file and says nothing about
    // whether the picture looks right.
    EXPECT_GT(QFileInfo(path).size(), 1000);
  }

  // Sets only name and colour; other fields keep their defaults. The name is read as UTF-8 so it
  // may hold any letter, while the colour is plain "#RRGGBB" text.
  static Tag tag(const char* name, const char* color) {
    Tag t;
    t.name = QString::fromUtf8(name);
    t.color = QString::fromLatin1(color);
    return t;
  }

  ui::ThemeController controller;
};

// Compares channel by channel and ignores alpha. With the default tolerance a red of 100 matches
// 88 to 112; one channel out of range is enough to fail.
bool near(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The thumb's thickness as the style draws it across the middle of a bar, at rest or hovered.
int thumbThickness(QScrollBar* bar, bool hover) {
  // The option is filled by hand, so hover can be asked for without moving a pointer. With a range
  // of 100 and a page step of 100, Qt's usual proportion gives the thumb 100 / (100 + 100), half
  // of the 200 pixels, starting at the top; row 50, read below, then crosses its middle.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = 0;
  option.maximum = 100;
  option.pageStep = 100;
  option.sliderPosition = 0;
  option.rect = QRect(0, 0, ui::QuillpostStyle::kScrollBarExtent, 200);
  // Assigned, not added: this drops the state initFrom copied from the real bar, such as a pointer
  // that happens to rest on it.
  option.state = QStyle::State_Enabled | (hover ? QStyle::State_MouseOver : QStyle::State_None);
  QImage image(option.rect.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The painter has a scope of its own because it must be finished with the image before the
    // pixels are read.
    QPainter p(&image);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, bar);
  }
  int thickness = 0;
  // Adds one for each pixel of the row that is more than half opaque. The canvas began
  // transparent, so only what the style painted counts, and a faint antialiased edge of alpha 128
  // or less does not.
  for (int x = 0; x < image.width(); ++x) thickness += qAlpha(image.pixel(x, 50)) > 128;
  return thickness;
}

TEST_P(Gallery, SharedComponents) {
  QWidget page;
  page.resize(760, 900);
  // The layout belongs to the page, and widgets put into it become the page's children. That is
  // why nothing made with new here is deleted by hand: it goes when the page leaves scope.
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* top = new QHBoxLayout();
  top->addWidget(new QuillpostMark(72));
  top->addWidget(new QuillpostMark(64));
  top->addSpacing(16);
  // An empty name stands for no name: *name is then the terminating zero, so the third address
  // gets nullopt and the avatar has only the e-mail to work from. fromUtf8 is needed for "Zoë
  // Ölund".
  for (const auto& [email, name] :
       {std::pair{"abc@example.com", "Ada Byron"}, std::pair{"zoe@example.org", "Zoë Ölund"},
        std::pair{"noreply@shop.example", ""}})
    top->addWidget(
        new SenderAvatar(Address{*name ? std::optional(QString::fromUtf8(name)) : std::nullopt,
                                 QString::fromLatin1(email)},
                         40));
  top->addWidget(new SenderAvatar(std::nullopt, 40));
  // fromRgba reads the number as AARRGGBB: alpha FF (opaque), red 6E, green DD, blue B9. The
  // alignment keeps each dot at its own size instead of filling the row's height.
  for (const int size : {8, 10, 12, 14})
    top->addWidget(new AccountDot(QColor::fromRgba(0xFF6EDDB9), size), 0, Qt::AlignVCenter);
  top->addStretch(1);
  column->addLayout(top);

  auto* chips = new QHBoxLayout();
  // The four chips vary the flag and the callbacks: neither callback, both, neither with the flag
  // set, and the second alone with the flag set. Nothing is clicked here, so the lambdas can be
  // empty.
  chips->addWidget(new TagChip(tag("Work", "#8AB4F8")));
  chips->addWidget(new TagChip(
      tag("Receipts", "#F5E485"), false, [] {}, [] {}));
  chips->addWidget(new TagChip(tag("Family", "#FF98B8"), true));
  chips->addWidget(
      new TagChip(tag("A very long tag name that goes on", "#94AE84"), true, {}, [] {}));
  chips->addStretch(1);
  column->addLayout(chips);
  // The pointer is reused for a second row. The first row already belongs to the column, so
  // nothing is lost.
  chips = new QHBoxLayout();
  auto* on = new ui::Switch();
  on->setChecked(true);
  chips->addWidget(on);
  chips->addWidget(new ui::Switch());
  auto* busy = new QPushButton(QStringLiteral("Signing in"));
  ui::setButtonVariant(busy, ui::ButtonVariant::Filled);
  // With its width fixed, the button cannot change the row's layout when it is turned busy further
  // down.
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
  // The text style is read from the active theme at this moment, which is right because the
  // fixture has already set the mode.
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
  // make_exception_ptr gives the view an error to show without anything being thrown.
  auto* error = new ErrorView(std::make_exception_ptr(std::runtime_error("x")), [] {});
  auto* loading = new LoadingView();
  // The three pointers have different types, so each is cast to QWidget* to let the braced list
  // have one element type.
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
  // Built through the constructor rather than Notice::text because it takes a ready-made body
  // widget and a list of buttons.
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
  // Declared before the messenger, as is the window, so both outlive it: locals are destroyed in
  // reverse order. No call in this test moves the fake service's time on.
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
  // The dialog has to go before the second picture. front() needs at least one open overlay, which
  // confirm has just put over the window.
  ui::openOverlays(&window).front().close();

  ui::SnackSpec snack;
  snack.text = QStringLiteral("Archived 3 messages");
  snack.actionLabel = QStringLiteral("Undo");
  snack.duration = 5s;
  // The snack and the banner are both raised before the one picture, so "snack-bar" is meant to
  // show them together.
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
  // A mark of 256 in a page of 288 leaves (288 - 256) / 2 = 16 pixels on each side when centred.
  box->addWidget(new QuillpostMark(256), 0, Qt::AlignCenter);
  snapshot(page, QStringLiteral("logo"));
}

// Qt's own controls in the theme's roles: scroll bars, a menu, a drop-down with its list, check
// boxes and a focus ring, in one picture.
TEST_P(Gallery, QtControlsFollowTheTheme) {
  // This is a reference into the active theme, not a copy, so the mode must not be switched while
  // the test still compares against it.
  const ui::ColorScheme& c = ui::activeTheme().colors;
  QWidget page;
  page.resize(720, 400);
  auto* columns = new QHBoxLayout(&page);
  columns->setContentsMargins(24, 24, 24, 24);
  columns->setSpacing(24);
  auto* left = new QVBoxLayout();
  left->setSpacing(16);
  columns->addLayout(left, 1);
  auto* fields = new QHBoxLayout();
  auto* field = new FormField(QStringLiteral("Server"), std::nullopt);
  fields->addWidget(field, 1);
  auto* combo = new QComboBox();
  combo->addItems({QStringLiteral("Archive"), QStringLiteral("Delete"), QStringLiteral("Snooze")});
  // Aligned to the bottom, the drop-down stands at the foot of the row at its own height, which is
  // what the comparison with the field's edit below relies on.
  fields->addWidget(combo, 1, Qt::AlignBottom);
  left->addLayout(fields);
  auto* checks = new QHBoxLayout();
  auto* on = new QCheckBox(QStringLiteral("Work"));
  on->setChecked(true);
  checks->addWidget(on);
  checks->addWidget(new QCheckBox(QStringLiteral("Family")));
  auto* back = new QPushButton(QStringLiteral("Change"));
  ui::setButtonVariant(back, ui::ButtonVariant::Text);
  checks->addWidget(back);
  checks->addStretch(1);
  left->addLayout(checks);
  auto* editor = new QPlainTextEdit();
  QString lines;
  // Forty lines are more than the editor can show in a page 400 high, so its scroll bar has a
  // thumb to look at.
  for (int i = 1; i <= 40; ++i) lines += QStringLiteral("Line %1 of a long reply\n").arg(i);
  editor->setPlainText(lines);
  // As the compose body sets itself: a sheet of its own must not reach its scroll bars.
  editor->setStyleSheet(QStringLiteral(
      "QPlainTextEdit, QPlainTextEdit:focus { border: none; background: transparent; }"));
  left->addWidget(editor, 1);
  auto* right = new QScrollArea();
  right->setFrameShape(QFrame::NoFrame);
  auto* tall = new QWidget();
  // Far taller than the area that shows it. A page height of 400 less two margins of 24 leaves
  // 352, so the bar gets a range of 1200 - 352 = 848.
  tall->setFixedSize(200, 1200);
  right->setWidget(tall);
  right->setFixedWidth(220);
  columns->addWidget(right);

  page.setAutoFillBackground(true);
  page.show();
  page.activateWindow();
  // Keyboard focus only takes effect in the active window, so the button's focus ring would be
  // missing from the picture without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  back->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();

  // The drop-down stands as high as the field beside it.
  EXPECT_EQ(combo->height(), field->edit()->height());
  // Its arrow is drawn, in the muted colour, at its end.
  const QImage comboShot = combo->grab().toImage();
  // Reads the middle of the arrow area, one pixel above half height. The tolerance is 40 instead
  // of 12 because a thin stroke blends with its background. Like the other probes, it uses widget
  // coordinates as image coordinates, which holds at a device pixel ratio of 1.
  EXPECT_TRUE(near(comboShot.pixelColor(combo->width() - ui::QuillpostStyle::kArrowArea / 2,
                                        combo->height() / 2 - 1),
                   c.onSurfaceVariant, 40));

  // Scroll bars: thin, no arrows, no trough; the thumb in the outline-variant colour.
  QScrollBar* bar = right->verticalScrollBar();
  EXPECT_EQ(bar->width(), ui::QuillpostStyle::kScrollBarExtent);
  // initFrom copies only the general state, such as rectangle and palette. The slider values must
  // be set from the bar, or the style would lay out a different bar.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.sliderPosition = bar->value();
  EXPECT_TRUE(bar->style()
                  ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar)
                  .isEmpty());
  QImage shot = page.grab().toImage();
  const QPoint barAt = bar->mapTo(&page, QPoint(0, 0));
  // The bar is at value 0, so its thumb starts at the top. At a height of 352 the usual proportion
  // makes it 352 * 352 / 1200, about 103 pixels long: 20 from the top hits the thumb, and 20 from
  // the bottom, below, hits the bare trough.
  const QColor thumb = shot.pixelColor(barAt + QPoint(bar->width() - 3, 20));
  EXPECT_TRUE(near(thumb, c.outlineVariant)) << thumb.name().toStdString();
  const QColor trough = shot.pixelColor(barAt + QPoint(2, bar->height() - 20));
  EXPECT_TRUE(near(trough, c.surface)) << trough.name().toStdString();
  EXPECT_LT(thumbThickness(bar, false), thumbThickness(bar, true));
  // The editor's bar is the same bar, whatever sheet the editor carries.
  QScrollBar* editorBar = editor->verticalScrollBar();
  const QImage editorShot = editor->grab().toImage();
  // Mapped to the editor, not the page, because this picture is of the editor alone.
  const QPoint editorBarAt = editorBar->mapTo(editor, QPoint(0, 0));
  EXPECT_EQ(editorBar->width(), ui::QuillpostStyle::kScrollBarExtent);
  EXPECT_TRUE(near(editorShot.pixelColor(editorBarAt + QPoint(editorBar->width() - 3, 20)),
                   c.outlineVariant));

  // A checked box is filled with the primary colour.
  const QImage box = on->grab().toImage();
  // The probe lies near the upper left of the box, five pixels above the middle, to stay clear of
  // the tick.
  EXPECT_TRUE(near(box.pixelColor(4, on->height() / 2 - 5), c.primary));

  // The menu: a rounded card in the container colour with its shadow on a clear window.
  QMenu menu(&page);
  // The menu lives on the stack yet has the page as parent. It must stay declared after the page,
  // so that it is destroyed first and leaves the page's children; otherwise the page would try to
  // delete it. The icons name a colour role by member pointer, not a fixed colour.
  menu.addAction(ui::Icons::icon(ui::Icon::Refresh, 20, &ui::ColorScheme::onSurfaceVariant),
                 QStringLiteral("Refresh"));
  menu.addAction(ui::Icons::icon(ui::Icon::Keyboard, 20, &ui::ColorScheme::onSurfaceVariant),
                 QStringLiteral("Keyboard shortcuts"));
  menu.addSeparator();
  menu.addAction(QStringLiteral("Select all"));
  // popup returns at once, whereas exec would wait in its own event loop for a choice that never
  // comes.
  menu.popup(page.mapToGlobal(QPoint(300, 40)));
  QApplication::processEvents();
  const QImage menuShot = menu.grab().toImage();
  const int m = ui::QuillpostStyle::kMenuShadow;
  // The outermost pixel lies in the shadow's margin and must be fully clear. Going in by the
  // shadow's width on both axes reaches the corner of the card itself.
  EXPECT_EQ(qAlpha(menuShot.pixel(0, 0)), 0);
  EXPECT_LT(qAlpha(menuShot.pixel(m, m)), 255);  // the rounded corner
  // The separator is an action too, so the indexes are 0 Refresh, 1 Keyboard shortcuts, 2 the
  // separator and 3 Select all.
  QList<QAction*> actions = menu.actions();
  const QRect first = menu.actionGeometry(actions[0]);
  EXPECT_EQ(first.height(), ui::QuillpostStyle::kMenuRow);
  EXPECT_TRUE(near(menuShot.pixelColor(first.right() - 4, first.center().y()), c.surfaceContainer));
  // Entries without an icon keep their text in the column of the others.
  EXPECT_EQ(menu.actionGeometry(actions[3]).x(), first.x());

  // The drop-down's list opens as a menu.
  combo->showPopup();
  // The view sits inside a top-level window of its own; that window, with its frame and padding,
  // is what has to be grabbed.
  QWidget* popup = combo->view()->window();
  ASSERT_TRUE(test::spinUntil([&] { return popup->isVisible(); }));
  const QImage popupShot = popup->grab().toImage();
  EXPECT_TRUE(near(popupShot.pixelColor(popup->width() / 2, 4), c.surfaceContainer));
  EXPECT_EQ(combo->view()->visualRect(combo->model()->index(1, 0)).height(),
            ui::QuillpostStyle::kMenuRow);

  // The open menu and list beside the page, so nothing of the page hides under them.
  QImage picture(shot.width() + 24 + std::max(menuShot.width(), popupShot.width()) + 24,
                 std::max(shot.height(), 24 + menuShot.height() + 16 + popupShot.height() + 24),
                 QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is filled first. Its width is page + 24 + the wider
  // popup + 24: a page of 720 with popups of 200 and 240 gives 1008. Its height is the larger of
  // the page and the two stacked popups with their gaps.
  picture.fill(c.surface);
  QPainter paint(&picture);
  paint.drawImage(QPoint(0, 0), shot);
  // The menu's picture includes its shadow, so it is moved up and left by m; the card itself then
  // starts 24 pixels from the page and from the top.
  paint.drawImage(QPoint(shot.width() + 24 - m, 24 - m), menuShot);
  paint.drawImage(QPoint(shot.width() + 24, 24 + menuShot.height() + 16), popupShot);
  paint.end();
  shot = picture;
  combo->hidePopup();
  menu.hide();
  EXPECT_FALSE(test::writeScreenshot(shot, QStringLiteral("controls") + suffix()).isEmpty());
}

// The lambda names the runs, giving for example Themes/Gallery.LogoMarkLarge/Dark. false must stay
// light and true dark, as the fixture reads them.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qp
