#include "features/message/body/html_layout.h"

#include "features/message/body/html_prepass.h"
#include "features/message/body/painter_container.h"
#include "features/message/body/slot_element.h"

#include <litehtml/el_text.h>
#include <litehtml/html_tag.h>
#include <litehtml/render_item.h>

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Outside any namespace, as Qt's resource macro wants.
static void initBodyResources() { Q_INIT_RESOURCE(body); }

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// litehtml recurses once per level of nesting and more inside tables; the pre-pass caps the
// depth, and this stack holds that many levels with room to spare.
constexpr uint kLayoutStackBytes = 8 * 1024 * 1024;

const QByteArray& defaultStyleSheet() {
  static const QByteArray sheet = [] {
    initBodyResources();
    QFile file(u":/qp/body/default_style.css"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return sheet;
}

QColor qtColorOf(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

int linkIndexOf(const litehtml::element& element) {
  const char* tag = element.get_tagName();
  if (!tag || qstricmp(tag, "a") != 0) return -1;
  const char* href = element.get_attr("href");
  if (!href) return -1;
  const QString text = QString::fromUtf8(href);
  const QString prefix = QString::fromLatin1(kLinkScheme) + u':';
  if (!text.startsWith(prefix)) return -1;
  bool ok = false;
  const int index = text.mid(prefix.size()).toInt(&ok);
  return ok && index >= 0 ? index : -1;
}

QColor laidOver(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                          float(top.greenF() * a + under.greenF() * (1 - a)),
                          float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The colour the element's own background and those of its ancestors make under it.
QColor backgroundUnder(litehtml::element::ptr element, const QColor& page) {
  std::vector<QColor> layers;
  for (; element; element = element->parent()) {
    const litehtml::background* bg = element->get_background(true);
    if (!bg || bg->m_color.alpha == 0) continue;
    layers.push_back(qtColorOf(bg->m_color));
    if (bg->m_color.alpha == 255) break;
  }
  QColor color = page;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) color = laidOver(*it, color);
  return color;
}

// The colour a link is drawn in: the first of ours that reads on what lies under it; where
// none does, whichever reads best, the sender's own (a button's label) before ours.
QColor linkColorOn(const QColor& background, const QColor& sender, const LayoutLook& look) {
  QColor best = look.linkColors.isEmpty() ? sender : look.linkColors.first();
  double bestContrast = 0;
  for (const QColor& color : look.linkColors) {
    const double c = textContrast(color, background);
    if (c >= kLinkContrast) return color;
    if (c > bestContrast) best = color, bestContrast = c;
  }
  if (sender.isValid() && textContrast(sender, background) > bestContrast) return sender;
  return best;
}

// The opacity an element sets for itself (the sanitised style keeps it as a custom property,
// which the engine cascades but does not draw; our sheet sets it to 1 everywhere else, so it is
// not inherited).
double ownOpacity(const litehtml::element& element) {
  const auto* tag = dynamic_cast<const litehtml::html_tag*>(&element);
  litehtml::css_token_vector tokens;
  static const litehtml::string_id name = litehtml::_id(kOpacityProperty);
  if (!tag || !tag->get_custom_property(name, tokens)) return 1;
  for (const auto& token : tokens) {
    if (token.type == litehtml::NUMBER) return std::clamp<double>(token.n.number, 0, 1);
    if (token.type == litehtml::PERCENTAGE) return std::clamp<double>(token.n.number / 100, 0, 1);
  }
  return 1;
}

// Rectangles by the bands of height they reach, so that what lies over a text is found among
// its neighbours only.
class Bands {
 public:
  static constexpr qreal kBand = 64;
  void add(const QRectF& rect, int value) {
    if (rect.isEmpty()) return;
    const int first = band(rect.top()), last = band(rect.bottom());
    for (int b = first; b <= last; ++b) bands_[b].push_back(value);
  }
  template <typename Visit>
  void near(const QRectF& rect, Visit&& visit) const {
    const int first = band(rect.top()), last = band(rect.bottom());
    for (int b = first; b <= last; ++b) {
      const auto it = bands_.find(b);
      if (it == bands_.end()) continue;
      for (int value : it->second) visit(value);
    }
  }

 private:
  static int band(qreal y) { return int(std::floor(std::clamp(y, -1e7, 1e7) / kBand)); }
  std::unordered_map<int, std::vector<int>> bands_;
};

qreal areaOf(const QRectF& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

// Pieces of shown text in reading order: lines top to bottom (pieces that overlap by half a
// height share one), each line left to right; lines joined by a space.
struct Piece {
  QRectF rect;
  QString text;
};
QString inReadingOrder(std::vector<Piece> pieces) {
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.rect.top() < b.rect.top(); });
  std::vector<std::vector<Piece>> lines;
  QRectF line;
  for (Piece& piece : pieces) {
    const qreal middle = piece.rect.center().y();
    if (lines.empty() || middle > line.bottom() || middle < line.top()) {
      lines.emplace_back();
      line = piece.rect;
    } else {
      line |= piece.rect;
    }
    lines.back().push_back(std::move(piece));
  }
  QStringList out;
  for (auto& l : lines) {
    std::stable_sort(l.begin(), l.end(),
                     [](const Piece& a, const Piece& b) { return a.rect.left() < b.rect.left(); });
    QString text;
    for (const Piece& piece : l) text += piece.text;
    out.append(text);
  }
  return out.join(u' ');
}

template <typename Visit>
void forEachElement(const litehtml::element::ptr& root, Visit&& visit) {
  // Iterative: a deep document must not cost the stack twice.
  std::vector<litehtml::element::ptr> stack{root};
  while (!stack.empty()) {
    litehtml::element::ptr element = std::move(stack.back());
    stack.pop_back();
    if (!element || !visit(element)) continue;
    const auto& children = element->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}


}  // namespace

struct HtmlLayout::State {
  explicit State(const LayoutLook& look) : look(look), container(look) {}
  LayoutLook look;
  QList<SlotBox> slots;
  PainterContainer container;
  litehtml::document::ptr doc;
  int width = 0;
  // Once frozen: the document's drawing, its size and where each in-page target begins; the
  // document itself is gone.
  std::unique_ptr<PainterContainer::Recording> recording;
  QSize frozenSize;
  QHash<QString, QPointF> anchors;
  // Every laid-out text and image, in document order, and what a reader is shown of it: the
  // judgement's own, dropped once it is made.
  struct Item {
    QString text;
    QRectF rect;
    QFont font;
    int link = -1;
    double opacity = 1;
    int typeSize = 16;  // the element's own, after inheritance
    int slot = -1;  // an image's slot, or -1 for a text
    QString alt;
    bool shown = false;
    QString shownText;
    QRectF shownRect;
    int order = -1;  // when it was painted
  };
  // The shown texts and images, in document order: a text's shown part (an image's alt), where
  // it shows and when it was painted. Only these outlive the judgement: a long newsletter is
  // tens of thousands of words and spaces.
  struct Shown {
    QString text;
    QRectF rect;
    int link = -1;
    int slot = -1;
    int order = -1;
  };
  QList<Shown> shown;
  QList<TextRun> runs;
  struct LinkPart {
    int link;
    QRectF rect;
    int order;
  };
  QList<LinkPart> linkParts;  // where each link takes clicks, in the order painted
  QHash<int, QList<int>> partsOfLink;  // into linkParts, in its order
  QList<QRectF> slotRects;
  QSet<QString> unseen;  // drawn texts a reader is not shown, by PainterContainer::textKey
  QHash<int, QList<int>> shownOfLink;  // in document order
  Bands shownBands;
  // The first drawn box of each in-page target (an element with an id or a name) and of each
  // text and image inside one, in document coordinates: what a jump to it needs.
  std::unordered_map<const litehtml::element*, QRectF> boxes;

  std::optional<QRectF> drawnBox(const litehtml::element::ptr& element) const {
    const auto it = boxes.find(element.get());
    return it == boxes.end() ? std::nullopt : std::optional<QRectF>(it->second);
  }
  // Where an in-page target begins: an inline one has no box of its own, its first laid-out
  // text or image has.
  QPointF targetPosition(const litehtml::element::ptr& target) const;
  void colourLinks();
  void releaseStyles();
  // Copies every text kept into new memory, a text shared by several of them once.
  void repack();
  // Where each in-page target begins, by its names, for once the document is gone.
  void keepTargets();
  void collect();
  void judge(QList<Item>& items);
  // Whether a reader sees an image's alt, or the picture it stands for: a placeholder with room
  // for its icon and a line of its alt below it, a picture of more than a pixel or two.
  bool altShown(int slot, const QString& alt, const QRectF& shownRect) const {
    if (slot < 0 || slot >= slots.size() || alt.trimmed().isEmpty()) return false;
    const QSizeF size = shownRect.size();
    switch (slots[slot].kind) {
      case SlotBox::Kind::box:
        return slots[slot].drawsAlt && size.width() > 24 && size.height() >= 44;
      case SlotBox::Kind::picture: return size.width() > 2 && size.height() > 2;
      default: return false;
    }
  }
};

QPointF HtmlLayout::State::targetPosition(const litehtml::element::ptr& target) const {
  std::optional<QPointF> at;
  forEachElement(target, [&](const litehtml::element::ptr& element) {
    if (at) return false;
    if (element->is_text() || dynamic_cast<SlotElement*>(element.get())) {
      if (const auto box = drawnBox(element)) at = box->topLeft();
      return false;
    }
    return true;
  });
  if (at) return *at;
  if (const auto box = drawnBox(target)) return box->topLeft();
  return QPointF();
}

void HtmlLayout::State::keepTargets() {
  // One walk in document order, as targetPosition finds each: the targets open around a text
  // or image take its place once it is laid out; one that ends without takes its own box.
  struct Open {
    const litehtml::element* element;
    QStringList names;
  };
  std::vector<Open> open;  // unplaced targets around the walk, outermost first
  const auto place = [&](const Open& target, QPointF at) {
    for (const QString& name : target.names) anchors.insert(name, at);
  };
  std::vector<std::pair<litehtml::element::ptr, bool>> stack{{doc->root(), false}};
  while (!stack.empty()) {
    auto [element, leaving] = std::move(stack.back());
    stack.pop_back();
    if (!element) continue;
    if (leaving) {
      if (!open.empty() && open.back().element == element.get()) {
        const auto box = drawnBox(element);
        place(open.back(), box ? box->topLeft() : QPointF());
        open.pop_back();
      }
      continue;
    }
    if (element->is_text() || dynamic_cast<SlotElement*>(element.get())) {
      if (const auto box = drawnBox(element)) {
        for (const Open& target : open) place(target, box->topLeft());
        open.clear();
      }
      continue;
    }
    // The first element of each name in document order is its target.
    QStringList names;
    for (const char* attribute : {"id", "name"}) {
      const char* value = element->get_attr(attribute);
      if (!value || !*value) continue;
      const QString name = QString::fromUtf8(value);
      if (!anchors.contains(name) && !names.contains(name)) {
        anchors.insert(name, QPointF());  // taken: a later one of this name is not it
        names.append(name);
      }
    }
    if (!names.isEmpty()) open.push_back({element.get(), names});
    stack.push_back({element, true});
    const auto& children = element->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, false});
  }
}

