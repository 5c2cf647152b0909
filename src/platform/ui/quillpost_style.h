#pragma once

#include <QProxyStyle>

class QStyleOptionMenuItem;
class QStyleOptionSlider;

namespace qp::ui {

// The controls Qt draws itself, in the theme's roles: thin scroll bars without arrows, menus and
// drop-down lists as raised rounded cards, check boxes. Built on Fusion on every platform, so the
// look is the same on Windows and follows the palette in the dark theme. Colours are read from
// the active theme as each control paints, so a theme change needs no restyling.
class QuillpostStyle final : public QProxyStyle {
  Q_OBJECT
 public:
  QuillpostStyle();

  // Makes this the application's style (once; later calls do nothing).
  static void install();

  static constexpr int kScrollBarExtent = 10;
  static constexpr int kThumbIdle = 4;    // thumb thickness at rest
  static constexpr int kThumbHover = 8;   // under the pointer or while dragged
  static constexpr int kMenuShadow = 8;   // room around a menu for its shadow
  static constexpr int kMenuRadius = 4;
  static constexpr int kMenuPadding = 12;  // left and right of an entry
  static constexpr int kMenuIcon = 20;
  static constexpr int kMenuRow = 48;
  static constexpr int kCheckBox = 18;
  static constexpr int kFieldHeight = 48;  // a drop-down stands as high as the outlined fields
  static constexpr int kFieldPadding = 13;  // their border and padding before the text
  static constexpr int kArrowArea = 36;

  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::unpolish;

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl sub, const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

 private:
  void drawMenuItem(const QStyleOptionMenuItem* item, QPainter* p,
                    const QWidget* widget) const;
  void drawScrollBar(const QStyleOptionSlider* bar, QPainter* p) const;
  void drawComboFrame(const QStyleOptionComplex* option, QPainter* p, const QWidget* widget) const;
};

}  // namespace qp::ui
