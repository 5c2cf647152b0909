#include "features/settings/settings_kit.h"

#include "core/router/route_table.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

namespace qp::kit {

PageFrame buildPageFrame(QWidget* page, state::Scope& scope, const QString& title) {
  PageFrame frame;
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  frame.bar = new ui::AppBar(title, page);
  auto* back = new QToolButton(frame.bar);
  back->setObjectName(QStringLiteral("backButton"));
  back->setAutoRaise(true);
  back->setFixedSize(48, 48);
  back->setIconSize(QSize(24, 24));
  back->setIcon(ui::Icons::icon(ui::Icon::ArrowBack, 24, ui::ThemeColor(&ui::ColorScheme::onSurface)));
  back->setToolTip(QStringLiteral("Back"));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setCursor(Qt::PointingHandCursor);
  QObject::connect(back, &QToolButton::clicked, page, [&scope] {
    auto router = scope.read(routerProvider);
    if (router->canPop())
      router->maybePop();
    else
      router->go(QStringLiteral("/"));
  });
  frame.bar->addLeading(back);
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
  centre->setContentsMargins(16, 16, 16, 16);
  centre->addStretch(1);
  frame.content = new QWidget(inner);
  frame.content->setMaximumWidth(720);
  frame.content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  frame.column = new QVBoxLayout(frame.content);
  frame.column->setContentsMargins(0, 0, 0, 0);
  frame.column->setSpacing(0);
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
    const ui::ThemeColor color = variant == u"filled" ? ui::ThemeColor(&ui::ColorScheme::onPrimary)
                                 : variant == u"destructive"
                                     ? ui::ThemeColor(&ui::ColorScheme::onError)
                                     : ui::ThemeColor(&ui::ColorScheme::primary);
    button->setIcon(ui::Icons::icon(*icon, 18, color));
  }
  return button;
}

QPushButton* makeDangerButton(const QString& text, QWidget* parent, std::optional<ui::Icon> icon) {
  auto* button = makeButton(text, QStringLiteral("text"), parent);
  button->setProperty("qpError", true);
  if (icon) button->setIcon(ui::Icons::icon(*icon, 18, ui::ThemeColor(&ui::ColorScheme::error)));
  return button;
}

ui::TextLabel* makeText(const QString& text, const QString& style, QWidget* parent, bool muted) {
  const ui::TextStyles& s = ui::activeTheme().text;
  const ui::TextStyle& chosen = style == u"title"         ? s.titleLarge
                                : style == u"titleMedium" ? s.titleMedium
                                : style == u"small"       ? s.bodySmall
                                : style == u"label"       ? s.labelLarge
                                                          : s.bodyMedium;
  auto* label = new ui::TextLabel(text, chosen, parent);
  label->setColor(muted ? ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)
                        : ui::ThemeColor(&ui::ColorScheme::onSurface));
  return label;
}

bool isShown(const QWidget* page) {
  return page && page->isVisible();
}

// ---- SettingsRow -----------------------------------------------------------------------------

SettingsRow::SettingsRow(std::optional<ui::Icon> icon, const QString& title,
                         const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
  const ui::Theme& t = ui::activeTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 12, 10);
  row->setSpacing(16);
  if (icon) {
    icon_ = new ui::IconView(*icon, 24, &ui::ColorScheme::onSurfaceVariant, this);
    icon_->setFixedSize(24, 24);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
  }
  texts_ = new QVBoxLayout();
  texts_->setSpacing(2);
  title_ = new ui::TextLabel(title, t.text.bodyLarge, this);
  title_->setColor(&ui::ColorScheme::onSurface);
  subtitle_ = new ui::TextLabel(subtitle, t.text.bodyMedium, this);
  subtitle_->setColor(&ui::ColorScheme::onSurfaceVariant);
  subtitle_->setVisible(!subtitle.isEmpty());
  texts_->addWidget(title_);
  texts_->addWidget(subtitle_);
  row->addLayout(texts_, 1);
  // Beside a taller control the texts sit on the row's centre line, as the control does.
  row->setAlignment(texts_, Qt::AlignVCenter);
  trailing_ = new QHBoxLayout();
  trailing_->setSpacing(8);
  row->addLayout(trailing_);
  setAccessibleName(title);
}

