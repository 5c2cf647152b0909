/*
 * Provides the blocks that settings pages are made of: titled cards of rows, padded content, toned
 * notices, numbered steps and buttons that show progress. Containers reparent the widgets they are
 * given and so own them from then on; footers, notice bodies and step texts that are TextLabels
 * are also restyled to suit the block. Notice has the most behaviour: it keeps the text it last
 * gave to screen readers and compares it on layout requests, so an error is announced when it
 * appears and when its words change. Most colours are looked up from the theme, not stored.
 */
#include "core/widgets/settings_blocks.h"

#include "core/theme/colors.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/surface.h"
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
  // Measures with the same code that places the items, so the height promised to the layout
  // matches what resizeEvent does.
  int heightForWidth(int width) const override { return arrange(width, false); }
  QSize sizeHint() const override {
    // The width of all items on one line. Each adds 8 for its gap and the last gap is taken off:
    // 60 and 80 give 148. Without items the result would be -8, hence the max with 0.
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
      // With width 150 and items 60, 80 and 50 wide, all 30 high, the second ends at 148 and fits,
      // while the third would end at 206 and moves to y = 34, for a total height of 64. The x > 0
      // test keeps an item wider than the row from leaving an empty line above it.
      if (x > 0 && x + s.width() > width) {
        x = 0;
        y += lineH + 4;
        lineH = 0;
      }
      // An item wider than the row is cut to the row's width.
      if (apply) item->setGeometry(x, y, std::min(s.width(), width), s.height());
      x += s.width() + 8;
      lineH = std::max(lineH, s.height());
    }
    return y + lineH;
  }
  std::vector<QWidget*> items_;
};

// The number of a guide step on a filled circle.
class NumberBadge final : public QWidget {
 public:
  NumberBadge(int number, QWidget* parent) : QWidget(parent), number_(QString::number(number)) {
    setFixedSize(22, 22);
    setAccessibleName(number_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.primaryContainer);
    p.drawEllipse(QRectF(rect()));
    QFont f = t.text.labelSmall.font;
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(t.colors.onPrimaryContainer);
    p.drawText(rect(), Qt::AlignCenter, number_);
  }

 private:
  QString number_;
};

// Where the label of a button starts inside it, so a row of buttons can line up its first label
// with the text above.
int labelInset(QWidget* item) {
  auto* button = qobject_cast<QPushButton*>(item);
  // The sum below assumes the text is centred alone in the button, which an icon would upset; such
  // items count as having no inset.
  if (!button || button->text().isEmpty() || !button->icon().isNull()) return 0;
  // Applies the style first, so the font and size hint measured below are the final ones. A hint
  // of 80 with text 48 wide gives an inset of 16.
  button->ensurePolished();
  const int text = button->fontMetrics().horizontalAdvance(button->text());
  return std::max(0, (button->sizeHint().width() - text) / 2);
}

}  // namespace

// The card of a section: its background in the theme's container colour, and everything in it
// clipped to the rounded shape.
class SectionCard final : public ui::Surface {
 public:
  explicit SectionCard(QWidget* parent)
      : ui::Surface(&ui::ColorScheme::surfaceContainerHighest, 16, parent) {
    // The clip is handed the card as its parent, so no pointer to it is kept.
    new ui::RoundedClip(16, this);
  }
};

