/*
 * Supplies the building blocks of the settings pages: a page frame with a back button, a red text
 * button, a clickable row, a wrapping box and a segmented selector. The row and the selector
 * report user input through std::function callbacks given by the page. The wrapping box has no
 * QLayout, so it positions its children itself and has to react to Qt's layout and child events.
 * The widgets take the children handed to them as their own by reparenting them.
 */
#include "features/settings/settings_kit.h"

#include "core/router/route_table.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp::kit {

// Wraps the general qp::buildPageFrame, named in full to tell it from this function, and wires up
// its leading button. The click handler holds the scope by reference, so the scope must outlive
// the page. The connection ends with the page, which is its context object.
PageFrame buildPageFrame(QWidget* page, state::Scope& scope, const QString& title) {
  PageFrame frame = qp::buildPageFrame(page, title, ui::Icon::ArrowBack, u"Back"_s, 720, 16);
  frame.leading->setObjectName(u"backButton"_s);
  QObject::connect(frame.leading, &QToolButton::clicked, page, [&scope] {
    auto router = scope.read(routerProvider);
    // A page opened directly has nothing beneath it to go back to, so the button leads to "/"
    // instead.
    if (router->canPop())
      router->maybePop();
    else
      router->go(u"/"_s);
  });
  return frame;
}

// The qpError property marks the button for styling, while the icon gets the theme's error colour
// here because it is drawn separately.
QPushButton* makeDangerButton(const QString& text, QWidget* parent, std::optional<ui::Icon> icon) {
  auto* button = makeButton(text, QStringLiteral("text"), parent);
  button->setProperty("qpError", true);
  if (icon) ui::setButtonIcon(button, *icon, 18, ui::ThemeColor(&ui::ColorScheme::error));
  return button;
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
  // A hidden label takes no room in the layout, so a row without a subtitle keeps its title
  // centred.
  subtitle_->setVisible(!subtitle.isEmpty());
  // Beside a taller control the texts sit on the row's centre line, as the control does. The
  // stretches centre them; an alignment would hold the column to one line's height, so a
  // subtitle that wraps would be cut.
  texts_->addStretch(1);
  texts_->addWidget(title_);
  texts_->addWidget(subtitle_);
  texts_->addStretch(1);
  row->addLayout(texts_, 1);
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

// The column ends with a stretch, and the widget goes just before it. At first the items are
// stretch, title, subtitle, stretch, so it lands at index 3. Later additions follow in the order
// of the calls.
void SettingsRow::addBelow(QWidget* widget) {
  widget->setParent(this);
  texts_->insertWidget(texts_->count() - 1, widget);
}

void SettingsRow::addBesideTitle(QWidget* widget) {
  widget->setParent(this);
  // The horizontal line is made on first use. It takes the title's place in the column, so the
  // index is read before the title is removed. Further widgets join the same line, and the
  // column's item count stays as it was, which addBelow() relies on.
  if (!titleLine_) {
    titleLine_ = new QHBoxLayout();
    titleLine_->setSpacing(8);
    const int at = texts_->indexOf(title_);
    texts_->removeWidget(title_);
    titleLine_->addWidget(title_, 1);
    texts_->insertLayout(at, titleLine_);
  }
  titleLine_->addWidget(widget, 0, Qt::AlignVCenter);
}

// An empty function turns the row back into plain content: no hand cursor, no keyboard focus, and
// clicks and keys go to the base class.
void SettingsRow::setAction(std::function<void()> action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(action_ ? Qt::StrongFocus : Qt::NoFocus);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event) {
  // The release must still be inside the row, so a press can be called off by dragging the pointer
  // away.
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
    // Copied for the same reason as in the mouse handler: the call may replace action_ or destroy
    // the row, so no member is touched after it.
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
  // Tells a surrounding layout to ask heightForWidth(), since the number of lines depends on the
  // width given.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FlowBox::add(QWidget* widget) {
  widget->setParent(this);
  items_.append(widget);
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  widget->show();
  updateGeometry();
}

// Places the visible items from left to right and starts a new line when the next one doesn't fit,
// returning the total height. With apply false it only measures. For width 100, spacing 8, line
// spacing 4 and three items of 40 by 20, the second ends at 88, the third would end at 136 and so
// moves to y 24, and the result is 44.
int FlowBox::place(int width, bool apply) const {
  int x = 0, y = 0, line = 0;
  for (QWidget* w : items_) {
    if (w->isHidden()) continue;
    const QSize s = w->sizeHint();
    // The test for x above 0 keeps an item wider than the box on its line, where its width is cut
    // to fit, instead of leaving an empty line before it.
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

// Asks for the width of one single line: three items of 40 with spacing 8 give 144 less the last
// gap, so 136. An empty box gives 0 rather than a negative width. The height is that of the
// current width.
QSize FlowBox::sizeHint() const {
  int w = 0;
  for (QWidget* item : items_) w += item->sizeHint().width() + spacing_;
  return {std::max(0, w - spacing_), place(std::max(1, width()), false)};
}

// The widest item sets the minimum, so the box can shrink until there is one item per line.
QSize FlowBox::minimumSizeHint() const {
  int w = 0;
  for (QWidget* item : items_) w = std::max(w, item->sizeHint().width());
  return {w, place(std::max(1, width()), false)};
}

// Runs when a child is deleted or moved to another parent. Dropping it from items_ keeps place()
// from using a dangling pointer.
void FlowBox::childEvent(QChildEvent* event) {
  if (event->removed()) {
    QObject* gone = event->child();  // may be half destroyed: compared, never used
    items_.removeIf([gone](QWidget* w) { return static_cast<QObject*>(w) == gone; });
    updateGeometry();
  }
  QWidget::childEvent(event);
}

bool FlowBox::event(QEvent* event) {
  // Qt sends this when a child's size hint or visibility changes. With no QLayout to handle it,
  // the items are placed again here and the parent is told that the height may differ.
  if (event->type() == QEvent::LayoutRequest) {
    place(width(), true);
    updateGeometry();
    return true;
  }
  return QWidget::event(event);
}

void FlowBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
  // Asks for a new layout only when the height doesn't suit the new width, so a fitting size
  // doesn't set off another round.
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
    auto* button = new QPushButton(ui::literalMnemonic(labels[i]), this);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(u"segment_" + labels[i]);
    button->setProperty("qpSegment", i == 0                   ? QStringLiteral("first")
                                     : i == labels.size() - 1 ? QStringLiteral("last")
                                                              : QStringLiteral("middle"));
    // The comparison comes before selected_ is overwritten. A click on the selected segment has
    // already unchecked it, as the buttons are checkable, so paintSelection() runs even without a
    // change to check it again. The callback comes last, when the new state is in place.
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

// For changes made by the program: it doesn't call onChosen, so a page can pass in a saved value
// without starting another save.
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
    // Needed for the changed qpVariant to take effect, as style sheet rules on dynamic properties
    // are matched only when a widget is polished.
    b->style()->unpolish(b);
    b->style()->polish(b);
  }
}

}  // namespace qp::kit
