/*
 * Builds single mail rows from fixed texts and compares their fill, edge bar, font weights and
 * bottom line with the tint function and the themes. Colours are read from off-screen grabs,
 * weights from the row's text labels. Each test sets the active theme before it builds a row,
 * because that theme is shared by the whole process. The last test lets the event loop run, since
 * a new colour arrives by a fade.
 */
#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "core/widgets/sample_mail_row.h"
#include "helpers/await.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

const SampleMailRow::Texts kTexts{u"Velna Dorsk"_s, u"10:24"_s, u"Dinner on Saturday?"_s,
                                  u"Would you like to come over at 7?"_s};

// grab() renders the row without showing it. The point counts image pixels, which are widget
// coordinates at a device pixel ratio of 1.
QColor pixel(QWidget& w, QPoint at) {
  return w.grab().toImage().pixelColor(at);
}

TEST(SampleMailRow, TintsByTheColourStrongerWhenUnreadInEitherTheme) {
  const QColor sky = palette()[0].color;
  for (const bool dark : {false, true}) {
    const ui::Theme& theme = dark ? QuillpostTheme::dark() : QuillpostTheme::light();
    ui::setActiveTheme(theme);
    const Brightness b = dark ? Brightness::Dark : Brightness::Light;
    for (const bool unread : {false, true}) {
      SampleMailRow row(sky, unread, kTexts, false);
      row.resize(360, 76);
      const QColor expected = accountRowTint(sky, b, theme.colors.surface, unread);
      EXPECT_EQ(row.background().rgb(), expected.rgb()) << dark << unread;
      // The bar along the start edge is the colour itself; the fill beside it the tint.
      EXPECT_EQ(pixel(row, {1, 38}).rgb(), sky.rgb());
      // Only 3 px below the top edge, to meet the bare fill and no text.
      EXPECT_EQ(pixel(row, {200, 3}).rgb(), expected.rgb());
    }
  }
  // The loop ends on the dark theme, which would stay active for the tests after this one.
  ui::setActiveTheme(QuillpostTheme::light());
}

TEST(SampleMailRow, UnreadRowsEmphasiseSenderTimeAndSubject) {
  ui::setActiveTheme(QuillpostTheme::light());
  SampleMailRow unread(palette()[0].color, true, kTexts, false);
  SampleMailRow read(palette()[0].color, false, kTexts, true);
  const auto labels = [](SampleMailRow& r) { return r.findChildren<ui::TextLabel*>(); };
  const auto weight = [&](SampleMailRow& r, const QString& text) {
    for (auto* l : labels(r))
      if (l->text() == text) return l->textStyle().font.weight();
    // Reached when no label carries the text; no expectation below asks for Thin, so a missing
    // label fails.
    return QFont::Thin;
  };
  EXPECT_EQ(weight(unread, kTexts.sender), QFont::Bold);
  EXPECT_EQ(weight(read, kTexts.sender), QFont::Medium);
  EXPECT_EQ(weight(unread, kTexts.subject), QFont::DemiBold);
  EXPECT_EQ(weight(read, kTexts.subject), QFont::Normal);
  EXPECT_EQ(weight(unread, kTexts.time), QFont::Bold);
  // The last row of a group draws no line below itself.
  read.resize(360, 76);
  unread.resize(360, 76);
  const QImage readShot = read.grab().toImage();
  const QImage unreadShot = unread.grab().toImage();
  EXPECT_EQ(readShot.pixelColor(200, readShot.height() - 1).rgb(), read.background().rgb());
  EXPECT_NE(unreadShot.pixelColor(200, unreadShot.height() - 1).rgb(), unread.background().rgb());
}

TEST(SampleMailRow, AChangeOfColourFadesAndEndsOnTheNewTint) {
  ui::setActiveTheme(QuillpostTheme::light());
  SampleMailRow row(palette()[0].color, false, kTexts, false);
  const QColor peach = palette()[2].color;
  row.setColor(peach);
  const QColor target = accountRowTint(peach, Brightness::Light, QuillpostTheme::light().colors.surface);
  // Right after the call the old tint must still show, or the change was a jump; the event loop
  // then drives the fade. The target leaves out the unread argument, so its default has to give
  // the tint of a read row.
  EXPECT_NE(row.background().rgb(), target.rgb());
  EXPECT_TRUE(test::spinUntil([&] { return row.background().rgb() == target.rgb(); }));
}

}  // namespace
}  // namespace qp
