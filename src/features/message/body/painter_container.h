#pragma once

// litehtml's document container on a QPainter. It answers the engine for fonts and text
// widths, draws what the engine lays out and fetches nothing: no style sheet, no @import, no
// font, no url() of a style. The only images it draws are our own slots ("qp-img:N"), and it
// asks whoever draws for their pictures.

#include "features/message/body/html_layout.h"

#include <litehtml/litehtml.h>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QStringList>
#include <deque>
#include <vector>

namespace qp {

class PainterContainer final : public litehtml::document_container {
 public:
  explicit PainterContainer(const LayoutLook& look);

  // The slot index of a source, or -1 for anything that is not one of ours.
  static int slotIndex(const char* source);
  const QFont& fontOf(litehtml::uint_ptr font) const;
  void setViewportWidth(int width) { viewportWidth_ = width; }
  const QStringList& requested() const { return requested_; }
  // The room of each slot, owned by the layout.
  void setSlots(const QList<SlotBox>* slots) { slots_ = slots; }
  const SlotBox* slotBox(int index) const {
    return slots_ && index >= 0 && index < slots_->size() ? &(*slots_)[index] : nullptr;
  }
  // Hands a slot's rectangle to whoever draws.
  void paintSlot(int index, const QRectF& rect);

  // What drawing goes through, for one draw of the document.
  struct Drawing {
    QPainter* painter = nullptr;
    const SlotPainter* paintSlot = nullptr;
    QList<DrawnText>* record = nullptr;
  };
  void beginDrawing(Drawing drawing);
  void endDrawing();

  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                  bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                      litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                    const litehtml::position& draw_pos, bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                  litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                bool valid_x, bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
      const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

 private:
  struct Font {
    QFont font;
    QFontMetricsF metrics;
  };
  struct Painted {
    QRectF rect;
    QColor color;
  };
  QColor under(const QPointF& point) const;

  LayoutLook look_;
  QStringList themeFamilies_;  // the theme's faces, in their order
  std::string defaultFamily_;
  std::deque<Font> fonts_;  // a handle is its index plus one; never moved
  QStringList requested_;
  const QList<SlotBox>* slots_ = nullptr;
  int viewportWidth_ = 800;
  Drawing drawing_;
  std::vector<Painted> painted_;  // the backgrounds drawn so far, while recording
  int clips_ = 0;
};

}  // namespace qp
