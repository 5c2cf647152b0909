#include "core/widgets/settings_blocks.h"

#include "core/theme/colors.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qp {
namespace {

const ui::Theme& theme() {
  return ui::activeTheme();
}

// Wraps its children in rows of left-aligned items, 8 px apart and 4 px between lines.
class WrapRow final : public QWidget {
 public:
  WrapRow(std::vector<QWidget*> items, QWidget* parent)
      : QWidget(parent), items_(std::move(items)) {
    for (QWidget* w : items_) w->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(width, false); }
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* item : items_) w += item->sizeHint().width() + 8;
    return {std::max(0, w - 8), heightForWidth(std::max(0, w - 8))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

 private:
  int arrange(int width, bool apply) const {
    int x = 0, y = 0, lineH = 0;
    for (QWidget* item : items_) {
      const QSize s = item->sizeHint();
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += lineH + 4;
        lineH = 0;
      }
      if (apply) item->setGeometry(x, y, std::min(s.width(), width), s.height());
      x += s.width() + 8;
      lineH = std::max(lineH, s.height());
    }
    return y + lineH;
  }
  std::vector<QWidget*> items_;
};

QFrame* divider(const QColor& color, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(color.name(QColor::HexArgb)));
  return line;
}

}  // namespace

SettingsSection::SettingsSection(const QString& title, std::vector<QWidget*> children,
                                 bool dividers, QWidget* footer, QWidget* parent)
    : QWidget(parent) {
  const ui::Theme& t = theme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(0);
  if (!title.isEmpty()) {
    auto* heading = new ui::TextLabel(title, t.text.titleSmall, this);
    heading->setObjectName(QStringLiteral("qpSectionTitle"));
    heading->setColor(t.colors.primary);
    heading->setContentsMargins(16, 0, 16, 8);
    ui::setAccessibleRole(heading, QAccessible::Heading);
    column->addWidget(heading);
  }
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("qpSectionCard"));
  card_->setStyleSheet(QStringLiteral("#qpSectionCard { background: %1; border-radius: 16px; }")
                           .arg(t.colors.surfaceContainerLow.name()));
  auto* rows = new QVBoxLayout(card_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  bool first = true;
  for (QWidget* child : children) {
    if (dividers && !first) {
      auto* inset = new QHBoxLayout();
      inset->setContentsMargins(16, 0, 16, 0);
      QFrame* line = divider(ui::withAlpha(t.colors.outlineVariant, 0.5), card_);
      line->setObjectName(QStringLiteral("qpSectionDivider"));
      inset->addWidget(line);
      rows->addLayout(inset);
    }
    child->setParent(card_);
    rows->addWidget(child);
    first = false;
  }
  column->addWidget(card_);
  if (footer) {
    footer->setParent(this);
    if (auto* label = qobject_cast<ui::TextLabel*>(footer)) {
      ui::TextStyle style = t.text.bodySmall;
      style.lineHeight = 1.45;
      label->setTextStyle(style);
      label->setColor(t.colors.onSurfaceVariant);
    }
    auto* wrap = new QHBoxLayout();
    wrap->setContentsMargins(16, 8, 16, 0);
    wrap->addWidget(footer);
    column->addLayout(wrap);
  }
}

SectionPadding::SectionPadding(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 16);
  child->setParent(this);
  layout->addWidget(child);
}

Notice::Colors Notice::colorsFor(NoticeTone tone) {
  const ui::Theme& t = theme();
  const ui::ColorScheme& c = t.colors;
  switch (tone) {
    case NoticeTone::info:
      return {ui::withAlpha(c.secondaryContainer, 0.6), c.onSecondaryContainer,
              ui::Icon::InfoOutline};
    case NoticeTone::success:
      return {ui::withAlpha(c.tertiaryContainer, 0.7), c.onTertiaryContainer,
              ui::Icon::CheckCircleOutline};
    case NoticeTone::warning:
      return {ui::blend(ui::withAlpha(qp::palette()[7].color, t.isDark() ? 0.16 : 0.28), c.surface),
              c.onSurface, ui::Icon::Warning};
    case NoticeTone::error:
      break;
  }
  return {ui::withAlpha(c.errorContainer, 0.8), c.onErrorContainer, ui::Icon::ErrorOutline};
}

