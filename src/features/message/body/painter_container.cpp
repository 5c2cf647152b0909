/*
 * Answers litehtml's callbacks for one mail document: it makes and measures fonts, sizes image
 * slots, and draws text, backgrounds, borders and markers with QPainter. What a draw call does
 * depends on `drawing_`, set by beginDrawing and dropped by endDrawing: with a Recording it is
 * stored as a step and nothing is painted, otherwise it may be noted in a Sight, painted, or both.
 * A stored Recording is drawn again by replay, which sends its steps through the same draw
 * methods. The clip stack and the list of painted backgrounds are shared by these calls, so their
 * order matters.
 */
#include "features/message/body/painter_container.h"

#include "features/message/body/html_prepass.h"
#include "features/message/body/slot_element.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

QColor qtColor(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

QRectF qtRect(const litehtml::position& p) { return QRectF(p.x, p.y, p.width, p.height); }

// The engine's opaque handle is our QPainter pointer, cast the other way in replay. It may be null
// when a drawing only collects a Sight, so callers check it before painting.
QPainter* painterOf(litehtml::uint_ptr hdc) { return reinterpret_cast<QPainter*>(hdc); }

// A rounded rectangle with litehtml's eight radii.
QPainterPath roundedPath(const QRectF& r, const litehtml::border_radiuses& radius) {
  // Each radius is held between 0 and half its side, so neighbouring arcs can't overlap: a radius
  // of 50 on a 100 by 40 box becomes 50 across and 20 down. The lower bound also matters to
  // draw_borders, whose inner radii may be negative.
  QPainterPath path;
  const auto clampX = [&](qreal v) { return std::clamp<qreal>(v, 0, r.width() / 2); };
  const auto clampY = [&](qreal v) { return std::clamp<qreal>(v, 0, r.height() / 2); };
  const qreal tlx = clampX(radius.top_left_x), tly = clampY(radius.top_left_y);
  const qreal trx = clampX(radius.top_right_x), try_ = clampY(radius.top_right_y);
  const qreal brx = clampX(radius.bottom_right_x), bry = clampY(radius.bottom_right_y);
  const qreal blx = clampX(radius.bottom_left_x), bly = clampY(radius.bottom_left_y);
  // After the clamping no term is negative, so the sum is zero only when every corner is square.
  if (tlx + tly + trx + try_ + brx + bry + blx + bly == 0) {
    path.addRect(r);
    return path;
  }
  // The outline runs clockwise from the top left. Qt counts arc angles counter-clockwise from
  // three o'clock, so each corner sweeps by -90: the top right one goes from 90 to 0, the bottom
  // left one from 270 to 180.
  path.moveTo(r.left() + tlx, r.top());
  path.lineTo(r.right() - trx, r.top());
  path.arcTo(QRectF(r.right() - 2 * trx, r.top(), 2 * trx, 2 * try_), 90, -90);
  path.lineTo(r.right(), r.bottom() - bry);
  path.arcTo(QRectF(r.right() - 2 * brx, r.bottom() - 2 * bry, 2 * brx, 2 * bry), 0, -90);
  path.lineTo(r.left() + blx, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * bly, 2 * blx, 2 * bly), 270, -90);
  path.lineTo(r.left(), r.top() + tly);
  path.arcTo(QRectF(r.left(), r.top(), 2 * tlx, 2 * tly), 180, -90);
  path.closeSubpath();
  return path;
}

// Where a background layer may paint: its border box, inside its clip box.
QRectF reachOf(const litehtml::background_layer& layer) {
  // The extra pixel on each side keeps antialiased edges inside the reach, so replay doesn't skip
  // a layer whose soft edge touches the exposed area.
  return qtRect(layer.border_box).intersected(qtRect(layer.clip_box)).adjusted(-1, -1, 1, 1);
}

bool drawn(const litehtml::border& b) {
  return b.width > 0 && b.style != litehtml::border_style_none &&
         b.style != litehtml::border_style_hidden && b.color.alpha > 0;
}

// Styles without a Qt pen of their own, such as double or groove, come out as a solid line.
Qt::PenStyle penStyleOf(litehtml::border_style style) {
  switch (style) {
    case litehtml::border_style_dotted: return Qt::DotLine;
    case litehtml::border_style_dashed: return Qt::DashLine;
    default: return Qt::SolidLine;
  }
}