void HtmlLayout::State::repack() {
  QHash<const QChar*, QString> copies;
  const auto copy = [&](QString& text) {
    if (text.isEmpty()) return;
    auto found = copies.find(text.constData());
    if (found == copies.end()) found = copies.insert(text.constData(), QString(text.constData(), text.size()));
    text = *found;
  };
  for (Shown& item : shown) copy(item.text);
  for (TextRun& run : runs) copy(run.text);
  QSet<QString> hidden;
  hidden.reserve(unseen.size());
  for (const QString& key : std::as_const(unseen)) hidden.insert(QString(key.constData(), key.size()));
  unseen = std::move(hidden);
  shown = QList<Shown>(shown.cbegin(), shown.cend());
  runs = QList<TextRun>(runs.cbegin(), runs.cend());
  linkParts = QList<LinkPart>(linkParts.cbegin(), linkParts.cend());
}

void HtmlLayout::State::colourLinks() {
  forEachElement(doc->root(), [&](const litehtml::element::ptr& element) {
    if (linkIndexOf(*element) < 0) return true;
    const QColor sender = qtColorOf(element->css().get_color());
    const QColor color =
        linkColorOn(backgroundUnder(element, look.page), laidOver(sender, look.page), look);
    const QString declaration = u"color:"_s + color.name(QColor::HexRgb) + u" !important"_s;
    litehtml::style style;
    style.add(declaration.toStdString());
    element->add_style(style);
    // The engine computed its styles while parsing: the link's words take the colour now.
    element->compute_styles(true);
    return true;
  });
}

