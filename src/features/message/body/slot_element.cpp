#include "features/message/body/slot_element.h"

#include "features/message/body/image_placeholders.h"
#include "features/message/body/painter_container.h"
#include <litehtml/render_block_context.h>

#include <QRectF>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <optional>

namespace qp {

namespace {

PainterContainer* containerOf(const litehtml::element& element) {
  const auto doc = element.get_document();
  return doc ? static_cast<PainterContainer*>(doc->container()) : nullptr;
}

// A length of the element's computed style, in px of `base`, if it sets one.
std::optional<double> styleLength(const litehtml::element& element,
                                  const litehtml::css_length& length, double base) {
  if (length.is_predefined()) return std::nullopt;
  const auto doc = element.get_document();
  if (!doc) return std::nullopt;
  return std::max<double>(
      0, doc->to_pixels(length, element.css().get_font_metrics(), litehtml::pixel_t(base)));
}

}  // namespace

SlotElement::SlotElement(const std::shared_ptr<litehtml::document>& doc, int index)
    : litehtml::el_image(doc), index_(index) {}

void SlotElement::compute_styles(bool recursive) {
  const PainterContainer* container = containerOf(*this);
  const SlotBox* box = container ? container->slotBox(index_) : nullptr;
  // A small placeholder sits on the middle of its line, as its icon would in text.
  if (box && box->kind == SlotBox::Kind::inlineBox) {
    litehtml::style style;
    style.add("vertical-align:middle");
    add_style(style);
  }
  litehtml::el_image::compute_styles(recursive);
  held_ = false;  // the width is the style's again
}

void SlotElement::get_content_size(litehtml::size& sz, litehtml::pixel_t max_width) {
  const PainterContainer* container = containerOf(*this);
  const SlotBox* box = container ? container->slotBox(index_) : nullptr;
  sz.width = box ? std::min<litehtml::pixel_t>(litehtml::pixel_t(qRound(box->size.width())),
                                               std::max<litehtml::pixel_t>(max_width, 0))
                 : 0;
  sz.height = box ? litehtml::pixel_t(qRound(box->size.height())) : 0;
}

void SlotElement::holdWidth(bool hold) {
  if (hold == held_) return;
  if (hold) {
    ownWidth_ = css().get_width();
    css_w().set_width(litehtml::css_length(100, litehtml::css_units_percentage));
  } else {
    css_w().set_width(ownWidth_);
  }
  held_ = hold;
}

std::shared_ptr<litehtml::render_item> SlotElement::create_render_item(
    const std::shared_ptr<litehtml::render_item>& parent_ri) {
  auto item = std::make_shared<SlotRenderItem>(shared_from_this());
  item->parent(parent_ri);
  return item;
}

litehtml::rendered_width SlotRenderItem::_render(
    litehtml::pixel_t x, litehtml::pixel_t y,
    const litehtml::containing_block_context& containing_block, litehtml::formatting_context*,
    bool) {
  const double available = std::max<double>(containing_block.width, 0);
  calc_outlines(litehtml::pixel_t(available));
  m_pos.move_to(x, y);
  auto* slot = static_cast<SlotElement*>(src_el().get());
  const PainterContainer* container = containerOf(*slot);
  const SlotBox* box = container ? container->slotBox(slot->index()) : nullptr;
  const bool follows = box && box->kind == SlotBox::Kind::box && box->fullWidth;
  slot->holdWidth(follows);
  // The box the slot stands in is the width it may take; it never takes more.
  const double room = std::max(0.0, available - content_offset_left() - content_offset_right());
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
        const litehtml::css_properties& css = slot->css();
        const auto w = styleLength(*slot, css.get_width(), room);
        const auto h = styleLength(*slot, css.get_height(), 0);
        if (w && h) width = *w, height = *h;
        else if (w) width = *w, height = *w * ratio;
        else if (h && ratio > 0) height = *h, width = *h / ratio;
        if (const auto mw = styleLength(*slot, css.get_max_width(), room); mw && width > *mw) {
          height = ratio > 0 ? *mw * ratio : height;
          width = *mw;
        }
        if (const auto mh = styleLength(*slot, css.get_max_height(), 0); mh && height > *mh) {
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
  m_pos.width = litehtml::pixel_t(std::round(width));
  m_pos.height = litehtml::pixel_t(std::round(height));
  // A block's flow centres a box of auto side margins itself, after this; in a line (a block
  // image among inline content) it is ours to, or the block's centring came on top of ours.
  if (!std::dynamic_pointer_cast<litehtml::render_item_block_context>(parent()))
    calc_auto_margins(litehtml::pixel_t(available));
  m_pos.x += content_offset_left();
  m_pos.y += content_offset_top();
  litehtml::rendered_width rendered;
  // A placeholder of no declared width fills the width its box got from the rest of the
  // layout and asks only room for its icon, or a cell would grow to whatever it was offered.
  const litehtml::pixel_t asked =
      follows ? std::min<litehtml::pixel_t>(m_pos.width, kImageStatusSize) : m_pos.width;
  rendered.natural_width = rendered.min_width =
      asked + content_offset_left() + content_offset_right();
  return rendered;
}

void SlotElement::draw(litehtml::uint_ptr, litehtml::pixel_t x, litehtml::pixel_t y,
                       const litehtml::position* clip,
                       const std::shared_ptr<litehtml::render_item>& ri) {
  if (!ri) return;
  litehtml::position pos = ri->pos();
  pos.x += x;
  pos.y += y;
  if (pos.width <= 0 || pos.height <= 0 || index_ < 0) return;
  if (clip && !pos.does_intersect(clip)) return;
  if (PainterContainer* container = containerOf(*this))
    container->paintSlot(index_, QRectF(pos.x, pos.y, pos.width, pos.height));
}

void RowElement::compute_styles(bool recursive) {
  litehtml::el_tr::compute_styles(recursive);
  const auto doc = get_document();
  if (!doc) return;
  litehtml::pixel_t tallest = 0;
  for (const auto& cell : children()) {
    if (cell->tag() != litehtml::_td_ && cell->tag() != litehtml::_th_) continue;
    // A cell over several rows asks nothing of this one.
    if (const char* span = cell->get_attr("rowspan"); span && std::atoi(span) > 1) continue;
    const litehtml::css_length& height = cell->css().get_height();
    if (height.is_predefined() || height.units() == litehtml::css_units_percentage) continue;
    tallest = std::max(tallest, doc->to_pixels(height, cell->css().get_font_metrics(), 0));
  }
  if (tallest <= 0) return;
  const litehtml::css_length& own = css().get_height();
  if (!own.is_predefined() && own.units() != litehtml::css_units_percentage &&
      doc->to_pixels(own, css().get_font_metrics(), 0) >= tallest)
    return;
  css_w().set_height(litehtml::css_length(tallest, litehtml::css_units_px));
}

void CellElement::parse_attributes() {
  if (const char* padding = get_attr("cellpadding")) {
    const double px = std::atof(padding);
    if (px >= 0) m_style.add_property(litehtml::_padding_, std::to_string(int(px)) + "px");
  }
  litehtml::el_td::parse_attributes();
}

}  // namespace qp
