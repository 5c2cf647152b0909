/*
 * Checks the building blocks of the settings pages: sections with a card, the padding that centres
 * a column, notices, and the progress shown on a busy button. Layout and paint are tested on real
 * widgets that are shown or grabbed, after the event loop has run so that geometry is settled.
 * Screen reader behaviour is read through Qt's accessibility interfaces and through an observer
 * that counts announcements. Tests that switch the process-wide theme or set that observer put it
 * back at their end.
 */
#include "core/widgets/settings_blocks.h"
#include "core/theme/quillpost_theme.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>

#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace qp {
namespace {

// The buttons have no parent yet; a caller hands them to a section and may keep the pointers to
// compare positions.
std::vector<QWidget*> rows(int n) {
  std::vector<QWidget*> result;
  for (int i = 0; i < n; ++i) result.push_back(new QPushButton(QStringLiteral("Row %1").arg(i)));
  return result;
}

TEST(SettingsSection, DividersGoBetweenRowsOnly) {
  // Three rows have two gaps, hence two dividers, and none above the first row or below the last.
  for (const auto& [withDividers, expected] : {std::pair{true, 2}, std::pair{false, 0}}) {
    SCOPED_TRACE(withDividers);
    const std::vector<QWidget*> children = rows(3);
    SettingsSection section(QStringLiteral("Account"), children, withDividers);
    section.resize(400, section.sizeHint().height());
    section.show();
    QApplication::processEvents();
    const auto lines = section.card()->findChildren<QWidget*>(QStringLiteral("qpSectionDivider"));
    // Stops here on a wrong count. Without dividers the list is empty and the loop below checks
    // nothing.
    ASSERT_EQ(static_cast<int>(lines.size()), expected);
    for (QWidget* line : lines) {
      EXPECT_GT(line->y(), children.front()->y());
      EXPECT_LT(line->y(), children.back()->y());
      // Inset by 16 on both sides, so a card 400 wide has a line of 368.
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

// A row that paints its own fill, as list rows with a hover or a tint do.
QWidget* filledRow(QColor fill) {
  auto* row = new QWidget;
  row->setFixedHeight(48);
  QPalette p = row->palette();
  // With auto-fill on, Qt paints the whole rectangle in the Window role, square corners included.
  // That is what the card has to clip.
  p.setColor(QPalette::Window, fill);
  row->setPalette(p);
  row->setAutoFillBackground(true);
  return row;
}

TEST(SettingsSection, TheCardClipsRowsWithTheirOwnFillToItsRoundedCorners) {
  const QColor red(255, 0, 0);
  QWidget page;
  page.setAutoFillBackground(true);
  const QColor pageColour = page.palette().color(QPalette::Window);
  // The empty title leaves no heading above the card, and the page as parent deletes the section.
  auto* section =
      new SettingsSection(QString(), {filledRow(red), filledRow(red)}, false, nullptr, &page);
  section->setGeometry(10, 10, 300, section->sizeHint().height());
  page.resize(320, 200);
  page.show();
  QApplication::processEvents();
  const QImage shot = page.grab().toImage();
  const QPoint card = section->card()->mapTo(&page, QPoint(0, 0));
  const int h = section->card()->height();
  // The very corners show the page, not the row.
  for (const QPoint corner : {QPoint(0, 0), QPoint(299, 0), QPoint(0, h - 1), QPoint(299, h - 1)})
    EXPECT_EQ(QColor(shot.pixel(card + corner)).rgb(), pageColour.rgb()) << corner.x();
  // The middle of the first row, 300 / 2 across and 48 / 2 down: proof that the rows were painted
  // at all, without which the corner checks would pass on an empty card.
  EXPECT_EQ(QColor(shot.pixel(card + QPoint(150, 24))), red);
  // The rounding is smooth: where the diagonal crosses the arc, a pixel mixes row and page.
  int mixed = 0;
  // Walks from the corner inwards. A hard-edged mask would give page colour and then pure red,
  // with no value between them.
  for (int d = 0; d < 8; ++d) {
    const QRgb px = shot.pixel(card + QPoint(d, d));
    if (px != red.rgb() && px != pageColour.rgb()) ++mixed;
  }
  EXPECT_GE(mixed, 1);
}

// WCAG contrast of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
  // Undoes the sRGB curve of each channel, then weights the three by how bright they look. Alpha
  // is ignored.
  auto luminance = [](const QColor& c) {
    auto lin = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SettingsSection, TheCardStandsOutFromThePageInBothThemes) {
  for (const ui::Theme* theme : {&QuillpostTheme::light(), &QuillpostTheme::dark()}) {
    SCOPED_TRACE(theme->isDark());
    SettingsSection section(QString(), {new QWidget});
    QWidget* card = section.card();
    // The theme changes after the card was built, so the card must look its fill up when it
    // paints. A colour fixed in the constructor would fail in the dark round.
    ui::setActiveTheme(*theme);
    section.resize(200, 80);
    const QColor fill = card->grab().toImage().pixel(100, card->height() / 2);
    EXPECT_GE(contrast(fill, theme->colors.surface), 1.2);
  }
  ui::setActiveTheme(QuillpostTheme::light());
}

TEST(SettingsSection, WithoutATitleShowsNoHeading) {
  SettingsSection section(QString(), rows(1));
  // The title widget must not exist at all; a hidden or empty one would still be found here.
  EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("qpSectionTitle")), nullptr);
}

// Each side gets half of what the window has left over, but at least 16. A window of 800 with a
// maximum of 720 leaves 80, so 40 a side; one of 700 leaves nothing and falls back to 16. An odd
// rest puts the extra pixel on the right: 1001 - 720 = 281 becomes 140 and 141.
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
  // Gets no size of its own, so the expected margins can only come from the width of the window
  // around it.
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
  // Sets drop duplicates, so four entries mean that no two tones share a value. The backgrounds
  // are compared with their alpha, so two tones that differ in opacity alone still count as two.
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

TEST(Notice, TheWarningGlyphIsTheOutlinedTriangleOfTheIconFont) {
  EXPECT_EQ(Notice::colorsFor(NoticeTone::warning).icon, ui::Icon::WarningAmber);
  // The choice of icon is checked above even without the font; only the search for its glyph needs
  // it. The enum value serves as the code point.
  if (!ui::Icons::available()) GTEST_SKIP() << "no icon font";
  QFont font(ui::Icons::family());
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(static_cast<uint>(ui::Icon::WarningAmber)));
}

TEST(Notice, IsOneNodeForScreenReadersWithOnlyItsActionsInside) {
  auto* action = new QPushButton(QStringLiteral("Use HTTPS"));
  Notice notice(new ui::TextLabel(QStringLiteral("Plain HTTP."), ui::activeTheme().text.bodyMedium),
                NoticeTone::warning, std::nullopt, QStringLiteral("Not secure"), {action});
  notice.show();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&notice);
  ASSERT_NE(node, nullptr);
  // The name joins title and body with a full stop and a blank, so the label inside must not
  // appear as a node of its own; otherwise its text would be read twice.
  EXPECT_EQ(node->text(QAccessible::Name), u"Not secure. Plain HTTP.");
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->object(), action);
  EXPECT_EQ(node->indexOfChild(node->child(0)), 0);

  // Made without a parent, so the test has to delete it.
  std::unique_ptr<Notice> plain(Notice::text(QStringLiteral("Saved."), NoticeTone::success));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(plain.get())->childCount(), 0);
}