void HtmlLayout::State::releaseStyles() {
  // The tags' parsed styles, a kilobyte a tag, are read again only for a new style, which
  // builds them again.
  if (auto* root = dynamic_cast<litehtml::html_tag*>(doc->root().get())) root->release_parsed_styles();
}

void HtmlLayout::State::collect() {
  QList<Item> items;
  slotRects = QList<QRectF>(slots.size());
  boxes.clear();
  const auto rootItem = doc->root_render();
  if (!rootItem) return;
  // The render tree depth-first in document order, each box with the link it lies in, the
  // document position of the box it lies in and whether it lies in an in-page target.
  struct Visit {
    std::shared_ptr<litehtml::render_item> item;
    int link;
    QPointF origin;
    double opacity;
    bool inTarget;
  };
  std::vector<Visit> stack{{rootItem, -1, {}, 1.0, false}};
  while (!stack.empty()) {
    auto [item, link, origin, opacity, inTarget] = std::move(stack.back());
    stack.pop_back();
    if (!item || !item->is_visible()) continue;
    const litehtml::element::ptr& element = item->src_el();
    const litehtml::position placed = item->calc_placement(0, 0);
    const QRectF rect(origin.x() + placed.x, origin.y() + placed.y, placed.width, placed.height);
    // Only targets keep their boxes: a long newsletter has tens of thousands of elements.
    const bool target =
        !element->is_text() && (element->get_attr("id") || element->get_attr("name"));
    if (target || (inTarget && (element->is_text() || dynamic_cast<SlotElement*>(element.get()))))
      boxes.try_emplace(element.get(), rect);
    inTarget = inTarget || target;
    if (const int own = linkIndexOf(*element); own >= 0) link = own;
    if (element->is_text()) {
      litehtml::string text;
      element->get_text(text);
      litehtml::uint_ptr fontHandle = element->css().get_font();
      const auto parent = element->parent();
      if (!fontHandle && parent) fontHandle = parent->css().get_font();
      Item run;
      run.text = QString::fromUtf8(text);
      run.rect = rect;
      run.font = container.fontOf(fontHandle);
      run.typeSize = int(std::lround(parent ? parent->css().get_font_size()
                                            : element->css().get_font_size()));
      run.link = link;
      run.opacity = opacity;
      items.append(std::move(run));
      continue;
    }
    opacity *= ownOpacity(*element);
    if (auto* slot = dynamic_cast<SlotElement*>(element.get())) {
      if (slot->index() >= 0 && slot->index() < slotRects.size()) slotRects[slot->index()] = rect;
      Item image;
      image.rect = rect;
      image.font = look.font;
      image.link = link;
      image.opacity = opacity;
      image.slot = slot->index();
      const char* alt = element->get_attr("alt");
      image.alt = QString::fromUtf8(alt ? alt : "");
      items.append(std::move(image));
      continue;
    }
    const auto& children = item->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({*it, link, rect.topLeft(), opacity, inTarget});
  }
  judge(items);
}