Notice::Notice(QWidget* child, NoticeTone tone, std::optional<ui::Icon> icon, const QString& title,
               std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  const ui::Theme& t = theme();
  const Colors colors = colorsFor(tone);
  background_ = colors.background;
  foreground_ = colors.foreground;
  icon_ = icon.value_or(colors.icon);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* iconBox = new QVBoxLayout();
  iconBox->setContentsMargins(0, 1, 0, 0);
  auto* iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("qpNoticeIcon"));
  iconLabel->setPixmap(ui::Icons::pixmap(icon_, 20, foreground_, devicePixelRatioF()));
  iconLabel->setFixedSize(20, 20);
  iconBox->addWidget(iconLabel);
  iconBox->addStretch(1);
  row->addLayout(iconBox);
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  ui::TextStyle body = t.text.bodyMedium;
  body.lineHeight = 1.4;
  if (!title.isEmpty()) {
    auto* heading = new ui::TextLabel(title, t.text.titleSmall, this);
    heading->setColor(foreground_);
    column->addWidget(heading);
    column->addSpacing(2);
  }
  child->setParent(this);
  if (auto* label = qobject_cast<ui::TextLabel*>(child)) {
    label->setTextStyle(body);
    label->setColor(foreground_);
  }
  column->addWidget(child);
  if (!actions.empty()) {
    column->addSpacing(8);
    column->addWidget(new WrapRow(std::move(actions), this));
  }
  row->addLayout(column, 1);
  QStringList spoken;
  if (!title.isEmpty()) spoken << title;
  if (auto* label = qobject_cast<ui::TextLabel*>(child)) spoken << label->text();
  setAccessibleName(spoken.join(QStringLiteral(". ")));
  ui::setAccessibleRole(
      this, tone == NoticeTone::error ? QAccessible::AlertMessage : QAccessible::StaticText);
}

Notice* Notice::text(const QString& body, NoticeTone tone, const QString& title, QWidget* parent) {
  return new Notice(new ui::TextLabel(body, theme().text.bodyMedium), tone, std::nullopt, title, {},
                    parent);
}

void Notice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(box, background_);
}

void Notice::announce() {
  if (tone_ == NoticeTone::error && isVisible()) ui::announce(this);
}

void Notice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  announce();
}

bool Notice::event(QEvent* event) {
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest) announce();
  return QWidget::event(event);
}

GuideStep::GuideStep(int number, QWidget* child, QWidget* parent) : QWidget(parent) {
  const ui::Theme& t = theme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  auto* badge = new QLabel(QString::number(number), this);
  badge->setObjectName(QStringLiteral("qpGuideNumber"));
  badge->setTextFormat(Qt::PlainText);
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(22, 22);
  QFont f = t.text.labelSmall.font;
  f.setWeight(QFont::Bold);
  badge->setFont(f);
  badge->setStyleSheet(
      QStringLiteral("background: %1; color: %2; border-radius: 11px;")
          .arg(t.colors.primaryContainer.name(), t.colors.onPrimaryContainer.name()));
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* textBox = new QVBoxLayout();
  textBox->setContentsMargins(0, 2, 0, 0);
  child->setParent(this);
  if (auto* label = qobject_cast<ui::TextLabel*>(child)) {
    ui::TextStyle body = t.text.bodyMedium;
    body.lineHeight = 1.4;
    label->setTextStyle(body);
  }
  textBox->addWidget(child);
  row->addLayout(textBox, 1);
}

GuideStep* GuideStep::text(int number, const QString& text, QWidget* parent) {
  return new GuideStep(number, new ui::TextLabel(text, theme().text.bodyMedium), parent);
}

ButtonProgress::ButtonProgress(QWidget* parent) : ui::CircularProgress(18, 2, parent) {}

void setButtonBusy(QPushButton* button, bool busy) {
  const char* const kLabel = "qpIdleLabel";
  auto* progress = button->findChild<ButtonProgress*>(QString(), Qt::FindDirectChildrenOnly);
  if (busy) {
    if (progress) return;
    button->setProperty(kLabel, button->text());
    // Keep the width the label gave it, so the button does not jump.
    button->setMinimumWidth(std::min(button->sizeHint().width(), button->maximumWidth()));
    button->setText(QString());
    button->setEnabled(false);
    if (!button->layout()) {
      auto* centre = new QHBoxLayout(button);
      centre->setContentsMargins(0, 0, 0, 0);
    }
    progress = new ButtonProgress(button);
    progress->setColor(ui::withAlpha(theme().colors.onSurface, 0.6));
    button->layout()->addWidget(progress);
    button->layout()->setAlignment(progress, Qt::AlignCenter);
    progress->show();
    return;
  }
  if (!progress) return;
  delete progress;
  button->setText(button->property(kLabel).toString());
  button->setEnabled(true);
}

QMargins centeredPadding(const QWidget* context, int maxWidth, int vertical) {
  const int width = context ? context->window()->width() : 0;
  const int horizontal = std::max(16, (width - maxWidth) / 2);
  return QMargins(horizontal, vertical, horizontal, vertical);
}

}  // namespace qp
