// Widgets follow a change of theme by themselves: their colours are roles of the theme,
// resolved when they paint, so nothing restyles them.
#include "core/theme/quillpost_theme.h"
#include "core/widgets/components.h"
#include "core/widgets/settings_blocks.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <functional>

namespace qp {
namespace {

// Counts pixels whose red, green and blue each lie within the tolerance, ends included; alpha is
// ignored. With 6, a channel of 100 matches 94 to 106. Smoothed edges of glyphs mostly fall
// outside, so full strokes are what counts.
int pixelsNear(const QImage& image, const QColor& c, int tolerance = 6) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = image.pixel(x, y);
      if (std::abs(qRed(px) - c.red()) <= tolerance &&
          std::abs(qGreen(px) - c.green()) <= tolerance &&
          std::abs(qBlue(px) - c.blue()) <= tolerance)
        ++n;
    }
  return n;
}

// The widget is made inside the test, once the fixture has set the light theme. The expected
// colour is asked for both themes before the switch, so it must be read from the theme passed in
// and not from the active one.
struct FollowCase {
  const char* name;
  std::function<QWidget*()> make;
  // The colour that must be painted, in the theme shown.
  std::function<QColor(const ui::Theme&)> expected;
  // Found by GoogleTest through the argument's type, so a failure names the case.
  friend void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }
};

class ThemeFollowing : public testing::TestWithParam<FollowCase> {
 protected:
  ThemeFollowing() : controller(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr) {
    controller.setMode(ui::ThemeMode::Light);
  }
  // The mode reaches beyond this fixture through the active theme, so it goes back to light before
  // the controller is destroyed.
  ~ThemeFollowing() override { controller.setMode(ui::ThemeMode::Light); }
  ui::ThemeController controller;
};

TEST_P(ThemeFollowing, RepaintsInTheNewThemesColoursWithoutBeingRestyled) {
  const FollowCase& c = GetParam();
  QWidget page;
  page.setAutoFillBackground(true);
  page.resize(420, 200);
  QWidget* widget = c.make();
  // The page owns the widget from here on. Being reparented before the page is shown, it appears
  // together with it.
  widget->setParent(&page);
  widget->setGeometry(10, 10, 400,
                      widget->heightForWidth(400) > 0 ? widget->heightForWidth(400)
                                                      : std::max(60, widget->sizeHint().height()));
  page.show();
  QApplication::processEvents();
  const QColor light = c.expected(QuillpostTheme::light());
  const QColor dark = c.expected(QuillpostTheme::dark());
  // If both themes had the same colour, a widget that never repainted would pass the dark check
  // too.
  ASSERT_NE(light.rgb(), dark.rgb());
  EXPECT_GT(pixelsNear(widget->grab().toImage(), light), 10);

  // Nothing touches the widget between the two grabs except the controller and the event loop.
  controller.setMode(ui::ThemeMode::Dark);
  QApplication::processEvents();
  EXPECT_GT(pixelsNear(widget->grab().toImage(), dark), 10);
}

// Large type has strokes several pixels thick, enough of them in the pure text colour to pass the
// count.
ui::TextLabel* bigText(const QString& text) {
  ui::TextStyle style = ui::activeTheme().text.displaySmall;
  return new ui::TextLabel(text, style);
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, ThemeFollowing,
    testing::Values(
        FollowCase{"MutedLabel",
                   [] {
                     auto* label = bigText(QStringLiteral("Muted words"));
                     // A pointer to a member names the role and not a colour, so the label can
                     // look it up in whichever theme is active when it paints.
                     label->setColor(&ui::ColorScheme::onSurfaceVariant);
                     return label;
                   },
                   [](const ui::Theme& t) { return t.colors.onSurfaceVariant; }},
        FollowCase{"ErrorNotice",
                   [] {
                     return static_cast<QWidget*>(
                         Notice::text(QStringLiteral("Wrong password."), NoticeTone::error));
                   },
                   [](const ui::Theme& t) {
                     // The background is laid over the surface, as it is on screen, so a
                     // translucent tone is compared in the colour that shows. The theme is passed
                     // on, since the light one is still active when the dark value is worked out.
                     return ui::blend(Notice::colorsFor(NoticeTone::error, t).background,
                                      t.colors.surface);
                   }},
        FollowCase{"WarningNoticeText",
                   [] {
                     return static_cast<QWidget*>(
                         new Notice(bigText(QStringLiteral("Careful")), NoticeTone::warning));
                   },
                   [](const ui::Theme& t) { return t.colors.onSurface; }},
        FollowCase{"SectionCard",
                   [] {
                     return static_cast<QWidget*>(new SettingsSection(
                         QStringLiteral("Account"), {bigText(QStringLiteral("Row"))}));
                   },
                   [](const ui::Theme& t) { return t.colors.surfaceContainerHighest; }},
        FollowCase{"SectionTitle",
                   [] {
                     // A long title in capitals, to put enough pixels of the primary colour into
                     // the grab.
                     return static_cast<QWidget*>(new SettingsSection(
                         QStringLiteral("A TITLE IN THE PRIMARY COLOUR"), {new QWidget}));
                   },
                   [](const ui::Theme& t) { return t.colors.primary; }},
        FollowCase{"EmptyStateIcon",
                   [] {
                     return static_cast<QWidget*>(new EmptyState(
                         ui::Icon::Inbox, QStringLiteral("Nothing"), QStringLiteral("here")));
                   },
                   [](const ui::Theme& t) { return t.colors.outline; }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qp
