#include "core/widgets/settings_blocks.h"
#include "platform/ui/text_label.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>

#include <set>

namespace qp {
namespace {

std::vector<QWidget*> rows(int n) {
  std::vector<QWidget*> result;
  for (int i = 0; i < n; ++i) result.push_back(new QPushButton(QStringLiteral("Row %1").arg(i)));
  return result;
}

TEST(SettingsSection, DividersGoBetweenRowsOnly) {
  for (const auto& [withDividers, expected] : {std::pair{true, 2}, std::pair{false, 0}}) {
    SCOPED_TRACE(withDividers);
    const std::vector<QWidget*> children = rows(3);
    SettingsSection section(QStringLiteral("Account"), children, withDividers);
    section.resize(400, section.sizeHint().height());
    section.show();
    QApplication::processEvents();
    const auto lines = section.card()->findChildren<QWidget*>(QStringLiteral("qpSectionDivider"));
    ASSERT_EQ(static_cast<int>(lines.size()), expected);
    for (QWidget* line : lines) {
      EXPECT_GT(line->y(), children.front()->y());
      EXPECT_LT(line->y(), children.back()->y());
      EXPECT_EQ(line->x(), 16);
      EXPECT_EQ(line->width(), section.card()->width() - 32);
      EXPECT_EQ(line->height(), 1);
    }
  }
}

TEST(SettingsSection, ItsTitleIsAHeadingForScreenReaders) {
  SettingsSection section(QStringLiteral("Notifications"), rows(1));
  auto* title = section.findChild<QWidget*>(QStringLiteral("qpSectionTitle"));
  ASSERT_NE(title, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(title);
  EXPECT_EQ(node->role(), QAccessible::Heading);
  EXPECT_EQ(node->text(QAccessible::Name), u"Notifications");
}

TEST(SettingsSection, WithoutATitleShowsNoHeading) {
  SettingsSection section(QString(), rows(1));
  EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("qpSectionTitle")), nullptr);
}

struct PaddingCase {
  int windowWidth;
  int maxWidth;
  int vertical;
  QMargins expected;
};

class CenteredPadding : public testing::TestWithParam<PaddingCase> {};

TEST_P(CenteredPadding, CentresUpToTheWidthAndKeeps16FromTheEdges) {
  const auto& c = GetParam();
  QWidget window;
  QWidget inner(&window);
  window.resize(c.windowWidth, 600);
  EXPECT_EQ(centeredPadding(&inner, c.maxWidth, c.vertical), c.expected) << c.windowWidth;
}

INSTANTIATE_TEST_SUITE_P(Widths, CenteredPadding,
                         testing::Values(PaddingCase{1000, 720, 16, QMargins(140, 16, 140, 16)},
                                         PaddingCase{700, 720, 16, QMargins(16, 16, 16, 16)},
                                         PaddingCase{752, 720, 16, QMargins(16, 16, 16, 16)},
                                         PaddingCase{800, 720, 16, QMargins(40, 16, 40, 16)},
                                         PaddingCase{1000, 720, 0, QMargins(140, 0, 140, 0)},
                                         PaddingCase{1000, 400, 8, QMargins(300, 8, 300, 8)},
                                         // Odd widths: the content is exactly the maximum.
                                         PaddingCase{1001, 720, 16, QMargins(140, 16, 141, 16)},
                                         PaddingCase{753, 720, 16, QMargins(16, 16, 17, 16)}));

TEST(Notice, EachToneHasItsOwnColoursAndIcon) {
  std::set<QRgb> backgrounds;
  std::set<ui::Icon> icons;
  for (const NoticeTone tone :
       {NoticeTone::info, NoticeTone::success, NoticeTone::warning, NoticeTone::error}) {
    const Notice::Colors colors = Notice::colorsFor(tone);
    backgrounds.insert(colors.background.rgba());
    icons.insert(colors.icon);
  }
  EXPECT_EQ(backgrounds.size(), 4u);
  EXPECT_EQ(icons.size(), 4u);
  // Warning is opaque: Sand laid over the surface.
  EXPECT_EQ(Notice::colorsFor(NoticeTone::warning).background.alpha(), 255);
}

TEST(Notice, AGivenIconReplacesTheTonesOwn) {
  Notice notice(new ui::TextLabel(QStringLiteral("Body"), ui::activeTheme().text.bodyMedium),
                NoticeTone::info, ui::Icon::Mail, QStringLiteral("Title"));
  EXPECT_EQ(notice.icon(), ui::Icon::Mail);
  EXPECT_EQ(notice.accessibleName(), u"Title. Body");
}

TEST(ButtonProgress, TakesTheLabelsPlaceWhileBusyAndGivesItBack) {
  QPushButton button(QStringLiteral("Sign in"));
  button.resize(120, 40);
  setButtonBusy(&button, true);
  auto* progress = button.findChild<ButtonProgress*>();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->size(), QSize(18, 18));
  EXPECT_EQ(progress->stroke(), 2);
  EXPECT_TRUE(progress->isIndeterminate());
  EXPECT_TRUE(button.text().isEmpty());
  EXPECT_FALSE(button.isEnabled());
  setButtonBusy(&button, true);
  EXPECT_EQ(button.findChildren<ButtonProgress*>().size(), 1);
  setButtonBusy(&button, false);
  EXPECT_EQ(button.text(), u"Sign in");
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(button.findChild<ButtonProgress*>(), nullptr);
}

}  // namespace
}  // namespace qp