void HtmlLayout::State::judge(QList<Item>& items) {
  runs.clear();
  linkParts.clear();
  unseen.clear();
  // One draw that paints nothing and notes what went where, in the order painted.
  PainterContainer::Sight sight;
  const QRectF document(0, 0, std::max<qreal>(doc->width(), width),
                        std::max<qreal>(doc->height(), 1));
  const litehtml::position all(0, 0, litehtml::pixel_t(document.width()),
                               litehtml::pixel_t(document.height()));
  container.beginDrawing({nullptr, nullptr, nullptr, &sight, nullptr});
  doc->draw(0, 0, 0, &all);
  container.endDrawing();

  // Each painted text is the laid-out text at its place (the first not yet taken there).
  QHash<QPair<int, int>, QList<int>> byPlace;
  QHash<int, int> bySlot;
  for (int i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.slot >= 0) bySlot.insert(item.slot, i);
    else byPlace[{qRound(item.rect.x()), qRound(item.rect.y())}].append(i);
  }
  Bands boxes;
  for (int b = 0; b < int(sight.boxes.size()); ++b) {
    if (sight.boxes[b].color.alphaF() >= 0.5) boxes.add(sight.boxes[b].rect, b);
  }
  const auto covered = [&](const QRectF& area, int order) {
    bool over = false;
    boxes.near(area, [&](int b) {
      const auto& box = sight.boxes[size_t(b)];
      if (box.order > order && box.rect.contains(area.center())) over = true;
    });
    return over;
  };

  // The laid-out text painted at `at`. A place at half a pixel (a line of odd height centred)
  // rounds to either pixel by the sums that led to it, laid out and painted: within half a
  // pixel and a little it is that text.
  const auto takeTextAt = [&](const QRectF& at) {
    const int x = qRound(at.x()), y = qRound(at.y());
    if (auto it = byPlace.find({x, y}); it != byPlace.end() && !it->isEmpty()) return it->takeFirst();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        auto it = byPlace.find({x + dx, y + dy});
        if (it == byPlace.end()) continue;
        for (int k = 0; k < it->size(); ++k) {
          const QRectF& laid = items[(*it)[k]].rect;
          if (std::abs(laid.x() - at.x()) <= 0.6 && std::abs(laid.y() - at.y()) <= 0.6)
            return it->takeAt(k);
        }
      }
    }
    return -1;
  };
  std::vector<int> itemOfText(sight.texts.size(), -1);
  for (size_t t = 0; t < sight.texts.size(); ++t) itemOfText[t] = takeTextAt(sight.texts[t].rect);
  // From the last painted down, so what lies over a text is judged before it.
  Bands shownTexts;
  for (size_t t = sight.texts.size(); t-- > 0;) {
    const auto& text = sight.texts[t];
    const int index = itemOfText[t];
    if (index < 0) continue;
    Item& item = items[index];
    item.order = text.order;
    const QRectF area = text.rect.intersected(text.clip).intersected(document);
    if (item.link >= 0 && !area.isEmpty()) linkParts.append({item.link, area, text.order});
    QColor color = text.color;
    color.setAlphaF(float(color.alphaF() * item.opacity));
    bool shown = area.width() >= 1 && area.height() >= text.rect.height() / 2 &&
                 std::min(text.size, item.typeSize) >= kSmallestType && textContrast(color, text.under) >= kIndistinct &&
                 !covered(area, text.order);
    if (shown) {
      // Under another text drawn over most of it, it is not read.
      shownTexts.near(area, [&](int other) {
        const QRectF over = items[other].shownRect.intersected(area);
        if (areaOf(over) > areaOf(area) / 2) shown = false;
      });
    }
    item.shownText = item.text;
    item.shownRect = area;
    if (shown && area.width() < text.rect.width() - 0.5) {
      // Its box cuts the word: only the characters whose middle shows are read.
      const QFontMetricsF* metrics = container.metricsOf(text.font);
      const qreal full = metrics ? metrics->horizontalAdvance(text.text) : 0;
      const qreal scale = full > 0 ? text.rect.width() / full : 1;
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.text);
      qsizetype from = -1, to = -1;
      qreal left = area.right(), right = area.left();
      for (qsizetype start = 0, end = graphemes.toNextBoundary(); end > 0 && metrics;
           start = end, end = graphemes.toNextBoundary()) {
        const qreal x0 = text.rect.left() + metrics->horizontalAdvance(text.text.left(start)) * scale;
        const qreal x1 = text.rect.left() + metrics->horizontalAdvance(text.text.left(end)) * scale;
        const qreal middle = (x0 + x1) / 2;
        if (middle < area.left() || middle > area.right()) continue;
        if (from < 0) from = start;
        to = end;
        left = std::min(left, x0), right = std::max(right, x1);
      }
      if (from < 0) {
        shown = false;
      } else {
        item.shownText = text.text.mid(from, to - from);
        item.shownRect = QRectF(QPointF(std::max(left, area.left()), area.top()),
                                QPointF(std::min(right, area.right()), area.bottom()));
      }
    }
    item.shown = shown;
    if (shown) shownTexts.add(item.shownRect, index);
    else unseen.insert(PainterContainer::textKey(text.text, text.rect));
  }
  for (const auto& slot : sight.slots) {
    const auto it = bySlot.constFind(slot.index);
    if (it == bySlot.constEnd()) continue;
    Item& item = items[*it];
    item.order = slot.order;
    const QRectF area = slot.rect.intersected(slot.clip).intersected(document);
    if (item.link >= 0 && !area.isEmpty()) linkParts.append({item.link, area, slot.order});
    item.shownRect = area;
    item.shown = area.width() >= 1 && area.height() >= 1 && item.opacity >= 0.1 &&
                 !covered(area, slot.order);
  }
  partsOfLink.clear();
  for (int p = 0; p < linkParts.size(); ++p) partsOfLink[linkParts[p].link].append(p);
  shownOfLink.clear();
  shownBands = {};
  shown.clear();
  for (const Item& item : std::as_const(items)) {
    if (!item.shown) continue;
    const int index = int(shown.size());
    if (item.link >= 0) shownOfLink[item.link].append(index);
    shownBands.add(item.shownRect, index);
    shown.append({item.slot < 0 ? item.shownText : item.alt, item.shownRect, item.link, item.slot,
                  item.order});
    if (item.slot < 0) {
      runs.append({item.shownText, item.shownRect, item.font, item.link});
      // A text drawn twice in one place (one over the other) is not hidden by itself.
      unseen.remove(PainterContainer::textKey(item.text, item.rect));
    } else if (altShown(item.slot, item.alt, item.shownRect) &&
               slots[item.slot].kind == SlotBox::Kind::box) {
      // A held-back image's placeholder draws its alt.
      runs.append({item.alt.trimmed(), item.shownRect, item.font, item.link});
    }
  }
  shown.squeeze();
  runs.squeeze();
}