// Entries of `children` must not be null, while `footer` may be. An empty title leaves out the
// heading.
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
    heading->setColor(&ui::ColorScheme::primary);
    heading->setContentsMargins(16, 0, 16, 8);
    ui::setAccessibleRole(heading, QAccessible::Heading);
    column->addWidget(heading);
  }
  card_ = new SectionCard(this);
  card_->setObjectName(QStringLiteral("qpSectionCard"));
  auto* rows = new QVBoxLayout(card_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  bool first = true;
  for (QWidget* child : children) {
    // The line goes before each child but the first, so n children get n - 1 dividers and none
    // touches the card's edge.
    if (dividers && !first) {
      auto* inset = new QHBoxLayout();
      inset->setContentsMargins(16, 0, 16, 0);
      auto* line = new ui::Surface(ui::ThemeColor(&ui::ColorScheme::outlineVariant, 0.5), 0, card_);
      line->setFixedHeight(1);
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
    // A footer of another type keeps its own look and only gets the margins.
    if (auto* label = qobject_cast<ui::TextLabel*>(footer)) {
      ui::TextStyle style = t.text.bodySmall;
      style.lineHeight = 1.45;
      label->setTextStyle(style);
      label->setColor(&ui::ColorScheme::onSurfaceVariant);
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
  return colorsFor(tone, theme());
}

// Takes the theme as an argument so that the derived text colour in the constructor can be worked
// out for whichever theme it is handed.
Notice::Colors Notice::colorsFor(NoticeTone tone, const ui::Theme& t) {
  const ui::ColorScheme& c = t.colors;
  switch (tone) {
    case NoticeTone::info:
      return {ui::withAlpha(c.secondaryContainer, 0.6), c.onSecondaryContainer,
              ui::Icon::InfoOutline};
    case NoticeTone::success:
      return {ui::withAlpha(c.tertiaryContainer, 0.7), c.onTertiaryContainer,
              ui::Icon::CheckCircleOutline};
    case NoticeTone::warning:
      // The outlined triangle, like the other tones' outlined glyphs.
      return {ui::blend(ui::withAlpha(qp::palette()[7].color, t.isDark() ? 0.16 : 0.28), c.surface),
              c.onSurface, ui::Icon::WarningAmber};
    case NoticeTone::error:
      // Errors share the return after the switch, which also gives every path a result.
      break;
  }
  return {ui::withAlpha(c.errorContainer, 0.8), c.onErrorContainer, ui::Icon::ErrorOutline};
}

QColor Notice::background() const {
  return colorsFor(tone_).background;
}

QColor Notice::foreground() const {
  return colorsFor(tone_).foreground;
}

Notice::Notice(QWidget* child, NoticeTone tone, std::optional<ui::Icon> icon, const QString& title,
               std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  const ui::Theme& t = theme();
  icon_ = icon.value_or(colorsFor(tone).icon);
  // A rule for finding the colour instead of a fixed value. The tone is captured by value because
  // the labels that hold the rule outlive this constructor.
  const auto text = ui::ThemeColor::derived(
      [tone](const ui::Theme& theme) { return colorsFor(tone, theme).foreground; });
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(14, 12, 14, 12);
  box->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* iconBox = new QVBoxLayout();
  iconBox->setContentsMargins(0, 1, 0, 0);
  auto* iconView = new ui::IconView(icon_, 20, text, this);
  iconView->setObjectName(QStringLiteral("qpNoticeIcon"));
  iconBox->addWidget(iconView);
  // Keeps the icon beside the first line when the text runs over several.
  iconBox->addStretch(1);
  row->addLayout(iconBox);
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  ui::TextStyle body = t.text.bodyMedium;
  body.lineHeight = 1.4;
  if (!title.isEmpty()) {
    title_ = new ui::TextLabel(title, t.text.titleSmall, this);
    title_->setColor(text);
    column->addWidget(title_);
    column->addSpacing(2);
  }
  child->setParent(this);
  // Null when the child is not a TextLabel; such a child is left unstyled and is missing from
  // spokenText().
  body_ = qobject_cast<ui::TextLabel*>(child);
  if (body_) {
    body_->setTextStyle(body);
    body_->setColor(text);
  }
  column->addWidget(child);
  row->addLayout(column, 1);
  box->addLayout(row);
  if (!actions.empty()) {
    // The first action's label lines up with the text above it.
    const int inset = std::min(20 + 12, labelInset(actions.front()));
    auto* actionRow = new QHBoxLayout();
    // The text column starts at 32, the icon's 20 plus the gap of 12. A first button with inset 12
    // is placed at 20, so its label starts at 32. The inset is capped at 32 above, which keeps
    // this margin from going negative.
    actionRow->setContentsMargins(20 + 12 - inset, 8, 0, 0);
    // `actions` is moved from here, so its first entry had to be measured before.
    actionRow->addWidget(new WrapRow(std::move(actions), this));
    box->addLayout(actionRow);
  }
  // One node for screen readers: its texts are read once, as its name; only its actions stay
  // nodes of their own.
  ui::setAccessibleRole(
      this, tone == NoticeTone::error ? QAccessible::AlertMessage : QAccessible::StaticText);
  ui::mergeAccessibleTexts(this);
  // Comes after title_ and body_ are set, since it reads both. The stored copy lets event() tell a
  // changed text from other layout requests.
  spoken_ = spokenText();
  setAccessibleName(spoken_);
}

// The label is made without a parent, and the constructor adopts and restyles it.
Notice* Notice::text(const QString& body, NoticeTone tone, const QString& title, QWidget* parent) {
  return new Notice(new ui::TextLabel(body, theme().text.bodyMedium), tone, std::nullopt, title, {},
                    parent);
}

// Title "Sync failed" and body "Try again" give "Sync failed. Try again"; with only one of them
// there is no separator.
QString Notice::spokenText() const {
  QStringList spoken;
  if (title_) spoken << title_->text();
  if (body_) spoken << body_->text();
  return spoken.join(QStringLiteral(". "));
}

void Notice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(box, background());
}

void Notice::announce() {
  // Only errors interrupt the user. One whose text changes while hidden stays silent until
  // showEvent announces it.
  if (tone_ == NoticeTone::error && isVisible()) ui::announce(this);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored, and are not announced.
void Notice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once each time it appears; moving or laying it out again is no news.
  if (!event->spontaneous()) announce();
}

bool Notice::event(QEvent* event) {
  // A text that changed asks for a new layout: then the notice says the new text, once.
  if (event->type() == QEvent::LayoutRequest) {
    const QString spoken = spokenText();
    if (spoken != spoken_) {
      // Stored before announcing, and the name is set too, so the notice already carries the new
      // text when it is announced.
      spoken_ = spoken;
      setAccessibleName(spoken_);
      announce();
    }
  }
  return QWidget::event(event);
}

GuideStep::GuideStep(int number, QWidget* child, QWidget* parent) : QWidget(parent) {
  const ui::Theme& t = theme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(10);
  auto* badge = new NumberBadge(number, this);
  badge->setObjectName(QStringLiteral("qpGuideNumber"));
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* textBox = new QVBoxLayout();
  textBox->setContentsMargins(0, 2, 0, 0);
  child->setParent(this);
  // Other kinds of child keep their own style.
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
  // The indicator is itself the busy flag: its presence among the direct children means busy, so
  // repeated calls with the same value change nothing.
  auto* progress = button->findChild<ButtonProgress*>(QString(), Qt::FindDirectChildrenOnly);
  if (busy) {
    if (progress) return;
    // The label and the width are both taken before the text is cleared, as neither could be
    // recovered afterwards. With a size hint of 120 and a maximum of 100, the minimum becomes 100.
    button->setProperty(kLabel, button->text());
    // Keep the width the label gave it, so the button does not jump.
    button->setMinimumWidth(std::min(button->sizeHint().width(), button->maximumWidth()));
    button->setText(QString());
    button->setEnabled(false);
    // The layout stays on the button when the indicator goes, so a later busy spell reuses it.
    if (!button->layout()) {
      auto* centre = new QHBoxLayout(button);
      centre->setContentsMargins(0, 0, 0, 0);
    }
    progress = new ButtonProgress(button);
    progress->setColor(ui::ThemeColor(&ui::ColorScheme::onSurface, 0.6));
    button->layout()->addWidget(progress);
    button->layout()->setAlignment(progress, Qt::AlignCenter);
    // A child made after its parent is on screen starts hidden.
    progress->show();
    return;
  }
  if (!progress) return;
  // Deleted at once and not later, so the next call already finds the button idle. Its layout item
  // goes with it.
  delete progress;
  button->setText(button->property(kLabel).toString());
  button->setEnabled(true);
}

QMargins centeredPadding(const QWidget* context, int maxWidth, int vertical) {
  // Measures the whole window, not `context` itself. Without a context the width is 0 and both
  // sides get the minimum of 16.
  const int width = context ? context->window()->width() : 0;
  // The odd pixel of an odd width goes to the right, so the content never exceeds maxWidth.
  const int spare = width - maxWidth;
  // A window of 1001 with maxWidth 600 has 401 to spare: 200 on the left and 201 on the right. At
  // 610 the halves would be 5, so 16 applies on both sides and the content shrinks to 578.
  const int left = std::max(16, spare / 2);
  const int right = std::max(16, spare - spare / 2);
  return QMargins(left, vertical, right, vertical);
}

}  // namespace qp