// The names of a CSS font-family list, unquoted; the generic ones become the theme's, every one
// of them: a face the machine lacks (Segoe UI under wine) then falls back to the theme's next
// face, not to the platform's serif.
QStringList familiesOf(const char* faceName, const QStringList& themeFamilies) {
  // The mail's order is kept and repeats are dropped. With a theme of Roboto and Noto Sans,
  // `"Segoe UI", Arial, sans-serif` gives Segoe UI, Arial, Roboto, Noto Sans. A null or empty list
  // gives the theme's families alone.
  QStringList families;
  const auto add = [&families](const QString& name) {
    if (!families.contains(name)) families.append(name);
  };
  for (QString name : QString::fromUtf8(faceName ? faceName : "").split(u',')) {
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\''))
      name = name.mid(1, name.size() - 2).trimmed();
    const QString lower = name.toLower();
    if (name.isEmpty()) continue;
    if (lower == u"sans-serif" || lower == u"system-ui" || lower == u"-apple-system" ||
        lower == u"blinkmacsystemfont" || lower == u"inherit" || lower == u"initial") {
      for (const QString& family : themeFamilies) add(family);
      continue;
    }
    // These two keep their generic meaning instead of turning into the theme's families, and are
    // only brought to lower case.
    if (lower == u"monospace") name = u"monospace"_s;
    else if (lower == u"serif") name = u"serif"_s;
    add(name);
  }
  // The theme's families close the list even when no generic name was given, so a mail naming only
  // absent faces still ends up in the theme's.
  for (const QString& family : themeFamilies) add(family);
  return families;
}

// A face's ascent and descent as a browser on this platform lays its lines out with them,
// each rounded to a whole pixel as it does. Qt here reads the face's Windows metrics
// (`usWinAscent`), which for some faces (Roboto, the theme's) stand an eighth taller than the
// `hhea` ones a browser reads outside Windows (or the typographic ones where the face asks for
// them): a normal line of 16 px type 22 px high where a browser's is 19, and a line set tight,
// 40 px at `line-height: 1`, hung 7 px out of its box.
std::pair<double, double> lineMetricsOf(const QFont& font, const QFontMetricsF& metrics) {
  // Qt's own figures are the fallback, kept when the tables are missing, too short or hold only
  // zeros.
  double ascent = metrics.ascent(), descent = metrics.descent();
#ifndef Q_OS_WIN
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray hhea = raw.fontTable("hhea"), os2 = raw.fontTable("OS/2");
  const auto int16At = [](const QByteArray& table, int at) {
    // Font tables are big-endian. The quint8 casts stop a byte above 127 from being sign-extended,
    // and the qint16 cast then brings the sign back: 0xFE 0x0C reads as -500.
    return qint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
  };
  // Turns font units into pixels. At 16 px with 2048 units to the em, an ascender of 1900 gives
  // 14.8 and a descender of -500 gives 3.9, rounded below to 15 and 4: a line of 19 px.
  const double scale = raw.unitsPerEm() > 0 ? font.pixelSize() / raw.unitsPerEm() : 0;
  constexpr int kUseTypoMetrics = 1 << 7;
  // Bit 7 of the selection flags at offset 62 is the face's request for its typographic metrics.
  // The size check covers the last two bytes read, 70 and 71.
  if (scale > 0 && os2.size() >= 72 && (int16At(os2, 62) & kUseTypoMetrics)) {
    ascent = int16At(os2, 68) * scale;
    // The tables count depth below the baseline as negative, while the descent wanted here is
    // positive.
    descent = -int16At(os2, 70) * scale;
  } else if (scale > 0 && hhea.size() >= 8 && (int16At(hhea, 4) != 0 || int16At(hhea, 6) != 0)) {
    ascent = int16At(hhea, 4) * scale;
    descent = -int16At(hhea, 6) * scale;
  }
#else
  Q_UNUSED(font);
#endif
  // An ascent of at least 1 keeps a line from collapsing to no height when a tiny font rounds to
  // zero.
  return {std::max(1.0, std::round(ascent)), std::max(0.0, std::round(descent))};
}

template <typename Gradient>
void addStops(QGradient& into, const Gradient& gradient) {
  // Qt refuses stops outside 0 to 1, so offsets beyond the ends are moved to the nearest end
  // instead of being lost.
  for (const auto& point : gradient.color_points)
    into.setColorAt(std::clamp<qreal>(point.offset, 0, 1), qtColor(point.color));
}

// What a gradient reads as under a text: the middle of its colours.
template <typename Gradient>
QColor middleOf(const Gradient& gradient) {
  // Two stops give the second colour, three the middle one. With no stops the colour is invalid,
  // which fillLayer takes as nothing to note for the text above.
  if (gradient.color_points.empty()) return {};
  return qtColor(gradient.color_points[gradient.color_points.size() / 2].color);
}

}  // namespace

// `defaultFamily_` is built from `themeFamilies_`, so the class must declare them in this order.
// It is kept as a member because get_default_font_name hands out a pointer into it.
PainterContainer::PainterContainer(const LayoutLook& look)
    : look_(look),
      themeFamilies_(look.font.families().isEmpty() ? QStringList{look.font.family()}
                                                    : look.font.families()),
      defaultFamily_(themeFamilies_.join(u", ").toStdString()) {}

// Reads the number after our image scheme and its colon: a trailing `3` gives 3. Null, another
// scheme, text that is no number and a negative number all give -1, which callers treat as no
// slot.
int PainterContainer::slotIndex(const char* source) {
  if (!source) return -1;
  const QString text = QString::fromUtf8(source).trimmed();
  const QString prefix = QString::fromLatin1(kImageScheme) + u':';
  if (!text.startsWith(prefix)) return -1;
  bool ok = false;
  const int index = text.mid(prefix.size()).toInt(&ok);
  return ok && index >= 0 ? index : -1;
}

