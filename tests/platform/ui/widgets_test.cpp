/*
 * Covers the small widgets one by one: icons, text labels, progress, switch, chip, tool tips and
 * the app bar. The tests work through what a user or a screen reader gets, such as rendered
 * pixels, size hints, accessible names, and signals after clicks and keys. A recurring rule is
 * that text from outside is shown as written and never read as markup.
 */
#include "platform/ui/app_bar.h"
#include "platform/ui/chip.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qp::ui {
namespace {

// Counts pixels within 40 per channel of the colour and more than a quarter opaque, so softened
// glyph edges count too. For pure red, (220, 30, 30) counts, being 35, 30 and 30 away; (210, 0, 0)
// is 45 away and does not.
int pixelsOfColour(const QImage& image, QRgb rgb) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QRgb px = image.pixel(x, y);
          qAlpha(px) > 64 && std::abs(qRed(px) - qRed(rgb)) < 40 &&
          std::abs(qGreen(px) - qGreen(rgb)) < 40 && std::abs(qBlue(px) - qBlue(rgb)) < 40)
        ++n;
  return n;
}

TEST(Icons, DrawGlyphsOfTheIconFontInTheAskedSizeAndColour) {
  ASSERT_TRUE(Icons::available()) << "the Material Icons font is installed on this machine";
  for (const int size : {16, 24, 48}) {
    const QImage image = Icons::pixmap(Icon::Close, size, QColor(Qt::red)).toImage();
    EXPECT_EQ(image.size(), QSize(size, size));
    // A low bar that only rules out a blank or wrongly coloured picture: more than 12 pixels at
    // size 24.
    EXPECT_GT(pixelsOfColour(image, qRgb(255, 0, 0)), size / 2);
  }
  // Different glyphs look different.
  EXPECT_NE(Icons::pixmap(Icon::Close, 24, Qt::black).toImage(),
            Icons::pixmap(Icon::Inbox, 24, Qt::black).toImage());
  EXPECT_EQ(pixelsOfColour(Icons::pixmap(Icon::None, 24, Qt::red).toImage(), qRgb(255, 0, 0)), 0);
}

TEST(TextLabel, ShowsMarkupAsTheCharactersItIsMadeOf) {
  TextLabel markup(QStringLiteral("<b>x</b>"), activeTheme().text.bodyMedium);
  TextLabel plain(QStringLiteral("x"), activeTheme().text.bodyMedium);
  EXPECT_EQ(markup.text(), u"<b>x</b>");
  // Eight characters against one. Read as markup the label would show a single bold x, hardly
  // wider than the plain one.
  EXPECT_GT(markup.sizeHint().width(), plain.sizeHint().width() * 4);
}

TEST(TextLabel, ScreenReadersReadItsTextAsStaticText) {
  TextLabel label(QStringLiteral("3 new messages"), activeTheme().text.bodyMedium);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&label);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::StaticText);
  // No accessible name is set on the label, so the name must come from its text.
  EXPECT_EQ(node->text(QAccessible::Name), u"3 new messages");
}

// A double click selects the word under the pointer; an e-mail address is one word.
struct DoubleClickCase {
  // Becomes the end of the test's name, where GoogleTest does not accept spaces or punctuation.
  const char* name;
  const char* under;     // the text the pointer is in the middle of
  const char* selected;
};

class TextLabelDoubleClick : public ::testing::TestWithParam<DoubleClickCase> {};

