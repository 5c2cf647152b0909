#include "features/message/body/html_layout.h"

#include "features/message/body/html_prepass.h"
#include "features/message/body/painter_container.h"
#include "features/message/body/slot_element.h"

#include <litehtml/el_text.h>
#include <litehtml/render_item.h>

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <unordered_map>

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
  QList<TextRun> runs;
  struct LinkPart {
    int link;
    QRectF rect;
  };
  QList<LinkPart> linkParts;
  QList<QRectF> slotRects;
  // The first drawn box of each element, in document coordinates.
  std::unordered_map<const litehtml::element*, QRectF> boxes;

  std::optional<QRectF> drawnBox(const litehtml::element::ptr& element) const {
    const auto it = boxes.find(element.get());
    return it == boxes.end() ? std::nullopt : std::optional<QRectF>(it->second);
  }
  void colourLinks();
  void collect();
};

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

void HtmlLayout::State::collect() {
  runs.clear();
  linkParts.clear();
  slotRects = QList<QRectF>(slots.size());
  boxes.clear();
  const auto rootItem = doc->root_render();
  if (!rootItem) return;
  // The render tree depth-first in document order, each box with the link it lies in and the
  // document position of the box it lies in.
  struct Visit {
    std::shared_ptr<litehtml::render_item> item;
    int link;
    QPointF origin;
  };
  std::vector<Visit> stack{{rootItem, -1, {}}};
  while (!stack.empty()) {
    auto [item, link, origin] = std::move(stack.back());
    stack.pop_back();
    if (!item || !item->is_visible()) continue;
    const litehtml::element::ptr& element = item->src_el();
    const litehtml::position placed = item->calc_placement(0, 0);
    const QRectF rect(origin.x() + placed.x, origin.y() + placed.y, placed.width, placed.height);
    boxes.try_emplace(element.get(), rect);
    if (const int own = linkIndexOf(*element); own >= 0) link = own;
    if (element->is_text()) {
      litehtml::string text;
      element->get_text(text);
      litehtml::uint_ptr fontHandle = element->css().get_font();
      if (!fontHandle && element->parent()) fontHandle = element->parent()->css().get_font();
      runs.append({QString::fromUtf8(text), rect, container.fontOf(fontHandle), link});
      if (link >= 0) linkParts.append({link, rect});
      continue;
    }
    if (auto* slot = dynamic_cast<SlotElement*>(element.get())) {
      if (slot->index() >= 0 && slot->index() < slotRects.size()) slotRects[slot->index()] = rect;
      if (link >= 0 && !rect.isEmpty()) linkParts.append({link, rect});
      continue;
    }
    const auto& children = item->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({*it, link, rect.topLeft()});
  }
}

HtmlLayout::HtmlLayout(const QString& html, const LayoutLook& look, QList<SlotBox> slots)
    : d_(std::make_unique<State>(look)) {
  d_->slots = std::move(slots);
  d_->container.setSlots(&d_->slots);
  QByteArray sheet = defaultStyleSheet();
  // The theme's text colour is the page's own.
  sheet += "\nhtml { color: " + look.text.name(QColor::HexRgb).toLatin1() + "; }\n";
  d_->doc = litehtml::document::createFromString(html.toUtf8().toStdString(), &d_->container,
                                                 sheet.toStdString());
  if (d_->doc && d_->doc->root()) d_->colourLinks();
}

HtmlLayout::~HtmlLayout() {
  // The document refers to the container: it goes first.
  if (d_) d_->doc.reset();
}

void HtmlLayout::setSlots(QList<SlotBox> slots) { d_->slots = std::move(slots); }

const QList<SlotBox>& HtmlLayout::slots() const { return d_->slots; }

void HtmlLayout::render(int width) {
  d_->width = std::max(width, 1);
  if (!d_->doc) return;
  d_->container.setViewportWidth(d_->width);
  // New media rules restyle the whole document, and the links' colours with it.
  if (d_->doc->media_changed() && d_->doc->root()) d_->colourLinks();
  d_->doc->render(litehtml::pixel_t(d_->width));
  d_->collect();
}

int HtmlLayout::renderedWidth() const { return d_->width; }

QSize HtmlLayout::size() const {
  if (!d_->doc) return {};
  return QSize(std::max(0, static_cast<int>(std::ceil(d_->doc->width()))),
               std::max(0, static_cast<int>(std::ceil(d_->doc->height()))));
}

void HtmlLayout::draw(QPainter& painter, const QRectF& clip, const SlotPainter& paintSlot,
                      QList<DrawnText>* record) const {
  if (!d_->doc) return;
  const QRect area = clip.toAlignedRect();
  const litehtml::position clipPosition(litehtml::pixel_t(area.x()), litehtml::pixel_t(area.y()),
                                        litehtml::pixel_t(area.width()),
                                        litehtml::pixel_t(area.height()));
  painter.save();
  d_->container.beginDrawing({&painter, &paintSlot, record});
  d_->doc->draw(reinterpret_cast<litehtml::uint_ptr>(&painter), 0, 0, &clipPosition);
  d_->container.endDrawing();
  painter.restore();
}

const QList<TextRun>& HtmlLayout::textRuns() const { return d_->runs; }

QList<QRectF> HtmlLayout::linkRects(int link) const {
  QList<QRectF> rects;
  for (const auto& part : d_->linkParts) {
    if (part.link == link) rects.append(part.rect);
  }
  return rects;
}

int HtmlLayout::linkAt(QPointF point) const {
  for (const auto& part : d_->linkParts) {
    if (part.rect.contains(point)) return part.link;
  }
  return -1;
}

QList<QRectF> HtmlLayout::slotRects() const { return d_->slotRects; }

std::optional<QPointF> HtmlLayout::anchorPosition(const QString& name) const {
  if (!d_->doc || name.isEmpty()) return std::nullopt;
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
  // An inline target has no box of its own: its first laid-out text or image has.
  std::optional<QPointF> at;
  forEachElement(target, [&](const litehtml::element::ptr& element) {
    if (at) return false;
    if (element->is_text() || dynamic_cast<SlotElement*>(element.get())) {
      if (const auto box = d_->drawnBox(element)) at = box->topLeft();
      return false;
    }
    return true;
  });
  if (at) return at;
  if (const auto box = d_->drawnBox(target)) return box->topLeft();
  return QPointF();
}

QStringList HtmlLayout::requested() const { return d_->container.requested(); }

void runOnLayoutThread(std::function<void()> job) {
  // Owned by the application, so its threads end (and their font caches go) before it does.
  static QPointer<QThreadPool> pool;
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setStackSize(kLayoutStackBytes);
    pool->setMaxThreadCount(2);
    // The font database fills itself on its first use; filled from the layout thread it
    // crashed in the platform's font code, so the window's thread fills it first.
    (void)QFontDatabase::families();
  }
  pool->start(std::move(job));
}

}  // namespace qp
