#pragma once

// An image slot of the prepared HTML as an element of the engine: it takes the room the body
// gives its slot (a held-back image's placeholder as wide as the box it stands in and never
// wider, a ring or icon while loading or failed, a picture scaled into its box) and hands its
// drawing to the body.

#include <litehtml/litehtml.h>
#include <litehtml/el_image.h>

namespace qp {

class SlotElement final : public litehtml::el_image {
 public:
  SlotElement(const std::shared_ptr<litehtml::document>& doc, int index);
  int index() const { return index_; }

  void parse_attributes() override;
  int render(int x, int y, int max_width, bool second_pass = false) override;
  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;
  void get_content_size(litehtml::size& sz, int max_width) override;

 private:
  int index_;
};

}  // namespace qp