TEST_P(TextLabelDoubleClick, SelectsTheWordOrTheWholeAddress) {
  const QString text = QStringLiteral("Anna Berg <anna.berg@mail.example.com>, see");
  const TextStyle& style = activeTheme().text.bodyMedium;
  TextLabel label(text, style);
  label.setSelectable(true);
  // The pointer position is worked out from text widths along one line, so the label must not
  // wrap.
  label.setSingleLine(true);
  label.resize(600, label.sizeHint().height());
  label.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
  const QString under = QString::fromUtf8(GetParam().under);
  // Finds the first match and minds the case, so each case needs a text that is met first where it
  // is meant: "berg@" skips the "Berg" of the name and is found at 16.
  const qsizetype at = text.indexOf(under);
  ASSERT_GE(at, 0);
  const QFontMetricsF metrics(style.font);
  // The middle of the wanted text: the left edge, plus the width of what comes before it, plus
  // half its own width. For "berg@" that is the first 16 characters and half of the next five.
  const qreal x = label.contentsRect().left() + metrics.horizontalAdvance(text.left(at)) +
                  metrics.horizontalAdvance(under) / 2;
  QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(int(x), label.height() / 2));
  EXPECT_EQ(label.selectedText(), QString::fromUtf8(GetParam().selected));
}

INSTANTIATE_TEST_SUITE_P(
    Words, TextLabelDoubleClick,
    ::testing::Values(DoubleClickCase{"Name", "Anna", "Anna"},
                      DoubleClickCase{"AddressBeforeItsAt", "berg@", "anna.berg@mail.example.com"},
                      DoubleClickCase{"AddressDomain", "example", "anna.berg@mail.example.com"},
                      DoubleClickCase{"WordAfterTheAddress", "see", "see"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextLabel, LinesTakeTheLineHeightOfTheStyle) {
  TextStyle style = activeTheme().text.bodyLarge;  // 16 px
  style.lineHeight = 1.5;
  TextLabel label(QStringLiteral("one\ntwo\nthree"), style);
  // A line is 16 px x 1.5 = 24 px, so three lines take 72. The margins of 10 and 6 then add 16,
  // which makes 88.
  EXPECT_EQ(label.heightForWidth(400), 3 * 24);
  label.setContentsMargins(0, 10, 0, 6);
  EXPECT_EQ(label.heightForWidth(400), 3 * 24 + 16);
  label.setSingleLine(true);
  // As a single line the written line breaks no longer add height: 24 for the line and 16 for the
  // margins, 40 in all.
  EXPECT_EQ(label.sizeHint().height(), 24 + 16);
}

TEST(TextLabel, WrapsLongTextToTheWidth) {
  TextLabel label(QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")),
                  activeTheme().text.bodyMedium);
  // 200 characters need many lines at 120 px and few at 1000, so the height has to depend on the
  // width asked for.
  EXPECT_GT(label.heightForWidth(120), label.heightForWidth(1000) * 3);
}

TEST(TextLabel, MaxLinesCutsWrappedAndWrittenLines) {
  TextStyle style = activeTheme().text.bodyMedium;
  style.lineHeight = 1.5;
  const int line = style.lineSpacing();
  TextLabel label(QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")),
                  style);
  // Makes sure the text really needs more than two lines; otherwise the limit below would have
  // nothing to cut.
  ASSERT_GT(label.heightForWidth(120), 2 * line);
  label.setMaxLines(2);
  EXPECT_EQ(label.heightForWidth(120), 2 * line);
  EXPECT_EQ(label.heightForWidth(10000), line);  // fits: nothing to cut
  label.setText(QStringLiteral("one\ntwo\nthree"));
  // Lines written with a line break count towards the limit just as wrapped ones do.
  EXPECT_EQ(label.heightForWidth(400), 2 * line);
  // Zero lifts the limit, so all three lines are back.
  label.setMaxLines(0);
  EXPECT_EQ(label.heightForWidth(400), 3 * line);
}

TEST(Dialog, TitleAndMessageFromOutsideStayPlainText) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  DialogSpec spec;
  spec.title = QStringLiteral("<img src=x>");
  spec.message = QStringLiteral("<a href='https://evil'>click</a>");
  const OverlayHandle h = showDialog(&window, spec);
  auto* title = h.panel()->findChild<TextLabel*>(QStringLiteral("qpDialogTitle"));
  auto* message = h.panel()->findChild<TextLabel*>(QStringLiteral("qpDialogMessage"));
  // Looking them up as TextLabel also proves that the dialog uses the label which shows markup as
  // plain characters.
  ASSERT_TRUE(title && message);
  EXPECT_EQ(title->text(), spec.title);
  EXPECT_EQ(message->text(), spec.message);
  h.close();
}

TEST(CircularProgress, IsIndeterminateUntilGivenAValueAndClampsIt) {
  CircularProgress progress(14, 2);
  EXPECT_EQ(progress.size(), QSize(14, 14));
  EXPECT_TRUE(progress.isIndeterminate());
  // Values are held between 0 and 1: 1.7 becomes 1.0 and -0.2 becomes 0.0. An empty value brings
  // back the indeterminate state.
  progress.setValue(1.7);
  EXPECT_EQ(progress.value(), 1.0);
  progress.setValue(-0.2);
  EXPECT_EQ(progress.value(), 0.0);
  progress.setValue(std::nullopt);
  EXPECT_TRUE(progress.isIndeterminate());
}

TEST(Switch, TogglesOnATap) {
  Switch toggle;
  toggle.show();
  QSignalSpy toggled(&toggle, &Switch::toggled);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle.isChecked());
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_FALSE(toggle.isChecked());
  EXPECT_EQ(toggled.count(), 2);
}

