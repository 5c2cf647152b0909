#include "core/widgets/page_frame.h"

#include "core/theme/quillpost_theme.h"
#include "helpers/await.h"
#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace qp {
namespace {

// The account and the settings pages name their text styles alike; each name keeps its style.
struct StyleCase {
  const char* name;
  ui::TextStyle ui::TextStyles::*style;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.name;
}

class MakeTextStyles : public testing::TestWithParam<StyleCase> {
 protected:
  MakeTextStyles() : previous_(ui::activeTheme()) { ui::setActiveTheme(QuillpostTheme::light()); }
  ~MakeTextStyles() override { ui::setActiveTheme(previous_); }

 private:
  ui::Theme previous_;
};

TEST_P(MakeTextStyles, TakeTheStyleOfTheirName) {
  ui::TextLabel* label = makeText(u"Security"_s, QString::fromLatin1(GetParam().name), nullptr);
  const std::unique_ptr<ui::TextLabel> owned(label);
  EXPECT_EQ(label->textStyle().font, (ui::activeTheme().text.*GetParam().style).font);
}

INSTANTIATE_TEST_SUITE_P(Names, MakeTextStyles,
                         testing::Values(StyleCase{"title", &ui::TextStyles::titleLarge},
                                         StyleCase{"headline", &ui::TextStyles::headlineSmall},
                                         StyleCase{"titleMedium", &ui::TextStyles::titleMedium},
                                         StyleCase{"titleSmall", &ui::TextStyles::titleSmall},
                                         StyleCase{"small", &ui::TextStyles::bodySmall},
                                         StyleCase{"label", &ui::TextStyles::labelLarge},
                                         StyleCase{"body", &ui::TextStyles::bodyMedium},
                                         StyleCase{"caption", &ui::TextStyles::bodyMedium}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MakeText, TheTwoStylesOfFieldTitlesDiffer) {
  // Otherwise the table above could not tell the account pages' titles from the settings' labels.
  const ui::TextStyles& s = QuillpostTheme::light().text;
  EXPECT_NE(s.titleSmall.font, s.labelLarge.font);
}

TEST(PageFrame, CentresAColumnOfAtMostItsWidthBelowTheBarWithItsLeadingButton) {
  QWidget page;
  const PageFrame frame = buildPageFrame(&page, u"Accounts"_s, ui::Icon::ArrowBack, u"Back"_s,
                                         640, 24);
  frame.column->addWidget(new QWidget);
  page.resize(1200, 800);
  page.show();
  ASSERT_TRUE(test::spinUntil([&] { return frame.content->width() == 640; }))
      << frame.content->width();
  const QRect column(frame.content->mapTo(frame.scroll, QPoint(0, 0)), frame.content->size());
  EXPECT_NEAR(column.left(), frame.scroll->width() - column.right() - 1, 1);
  EXPECT_EQ(column.top(), 24);
  EXPECT_GE(frame.scroll->y(), frame.bar->geometry().bottom());

  ASSERT_NE(frame.leading, nullptr);
  EXPECT_EQ(frame.leading, frame.bar->findChild<QToolButton*>(u"leadingButton"_s));
  EXPECT_EQ(frame.leading->accessibleName(), u"Back"_s);
  EXPECT_EQ(frame.leading->size(), QSize(48, 48));
  EXPECT_TRUE(frame.leading->isVisible());

  // A narrow page gives the column all but the side margins (the stretches beside it may round
  // to a pixel).
  page.resize(400, 800);
  ASSERT_TRUE(test::spinUntil([&] { return frame.content->width() >= 400 - 2 * 16 - 2; }))
      << frame.content->width();
  EXPECT_LE(frame.content->width(), 400 - 2 * 16);
}

// A button with an icon and a label, as the pages make them ("Sync now", "Sign in again",
// "Change password"): the label 8 px after the icon's box, the two centred together and clear of
// the button's padding.
struct IconButtonCase {
  const char* variant;
  const char* text;
  ui::Icon icon;
  int padding;
};

void PrintTo(const IconButtonCase& c, std::ostream* os) {
  *os << c.variant;
}

class IconAndLabel : public testing::TestWithParam<IconButtonCase> {};

TEST_P(IconAndLabel, StandTheAppsGapApart) {
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  look.setMode(ui::ThemeMode::Light);
  const IconButtonCase& c = GetParam();
  QWidget page;
  page.setAutoFillBackground(true);
  auto* row = new QHBoxLayout(&page);
  QPushButton* button = makeButton(QString::fromLatin1(c.text), QString::fromLatin1(c.variant),
                                   &page, c.icon);
  row->addWidget(button);
  page.show();
  QCoreApplication::processEvents();

  test::PaintRecorder recorder(button->size());
  button->render(&recorder);
  ASSERT_EQ(recorder.pixmaps().size(), 1);
  const auto lines = recorder.lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].text, QString::fromLatin1(c.text));
  // The glyph fills the height of what was drawn, from its start.
  const QRectF icon = recorder.pixmaps().first();
  EXPECT_EQ(icon.height(), 18);
  const qreal glyphEnd = icon.left() + icon.height();
  EXPECT_NEAR(lines[0].baseline.x() - glyphEnd, ui::kButtonIconGap, 0.5);
  const qreal before = icon.left();
  const qreal after = button->width() - (lines[0].baseline.x() + lines[0].width);
  EXPECT_NEAR(before, after, 3);  // Qt's size hint keeps 2 px more after the label
  EXPECT_GE(std::min(before, after), c.padding - 1);
  EXPECT_FALSE(test::writeScreenshot(&page, u"button-icon-"_s + QLatin1StringView(c.variant))
                   .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, IconAndLabel,
    testing::Values(IconButtonCase{"outlined", "Sync now", ui::Icon::Refresh, 24},
                    IconButtonCase{"text", "Sign in again", ui::Icon::Security, 12},
                    IconButtonCase{"filled", "Change password", ui::Icon::Edit, 24},
                    IconButtonCase{"tonal", "Edit draft", ui::Icon::Edit, 24}),
    [](const auto& info) { return std::string(info.param.variant); });

}  // namespace
}  // namespace qp