TEST(Notice, ItsFirstActionsLabelLinesUpWithItsText) {
  for (const bool textVariant : {false, true}) {
    SCOPED_TRACE(textVariant);
    auto* action = new QPushButton(QStringLiteral("Use HTTPS"));
    // Set before the notice is built. The two variants pad their labels differently, so a notice
    // that aligned the button's edge instead of its label would fail one of the rounds.
    if (textVariant) ui::setButtonVariant(action, ui::ButtonVariant::Text);
    auto* body =
        new ui::TextLabel(QStringLiteral("Plain HTTP."), ui::activeTheme().text.bodyMedium);
    Notice notice(body, NoticeTone::warning, std::nullopt, QString(), {action});
    // heightForWidth() is not positive for a widget whose height does not depend on its width; 160
    // then serves as the height.
    notice.resize(420, notice.heightForWidth(420) > 0 ? notice.heightForWidth(420) : 160);
    notice.show();
    QApplication::processEvents();
    // The label is centred in the button, so it starts after half of the spare width: a button of
    // 100 with a text of 60 has its label 20 px in.
    const int label =
        action->mapTo(&notice, QPoint(0, 0)).x() +
        (action->width() - action->fontMetrics().horizontalAdvance(action->text())) / 2;
    EXPECT_NEAR(label, body->mapTo(&notice, QPoint(0, 0)).x(), 1);
  }
}

// Counts the alerts screen readers are sent.
class AlertCounter {
 public:
  // The observer belongs to the whole process: the count starts at zero for each counter, and the
  // destructor removes the observer so that later tests are not counted.
  AlertCounter() {
    alerts() = 0;
    ui::setAnnouncementObserver([](QWidget*) { ++alerts(); });
  }
  ~AlertCounter() { ui::setAnnouncementObserver({}); }
  static int& alerts() {
    static int n = 0;
    return n;
  }
};

TEST(Notice, AnErrorIsAnnouncedOnceWhenShownAndAgainOnlyWhenItsTextChanges) {
  AlertCounter counter;
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  auto* body =
      new ui::TextLabel(QStringLiteral("Wrong password."), ui::activeTheme().text.bodyMedium);
  auto* notice = new Notice(body, NoticeTone::error);
  column->addWidget(notice);
  page.resize(400, 200);
  page.show();
  QApplication::processEvents();
  EXPECT_EQ(AlertCounter::alerts(), 1);
  // Laid out again (a resize, a sibling coming): no news.
  page.resize(300, 240);
  column->addWidget(new QPushButton(QStringLiteral("Next")));
  QApplication::processEvents();
  page.resize(500, 200);
  QApplication::processEvents();
  EXPECT_EQ(AlertCounter::alerts(), 1);
  // New words are news, even though the notice stays visible all along.
  body->setText(QStringLiteral("Too many attempts."));
  QApplication::processEvents();
  EXPECT_EQ(AlertCounter::alerts(), 2);
  EXPECT_EQ(notice->accessibleName(), u"Too many attempts.");
  notice->hide();
  notice->show();
  QApplication::processEvents();
  // Being hidden and shown again announces the same text once more.
  EXPECT_EQ(AlertCounter::alerts(), 3);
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
  // A second call while busy must change nothing. If it stored the label again it would store the
  // empty text, and "Sign in" could not come back below.
  setButtonBusy(&button, true);
  EXPECT_EQ(button.findChildren<ButtonProgress*>().size(), 1);
  setButtonBusy(&button, false);
  EXPECT_EQ(button.text(), u"Sign in");
  EXPECT_TRUE(button.isEnabled());
  // Looked for with no event loop in between, so the progress has to be gone from the button by
  // the time the call returns.
  EXPECT_EQ(button.findChild<ButtonProgress*>(), nullptr);
}

}  // namespace
}  // namespace qp