// Font handles are positions in `fonts_` plus one, so 0 can mean no font. An unknown handle falls
// back to the theme's font here, whereas metricsOf returns null for it and its callers must check.
const QFont& PainterContainer::fontOf(litehtml::uint_ptr font) const {
  if (font == 0 || font > fonts_.size()) return look_.font;
  return fonts_[font - 1].font;
}

const QFontMetricsF* PainterContainer::metricsOf(litehtml::uint_ptr font) const {
  return font == 0 || font > fonts_.size() ? nullptr : &fonts_[font - 1].metrics;
}

QString PainterContainer::textKey(const QString& text, const QRectF& rect) {
  return QString::number(qRound(rect.x())) + u',' + QString::number(qRound(rect.y())) + u',' +
         QString::number(qRound(rect.width())) + u',' + text;
}

// Starts from a clean state: a background or clip left from an earlier draw would give wrong
// colours under text, or an unmatched restore on the new painter.
void PainterContainer::beginDrawing(Drawing drawing) {
  drawing_ = drawing;
  painted_.clear();
  clips_ = 0;
  clipStack_.clear();
}

// Dropping `drawing_` also drops its pointers to the painter and the collectors, so a later
// callback can't write to them.
void PainterContainer::endDrawing() {
  if (drawing_.recording) drawing_.recording->finish();
  drawing_ = {};
  painted_.clear();
}

litehtml::uint_ptr PainterContainer::create_font(const litehtml::font_description& description,
                                                 const litehtml::document*,
                                                 litehtml::font_metrics* fm) {
  // Starts from the theme's font, so whatever the description doesn't set below is inherited from
  // it.
  QFont font = look_.font;
  font.setFamilies(familiesOf(description.family.c_str(), themeFamilies_));
  // Qt accepts no pixel size below 1, and the upper bound limits what a mail can ask for.
  font.setPixelSize(std::clamp(static_cast<int>(std::lround(description.size)), 1, 400));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(description.weight, 100, 900)));
  font.setItalic(description.style == litehtml::font_style_italic);
  // The lines go under whole runs, not under each word as the font would draw them: a link's
  // line runs on under its spaces without gaps or ticks.
  const QFontMetricsF metricsOfFont(font);
  const auto [ascent, descent] = lineMetricsOf(font, metricsOfFont);
  // The size is stored before clamping: a description of size 0 is drawn at 1 px but reported to a
  // Sight as 0. The ascent is stored too, so draw_text puts the baseline exactly where the layout
  // expects it.
  fonts_.push_back({font, metricsOfFont, static_cast<int>(std::lround(description.size)),
                    description.decoration_line, ascent});
  const QFontMetricsF& metrics = fonts_.back().metrics;
  if (fm) {
    fm->font_size = font.pixelSize();
    fm->ascent = litehtml::pixel_t(ascent);
    fm->descent = litehtml::pixel_t(descent);
    fm->height = fm->ascent + fm->descent;
    fm->x_height = std::round(metrics.xHeight());
    fm->ch_width = std::ceil(metrics.horizontalAdvance(u'0'));
    // Every space is handed over, so the reader's judgement sees where each one is drawn and a
    // decoration line runs on under it.
    fm->draw_spaces = true;
    // A subscript drops by a fifth of the size and a superscript rises by a third: 3 and 5 px at
    // 16 px.
    fm->sub_shift = std::round(fm->font_size / 5.0);
    fm->super_shift = std::round(fm->font_size / 3.0);
  }
  // The new font is the last one, so the count is its position plus one, which is its handle.
  return fonts_.size();
}

void PainterContainer::delete_font(litehtml::uint_ptr) {
  // Handles stay valid for the document's life: the fonts go with the container.
}

// Rounded up, so a word's box is never narrower than its advance: 7.2 px is laid out as 8.
litehtml::pixel_t PainterContainer::text_width(const char* text, litehtml::uint_ptr font) {
  if (font == 0 || font > fonts_.size()) return 0;
  return std::ceil(fonts_[font - 1].metrics.horizontalAdvance(QString::fromUtf8(text)));
}

