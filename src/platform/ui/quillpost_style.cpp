/*
 * Draws menus, read-only combo boxes, scroll bars, check boxes and arrows in the theme's look, and
 * leaves the rest to Fusion, the style underneath. Once install has made it the application's
 * style, Qt has it polish a widget, then asks for metrics, sizes and sub-rectangles, and then has
 * it paint. The measuring and painting halves depend on each other: what sizeFromContents,
 * pixelMetric and subControlRect set aside is what the draw methods fill, so a changed distance
 * has to change in both. Nothing of the theme is stored here; colours and the menu font are read
 * again for each measurement or paint.
 */
#include "platform/ui/quillpost_style.h"

#include "platform/ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

namespace qp::ui {
namespace {

// Looked up on each call rather than kept, so a repaint after a change of theme takes the new
// colours.
const ColorScheme& colors() {
  return activeTheme().colors;
}

// The one font for both measuring an entry in sizeFromContents and drawing it in drawMenuItem;
// with two different ones the text would not fit the width set aside for it.
QFont menuFont() {
  return activeTheme().text.labelLarge.font;
}

// Qt measures and draws the entries of a combo box's list as menu items but passes the combo box
// as their widget, while a real menu passes the QMenu. That is how the two are told apart.
bool inComboPopup(const QWidget* widget) {
  return qobject_cast<const QComboBox*>(widget) != nullptr;
}

// A soft shadow under a rounded box: layers that fade out over `spread` pixels, a little lower
// than the box (elevation 3 of the theme).
void drawShadow(QPainter* p, const QRectF& box, qreal radius, int spread) {
  // The layers overlap, so the shade is densest next to the box and thins outwards. With a spread
  // of 10 each layer has an alpha of 0.022: ten of them together give about 0.20, while the
  // outermost pixels get a single one. The 2 added to both top and bottom moves a layer down
  // without making it taller, and the radius grows with the layer so that the corners stay
  // concentric.
  QColor shade = colors().shadow;
  const qreal step = 0.22 / spread;
  p->setPen(Qt::NoPen);
  for (int i = spread; i > 0; --i) {
    shade.setAlphaF(static_cast<float>(step));
    p->setBrush(shade);
    const QRectF layer = box.adjusted(-i, -i + 2, i, i + 2);
    p->drawRoundedRect(layer, radius + i, radius + i);
  }
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style it is given.
QuillpostStyle::QuillpostStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  setObjectName(QStringLiteral("quillpost"));
}

// The flag is set after the check for a QApplication, so a call that comes too early does nothing
// and a later one can still install the style. QApplication takes ownership of it.
void QuillpostStyle::install() {
  static bool installed = false;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  QApplication::setStyle(new QuillpostStyle);
}

// Can run more than once for a widget, for instance when a style sheet is applied, so each step
// has to bear repeating.
void QuillpostStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QScrollBar*>(widget)) {
    widget->setAttribute(Qt::WA_Hover);  // the thumb widens under the pointer
  } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
    // Rounded corners and our own shadow: the window is clear around the card.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    // setWindowFlags hides the widget and may recreate its native window, so it is called just
    // when one of the flags is missing.
    const Qt::WindowFlags wanted = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
    if ((menu->windowFlags() & wanted) != wanted)
      menu->setWindowFlags(menu->windowFlags() | wanted);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // With this attribute Qt repaints the field as the pointer enters and leaves, which
    // drawComboFrame needs for its hover outline.
    combo->setAttribute(Qt::WA_Hover);
    // The list pops up in a window of its own, made now so it can be clear at its corners.
    if (QWidget* popup = combo->view() ? combo->view()->window() : nullptr;
        popup && popup != combo->window()) {
      // The check above that this is a different window matters: otherwise the window holding the
      // combo box would itself become frameless and translucent.
      popup->setAttribute(Qt::WA_TranslucentBackground);
      const Qt::WindowFlags wanted = Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
      if ((popup->windowFlags() & wanted) != wanted)
        popup->setWindowFlags(popup->windowFlags() | wanted);
    }
  }
}