void SettingsRow::addTrailing(QWidget* widget) {
  widget->setParent(this);
  trailing_->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsRow::addChevron() {
  addTrailing(new ui::IconView(glyph::chevronRight, 24, &ui::ColorScheme::onSurfaceVariant));
}

void SettingsRow::addBelow(QWidget* widget) {
  widget->setParent(this);
  texts_->addWidget(widget);
}

void SettingsRow::setAction(std::function<void()> action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(action_ ? Qt::StrongFocus : Qt::NoFocus);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
  if (action_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    auto action = action_;  // the row may be rebuilt by what it starts
    action();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void SettingsRow::keyPressEvent(QKeyEvent* event) {
  if (action_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                  event->key() == Qt::Key_Enter)) {
    auto action = action_;
    action();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- FlowBox ---------------------------------------------------------------------------------

FlowBox::FlowBox(int spacing, int lineSpacing, QWidget* parent)
    : QWidget(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FlowBox::add(QWidget* widget) {
  widget->setParent(this);
  items_.append(widget);
  widget->show();
  updateGeometry();
}

int FlowBox::place(int width, bool apply) const {
  int x = 0, y = 0, line = 0;
  for (QWidget* w : items_) {
    if (w->isHidden()) continue;
    const QSize s = w->sizeHint();
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += line + lineSpacing_;
      line = 0;
    }
    if (apply) w->setGeometry(x, y, std::min(s.width(), width), s.height());
    x += s.width() + spacing_;
    line = std::max(line, s.height());
  }
  return y + line;
}

int FlowBox::heightForWidth(int width) const {
  return place(width, false);
}

QSize FlowBox::sizeHint() const {
  int w = 0;
  for (QWidget* item : items_) w += item->sizeHint().width() + spacing_;
  return {std::max(0, w - spacing_), place(std::max(1, width()), false)};
}

QSize FlowBox::minimumSizeHint() const {
  int w = 0;
  for (QWidget* item : items_) w = std::max(w, item->sizeHint().width());
  return {w, place(std::max(1, width()), false)};
}

void FlowBox::childEvent(QChildEvent* event) {
  if (event->removed()) {
    QObject* gone = event->child();  // may be half destroyed: compared, never used
    items_.removeIf([gone](QWidget* w) { return static_cast<QObject*>(w) == gone; });
    updateGeometry();
  }
  QWidget::childEvent(event);
}

void FlowBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
  if (height() != heightForWidth(width())) updateGeometry();
}

// ---- SegmentedChoice -------------------------------------------------------------------------

SegmentedChoice::SegmentedChoice(const QStringList& labels, int selected,
                                 std::function<void(int)> onChosen, QWidget* parent)
    : QWidget(parent), selected_(selected) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < labels.size(); ++i) {
    auto* button = new QPushButton(labels[i], this);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(u"segment_" + labels[i]);
    button->setProperty("qpSegment", i == 0                   ? QStringLiteral("first")
                                     : i == labels.size() - 1 ? QStringLiteral("last")
                                                              : QStringLiteral("middle"));
    connect(button, &QPushButton::clicked, this, [this, i, onChosen] {
      const bool changed = i != selected_;
      selected_ = i;
      paintSelection();
      if (changed && onChosen) onChosen(i);
    });
    row->addWidget(button, 1);
    buttons_.append(button);
  }
  paintSelection();
}

void SegmentedChoice::setSelected(int index) {
  if (index == selected_) return;
  selected_ = index;
  paintSelection();
}

void SegmentedChoice::paintSelection() {
  for (int i = 0; i < buttons_.size(); ++i) {
    QPushButton* b = buttons_[i];
    b->setChecked(i == selected_);
    b->setProperty("qpVariant", i == selected_ ? QStringLiteral("tonal") : QStringLiteral("outlined"));
    b->setIcon(i == selected_ ? ui::Icons::icon(glyph::check, 18,
                                                ui::ThemeColor(&ui::ColorScheme::onSecondaryContainer))
                              : QIcon());
    b->style()->unpolish(b);
    b->style()->polish(b);
  }
}

}  // namespace qp::kit
