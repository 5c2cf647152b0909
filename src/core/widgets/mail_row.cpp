/*
 * Measures and paints one message row. layout() decides which lines exist and wraps the tag chips,
 * height() adds the lines up, and paint() walks down the same lines with a running y. The amounts
 * paint() advances by must therefore equal those height() counts, and the layout passed in must
 * come from the same content, options and row width. Text widths and icon pixmaps are cached in
 * mutable members, so the const methods still change the painter's state.
 */
#include "core/widgets/mail_row.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>

namespace qp {

namespace {

constexpr ui::Icon icon(char16_t codepoint) {
  return static_cast<ui::Icon>(codepoint);
}
constexpr ui::Icon kPin = icon(0xf10d);
constexpr ui::Icon kFlag = icon(0xe153);
constexpr ui::Icon kClip = icon(0xe226);
constexpr ui::Icon kSnooze = icon(0xe046);
constexpr ui::Icon kTrash = icon(0xe92e);
constexpr ui::Icon kHourglass = icon(0xe88b);
constexpr ui::Icon kRestore = icon(0xe8b3);
constexpr ui::Icon kCheck = icon(0xe5ca);

constexpr int kPadEnd = 12;
constexpr int kDot = 8;
constexpr int kStatusIcon = 16;
constexpr int kChipGap = 4;
constexpr int kChipPadding = 6;
constexpr int kChipMaxText = 120;
constexpr int kLineGap = 2;
constexpr int kRestoreHeight = 28;

// Takes the font by value, so the theme's own font keeps its weight.
QFont weighted(QFont font, QFont::Weight weight) {
  font.setWeight(weight);
  return font;
}

}  // namespace

QColor flagColor(bool dark) {
  return dark ? QColor(0xF2, 0x8B, 0x82) : QColor(0xC5, 0x39, 0x2F);
}

// Fonts and line heights are worked out once from a copy of the theme. A changed theme needs a new
// painter, since the cached chip widths also depend on these fonts.
MailRowPainter::MailRowPainter(const ui::Theme& theme) : theme_(theme) {
  const ui::TextStyles& t = theme.text;
  nameFont_ = weighted(t.titleSmall.font, QFont::Medium);
  nameBoldFont_ = weighted(t.titleSmall.font, QFont::Bold);
  draftFont_ = weighted(t.titleSmall.font, QFont::DemiBold);
  subjectFont_ = weighted(t.bodyMedium.font, QFont::Normal);
  subjectBoldFont_ = weighted(t.bodyMedium.font, QFont::DemiBold);
  snippetFont_ = t.bodySmall.font;
  timeFont_ = weighted(t.labelMedium.font, QFont::Normal);
  timeBoldFont_ = weighted(t.labelMedium.font, QFont::Bold);
  smallFont_ = t.labelSmall.font;
  pillFont_ = weighted(t.labelSmall.font, QFont::DemiBold);
  buttonFont_ = t.labelLarge.font;
  // At least 20, so a 16 pixel status icon keeps 2 pixels above and below it even with a small
  // title font.
  line1_ = std::max(t.titleSmall.lineSpacing(), kStatusIcon + 4);
  line2_ = t.bodyMedium.lineSpacing();
  snippetLine_ = t.bodySmall.lineSpacing();
  // Includes the gap above the line; paint() takes the gap off again to get the text height.
  snoozeLine_ = t.labelMedium.lineSpacing() + kLineGap;
  chipHeight_ = t.labelSmall.lineSpacing() + 4;
  trashLine_ = kRestoreHeight + kLineGap;
}

// Gives 4 + 12 = 16 normally and 4 + 4 + 40 = 48 in selection mode. layout() and paint() both use
// it, which keeps the chips' wrapping width equal to the painted text width.
int MailRowPainter::contentLeft(const MailRowOptions& options) const {
  return kStripe + (options.selectionMode ? 4 + kCheckboxArea : 12);
}

// The name alone is a sufficient cache key because the chip font never changes during the
// painter's life. Long names are capped: a text 200 wide counts as 120, giving a chip of 120 + 12
// + 1 = 133, and paint() elides the name to fit.
int MailRowPainter::chipWidth(const QString& name) const {
  auto it = chipWidths_.constFind(name);
  if (it != chipWidths_.constEnd()) return *it;
  ++measurements_;
  const int text = std::min(QFontMetrics(smallFont_).horizontalAdvance(name), kChipMaxText);
  return *chipWidths_.insert(name, text + 2 * kChipPadding + 1);  // +1: sub-pixel advances
}

MailRowLayout MailRowPainter::layout(const MailRowContent& content, int width,
                                     const MailRowOptions& options) const {
  MailRowLayout out;
  out.snippet = !options.compact && !content.snippet.isEmpty();
  out.snooze = !content.snoozeText.isEmpty();
  out.trash = content.trashText.has_value();
  if (!options.compact && !content.tags.isEmpty()) {
    // A row 360 wide leaves 360 - 16 - 12 = 332 for chips. The floor of 1 keeps the chip widths
    // positive in a very narrow row.
    const int available = std::max(1, width - contentLeft(options) - kPadEnd);
    out.shownTags = int(std::min<qsizetype>(content.tags.size(), kMaxTags));
    out.moreTags = int(content.tags.size()) - out.shownTags;
    QList<int> widths;
    for (int i = 0; i < out.shownTags; ++i)
      widths << std::min(chipWidth(content.tags[i].name), available);
    // With 5 tags, 3 are shown and this entry reads "+2". It is drawn as bare text without a pill,
    // so the padding chipWidth() adds is taken off.
    if (out.moreTags > 0)
      widths << std::min(chipWidth(u'+' + QString::number(out.moreTags)) - 2 * kChipPadding,
                         available);
    int x = 0, line = 0;
    for (int w : widths) {
      // With 200 available and widths 90, 80 and 60, the second chip starts at 94 and ends at 174;
      // the third would run from 178 to 238, so it opens a new line. The x > 0 test keeps the
      // first chip from wrapping and leaving an empty line.
      if (x > 0 && x + w > available) {
        x = 0;
        ++line;
      }
      out.chips << QRect(x, line * (chipHeight_ + kChipGap), w, chipHeight_);
      x += w + kChipGap;
    }
    out.tagLines = line + 1;
  }
  out.height = height(out, options.compact);
  return out;
}

// Reads the line flags and tagLines, not l.height, so layout() can call it while that field is
// still unset. Two chip lines, for example, add 4 + 2 * chipHeight_ + 4.
int MailRowPainter::height(const MailRowLayout& l, bool compact) const {
  int h = 2 * paddingV(compact) + line1_ + line2_;
  if (l.snippet) h += snippetLine_;
  if (l.snooze) h += snoozeLine_;
  if (l.tagLines > 0) h += kChipGap + l.tagLines * chipHeight_ + (l.tagLines - 1) * kChipGap;
  if (l.trash) h += trashLine_;
  return h + 1;  // the hairline
}

QRect MailRowPainter::checkboxRect(const QRect& row, const MailRowOptions& options) const {
  if (!options.selectionMode) return {};
  const int size = 18;
  // Centres the 18 pixel box in its 40 pixel area: 4 + 4 + 11 puts it 19 from the row's left edge.
  // Vertically it is centred on the first text line, not on the whole row.
  const int left = row.left() + kStripe + 4 + (kCheckboxArea - size) / 2;
  const int top = row.top() + paddingV(options.compact) + (line1_ - size) / 2;
  return {left, top, size, size};
}

// Answers an invalid rectangle when there is no button, which paint() tests with isValid(). The
// position is relative to `row`, so a row moved sideways needs its moved rectangle here.
QRect MailRowPainter::restoreRect(const QRect& row, const MailRowContent& content,
                                  const MailRowLayout& layout, const MailRowOptions& options) const {
  if (!layout.trash || !content.restoreButton) return {};
  // The extra 40 holds the icon and the margins: paint() starts the text 26 from the left and ends
  // it 8 before the right, which leaves 6 spare.
  const int width = QFontMetrics(buttonFont_).horizontalAdvance(QStringLiteral("Restore")) + 40;
  // Measured up from the bottom, past the hairline and the padding. This meets the line paint()
  // draws only while the trash line is the last one of the row.
  const int bottom = row.top() + layout.height - 1 - paddingV(options.compact);
  return {row.right() - kPadEnd - width + 1, bottom - kRestoreHeight, width, kRestoreHeight};
}

QPixmap MailRowPainter::glyph(ui::Icon which, int size, const QColor& color, qreal dpr) const {
  // Packs the inputs into one number: the code point from bit 48, the size from bit 40, the colour
  // with its alpha from bit 4, and the pixel ratio in quarters at the bottom, so 1.5 becomes 6.
  // Ratios that round to the same quarter share a pixmap.
  const quint64 key = (quint64(static_cast<char16_t>(which)) << 48) ^ (quint64(size) << 40) ^
                      (quint64(color.rgba()) << 4) ^ quint64(qRound(dpr * 4));
  auto it = glyphs_.constFind(key);
  if (it != glyphs_.constEnd()) return *it;
  return *glyphs_.insert(key, ui::Icons::pixmap(which, size, color, dpr));
}

void MailRowPainter::paint(QPainter* p, const QRect& rect, const MailRowContent& c,
                           const MailRowLayout& l, const MailRowOptions& o,
                           const QColor& background, int offset) const {
  const ui::ColorScheme& colors = theme_.colors;
  const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
  p->save();
  const QRect row = rect.translated(offset, 0);
  // The background goes first because the stripe, the hairline and the frame are painted over it.
  p->fillRect(row, background);
  p->fillRect(QRect(row.left(), row.top(), kStripe, row.height()), c.accent);
  p->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), colors.outlineVariant);
  if (o.open) {
    // The open row's fill is the primary at 0.2, and an account coloured near the primary tints
    // its rows almost the same: a frame in the primary itself marks it whatever the tints are.
    constexpr int kFrame = 2;
    // Leaves out the stripe and the bottom hairline, so both stay visible beside the frame.
    const QRect inside(row.left() + kStripe, row.top(), row.width() - kStripe, row.height() - 1);
    p->fillRect(QRect(inside.left(), inside.top(), inside.width(), kFrame), colors.primary);
    p->fillRect(QRect(inside.left(), inside.bottom() - kFrame + 1, inside.width(), kFrame),
                colors.primary);
    p->fillRect(QRect(inside.left(), inside.top(), kFrame, inside.height()), colors.primary);
    p->fillRect(QRect(inside.right() - kFrame + 1, inside.top(), kFrame, inside.height()),
                colors.primary);
  }
  p->setRenderHint(QPainter::Antialiasing, true);

  if (o.selectionMode) {
    const QRect box = checkboxRect(row, o);
    QPainterPath path;
    // Inset by 1 because the 2 pixel pen is centred on the path; the outline then stays inside the
    // box.
    path.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 2, 2);
    if (o.checked) {
      p->fillPath(path, colors.primary);
      p->drawPixmap(box, glyph(kCheck, box.width(), colors.onPrimary, dpr));
    } else {
      p->setPen(QPen(colors.onSurfaceVariant, 2));
      p->drawPath(path);
    }
  }

  const int left = row.left() + contentLeft(o);
  // One past the last content pixel, as QRect::right() is inclusive. A row from 0 with width 360
  // gives 359 - 12 + 1 = 348, and 348 - 16 is the 332 that layout() wraps chips in.
  const int right = row.right() - kPadEnd + 1;
  int y = row.top() + paddingV(o.compact);
  const QColor muted = colors.onSurfaceVariant;

  // First line: dot, name, pill, status icons and the time from the end.
  p->setPen(Qt::NoPen);
  p->setBrush(c.accent);
  p->drawEllipse(QRectF(left, y + (line1_ - kDot) / 2.0, kDot, kDot));
  // The free end of the first line. Each item drawn from the right moves it left, and the name
  // gets what remains. With the hover bar shown, the time and icons take no room and the count
  // pill starts from the row's end.
  int end = right;
  if (!o.hoverShown) {
    const QFont& timeFont = c.unread ? timeBoldFont_ : timeFont_;
    const int tw = QFontMetrics(timeFont).horizontalAdvance(c.time);
    p->setFont(timeFont);
    p->setPen(c.unread ? colors.primary : muted);
    p->drawText(QRect(end - tw, y, tw, line1_), Qt::AlignVCenter | Qt::AlignRight, c.time);
    end -= tw + 6;
    // A hidden icon takes no space. Calls run from right to left, so the screen shows pin, flag,
    // clip, time. With `end` at 348 and a time 40 wide, `end` becomes 302, the clip is drawn at
    // 286 and the flag at 268.
    const auto drawIcon = [&](bool shown, ui::Icon which, const QColor& color) {
      if (!shown) return;
      end -= kStatusIcon;
      p->drawPixmap(end, y + (line1_ - kStatusIcon) / 2, glyph(which, kStatusIcon, color, dpr));
      end -= 2;
    };
    drawIcon(c.attachments, kClip, muted);
    drawIcon(c.flagged, kFlag, flagColor(theme_.isDark()));
    drawIcon(c.pinned, kPin, colors.primary);
  }
  // A count of 0 or 1 gets no pill.
  if (c.threadCount > 1) {
    const QString count = QString::number(c.threadCount);
    const int pw = QFontMetrics(pillFont_).horizontalAdvance(count) + 12;
    const int ph = chipHeight_;
    end -= pw + 4;
    const QRect pill(end, y + (line1_ - ph) / 2, pw, ph);
    p->setPen(Qt::NoPen);
    p->setBrush(ui::withAlpha(colors.onSurface, 0.08));
    p->drawRoundedRect(pill, ph / 2.0, ph / 2.0);
    p->setFont(pillFont_);
    p->setPen(muted);
    p->drawText(pill, Qt::AlignCenter, count);
  }
  int x = left + kDot + 8;
  const int nameEnd = end - 6;
  if (c.draftMark) {
    static const QString draft = QStringLiteral("Draft  ");
    p->setFont(draftFont_);
    p->setPen(colors.error);
    const int dw = QFontMetrics(draftFont_).horizontalAdvance(draft);
    p->drawText(QRect(x, y, std::max(0, std::min(dw, nameEnd - x)), line1_), Qt::AlignVCenter,
                draft);
    // Advances by the full width even when the mark was cut short. The name then starts beyond
    // nameEnd and is left out by the test below.
    x += dw;
  }
  const QFont& nameFont = c.unread ? nameBoldFont_ : nameFont_;
  p->setFont(nameFont);
  p->setPen(colors.onSurface);
  if (nameEnd > x)
    p->drawText(QRect(x, y, nameEnd - x, line1_), Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(c.name, Qt::ElideRight, nameEnd - x));
  y += line1_;

  // Kept at 0 or above, so a row narrower than its margins does not pass a negative width on.
  const int textWidth = std::max(0, right - left);
  const QFont& subjectFont = c.unread ? subjectBoldFont_ : subjectFont_;
  p->setFont(subjectFont);
  p->setPen(colors.onSurface);
  p->drawText(QRect(left, y, textWidth, line2_), Qt::AlignVCenter,
              QFontMetrics(subjectFont).elidedText(c.subject, Qt::ElideRight, textWidth));
  y += line2_;

  if (l.snippet) {
    p->setFont(snippetFont_);
    p->setPen(muted);
    p->drawText(QRect(left, y, textWidth, snippetLine_), Qt::AlignVCenter,
                QFontMetrics(snippetFont_).elidedText(c.snippet, Qt::ElideRight, textWidth));
    y += snippetLine_;
  }
  if (l.snooze) {
    y += kLineGap;
    const int h = snoozeLine_ - kLineGap;
    p->drawPixmap(left, y + (h - 14) / 2, glyph(kSnooze, 14, colors.tertiary, dpr));
    p->setFont(timeFont_);
    p->setPen(colors.tertiary);
    p->drawText(QRect(left + 18, y, std::max(0, textWidth - 18), h), Qt::AlignVCenter,
                QFontMetrics(timeFont_).elidedText(c.snoozeText, Qt::ElideRight,
                                                   std::max(0, textWidth - 18)));
    y += h;
  }
  if (l.tagLines > 0) {
    y += kChipGap;
    p->setFont(smallFont_);
    const QFontMetrics fm(smallFont_);
    for (int i = 0; i < l.chips.size(); ++i) {
      const QRect chip = l.chips[i].translated(left, y);
      // Indexes below shownTags are tags and the one after them is the "+N" text. c.tags must
      // still be the list the layout was made from, or this index may run past its end.
      if (i < l.shownTags) {
        const MailRowTag& tag = c.tags[i];
        p->setPen(Qt::NoPen);
        p->setBrush(ui::blend(ui::withAlpha(tag.color, theme_.isDark() ? 0.3 : 0.35),
                              colors.surface));
        p->drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
        p->setPen(colors.onSurface);
        p->drawText(chip.adjusted(kChipPadding, 0, -kChipPadding, 0), Qt::AlignCenter,
                    fm.elidedText(tag.name, Qt::ElideRight, chip.width() - 2 * kChipPadding));
      } else {
        p->setPen(muted);
        p->drawText(chip, Qt::AlignVCenter | Qt::AlignLeft,
                    u'+' + QString::number(l.moreTags));
      }
    }
    y += l.tagLines * chipHeight_ + (l.tagLines - 1) * kChipGap;
  }
  if (l.trash) {
    y += kLineGap;
    const QColor color = c.trashUrgent ? colors.error : muted;
    p->drawPixmap(left, y + (kRestoreHeight - kStatusIcon) / 2,
                  glyph(c.trashPurges ? kHourglass : kTrash, kStatusIcon, color, dpr));
    // A local copy, since the snooze line and read rows' times share timeFont_. The text is elided
    // with this same copy because the heavier weight is wider.
    QFont font = timeFont_;
    if (c.trashUrgent) font.setWeight(QFont::DemiBold);
    p->setFont(font);
    p->setPen(color);
    const QRect button = restoreRect(row, c, l, o);
    // The text stops 8 before the button, or at the content's end when there is none.
    const int textEnd = button.isValid() ? button.left() - 8 : right;
    const int textLeft = left + kStatusIcon + 6;
    p->drawText(QRect(textLeft, y, std::max(0, textEnd - textLeft), kRestoreHeight),
                Qt::AlignVCenter,
                QFontMetrics(font).elidedText(*c.trashText, Qt::ElideRight,
                                              std::max(0, textEnd - textLeft)));
    if (button.isValid()) {
      p->setPen(Qt::NoPen);
      // Pressed wins when the button is both pressed and hovered.
      if (o.restorePressed || o.restoreHovered) {
        p->setBrush(ui::withAlpha(colors.primary, o.restorePressed ? 0.16 : 0.08));
        p->drawRoundedRect(button, button.height() / 2.0, button.height() / 2.0);
      }
      p->drawPixmap(button.left() + 6, button.top() + (button.height() - 16) / 2,
                    glyph(kRestore, 16, colors.primary, dpr));
      p->setFont(buttonFont_);
      p->setPen(colors.primary);
      p->drawText(button.adjusted(26, 0, -8, 0), Qt::AlignCenter, QStringLiteral("Restore"));
    }
  }
  p->restore();
}

}  // namespace qp