void QuillpostStyle::unpolish(QWidget* widget) {
  QProxyStyle::unpolish(widget);
}

// The values here have counterparts in the drawing code; the default branch and the icon size
// outside menus come from Fusion.
int QuillpostStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent:
      return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
      return 32;
    case PM_MenuPanelWidth:
      // Qt insets a menu's entries by this width, which leaves the ring where PE_PanelMenu paints
      // the shadow. A combo box's list has no shadow and so no ring.
      return qobject_cast<const QMenu*>(widget) ? kMenuShadow : 0;
    case PM_MenuHMargin:
      return 0;
    case PM_MenuVMargin:
      return 8;
    case PM_SmallIconSize:
      if (qobject_cast<const QMenu*>(widget)) return kMenuIcon;
      break;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
      // Width and height share one value because the check box is drawn as a square, with its mark
      // scaled from the width.
      return kCheckBox;
    case PM_CheckBoxLabelSpacing:
      return 12;
    default:
      break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int QuillpostStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ComboBox_Popup:
      return 1;  // the list opens like a menu, drawn by the menu's entries
    case SH_ComboBox_PopupFrameStyle:
      return QFrame::NoFrame;
    case SH_ScrollBar_Transient:
    case SH_ScrollBar_ContextMenu:
      // Zero for the first keeps scroll bars in a strip of their own instead of floating over the
      // content and fading out; zero for the second turns off their right-click menu.
      return 0;
    case SH_Menu_Scrollable:
      // A menu taller than the screen scrolls instead of breaking into columns.
      return 1;
    default:
      break;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Adds up the same parts that drawMenuItem lays out. An entry with a 60 px text, a 50 px shortcut
