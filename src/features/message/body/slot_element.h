#pragma once

// An image slot of the prepared HTML as an element of the engine: it takes the room the body
// gives its slot (a held-back image's placeholder as wide as the box it stands in and never
// wider, a ring or icon while loading or failed, a picture scaled into its box) and hands its
// drawing to the body.

#include <litehtml.h>
#include <litehtml/el_image.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>
#include <litehtml/render_image.h>

namespace qp {

class SlotElement final : public litehtml::el_image {
 public:
  SlotElement(const std::shared_ptr<litehtml::document>& doc, int index);
  int index() const { return index_; }
  // A placeholder that follows its box asks the layout for little room, and must then not be
  // shrunk to that little as an inline box of no width of its own would be: it carries one
  // while it follows, and gets its own back after.
  void holdWidth(bool hold);

  void compute_styles(bool recursive = true) override;
  void draw(litehtml::uint_ptr hdc, litehtml::pixel_t x, litehtml::pixel_t y,
            const litehtml::position* clip,
            const std::shared_ptr<litehtml::render_item>& ri) override;
  void get_content_size(litehtml::size& sz, litehtml::pixel_t max_width) override;
  std::shared_ptr<litehtml::render_item> create_render_item(
      const std::shared_ptr<litehtml::render_item>& parent_ri) override;

 private:
  int index_;
  bool held_ = false;
  litehtml::css_length ownWidth_;
};

// The slot's box in the render tree: sized by the room of its slot, not by an image's.
class SlotRenderItem final : public litehtml::render_item_image {
 public:
  using litehtml::render_item_image::render_item_image;
  std::shared_ptr<litehtml::render_item> clone() override {
    return std::make_shared<SlotRenderItem>(src_el());
  }

 protected:
  litehtml::rendered_width _render(litehtml::pixel_t x, litehtml::pixel_t y,
                                   const litehtml::containing_block_context& containing_block,
                                   litehtml::formatting_context* fmt_ctx,
                                   bool second_pass) override;
};

// A table row that is at least as high as the heights its cells ask for: the engine ignores a
// cell's own height, so a spacer cell's height becomes its row's.
class RowElement final : public litehtml::el_tr {
 public:
  using litehtml::el_tr::el_tr;
  void compute_styles(bool recursive = true) override;
};

// A table cell that takes its table's cellpadding, which the pre-pass writes on each cell, as
// a hint: the engine reads it with the other attributes, so every rule of the mail wins over it.
class CellElement final : public litehtml::el_td {
 public:
  using litehtml::el_td::el_td;
  void parse_attributes() override;
};

}  // namespace qp
