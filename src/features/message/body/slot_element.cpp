#include "features/message/body/slot_element.h"

#include "features/message/body/painter_container.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qp {

namespace {

PainterContainer* containerOf(const litehtml::element& element) {
  const auto doc = element.get_document();
  return doc ? static_cast<PainterContainer*>(doc->container()) : nullptr;
}

// A length of the element's own style rules, in px of `base`, if it sets one.
std::optional<int> styleLength(litehtml::element& element, const char* name, int base) {
  const char* value = element.get_style_property(name, false, nullptr);
  if (!value) return std::nullopt;
  litehtml::css_length length;
  length.fromString(value, "none;auto", -1);
  if (length.is_predefined()) return std::nullopt;
  const auto doc = element.get_document();
  if (!doc) return std::nullopt;
  return std::max(0, doc->cvt_units(length, element.get_font_size(), base));
}

}  // namespace

SlotElement::SlotElement(const std::shared_ptr<litehtml::document>& doc, int index)
    : litehtml::el_image(doc), index_(index) {}

void SlotElement::parse_attributes() {
  litehtml::el_image::parse_attributes();
  const PainterContainer* container = containerOf(*this);
  const SlotBox* box = container ? container->slotBox(index_) : nullptr;
  // A small placeholder sits on the middle of its line, as its icon would in text.
  if (box && box->kind == SlotBox::Kind::inlineBox) add_style("vertical-align:middle", "");
}

void SlotElement::get_content_size(litehtml::size& sz, int max_width) {
  const PainterContainer* container = containerOf(*this);
  const SlotBox* box = container ? container->slotBox(index_) : nullptr;
  sz.width = box ? std::min(qRound(box->size.width()), std::max(max_width, 0)) : 0;
  sz.height = box ? qRound(box->size.height()) : 0;
}

int SlotElement::render(int x, int y, int max_width, bool) {
  const int available = std::max(max_width, 0);
  calc_outlines(available);
  m_pos.move_to(x, y);
  const PainterContainer* container = containerOf(*this);
  const SlotBox* box = container ? container->slotBox(index_) : nullptr;
  // The box the slot stands in is the width it may take; it never takes more.
  const int room = std::max(0, available - content_margins_left() - content_margins_right());
  double width = 0, height = 0;
  if (box) {
    switch (box->kind) {
      case SlotBox::Kind::nothing:
        break;
      case SlotBox::Kind::inlineBox:
        width = box->size.width();
        height = box->size.height();
        break;
      case SlotBox::Kind::box:
        width = box->fullWidth ? room : std::min<double>(box->size.width(), room);
        height = box->size.height();
        break;
      case SlotBox::Kind::picture: {
        width = box->size.width();
        height = box->size.height();
        const double ratio = width > 0 ? height / width : 0;
        // The mail's own rules may size it, within its box.
        const auto w = styleLength(*this, "width", room);
        const auto h = styleLength(*this, "height", 0);
        if (w && h) width = *w, height = *h;
        else if (w) width = *w, height = *w * ratio;
        else if (h && ratio > 0) height = *h, width = *h / ratio;
        if (const auto mw = styleLength(*this, "max-width", room); mw && width > *mw) {
          height = ratio > 0 ? *mw * ratio : height;
          width = *mw;
        }
        if (const auto mh = styleLength(*this, "max-height", 0); mh && height > *mh) {
          width = ratio > 0 ? *mh / ratio : width;
          height = *mh;
        }
        if (width > room && width > 0) {
          height *= room / width;
          width = room;
        }
        break;
      }
    }
  }
  m_pos.width = static_cast<int>(std::round(width));
  m_pos.height = static_cast<int>(std::round(height));
  calc_auto_margins(available);
  m_pos.x += content_margins_left();
  m_pos.y += content_margins_top();
  return m_pos.width + content_margins_left() + content_margins_right();
}

void SlotElement::draw(litehtml::uint_ptr, int x, int y, const litehtml::position* clip) {
  litehtml::position pos = m_pos;
  pos.x += x;
  pos.y += y;
  if (pos.width <= 0 || pos.height <= 0 || index_ < 0) return;
  if (clip && !pos.does_intersect(clip)) return;
  if (PainterContainer* container = containerOf(*this))
    container->paintSlot(index_, QRectF(pos.x, pos.y, pos.width, pos.height));
}

}  // namespace qp