// and a submenu arrow needs 60 + 1 + 24 + 50 + 24 = 159 px plus the padding on both sides.
QSize QuillpostStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const {
  if (type == CT_MenuItem) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // One pixel of line with 8 above and 8 below; drawMenuItem paints it at the vertical centre.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {size.width(), 17};
    const QFontMetrics fm(menuFont());
    QString text = item->text;
    // Qt passes label and shortcut as one string with a tab between them. The shortcut is cut off
    // here because its column is counted separately below.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text.truncate(tab);
    // A pixel to spare: text widths are fractional and must not be cut by their rounding.
    int w = kMenuPadding + fm.horizontalAdvance(text) + 1 + kMenuPadding;
    // Follows the test for the icon column in drawMenuItem. In a menu the column is kept even for
    // an entry without an icon, so that its label lines up with the others.
    if (item->maxIconWidth > 0 || item->checkType != QStyleOptionMenuItem::NotCheckable)
      if (!inComboPopup(widget) || !item->icon.isNull()) w += kMenuIcon + 12;
    if (item->reservedShortcutWidth > 0) w += 24 + item->reservedShortcutWidth;
    // The 16 px arrow and the 8 px gap before it.
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) w += 24;
    return {std::max(w, 112), kMenuRow};
  }
  // A widget that is missing or is no QComboBox counts as not editable. Editable combo boxes go to
  // Fusion here, in subControlRect and in the draw methods alike; taking them over in one place
  // alone would mix two layouts.
  if (type == CT_ComboBox && !(qobject_cast<const QComboBox*>(widget) &&
                                static_cast<const QComboBox*>(widget)->isEditable()))
    return {kFieldPadding + size.width() + kArrowArea, std::max(kFieldHeight, size.height() + 16)};
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect QuillpostStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                     SubControl sub, const QWidget* widget) const {
  // Cuts the field into the same padding and arrow area that sizeFromContents added. The
  // rectangles are written for left-to-right text and visualRect mirrors them for right-to-left.
  if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
      control == CC_ComboBox && combo && !combo->editable) {
    const QRect r = combo->rect;
    switch (sub) {
      case SC_ComboBoxEditField:
        return visualRect(combo->direction, r,
                          r.adjusted(kFieldPadding, 1, -kArrowArea, -1));
      case SC_ComboBoxArrow:
        // QRect::right() is the last pixel inside, so adding 1 gives the edge: a field at x 0 and
        // 200 wide has right() 199 and an edge at 200.
        return visualRect(combo->direction, r,
                          QRect(r.right() + 1 - kArrowArea, r.y(), kArrowArea, r.height()));
      default:
        // The list popup's rectangle is among these, so Qt places the list from the whole field.
        return r;
    }
  }
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar)
    return QProxyStyle::subControlRect(control, option, sub, widget);
  // No arrows: the groove is the whole bar and the thumb's length shows the visible share.
  const bool horizontal = bar->orientation == Qt::Horizontal;
  const QRect r = bar->rect;
  const int length = horizontal ? r.width() : r.height();
  // Computed in 64 bits, since the difference of two int limits can exceed an int.
  const qint64 range = qint64(bar->maximum) - bar->minimum;
  // With nothing to scroll the thumb fills the bar. Otherwise a 200 px bar with a range of 300 and
  // a page of 100 gets 200 * 100 / 400 = 50 px, which is above the minimum of 32.
  int thumb = length;
  if (range > 0 && bar->pageStep + range > 0)
    thumb = std::max<int>(pixelMetric(PM_ScrollBarSliderMin, option, widget),
                          int(qint64(length) * bar->pageStep / (range + bar->pageStep)));
  // On a bar shorter than the minimum thumb, say 20 px, the thumb shrinks to 20 and its travel to
  // 0 instead of going negative.
  thumb = std::min(thumb, length);
  // Maps the position onto the travel left beside the thumb: 150 of 300 over 200 - 50 = 150 px
  // starts it at 75. The slider position is used, not the value, so the thumb follows a drag even
  // where tracking is off.
  const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                            length - thumb, bar->upsideDown);
  // Turns a stretch along the bar into a rectangle over its full thickness. The page areas and the
  // thumb meet without a gap: 0 to 75, 75 to 125 and 125 to 200 in the example above.
  const auto span = [&](int from, int len) {
    return horizontal ? QRect(r.x() + from, r.y(), len, r.height())
                      : QRect(r.x(), r.y() + from, r.width(), len);
  };
  switch (sub) {
    case SC_ScrollBarGroove:
      return r;
    case SC_ScrollBarSlider:
      return span(start, thumb);
    case SC_ScrollBarSubPage:
      return span(0, start);
    case SC_ScrollBarAddPage:
      return span(start + thumb, length - start - thumb);
    default:
      // The arrow buttons get an empty rectangle, so there is nothing of them to hit.
      return {};
  }
}

void QuillpostStyle::drawScrollBar(const QStyleOptionSlider* bar, QPainter* p) const {
  if (bar->maximum <= bar->minimum) return;
  // A pressed thumb also counts as hovered, so it keeps its width when a drag takes the pointer
  // off the bar.
  const bool pressed =
      (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
  const bool hover = pressed || (bar->state & State_MouseOver);
  const int thickness = hover ? kThumbHover : kThumbIdle;
  // This is the full-thickness area that answers the mouse; the painted thumb is narrower and 2 px
  // shorter at each end. In a vertical bar 12 wide at x 0, a thumb 8 thick starts at 11 - 1 - 8 +
  // 1 = 3 and covers 3 to 10, one pixel short of the edge.
  QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, nullptr);
  // The thumb keeps to the far edge of the bar and grows inwards.
  if (bar->orientation == Qt::Horizontal)
    thumb = QRect(thumb.x() + 2, bar->rect.bottom() - 1 - thickness + 1, thumb.width() - 4,
                  thickness);
  else
    thumb = QRect(bar->rect.right() - 1 - thickness + 1, thumb.y() + 2, thickness,
                  thumb.height() - 4);
  const ColorScheme& c = colors();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(Qt::NoPen);
  p->setBrush(pressed ? c.onSurfaceVariant : hover ? c.outline : c.outlineVariant);
  p->drawRoundedRect(QRectF(thumb), thickness / 2.0, thickness / 2.0);
  p->restore();
}