// Each key must fire its own signal and not the other's, hence one of each after both keys. Both
// abilities are switched on first.
TEST(Chip, KeyboardRemovesAndTaps) {
  Chip chip;
  chip.setText(QStringLiteral("Work"));
  chip.setRemovable(true);
  chip.setTappable(true);
  QSignalSpy removed(&chip, &Chip::removeTapped);
  QSignalSpy tapped(&chip, &Chip::tapped);
  QTest::keyClick(&chip, Qt::Key_Delete);
  QTest::keyClick(&chip, Qt::Key_Space);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(tapped.count(), 1);
}

TEST(Chip, RemoveLabelIsShownAsWritten) {
  Chip chip;
  chip.setRemovable(true);
  // Qt shows a tool tip that looks like markup as rich text, so the tip must be escaped while the
  // accessible name stays raw. Rendering the tip as HTML has to give the label back unchanged.
  const QString label = QStringLiteral("Remove tag <b>a&b</b> <img src=\"/etc/x.png\">");
  chip.setRemoveLabel(label);
  EXPECT_EQ(chip.removeButton()->accessibleName(), label);
  QTextDocument shown;
  shown.setHtml(chip.removeButton()->toolTip());
  EXPECT_EQ(shown.toPlainText(), label);
}

TEST(PlainToolTip, KeepsLineBreaksAndNoTextMeansNoTip) {
  QTextDocument shown;
  shown.setHtml(plainToolTip(QStringLiteral("one\n<two>")));
  EXPECT_EQ(shown.toPlainText(), QStringLiteral("one\n<two>"));
  // Qt shows no tip for an empty string, so empty text must not come back wrapped in markup.
  EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

TEST(AppBar, RisesWhileContentIsScrolledUnderIt) {
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  auto* bar = new AppBar(QStringLiteral("Settings"));
  auto* area = new QScrollArea();
  auto* tall = new QWidget();
  // Far taller than the 300 px page, so that there is something to scroll.
  tall->setMinimumHeight(2000);
  area->setWidget(tall);
  column->addWidget(bar);
  column->addWidget(area);
  page.resize(400, 300);
  page.show();
  // The layout must run before the scrolling: until the scroll bar has a range, a value of 50
  // would be cut back to 0.
  QApplication::processEvents();
  bar->followScrolling(area);
  EXPECT_FALSE(bar->isRaised());
  area->verticalScrollBar()->setValue(50);
  EXPECT_TRUE(bar->isRaised());
  // Back at the top nothing lies under the bar, so it must come down again and not stay raised
  // after the first scroll.
  area->verticalScrollBar()->setValue(0);
  EXPECT_FALSE(bar->isRaised());
}

}  // namespace
}  // namespace qp::ui