namespace {
std::atomic<int> layoutsMade{0};
std::atomic<qint64> linkItemsCounted{0};
std::atomic<int> layoutsFreedOnWindowThread{0};
}  // namespace

int HtmlLayout::made() { return layoutsMade.load(); }

qint64 HtmlLayout::linkItemsLookedAt() { return linkItemsCounted.load(); }

int HtmlLayout::freedOnWindowThread() { return layoutsFreedOnWindowThread.load(); }

HtmlLayout::HtmlLayout(const QString& html, const LayoutLook& look, QList<SlotBox> slots)
    : d_(std::make_unique<State>(look)) {
  ++layoutsMade;
  d_->slots = std::move(slots);
  d_->container.setSlots(&d_->slots);
  QByteArray sheet = defaultStyleSheet();
  // The theme's text colour is the page's own.
  sheet += "\nhtml { color: " + look.text.name(QColor::HexRgb).toLatin1() + "; }\n";
  // An element's opacity is its own (the judgement multiplies them down the tree).
  sheet += QByteArray("* { ") + kOpacityProperty + ": 1 }\n";
  d_->doc = litehtml::document::createFromString(html.toUtf8().toStdString(), &d_->container,
                                                 sheet.toStdString());
  if (d_->doc && d_->doc->root()) {
    d_->colourLinks();
    d_->releaseStyles();
  }
}