void QuillpostStyle::drawComboFrame(const QStyleOptionComplex* option, QPainter* p,
                                    const QWidget* widget) const {
  // The outlined field: a 1 px outline, 2 px in the primary colour while focused.
  const ColorScheme& c = colors();
  const bool enabled = option->state & State_Enabled;
  const bool focused = enabled && (option->state & State_HasFocus);
  const bool hover = enabled && (option->state & State_MouseOver);
  // A dynamic property on the widget selects the rounder corners. Without a widget the field gets
  // the small radius.
  const qreal radius = widget && widget->property("qpRounded").toBool() ? 12 : 4;
  const qreal width = focused ? 2 : 1;
  const QColor line = !enabled ? withAlpha(c.onSurface, 0.12)
                      : focused ? c.primary
                      : hover   ? c.onSurface
                                : c.outline;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(QPen(line, width));
  p->setBrush(Qt::NoBrush);
  // The pen is centred on its path, so moving the path in by half the width keeps the whole
  // outline inside the field: 0.5 px for the plain one, 1 px for the focused one.
  const qreal in = width / 2;
  p->drawRoundedRect(QRectF(option->rect).adjusted(in, in, -in, -in), radius, radius);
  p->restore();
  // Copies the plain option, state included, so the arrow is greyed along with the field.
  QStyleOption arrow(*option);
  arrow.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
  drawPrimitive(PE_IndicatorArrowDown, &arrow, p, widget);
}

// Takes over read-only combo boxes and scroll bars; an editable combo box, or an option of an
// unexpected type, falls through to Fusion.
void QuillpostStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
  if (control == CC_ComboBox)
    if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        combo && !combo->editable) {
      drawComboFrame(option, painter, widget);
      return;
    }
  if (control == CC_ScrollBar)
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      drawScrollBar(bar, painter);
      return;
    }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Works inwards from both sides: x moves right past the icon column, right moves left past the
