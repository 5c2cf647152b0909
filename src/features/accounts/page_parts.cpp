#include "features/accounts/page_parts.h"

#include "core/widgets/settings_blocks.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace qp {

PageFrame buildPageFrame(QWidget* page, const QString& title, ui::Icon leading,
                         const QString& leadingTip, int maxWidth, int margin) {
  PageFrame frame;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  frame.bar = new ui::AppBar(title, page);
  auto* back = new QToolButton(frame.bar);
  back->setObjectName(QStringLiteral("leadingButton"));
  back->setAutoRaise(true);
  back->setFixedSize(48, 48);
  back->setIconSize(QSize(24, 24));
  back->setIcon(ui::Icons::icon(leading, 24, ui::ThemeColor(&ui::ColorScheme::onSurface)));
  back->setToolTip(leadingTip);
  back->setAccessibleName(leadingTip);
  back->setCursor(Qt::PointingHandCursor);
  frame.bar->addLeading(back);
  frame.leading = back;
  outer->addWidget(frame.bar);
  frame.scroll = new QScrollArea(page);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame.scroll->setFocusPolicy(Qt::NoFocus);
  frame.scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(inner);
  centre->setContentsMargins(16, margin, 16, margin);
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
  auto* button = new QPushButton(text, parent);
  button->setProperty("qpVariant", variant);
  button->setCursor(Qt::PointingHandCursor);
  if (!name.isEmpty()) button->setObjectName(name);
  if (icon) {
    const ui::ThemeColor color = variant == u"filled"
                                     ? ui::ThemeColor(&ui::ColorScheme::onPrimary)
                                 : variant == u"destructive"
                                     ? ui::ThemeColor(&ui::ColorScheme::onError)
                                     : ui::ThemeColor(&ui::ColorScheme::primary);
    button->setIcon(ui::Icons::icon(*icon, 18, color));
  }
  return button;
}

ui::TextLabel* makeText(const QString& text, const QString& style, QWidget* parent, bool muted) {
  const ui::TextStyles& s = ui::activeTheme().text;
  const ui::TextStyle& chosen = style == u"title"       ? s.titleLarge
                                : style == u"headline"  ? s.headlineSmall
                                : style == u"titleMedium" ? s.titleMedium
                                : style == u"small"     ? s.bodySmall
                                : style == u"label"     ? s.titleSmall
                                                        : s.bodyMedium;
  auto* label = new ui::TextLabel(text, chosen, parent);
  label->setColor(muted ? ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)
                        : ui::ThemeColor(&ui::ColorScheme::onSurface));
  return label;
}

QWidget* spaced(QWidget* child, int above) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, above, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
  return box;
}

void showProgressForIcon(QPushButton* button) {
  button->setIcon(QIcon());
  button->setEnabled(false);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(16, 0, 0, 0);
  auto* progress = new ButtonProgress(button);
  progress->setColor(ui::ThemeColor(&ui::ColorScheme::onSurface, 0.6));
  row->addWidget(progress, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

bool isShown(const QWidget* page) {
  return page && page->isVisible();
}

}  // namespace qp
