/*
 * Answers litehtml's callbacks while a document is parsed, laid out and drawn. During parsing and
 * layout litehtml asks for fonts, text widths and the screen's size; during drawing it hands back
 * the painter handle given to the document's draw call, and the solid fills go there. Fonts are
 * shared between the calls through numeric handles into a list that only grows. The container must
 * outlive the document made with it, since litehtml keeps a plain pointer to it.
 */
#pragma once
// litehtml with the least a container can do, the baseline of the body benchmark: text measured
// with QFontMetrics, backgrounds filled, nothing else drawn, no image, no pre-pass. What the
// real body costs beyond it is our container's and the pre-pass's.

#include <litehtml.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <memory>
#include <vector>

namespace qp::bench {

class BareContainer final : public litehtml::document_container {
 public:
  explicit BareContainer(int width) : width_(width) {}
  virtual ~BareContainer() = default;

  litehtml::uint_ptr create_font(const litehtml::font_description& description,
                                 const litehtml::document*, litehtml::font_metrics* fm) override {
    // Takes the first family of the CSS list and drops the fallbacks: "Helvetica Neue", Arial
    // becomes Helvetica Neue. QFont wants the name without its CSS quotes.
    QFont font(QString::fromStdString(description.family)
                   .section(u',', 0, 0)
                   .trimmed()
                   .remove(u'"')
                   .remove(u'\''));
    // The fraction is cut off, so 13.9 gives 13. The floor of 1 is needed because QFont rejects a
    // pixel size of zero or less.
    font.setPixelSize(std::max(1, int(description.size)));
    font.setWeight(QFont::Weight(std::clamp(description.weight, 100, 900)));
    font.setItalic(description.style == litehtml::font_style_italic);
    const QFontMetrics metrics(font);
    // The metrics are optional output; without them the font is still registered and gets its
    // handle.
    if (fm) {
      // Reports the size really set, after the cut to whole pixels, so it agrees with the measured
      // metrics.
      fm->font_size = litehtml::pixel_t(font.pixelSize());
      fm->ascent = litehtml::pixel_t(metrics.ascent());
      fm->descent = litehtml::pixel_t(metrics.descent());
      fm->height = litehtml::pixel_t(metrics.height());
      fm->x_height = litehtml::pixel_t(metrics.xHeight());
      fm->draw_spaces = false;
    }
    fonts_.push_back(std::make_unique<Font>(Font{font, metrics}));
    // The handle is the position plus one: the first font gets 1, which leaves 0 free to mean no
    // font.
    return litehtml::uint_ptr(fonts_.size());
  }
  // Keeps the entry, because erasing one would shift the later handles; fonts are freed with the
  // container.
  void delete_font(litehtml::uint_ptr) override {}
  litehtml::pixel_t text_width(const char* text, litehtml::uint_ptr font) override {
    return litehtml::pixel_t(fontOf(font).metrics.horizontalAdvance(QString::fromUtf8(text)));
  }
  void draw_text(litehtml::uint_ptr, const char*, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {}
  // CSS counts 96 pixels and 72 points to the inch, so 12pt gives 16px.
  litehtml::pixel_t pt_to_px(float pt) const override { return pt * 96 / 72; }
  litehtml::pixel_t get_default_font_size() const override { return 14; }
  const char* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const char*, const char*, bool) override {}
  void get_image_size(const char*, const char*, litehtml::size& size) override {
    size.width = 0;
    size.height = 0;
  }
  void draw_image(litehtml::uint_ptr, const litehtml::background_layer&, const std::string&,
                  const std::string&) override {}
  void draw_solid_fill(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                       const litehtml::web_color& color) override {
    if (color.alpha == 0) return;
    // Holds only if the caller passed a QPainter pointer as the handle to the document's draw.
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    painter->fillRect(QRectF(layer.clip_box.x, layer.clip_box.y, layer.clip_box.width,
                             layer.clip_box.height),
                      QColor(color.red, color.green, color.blue, color.alpha));
  }
  void draw_linear_gradient(litehtml::uint_ptr, const litehtml::background_layer&,
                            const litehtml::background_layer::linear_gradient&) override {}
  void draw_radial_gradient(litehtml::uint_ptr, const litehtml::background_layer&,
                            const litehtml::background_layer::radial_gradient&) override {}
  void draw_conic_gradient(litehtml::uint_ptr, const litehtml::background_layer&,
                           const litehtml::background_layer::conic_gradient&) override {}
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&,
                    bool) override {}
  void set_caption(const char*) override {}
  void set_base_url(const char*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
  void on_mouse_event(const litehtml::element::ptr&, litehtml::mouse_event) override {}
  void set_cursor(const char*) override {}
  void transform_text(litehtml::string&, litehtml::text_transform) override {}
  void import_css(litehtml::string&, const litehtml::string&, litehtml::string&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&) override {}
  void del_clip() override {}
  void get_viewport(litehtml::position& viewport) const override {
    // The height matches the one in get_media_features, so viewport units and media queries see
    // the same screen.
    viewport = litehtml::position(0, 0, litehtml::pixel_t(width_), 800);
  }
  litehtml::element::ptr create_element(const char*, const litehtml::string_map&,
                                        const std::shared_ptr<litehtml::document>&) override {
    // Null leaves litehtml to build its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    // With a width of 720, a rule under max-width: 600px does not apply.
    media.width = media.device_width = litehtml::pixel_t(width_);
    media.height = media.device_height = 800;
    media.color = 8;
    media.resolution = 96;
  }
  void get_language(litehtml::string& language, litehtml::string& culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  struct Font {
    QFont font;
    QFontMetrics metrics;
  };
  // Expects a handle from this container's create_font; the index is not checked.
  const Font& fontOf(litehtml::uint_ptr id) const { return *fonts_[id - 1]; }

  // In pixels; give it the width passed to render, so that media queries and layout agree.
  int width_;
  std::vector<std::unique_ptr<Font>> fonts_;
};

}  // namespace qp::bench