void PainterContainer::draw_text(litehtml::uint_ptr hdc, const char* text,
                                 litehtml::uint_ptr font, litehtml::web_color color,
                                 const litehtml::position& pos) {
  QPainter* p = painterOf(hdc);
  if (font == 0 || font > fonts_.size()) return;
  const Font& f = fonts_[font - 1];
  const QString string = QString::fromUtf8(text);
  const QColor pen = qtColor(color);
  const QRectF rect = qtRect(pos);
  // A blank with no line under it paints nothing: half the words of a text are spaces.
  const bool paintsNothing =
      string.trimmed().isEmpty() && f.decoration == litehtml::text_decoration_line_none;
  // Recording comes before any use of the painter, which may be null here. Plain blanks are left
  // out, so a Sight filled by replay doesn't get them, while one filled straight from the document
  // does.
  if (Recording* recording = drawing_.recording) {
    if (paintsNothing) return;
    // The entry is stored before the step is added, because add takes its position, the last
    // index, to find it again in replay.
    recording->texts_.push_back({text, font, color, pos});
    // Glyphs and their lines may reach past the text's box, by less than its height.
    const qreal over = std::max<qreal>(pos.height, f.metrics.height());
    recording->add(Recording::Kind::text, recording->texts_.size() - 1,
                   rect.adjusted(-over, -over, over, over));
    return;
  }
  // This stands before the checks for a painter and for blanks, so a Sight can be filled without
  // painting. The counter `painted` is shared with boxes and slots and gives their common painting
  // order. Without a clip, a huge rectangle stands for no limit.
  if (Sight* sight = drawing_.sight) {
    const QRectF clip = clipStack_.empty() ? QRectF(-1e7, -1e7, 2e7, 2e7) : clipStack_.back();
    sight->texts.push_back({string, rect, clip, pen, under(rect.center()), f.size, font,
                            sight->painted++});
  }
  if (!p || paintsNothing) return;
  // Skipped texts leave before the next step, so `record` lists only what is really painted.
  if (drawing_.unseen && drawing_.unseen->contains(textKey(string, rect))) return;
  if (drawing_.record && !string.trimmed().isEmpty())
    drawing_.record->append({string, rect, pen, under(rect.center())});
  p->setFont(f.font);
  p->setPen(pen);
  // Uses the ascent reported to the layout, not Qt's own, which may be taller and would push the
  // glyphs down out of their line.
  const double baseline = pos.y + f.ascent;
  p->drawText(QPointF(pos.x, baseline), string);
  if (f.decoration == litehtml::text_decoration_line_none) return;
  // Whole pixels, so the runs of one line meet edge to edge.
  const double thickness = std::max(1.0, std::round(f.metrics.lineWidth()));
  // Fills the width of the laid-out box rather than that of the glyphs, so lines under
  // neighbouring words and spaces join up.
  const auto line = [&](double top) {
    p->fillRect(QRectF(pos.x, std::round(top), pos.width, thickness), pen);
  };
  // The decorations are separate bits, so one text can carry several lines at once. The underline
  // starts at least one pixel below the baseline.
  if (f.decoration & litehtml::text_decoration_line_underline)
    line(baseline + std::max(1.0, f.metrics.underlinePos()));
  if (f.decoration & litehtml::text_decoration_line_line_through)
    line(baseline - f.metrics.strikeOutPos());
  if (f.decoration & litehtml::text_decoration_line_overline)
    line(baseline - f.metrics.overlinePos());
}

// CSS counts 96 px and 72 pt to the inch, so 12 pt becomes 16 px.
litehtml::pixel_t PainterContainer::pt_to_px(float pt) const { return std::round(pt * 96.0f / 72); }

litehtml::pixel_t PainterContainer::get_default_font_size() const {
  // Qt returns -1 as the pixel size of a font set in points; its point size is then cut to a whole
  // number and converted, so 10.5 pt counts as 10 and gives 13 px.
  const int px = look_.font.pixelSize();
  return px > 0 ? px : pt_to_px(static_cast<float>(static_cast<int>(look_.font.pointSizeF())));
}

const char* PainterContainer::get_default_font_name() const {
  return defaultFamily_.c_str();
}

void PainterContainer::draw_list_marker(litehtml::uint_ptr hdc,
                                        const litehtml::list_marker& marker) {
  if (Recording* recording = drawing_.recording) {
    litehtml::list_marker kept = marker;
    kept.baseurl = nullptr;  // the document's, and never read here
    recording->markers_.push_back(std::move(kept));
    recording->add(Recording::Kind::marker, recording->markers_.size() - 1,
                   qtRect(marker.pos).adjusted(-2, -2, 2, 2));
    return;
  }
  QPainter* p = painterOf(hdc);
  if (!p) return;
  const QRectF r = qtRect(marker.pos);
  const QColor color = qtColor(marker.color);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  switch (marker.marker_type) {
    case litehtml::list_style_type_none:
      break;
    case litehtml::list_style_type_circle:
      p->setPen(QPen(color, 1));
      p->setBrush(Qt::NoBrush);
      // Drawn half a pixel inside, so the one-pixel outline stays within the marker's box.
      p->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case litehtml::list_style_type_square:
      p->fillRect(r, color);
      break;
    default:  // a disc, and whatever the engine has no text for
      p->setPen(Qt::NoPen);
      p->setBrush(color);
      p->drawEllipse(r);
      break;
  }
  p->restore();
}

void PainterContainer::load_image(const char* src, const char*, bool) {
  // Nothing is fetched here: our slots are loaded by the body, anything else never.
  requested_.append(QString::fromUtf8(src ? src : ""));
}

void PainterContainer::get_image_size(const char* src, const char*, litehtml::size& sz) {
  // Zero by zero is the answer for an address that isn't a slot, an index past the end, or a time
  // when no slots are set.
  sz.width = 0;
  sz.height = 0;
  const int index = slotIndex(src);
  if (index >= 0 && slots_ && index < slots_->size()) {
    const SlotBox& box = (*slots_)[index];
    sz.width = litehtml::pixel_t(qRound(box.size.width()));
    sz.height = litehtml::pixel_t(qRound(box.size.height()));
  }
}

