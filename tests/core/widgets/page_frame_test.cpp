#include "core/widgets/page_frame.h"

#include "core/theme/quillpost_theme.h"
#include "helpers/await.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/text_label.h"

#include <gtest/gtest.h>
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

}  // namespace
}  // namespace qp
