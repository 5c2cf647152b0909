#pragma once
// litehtml with the least a container can do, the baseline of the body benchmark: text measured
// with QFontMetrics, backgrounds filled, nothing else drawn, no image, no pre-pass. What the
// real body costs beyond it is our container's and the pre-pass's.

#include <litehtml/litehtml.h>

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

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight,
                                 litehtml::font_style italic, unsigned int,
                                 litehtml::font_metrics* fm) override {
    QFont font(QString::fromUtf8(face).section(u',', 0, 0).trimmed().remove(u'"').remove(u'\''));
    font.setPixelSize(std::max(1, size));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    font.setItalic(italic == litehtml::fontStyleItalic);
    const QFontMetrics metrics(font);
    if (fm) {
      fm->ascent = metrics.ascent();
      fm->descent = metrics.descent();
      fm->height = metrics.height();
      fm->x_height = metrics.xHeight();
      fm->draw_spaces = false;
    }
    fonts_.push_back(std::make_unique<Font>(Font{font, metrics}));
    return litehtml::uint_ptr(fonts_.size());
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    return fontOf(font).metrics.horizontalAdvance(QString::fromUtf8(text));
  }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr,
                 litehtml::web_color, const litehtml::position&) override {}
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 14; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*,
                      litehtml::size& size) override {
    size.width = 0;
    size.height = 0;
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    if (bg.color.alpha == 0) return;
    auto* painter = reinterpret_cast<QPainter*>(hdc);
    painter->fillRect(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height,
                      QColor(bg.color.red, bg.color.green, bg.color.blue, bg.color.alpha));
  }
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&,
                    bool) override {}
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool,
                bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, width_, 800);
  }
  std::shared_ptr<litehtml::element> create_element(
      const litehtml::tchar_t*, const litehtml::string_map&,
      const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = width_;
    media.height = media.device_height = 800;
    media.color = 8;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  struct Font {
    QFont font;
    QFontMetrics metrics;
  };
  const Font& fontOf(litehtml::uint_ptr id) const { return *fonts_[id - 1]; }

  int width_;
  std::vector<std::unique_ptr<Font>> fonts_;
};

}  // namespace qp::bench