// Only colours and gradients: no style's image is ever fetched, so none is drawn.
void PainterContainer::fillLayer(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                                 const QBrush& brush, const QColor& recorded) {
  QPainter* p = painterOf(hdc);
  const QRectF box = qtRect(layer.border_box);
  const QRectF clip = qtRect(layer.clip_box);
  // Notes the colour even without a painter. The box given to the Sight is cut by the open clips,
  // while `painted_` keeps the layer's own area for under().
  if (Sight* sight = drawing_.sight) {
    if (recorded.isValid()) {
      QRectF shown = box.intersected(clip);
      if (!clipStack_.empty()) shown = shown.intersected(clipStack_.back());
      sight->boxes.push_back({shown, recorded, sight->painted++});
      painted_.push_back({box.intersected(clip), recorded});
    }
  }
  if (!p) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // Intersecting keeps the clips set by set_clip in force, and the restore below brings back
  // exactly those.
  p->setClipRect(clip, Qt::IntersectClip);
  p->fillPath(roundedPath(box, layer.border_radius), brush);
  p->restore();
  // A Sight has already added this entry above, hence the check. With neither a record nor a Sight
  // nobody asks for the colour under a text, so the list stays empty.
  if (drawing_.record && !drawing_.sight && recorded.isValid())
    painted_.push_back({box.intersected(clip), recorded});
}

void PainterContainer::draw_solid_fill(litehtml::uint_ptr hdc,
                                       const litehtml::background_layer& layer,
                                       const litehtml::web_color& color) {
  // A fully transparent colour changes nothing, so it is neither recorded nor noted.
  if (color.alpha == 0) return;
  if (Recording* recording = drawing_.recording) {
    recording->fills_.push_back({layer, color});
    // A root layer is filed as reaching everywhere, because replay stretches it over whatever area
    // is being drawn.
    recording->add(Recording::Kind::fill, recording->fills_.size() - 1, reachOf(layer), layer.is_root);
    return;
  }
  fillLayer(hdc, layer, qtColor(color), qtColor(color));
}

void PainterContainer::draw_linear_gradient(
    litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
    const litehtml::background_layer::linear_gradient& gradient) {
  if (Recording* recording = drawing_.recording) {
    recording->linears_.emplace_back(layer, gradient);
    recording->add(Recording::Kind::linear, recording->linears_.size() - 1, reachOf(layer),
                   layer.is_root);
    return;
  }
  QLinearGradient brush(gradient.start.x, gradient.start.y, gradient.end.x, gradient.end.y);
  addStops(brush, gradient);
  fillLayer(hdc, layer, brush, middleOf(gradient));
}

// Radii of 200 and 100 give one circle of 150. The minimum of 1 keeps a gradient without extent
// from having a zero radius.
void PainterContainer::draw_radial_gradient(
    litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
    const litehtml::background_layer::radial_gradient& gradient) {
  if (Recording* recording = drawing_.recording) {
    recording->radials_.emplace_back(layer, gradient);
    recording->add(Recording::Kind::radial, recording->radials_.size() - 1, reachOf(layer),
                   layer.is_root);
    return;
  }
  // Qt's radial gradient is round: the mean of the two radii stands in for an ellipse.
  QRadialGradient brush(gradient.position.x, gradient.position.y,
                        std::max(1.0f, (gradient.radius.x + gradient.radius.y) / 2));
  addStops(brush, gradient);
  fillLayer(hdc, layer, brush, middleOf(gradient));
}

void PainterContainer::draw_conic_gradient(
    litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
    const litehtml::background_layer::conic_gradient& gradient) {
  if (Recording* recording = drawing_.recording) {
    recording->conics_.emplace_back(layer, gradient);
    recording->add(Recording::Kind::conic, recording->conics_.size() - 1, reachOf(layer),
                   layer.is_root);
    return;
  }
  // CSS turns clockwise from the top, Qt counter-clockwise from the right.
  QConicalGradient brush(gradient.position.x, gradient.position.y, 90 - gradient.angle);
  QGradientStops stops;
  // The turning direction is reversed by mirroring the offsets: a stop at 0.25, a quarter turn
  // clockwise, lies at 0.75 counter-clockwise. This leaves the stops in falling order, and Qt
  // wants them rising, so they are reversed next.
  for (const auto& point : gradient.color_points)
    stops.append({1 - std::clamp<qreal>(point.offset, 0, 1), qtColor(point.color)});
  std::reverse(stops.begin(), stops.end());
  brush.setStops(stops);
  fillLayer(hdc, layer, brush, middleOf(gradient));
}

void PainterContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                    const litehtml::position& draw_pos, bool root) {
  if (Recording* recording = drawing_.recording) {
    recording->borders_.push_back({borders, draw_pos, root});
    recording->add(Recording::Kind::borders, recording->borders_.size() - 1,
                   qtRect(draw_pos).adjusted(-2, -2, 2, 2));
    return;
  }
  QPainter* p = painterOf(hdc);
  if (!p) return;
  const QRectF r = qtRect(draw_pos);
  const auto& l = borders.left;
  const auto& t = borders.top;
  const auto& rt = borders.right;
  const auto& b = borders.bottom;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const auto sameColor = [](const litehtml::web_color& x, const litehtml::web_color& y) {
    return qtColor(x) == qtColor(y);
  };
  // Checking that the top side is drawn is enough, as the others must equal it in width, colour
  // and style.
  const bool same = drawn(t) && l.width == t.width && rt.width == t.width && b.width == t.width &&
                    sameColor(l.color, t.color) && sameColor(rt.color, t.color) &&
                    sameColor(b.color, t.color) &&
                    l.style == t.style && rt.style == t.style && b.style == t.style;
  if (same && t.style == litehtml::border_style_solid) {
    // One ring between the outer and the inner rounded edges.
    QPainterPath ring = roundedPath(r, borders.radius);
    // The inner corner shrinks by the border's width: a radius of 10 with a 2 px border leaves 8.
    // A border wider than the radius goes below zero, which roundedPath turns into a square
    // corner.
    litehtml::border_radiuses in = borders.radius;
    in.top_left_x -= l.width; in.top_left_y -= t.width;
    in.top_right_x -= rt.width; in.top_right_y -= t.width;
    in.bottom_right_x -= rt.width; in.bottom_right_y -= b.width;
    in.bottom_left_x -= l.width; in.bottom_left_y -= b.width;
    ring = ring.subtracted(roundedPath(r.adjusted(l.width, t.width, -rt.width, -b.width), in));
    p->fillPath(ring, qtColor(t.color));
    p->restore();
    return;
  }
  // Each side on its own, along its middle.
  const auto side = [&](const litehtml::border& border, QPointF from, QPointF to) {
    // A pen spreads evenly to both sides of its line, so each side is drawn half its width inside
    // the box: a 4 px top border at y 0 runs along y 2 and covers 0 to 4.
    if (!drawn(border)) return;
    QPen pen(qtColor(border.color), border.width, penStyleOf(border.style), Qt::FlatCap);
    p->setPen(pen);
    p->drawLine(from, to);
  };
  side(t, {r.left(), r.top() + t.width / 2.0}, {r.right(), r.top() + t.width / 2.0});
  side(b, {r.left(), r.bottom() - b.width / 2.0}, {r.right(), r.bottom() - b.width / 2.0});
  side(l, {r.left() + l.width / 2.0, r.top()}, {r.left() + l.width / 2.0, r.bottom()});
  side(rt, {r.right() - rt.width / 2.0, r.top()}, {r.right() - rt.width / 2.0, r.bottom()});
  p->restore();
}

void PainterContainer::transform_text(litehtml::string& text, litehtml::text_transform tt) {
  QString string = QString::fromUtf8(text);
  switch (tt) {
    case litehtml::text_transform_uppercase: string = string.toUpper(); break;
    case litehtml::text_transform_lowercase: string = string.toLower(); break;
    case litehtml::text_transform_capitalize:
      if (!string.isEmpty()) string[0] = string[0].toUpper();
      break;
    // Returning here leaves the text as it was, without a round trip through QString.
    default: return;
  }
  text = string.toStdString();
}

void PainterContainer::import_css(litehtml::string& text, const litehtml::string& url,
                                  litehtml::string&) {
  // A mail's style sheets come from nowhere but the mail.
  requested_.append(QString::fromStdString(url));
  // The engine goes on with an empty sheet, and the address is only kept in `requested_`.
  text.clear();
}

void PainterContainer::set_clip(const litehtml::position& pos,
                                const litehtml::border_radiuses& radius) {
  if (Recording* recording = drawing_.recording) {
    // Recorded clips form a tree: each knows the one that was current when it was set, and `clip_`
    // is the current one, or -1 for none. Later steps store that index.
    recording->clips_.push_back({pos, radius, recording->clip_});
    recording->clip_ = int(recording->clips_.size()) - 1;
    return;
  }
  QPainter* p = drawing_.painter;
  const QRectF r = qtRect(pos);
  // Each entry is already cut by those below it, so the last one alone is the whole clip in force.
  // It is pushed even without a painter, because a Sight needs it; corner radii don't count here.
  clipStack_.push_back(clipStack_.empty() ? r : r.intersected(clipStack_.back()));
  if (!p) return;
  // This save is undone by the restore in del_clip, so the two must nest properly.
  p->save();
  p->setClipPath(roundedPath(r, radius), Qt::IntersectClip);
  ++clips_;
}

void PainterContainer::del_clip() {
  if (Recording* recording = drawing_.recording) {
    // Goes back to the parent without removing the entry, since steps refer to clips by index.
    // Setting 0, then 1, closing 1 and setting another gives clip 2, whose parent is 0.
    if (recording->clip_ >= 0) recording->clip_ = recording->clips_[size_t(recording->clip_)].parent;
    return;
  }
  if (!clipStack_.empty()) clipStack_.pop_back();
  // `clips_` counts our own saves, so a surplus call can't undo a state the painter's owner saved.
  if (!drawing_.painter || clips_ == 0) return;
  drawing_.painter->restore();
  --clips_;
}

