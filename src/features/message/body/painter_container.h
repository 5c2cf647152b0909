#pragma once

// litehtml's document container on a QPainter. It answers the engine for fonts and text
// widths, draws what the engine lays out and fetches nothing: no style sheet, no @import, no
// font, no url() of a style. The only images it draws are our own slots ("qp-img:N"), and it
// asks whoever draws for their pictures.

#include "features/message/body/html_layout.h"

#include <litehtml.h>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QSet>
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
  const QFontMetricsF* metricsOf(litehtml::uint_ptr font) const;
  void setViewportWidth(int width) { viewportWidth_ = width; }
  const QStringList& requested() const { return requested_; }
  // The room of each slot, owned by the layout.
  void setSlots(const QList<SlotBox>* slots) { slots_ = slots; }
  const SlotBox* slotBox(int index) const {
    return slots_ && index >= 0 && index < slots_->size() ? &(*slots_)[index] : nullptr;
  }
  // Hands a slot's rectangle to whoever draws.
  void paintSlot(int index, const QRectF& rect);

  // What a draw of the document put where, in the order it was painted: what the reader's
  // judgement of hidden and visible reads (no painter: nothing is painted).
  struct Sight {
    struct Text {
      QString text;
      QRectF rect, clip;
      QColor color, under;
      int size = 0;  // the engine's type size, before any clamp of ours
      litehtml::uint_ptr font = 0;
      int order = 0;
    };
    struct Box {
      QRectF rect;
      QColor color;
      int order = 0;
    };
    struct Slot {
      int index = -1;
      QRectF rect, clip;
      int order = 0;
    };
    std::vector<Text> texts;
    std::vector<Box> boxes;
    std::vector<Slot> slots;
    int painted = 0;
  };
  // A drawn text, as the judgement and the drawing both know it.
  static QString textKey(const QString& text, const QRectF& rect);

  // A draw of the whole document as the calls it made of this container, to be drawn again
  // without the document: a long body lets the engine's tree go once laid out, and a paint
  // draws only the steps that may paint in what it shows.
  class Recording {
    friend class PainterContainer;
    enum class Kind : quint8 { text, fill, linear, radial, conic, borders, marker, slot };
    struct Step {
      Kind kind;
      int index;  // into the kind's own list
      int clip;   // the innermost clip set around it, or -1
      float top, bottom;  // of where it may paint
    };
    struct Text {
      std::string text;
      litehtml::uint_ptr font;  // this container's: its fonts outlive the document
      litehtml::web_color color;
      litehtml::position pos;
    };
    struct Fill {
      litehtml::background_layer layer;
      litehtml::web_color color;
    };
    struct Borders {
      litehtml::borders borders;
      litehtml::position pos;
      bool root;
    };
    struct Slot {
      int index;
      QRectF rect;
    };
    struct Clip {
      litehtml::position pos;
      litehtml::border_radiuses radius;
      int parent;
    };
    static constexpr qreal kBand = 256;
    // `everywhere`: the root's background, which fills whatever a draw shows, as the engine
    // has it fill the clip of its draw.
    void add(Kind kind, size_t index, const QRectF& reach, bool everywhere = false);
    // Gives back what the lists grew by beyond what they hold.
    void finish();

    std::vector<Step> steps_;
    std::vector<Text> texts_;
    std::vector<Fill> fills_;
    std::vector<std::pair<litehtml::background_layer, litehtml::background_layer::linear_gradient>>
        linears_;
    std::vector<std::pair<litehtml::background_layer, litehtml::background_layer::radial_gradient>>
        radials_;
    std::vector<std::pair<litehtml::background_layer, litehtml::background_layer::conic_gradient>>
        conics_;
    std::vector<Borders> borders_;
    std::vector<litehtml::list_marker> markers_;
    std::vector<Slot> slots_;
    std::vector<Clip> clips_;
    int clip_ = -1;  // while recording, the clip set now
    // The steps by the bands of height they may paint in, each band's in drawing order, and
    // those that paint wherever a draw shows.
    std::vector<std::vector<int>> bands_;
    std::vector<int> everywhere_;
  };
  // Draws the recorded steps that may paint in `exposed`, in their order, between beginDrawing
  // and endDrawing as the document's draw would.
  void replay(const Recording& recording, const QRect& exposed);

  // What drawing goes through, for one draw of the document.
  struct Drawing {
    QPainter* painter = nullptr;
    const SlotPainter* paintSlot = nullptr;
    QList<DrawnText>* record = nullptr;
    Sight* sight = nullptr;
    // Texts a reader is not shown (by textKey): never painted.
    const QSet<QString>* unseen = nullptr;
    // Takes the calls instead of painting them.
    Recording* recording = nullptr;
  };
  void beginDrawing(Drawing drawing);
  void endDrawing();

  litehtml::uint_ptr create_font(const litehtml::font_description& description,
                                 const litehtml::document* doc,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  litehtml::pixel_t text_width(const char* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  litehtml::pixel_t pt_to_px(float pt) const override;
  litehtml::pixel_t get_default_font_size() const override;
  const char* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const char* src, const char* baseurl, bool redraw_on_ready) override;
  void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override;
  void draw_image(litehtml::uint_ptr, const litehtml::background_layer&, const std::string&,
                  const std::string&) override {}
  void draw_solid_fill(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                       const litehtml::web_color& color) override;
  void draw_linear_gradient(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                            const litehtml::background_layer::linear_gradient& gradient) override;
  void draw_radial_gradient(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                            const litehtml::background_layer::radial_gradient& gradient) override;
  void draw_conic_gradient(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                           const litehtml::background_layer::conic_gradient& gradient) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                    const litehtml::position& draw_pos, bool root) override;
  void set_caption(const char*) override {}
  void set_base_url(const char*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
  void on_mouse_event(const litehtml::element::ptr&, litehtml::mouse_event) override {}
  void set_cursor(const char*) override {}
  void transform_text(litehtml::string& text, litehtml::text_transform tt) override;
  void import_css(litehtml::string& text, const litehtml::string& url,
                  litehtml::string& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius) override;
  void del_clip() override;
  void get_viewport(litehtml::position& viewport) const override;
  litehtml::element::ptr create_element(const char* tag_name,
                                        const litehtml::string_map& attributes,
                                        const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::string& language, litehtml::string& culture) const override;

 private:
  struct Font {
    QFont font;
    QFontMetricsF metrics;
    int size = 0;
    int decoration = 0;  // the engine's decoration lines, drawn by us across spaces too
    double ascent = 0;   // as handed to the engine, whose lines put the baseline there
  };
  struct Painted {
    QRectF rect;
    QColor color;
  };
  QColor under(const QPointF& point) const;
  // Fills a background layer's border box, inside its clip, with `brush`.
  void fillLayer(litehtml::uint_ptr hdc, const litehtml::background_layer& layer,
                 const QBrush& brush, const QColor& recorded);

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
  std::vector<QRectF> clipStack_;  // each clip set, within those around it
};

}  // namespace qp