// submenu arrow, and the text gets what remains. The painter is restored on each way out, so no
// font or pen leaks into the next entry.
void QuillpostStyle::drawMenuItem(const QStyleOptionMenuItem* item, QPainter* p,
                                  const QWidget* widget) const {
  const ColorScheme& c = colors();
  const QRect r = item->rect;
  p->save();
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    // A divider inset like the entries' content.
    p->fillRect(QRect(r.x() + kMenuPadding, r.center().y(), r.width() - 2 * kMenuPadding, 1),
                c.outlineVariant);
    p->restore();
    return;
  }
  if (item->menuItemType == QStyleOptionMenuItem::EmptyArea ||
      item->menuItemType == QStyleOptionMenuItem::Margin) {
    p->restore();
    return;
  }
  const bool enabled = item->state & State_Enabled;
  const bool combo = inComboPopup(widget);
  // The current choice of a combo box is marked by filling its row. The translucent hover layer
  // goes on top, so a row can show both.
  if (combo && item->checked) p->fillRect(r, c.secondaryContainer);
  if (enabled && (item->state & State_Selected))
    p->fillRect(r, withAlpha(c.onSurface, item->state & State_Sunken ? 0.12 : 0.08));
  const QColor fg = !enabled ? withAlpha(c.onSurface, 0.38)
                    : combo && item->checked ? c.onSecondaryContainer
                                             : c.onSurface;
  int x = r.x() + kMenuPadding;
  // A combo box's entry gets the column just for an icon of its own, as its choice already shows
  // in the fill.
  const bool iconColumn = combo ? !item->icon.isNull()
                                : item->maxIconWidth > 0 ||
                                      item->checkType != QStyleOptionMenuItem::NotCheckable;
  if (iconColumn) {
    const QRect iconRect(x, r.y() + (r.height() - kMenuIcon) / 2, kMenuIcon, kMenuIcon);
    if (!item->icon.isNull()) {
      const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
      item->icon.paint(p, iconRect, Qt::AlignCenter, mode);
    } else if (item->checked) {
      // A check mark where the entry has no icon of its own.
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(QPen(fg, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The points are fixed offsets from the icon cell's corner and do not scale, so another
      // kMenuIcon needs other points.
      const QPointF o = iconRect.topLeft();
      p->drawPolyline(QPolygonF{o + QPointF(4, 10.5), o + QPointF(8, 14.5), o + QPointF(16, 6.5)});
    }
    x += kMenuIcon + 12;
  }
  QString text = item->text;
  QString shortcut;
  if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
    shortcut = text.mid(tab + 1);
    text.truncate(tab);
  }
  int right = r.right() + 1 - kMenuPadding;
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    QStyleOption arrow(*item);
    arrow.rect = QRect(right - 16, r.y() + (r.height() - 16) / 2, 16, 16);
    arrow.palette.setColor(QPalette::ButtonText, fg);
    proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
    // Matches the 24 px that sizeFromContents adds for a submenu.
    right -= 24;
  }
  p->setFont(menuFont());
  p->setPen(fg);
  // Shortcut and label are drawn into the same rectangle from opposite edges; the reserved
  // shortcut width and the 24 px gap in sizeFromContents keep them apart.
  if (!shortcut.isEmpty()) {
    p->setPen(enabled ? c.onSurfaceVariant : fg);
    p->drawText(QRect(x, r.y(), right - x, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                shortcut);
    p->setPen(fg);
  }
  const QFontMetrics fm(p->font());
  if (fm.horizontalAdvance(text) > right - x) text = fm.elidedText(text, Qt::ElideRight, right - x);
  // With TextShowMnemonic a single & underlines the next letter and a double one shows as one, so
  // a text escaped by literalMnemonic, such as R&&D, reads R&D.
  p->drawText(QRect(x, r.y(), right - x, r.height()),
              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
  p->restore();
}

void QuillpostStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case CE_MenuItem:
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        drawMenuItem(item, painter, widget);
        return;
      }
      break;
    case CE_MenuEmptyArea:
    case CE_MenuHMargin:
    case CE_MenuVMargin:
      // Nothing to paint here: PE_PanelMenu has already filled the card behind these areas.
      return;
    case CE_ComboBoxLabel:
      if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
          combo && !combo->editable) {
        const ColorScheme& c = colors();
        QRect text = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        painter->save();
        if (!combo->currentIcon.isNull()) {
          const QSize icon = combo->iconSize;
          const QRect at(text.x(), text.y() + (text.height() - icon.height()) / 2, icon.width(),
                         icon.height());
          combo->currentIcon.paint(painter, at, Qt::AlignCenter,
                                   combo->state & State_Enabled ? QIcon::Normal : QIcon::Disabled);
          // Moves the left edge alone, so the text gets narrower and is elided to what is left.
          // With the field at x 16 and a 20 px icon, at.right() is 35 and the text starts at 44, 8
          // px after the icon.
          text.setLeft(at.right() + 1 + 8);
        }
        painter->setPen(combo->state & State_Enabled ? c.onSurface : withAlpha(c.onSurface, 0.38));
        const QString shown =
            painter->fontMetrics().elidedText(combo->currentText, Qt::ElideRight, text.width());
        // Drawn without the mnemonic flag, unlike a menu entry, so an & in the current text shows
        // as written.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void QuillpostStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* p, const QWidget* widget) const {
  const ColorScheme& c = colors();
  switch (element) {
    case PE_PanelMenu: {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      QRectF box = option->rect;
      if (qobject_cast<const QMenu*>(widget)) {
        // Has to equal the PM_MenuPanelWidth of a menu, or the card would no longer line up with
        // its entries. The ring left free shows the page through because polish made the window
        // translucent.
        box.adjust(kMenuShadow, kMenuShadow, -kMenuShadow, -kMenuShadow);
        drawShadow(p, box, kMenuRadius, kMenuShadow);
        p->setPen(Qt::NoPen);
      } else {
        // A drop-down's list: no room for a shadow, a hairline keeps it apart from the page.
        box.adjust(0.5, 0.5, -0.5, -0.5);
        // Together with the half-pixel inset this puts the 1 px line exactly on a row of pixels
        // instead of blurring it over two.
        p->setPen(QPen(c.outlineVariant, 1));
      }
      // Set after the shadow, because drawShadow leaves its own shade as the painter's brush.
      p->setBrush(c.surfaceContainer);
      p->drawRoundedRect(box, kMenuRadius, kMenuRadius);
      p->restore();
      return;
    }
    case PE_FrameMenu:
    case PE_PanelScrollAreaCorner:
      // The outline and fill come from PE_PanelMenu, and the corner between two scroll bars stays
      // empty.
      return;
    case PE_IndicatorCheckBox: {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      const bool enabled = option->state & State_Enabled;
      // A partly checked box is filled like a checked one and differs in its mark, a dash instead
      // of a tick.
      const bool on = option->state & (State_On | State_NoChange);
      const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
      const QColor accent = enabled ? c.primary : withAlpha(c.onSurface, 0.38);
      if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(accent);
        p->drawRoundedRect(box, 2, 2);
        p->setPen(QPen(enabled ? c.onPrimary : c.surface, 2, Qt::SolidLine, Qt::SquareCap,
                       Qt::MiterJoin));
        const QPointF o = box.topLeft();
        // The marks are laid out on a grid of 16 units. An 18 px indicator leaves a 16 px box and
        // a scale of 1; one of 34 px leaves 32 and a scale of 2.
        const qreal s = box.width() / 16.0;
        if (option->state & State_NoChange)
          p->drawLine(o + QPointF(4 * s, 8 * s), o + QPointF(12 * s, 8 * s));
        else
          p->drawPolyline(QPolygonF{o + QPointF(3.5 * s, 8 * s), o + QPointF(6.5 * s, 11 * s),
                                    o + QPointF(12.5 * s, 5 * s)});
      } else {
        p->setPen(QPen(enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, 0.38), 2));
        p->setBrush(Qt::NoBrush);
        // The 2 px pen reaches 1 px outside its path, so the extra inset makes the empty box as
        // large as the filled one.
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
      }
      p->restore();
      return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowRight:
    case PE_IndicatorArrowLeft: {
      // A small filled triangle, as the theme's drop-down arrow.
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(Qt::NoPen);
      const bool enabled = option->state & State_Enabled;
      p->setBrush(enabled ? c.onSurfaceVariant : withAlpha(c.onSurface, 0.38));
      // The triangle is 10 px by 5 px whatever the size of the rectangle, which just sets its
      // centre.
      const QPointF m = QRectF(option->rect).center();
      QPolygonF tri;
      switch (element) {
        case PE_IndicatorArrowDown:
          tri = {m + QPointF(-5, -2.5), m + QPointF(5, -2.5), m + QPointF(0, 2.5)};
          break;
        case PE_IndicatorArrowUp:
          tri = {m + QPointF(-5, 2.5), m + QPointF(5, 2.5), m + QPointF(0, -2.5)};
          break;
        case PE_IndicatorArrowRight:
          tri = {m + QPointF(-2.5, -5), m + QPointF(-2.5, 5), m + QPointF(2.5, 0)};
          break;
        default:
          // Left is the one direction that remains, as the outer case admits no others.
          tri = {m + QPointF(2.5, -5), m + QPointF(2.5, 5), m + QPointF(-2.5, 0)};
          break;
      }
      p->drawPolygon(tri);
      p->restore();
      return;
    }
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, p, widget);
}

}  // namespace qp::ui