void PainterContainer::get_viewport(litehtml::position& viewport) const {
  // No height: the body grows with its content, so a `height: 100%` page is as high as its
  // content, not as the pane.
  viewport = litehtml::position(0, 0, litehtml::pixel_t(viewportWidth_), 0);
}

litehtml::element::ptr PainterContainer::create_element(
    const char* tag_name, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc) {
  // Rows and cells get our own elements and images a slot; a null return lets the engine create
  // its own element. Tag names are compared without regard to case.
  if (tag_name && qstricmp(tag_name, "tr") == 0) return std::make_shared<RowElement>(doc);
  if (tag_name && (qstricmp(tag_name, "td") == 0 || qstricmp(tag_name, "th") == 0))
    return std::make_shared<CellElement>(doc);
  if (!tag_name || qstricmp(tag_name, "img") != 0) return nullptr;
  const auto src = attributes.find("src");
  const int index = src == attributes.end() ? -1 : slotIndex(src->second.c_str());
  // The pre-pass writes only slots; anything else would be an image of nowhere.
  return std::make_shared<SlotElement>(doc, index);
}

void PainterContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = litehtml::pixel_t(viewportWidth_);
  media.height = 800;
  // A narrow pane is not a small device: at 600 px wide the width is 600 but the device width
  // stays 1280, so rules for phone screens by device width don't apply. A 1600 px pane gives 1600
  // for both.
  media.device_width = litehtml::pixel_t(std::max(viewportWidth_, 1280));
  media.device_height = 800;
  media.color = 8;
  media.color_index = 256;
  media.monochrome = 0;
  media.resolution = 96;
}

void PainterContainer::get_language(litehtml::string& language,
                                    litehtml::string& culture) const {
  language = "en";
  culture.clear();
}

void PainterContainer::paintSlot(int index, const QRectF& rect) {
  if (Recording* recording = drawing_.recording) {
    recording->slots_.push_back({index, rect});
    recording->add(Recording::Kind::slot, recording->slots_.size() - 1,
                   rect.adjusted(-2, -2, 2, 2));
    return;
  }
  if (Sight* sight = drawing_.sight) {
    const QRectF clip = clipStack_.empty() ? QRectF(-1e7, -1e7, 2e7, 2e7) : clipStack_.back();
    sight->slots.push_back({index, rect, clip, sight->painted++});
  }
  // The painting function is held by pointer, so both a missing pointer and an empty function are
  // checked. The Sight has its entry by now either way.
  if (!drawing_.painter || !drawing_.paintSlot || !*drawing_.paintSlot) return;
  (*drawing_.paintSlot)(*drawing_.painter, index, rect);
}

void PainterContainer::Recording::add(Kind kind, size_t index, const QRectF& reach,
                                      bool everywhere) {
  // A step's number is its place in painting order, and replay relies on this to put steps back in
  // order.
  const int step = int(steps_.size());
  steps_.push_back({kind, int(index), clip_, float(reach.top()), float(reach.bottom())});
  // Kept in a list of its own instead of in every band, as the number of bands isn't known until
  // recording ends.
  if (everywhere) {
    steps_.back().top = -1e7f;
    steps_.back().bottom = 1e7f;
    everywhere_.push_back(step);
    return;
  }
  // A step with an empty reach stays in the list but is filed in no band, so replay never finds
  // it.
  if (reach.isEmpty()) return;
  // The page is cut into bands `kBand` high, and a step stands in each band it touches. What
  // reaches above the page counts for band 0; replay limits its range the same way, so the two
  // always meet.
  const int first = int(std::floor(std::clamp<qreal>(reach.top(), 0, 1e7) / kBand));
  const int last = int(std::floor(std::clamp<qreal>(reach.bottom(), 0, 1e7) / kBand));
  if (last >= int(bands_.size())) bands_.resize(size_t(last) + 1);
  for (int b = first; b <= last; ++b) bands_[size_t(b)].push_back(step);
}

void PainterContainer::Recording::finish() {
  // The lists grew with spare room, and after this they are only read, so the spare memory is
  // given back.
  steps_.shrink_to_fit();
  texts_.shrink_to_fit();
  fills_.shrink_to_fit();
  linears_.shrink_to_fit();
  radials_.shrink_to_fit();
  conics_.shrink_to_fit();
  borders_.shrink_to_fit();
  markers_.shrink_to_fit();
  slots_.shrink_to_fit();
  clips_.shrink_to_fit();
  for (std::vector<int>& band : bands_) band.shrink_to_fit();
  bands_.shrink_to_fit();
  everywhere_.shrink_to_fit();
}