HtmlLayout::~HtmlLayout() {
  const auto* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) ++layoutsFreedOnWindowThread;
  // The document refers to the container: it goes first.
  if (d_) d_->doc.reset();
}

void HtmlLayout::setSlots(QList<SlotBox> slots) { d_->slots = std::move(slots); }

const QList<SlotBox>& HtmlLayout::slots() const { return d_->slots; }

void HtmlLayout::render(int width) {
  if (d_->recording) return;  // frozen: a new width takes a new layout
  d_->width = std::max(width, 1);
  if (!d_->doc) return;
  d_->container.setViewportWidth(d_->width);
  // New media rules restyle the whole document, and the links' colours with it.
  if (d_->doc->media_changed() && d_->doc->root()) {
    d_->colourLinks();
    d_->releaseStyles();
  }
  d_->doc->render(litehtml::pixel_t(d_->width));
  d_->collect();
}

int HtmlLayout::renderedWidth() const { return d_->width; }

QSize HtmlLayout::size() const {
  if (d_->recording) return d_->frozenSize;
  if (!d_->doc) return {};
  return QSize(std::max(0, static_cast<int>(std::ceil(d_->doc->width()))),
               std::max(0, static_cast<int>(std::ceil(d_->doc->height()))));
}

void HtmlLayout::draw(QPainter& painter, const QRectF& clip, const SlotPainter& paintSlot,
                      QList<DrawnText>* record) const {
  if (d_->recording) {
    painter.save();
    d_->container.beginDrawing({&painter, &paintSlot, record, nullptr, &d_->unseen});
    d_->container.replay(*d_->recording, clip.toAlignedRect());
    d_->container.endDrawing();
    painter.restore();
    return;
  }
  if (!d_->doc) return;
  const QRect area = clip.toAlignedRect();
  const litehtml::position clipPosition(litehtml::pixel_t(area.x()), litehtml::pixel_t(area.y()),
                                        litehtml::pixel_t(area.width()),
                                        litehtml::pixel_t(area.height()));
  painter.save();
  d_->container.beginDrawing({&painter, &paintSlot, record, nullptr, &d_->unseen});
  d_->doc->draw(reinterpret_cast<litehtml::uint_ptr>(&painter), 0, 0, &clipPosition);
  d_->container.endDrawing();
  painter.restore();
}

