/*
 * Puts together the widgets a full page starts from: buildPageFrame stacks an app bar over a
 * scroll area and returns pointers to the parts, with `column` left empty for the page's own rows.
 * makeButton, makeText and spaced make pieces for such rows. Qt's parent links own the widgets, so
 * a PageFrame is only a bundle of pointers, good for as long as the page lives. tabAfter and
 * isShown work on a page that is already built.
 */
#include "core/widgets/page_frame.h"

#include "platform/ui/app_bar.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp {

PageFrame buildPageFrame(QWidget* page, const QString& title, ui::Icon leading,
                         const QString& leadingTip, int maxWidth, int margin) {
  // `page` must have no layout yet, because a QWidget accepts only one and a second would not be
  // installed.
  PageFrame frame;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  frame.bar = new ui::AppBar(title, page);
  frame.leading = ui::iconButton(leading, leadingTip, frame.bar,
                                 {.color = &ui::ColorScheme::onSurface, .pointing = true});
  frame.leading->setObjectName(u"leadingButton"_s);
  frame.bar->addLeading(frame.leading);
  outer->addWidget(frame.bar);
  frame.scroll = new QScrollArea(page);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setWidgetResizable(true);
  // The resizable inner widget follows the viewport's width, so content narrows on a small window
  // and scrolls only vertically.
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame.scroll->setFocusPolicy(Qt::NoFocus);
  frame.scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(inner);
  centre->setContentsMargins(16, margin, 16, margin);
  // This stretch and the one after the content have weight 1 against the content's 1000, so the
  // content takes nearly all the width until maxWidth stops it, and the rest is split evenly. With
  // maxWidth 600 and an inner width of 1000, the margins leave 968, the content gets 600 and each
  // side 184.
  centre->addStretch(1);
  frame.content = new QWidget(inner);
  frame.content->setMaximumWidth(maxWidth);
  frame.content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  frame.column = new QVBoxLayout(frame.content);
  frame.column->setContentsMargins(0, 0, 0, 0);
  frame.column->setSpacing(0);
  // Content keeps its own height; the space below stays empty.
  centre->addWidget(frame.content, 1000, Qt::AlignTop);
  centre->addStretch(1);
  frame.scroll->setWidget(inner);
  frame.bar->followScrolling(frame.scroll);
  outer->addWidget(frame.scroll, 1);
  return frame;
}

QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent,
                        std::optional<ui::Icon> icon, const QString& name) {
  auto* button = new QPushButton(ui::literalMnemonic(text), parent);
  button->setProperty("qpVariant", variant);
  button->setCursor(Qt::PointingHandCursor);
  if (!name.isEmpty()) button->setObjectName(name);
  if (icon) {
    // Any other variant, unknown names included, gets the primary colour.
    const ui::ThemeColor color = variant == u"filled"
                                     ? ui::ThemeColor(&ui::ColorScheme::onPrimary)
                                 : variant == u"destructive"
                                     ? ui::ThemeColor(&ui::ColorScheme::onError)
                                     : ui::ThemeColor(&ui::ColorScheme::primary);
    ui::setButtonIcon(button, *icon, 18, color);
  }
  return button;
}

ui::TextLabel* makeText(const QString& text, const QString& style, QWidget* parent, bool muted) {
  const ui::TextStyles& s = ui::activeTheme().text;
  // An unknown style name is not reported: it falls through to bodyMedium.
  const ui::TextStyle& chosen = style == u"title"         ? s.titleLarge
                                : style == u"headline"    ? s.headlineSmall
                                : style == u"titleMedium" ? s.titleMedium
                                : style == u"titleSmall"  ? s.titleSmall
                                : style == u"small"       ? s.bodySmall
                                : style == u"label"       ? s.labelLarge
                                                          : s.bodyMedium;
  auto* label = new ui::TextLabel(text, chosen, parent);
  label->setColor(muted ? ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)
                        : ui::ThemeColor(&ui::ColorScheme::onSurface));
  return label;
}

QWidget* spaced(QWidget* child, int above) {
  // The box has no parent until the caller adds it to a layout or sets one. With a null child it
  // is just a gap of `above` pixels.
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, above, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  return box;
}

bool isShown(const QWidget* page) {
  // isVisible() is also false while an ancestor is hidden, and a null page counts as not shown.
  return page && page->isVisible();
}

void tabAfter(QWidget* area, QWidget* control) {
  // The stops are gathered now, so call this once `area` holds its controls. With no stops, or a
  // null control, the Tab order stays as it was.
  const QList<QWidget*> stops = ui::tabStops(area);
  if (!stops.isEmpty() && control) QWidget::setTabOrder(stops.last(), control);
}

}  // namespace qp