void PainterContainer::replay(const Recording& recording, const QRect& area) {
  // Call this between beginDrawing and endDrawing with no Recording set, or the steps would be
  // recorded again instead of drawn. Without a painter it still fills a Sight.
  const QRectF exposed(area);
  const auto hdc = reinterpret_cast<litehtml::uint_ptr>(drawing_.painter);
  const litehtml::position clip(litehtml::pixel_t(area.x()), litehtml::pixel_t(area.y()),
                                litehtml::pixel_t(area.width()), litehtml::pixel_t(area.height()));
  const auto& bands = recording.bands_;
  const int first = int(std::floor(std::clamp<qreal>(exposed.top(), 0, 1e7) / Recording::kBand));
  // Limited to the bands that exist: an area below the content leaves `last` under `first`, and
  // the loop finds nothing.
  const int last = std::min(int(std::floor(std::clamp<qreal>(exposed.bottom(), 0, 1e7) /
                                           Recording::kBand)),
                            int(bands.size()) - 1);
  std::vector<int> wanted;
  for (int b = first; b <= last; ++b)
    wanted.insert(wanted.end(), bands[size_t(b)].begin(), bands[size_t(b)].end());
  wanted.insert(wanted.end(), recording.everywhere_.begin(), recording.everywhere_.end());
  // Sorting restores painting order, and a step found in several bands is kept once: 4, 7 and 7, 9
  // with 0 from everywhere become 0, 4, 7, 9.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

  // The clips set now, outermost first; each step's are set around it as it was recorded.
  std::vector<int> open;
  std::vector<int> path;
  for (int s : wanted) {
    const Recording::Step& step = recording.steps_[size_t(s)];
    // Bands are coarse, so a step in a touched band may still lie outside the area.
    if (step.bottom < exposed.top() || step.top > exposed.bottom()) continue;
    // Clips shared with the previous step stay open. With 0 and 1 open and a step under 0 and 2,
    // clip 1 is closed and 2 is set. A step without a clip has an empty path, which closes them
    // all.
    if (step.clip != (open.empty() ? -1 : open.back())) {
      path.clear();
      // Parents are followed from the innermost clip outward, then turned round, since clips must
      // be set from the outside in.
      for (int c = step.clip; c >= 0; c = recording.clips_[size_t(c)].parent) path.push_back(c);
      std::reverse(path.begin(), path.end());
      size_t common = 0;
      while (common < open.size() && common < path.size() && open[common] == path[common]) ++common;
      for (; open.size() > common; open.pop_back()) del_clip();
      for (size_t i = common; i < path.size(); ++i) {
        const Recording::Clip& clip = recording.clips_[size_t(path[i])];
        set_clip(clip.pos, clip.radius);
        open.push_back(path[i]);
      }
    }
    const auto i = size_t(step.index);
    // The root's background fills what this draw shows, as the engine has it fill its clip.
    const auto shown = [&](litehtml::background_layer layer) {
      // The layer is a copy, so the recording stays as it was for the next area. Only the boxes
      // change; a gradient keeps its own points and doesn't shift with the area drawn.
      if (layer.is_root) layer.border_box = layer.clip_box = clip;
      return layer;
    };
    // Each case goes back through the ordinary draw method, so skipping unseen texts and filling a
    // record or a Sight work as in a direct draw.
    switch (step.kind) {
      case Recording::Kind::text: {
        const Recording::Text& t = recording.texts_[i];
        draw_text(hdc, t.text.c_str(), t.font, t.color, t.pos);
        break;
      }
      case Recording::Kind::fill:
        draw_solid_fill(hdc, shown(recording.fills_[i].layer), recording.fills_[i].color);
        break;
      case Recording::Kind::linear:
        draw_linear_gradient(hdc, shown(recording.linears_[i].first), recording.linears_[i].second);
        break;
      case Recording::Kind::radial:
        draw_radial_gradient(hdc, shown(recording.radials_[i].first), recording.radials_[i].second);
        break;
      case Recording::Kind::conic:
        draw_conic_gradient(hdc, shown(recording.conics_[i].first), recording.conics_[i].second);
        break;
      case Recording::Kind::borders: {
        const Recording::Borders& b = recording.borders_[i];
        draw_borders(hdc, b.borders, b.pos, b.root);
        break;
      }
      case Recording::Kind::marker: draw_list_marker(hdc, recording.markers_[i]); break;
      case Recording::Kind::slot:
        paintSlot(recording.slots_[i].index, recording.slots_[i].rect);
        break;
    }
  }
  // Closes what the last step left open, so the painter gets back the clip it came with.
  for (; !open.empty(); open.pop_back()) del_clip();
}

QColor PainterContainer::under(const QPointF& point) const {
  // The backgrounds painted so far over the point, from the top down to the first opaque one,
  // laid over the page.
  std::vector<QColor> layers;
  for (auto it = painted_.rbegin(); it != painted_.rend(); ++it) {
    if (!it->rect.contains(point)) continue;
    layers.push_back(it->color);
    // Nothing below an opaque background can show through, so the search ends here.
    if (it->color.alpha() == 255) break;
  }
  // Starts from the page's colour and lays the collected layers on it from the lowest up. Black at
  // half opacity over a white page gives mid grey. With no background over the point, the page's
  // colour is the answer.
  QColor color = look_.page;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const double a = it->alphaF();
    color = QColor::fromRgbF(float(it->redF() * a + color.redF() * (1 - a)),
                             float(it->greenF() * a + color.greenF() * (1 - a)),
                             float(it->blueF() * a + color.blueF() * (1 - a)));
  }
  return color;
}

}  // namespace qp