const QList<TextRun>& HtmlLayout::textRuns() const { return d_->runs; }

QList<QRectF> HtmlLayout::linkRects(int link) const {
  // From the link's own shown items: the window asks this of every link after each layout.
  // The same for linkSpots.
  QList<QRectF> rects;
  const QList<int> own = d_->shownOfLink.value(link);
  linkItemsCounted += own.size();
  for (int index : own) {
    if (const QRectF& rect = d_->shown[index].rect; !rect.isEmpty()) rects.append(rect);
  }
  return rects;
}

int HtmlLayout::linkAt(QPointF point) const {
  int link = -1, order = -1;
  for (const auto& part : d_->linkParts) {
    if (part.order > order && part.rect.contains(point)) link = part.link, order = part.order;
  }
  return link;
}

QList<QPointF> HtmlLayout::linkSpots(int link) const {
  QList<QPointF> spots;
  const QList<int> own = d_->partsOfLink.value(link);
  linkItemsCounted += own.size();
  for (int part : own) spots.append(d_->linkParts[part].rect.center());
  return spots;
}

QString HtmlLayout::shownLinkText(int link, bool withAlts) const {
  std::vector<Piece> pieces;
  for (int index : d_->shownOfLink.value(link)) {
    const auto& item = d_->shown[index];
    if (item.slot < 0) pieces.push_back({item.rect, item.text});
    else if (withAlts && d_->altShown(item.slot, item.text, item.rect))
      pieces.push_back({item.rect, u' ' + item.text + u' '});
  }
  return inReadingOrder(std::move(pieces));
}

QString HtmlLayout::drawnLinkText(int link) const {
  QString text;
  for (int index : d_->shownOfLink.value(link)) {
    const auto& item = d_->shown[index];
    if (item.slot < 0) text += item.text;
  }
  return text;
}

HtmlLayout::ShownAt HtmlLayout::shownAt(QPointF point) const {
  const State::Shown* top = nullptr;
  d_->shownBands.near(QRectF(point, QSizeF(0, 0)), [&](int index) {
    const auto& item = d_->shown[index];
    if (item.rect.contains(point) && (!top || item.order > top->order)) top = &item;
  });
  if (!top) return {};
  if (top->link >= 0) return {top->link, shownLinkText(top->link)};
  if (top->slot >= 0) return {};
  // Plain text: the word it is part of, its pieces side by side on its line.
  std::vector<const State::Shown*> line;
  QSet<int> taken;
  d_->shownBands.near(top->rect, [&](int index) {
    const auto& item = d_->shown[index];
    if (item.slot < 0 && item.link < 0 && !taken.contains(index) &&
        std::abs(item.rect.center().y() - top->rect.center().y()) < top->rect.height() / 2) {
      taken.insert(index);
      line.push_back(&item);
    }
  });
  std::stable_sort(line.begin(), line.end(),
                   [](const auto* a, const auto* b) { return a->rect.left() < b->rect.left(); });
  const auto at = std::find(line.begin(), line.end(), top);
  if (at == line.end()) return {-1, top->text};
  auto first = at, last = at;
  const auto joins = [](const State::Shown* a, const State::Shown* b) {
    return !a->text.trimmed().isEmpty() && !b->text.trimmed().isEmpty() &&
           std::abs(b->rect.left() - a->rect.right()) <= 1.5;
  };
  while (first != line.begin() && joins(*(first - 1), *first)) --first;
  while (last + 1 != line.end() && joins(*last, *(last + 1))) ++last;
  QString word;
  for (auto it = first; it <= last; ++it) word += (*it)->text;
  return {-1, word};
}

QList<QRectF> HtmlLayout::slotRects() const { return d_->slotRects; }

std::optional<QPointF> HtmlLayout::anchorPosition(const QString& name) const {
  if (name.isEmpty()) return std::nullopt;
  if (d_->recording) {
    const auto found = d_->anchors.constFind(name);
    return found == d_->anchors.constEnd() ? std::nullopt : std::optional<QPointF>(*found);
  }
  if (!d_->doc) return std::nullopt;
  const std::string wanted = name.toStdString();
  litehtml::element::ptr target;
  forEachElement(d_->doc->root(), [&](const litehtml::element::ptr& element) {
    if (target) return false;
    const char* id = element->get_attr("id");
    const char* anchorName = element->get_attr("name");
    if ((id && wanted == id) || (anchorName && wanted == anchorName)) target = element;
    return !target;
  });
  if (!target) return std::nullopt;
  return d_->targetPosition(target);
}

void HtmlLayout::freeze() {
  if (d_->recording || !d_->doc) return;
  d_->frozenSize = size();
  d_->keepTargets();
  auto recording = std::make_unique<PainterContainer::Recording>();
  // Everything, what overflows the document's size too: a paint may show it.
  const litehtml::position all(-1e6f, -1e6f, 4e6f, 4e6f);
  d_->container.beginDrawing({nullptr, nullptr, nullptr, nullptr, nullptr, recording.get()});
  d_->doc->draw(0, 0, 0, &all);
  d_->container.endDrawing();
  d_->recording = std::move(recording);
  d_->boxes = {};
  d_->doc.reset();
  // What stays was allocated among the document's blocks, a word's text on one page with
  // hundreds of the engine's: copied once the document's memory is free, those pages go back.
  releaseFreedMemory();
  d_->repack();
  releaseFreedMemory();
}

QStringList HtmlLayout::requested() const { return d_->container.requested(); }

namespace {

std::atomic<bool> stopped{false};

QPointer<QThreadPool>& layoutPool() {
  static QPointer<QThreadPool> pool;
  return pool;
}

}  // namespace

void runOnLayoutThread(std::function<void()> job) {
  if (stopped.load()) return;
  // Owned by the application, so its threads end (and their font caches go) before it does.
  QPointer<QThreadPool>& pool = layoutPool();
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setStackSize(kLayoutStackBytes);
    pool->setMaxThreadCount(2);
    // The font database fills itself on its first use; filled from the layout thread it
    // crashed in the platform's font code, so the window's thread fills it first.
    (void)QFontDatabase::families();
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool,
                     &stopLayoutThreads);
  }
  pool->start(std::move(job));
}

void stopLayoutThreads() {
  stopped.store(true);
  if (QThreadPool* pool = layoutPool()) {
    pool->clear();
    pool->waitForDone();
  }
}

bool layoutThreadsStopped() { return stopped.load(); }

void releaseFreedMemory() {
#if defined(__GLIBC__)
  // Its free pages, of every thread's pool, go back; what is still used stays where it is.
  malloc_trim(0);
#endif
}

}  // namespace qp
