/*
 * Builds the keyboard help dialog from one static table of shortcut groups. The width of the
 * context's window decides between a two-column and a one-column body; both are put together by
 * stacked, which turns a group into a title and rows through groupView, with a hand-painted KeyCap
 * at the end of a row. The body goes into a scroll area whose size is fixed before the dialog
 * opens, and the coroutine then waits until the dialog is closed.
 */
#include "core/widgets/shortcuts_help.h"

#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Content widths in pixels. In the wide layout the gap comes out of the total, which leaves (600 -
// 32) / 2 = 284 for a column.
constexpr int kWideWidth = 600;
constexpr int kNarrowWidth = 320;
constexpr int kColumnGap = 32;

QWidget* groupView(const ShortcutHelpGroup& group, QWidget* parent) {
  const ui::Theme& theme = ui::activeTheme();
  auto* box = new QWidget(parent);
  box->setObjectName(u"shortcutGroup"_s);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* title = new ui::TextLabel(group.title, theme.text.titleSmall, box);
  title->setObjectName(u"shortcutGroupTitle"_s);
  title->setColor(&ui::ColorScheme::primary);
  column->addWidget(title);
  for (const ShortcutHelpRow& row : group.rows) {
    auto* line = new QHBoxLayout();
    line->setSpacing(12);
    auto* description = new ui::TextLabel(row.description, theme.text.bodyMedium, box);
    description->setObjectName(u"shortcutDescription"_s);
    description->setColor(&ui::ColorScheme::onSurface);
    description->setSingleLine(true);
    // The description takes the spare width, so the key caps of a group line up at the right edge.
    line->addWidget(description, 1, Qt::AlignVCenter);
    line->addWidget(new KeyCap(row.keys, box), 0, Qt::AlignVCenter);
    column->addLayout(line);
  }
  return box;
}

QWidget* stacked(const QList<const ShortcutHelpGroup*>& groups, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  for (const ShortcutHelpGroup* group : groups) column->addWidget(groupView(*group, box));
  // Takes the height left over beside a taller column, so that the groups stay together at the
  // top.
  column->addStretch(1);
  return box;
}

}  // namespace

const QList<ShortcutHelpGroup>& shortcutHelpGroups() {
  // Built on the first call and kept until the program ends, so pointers into it stay valid. The
  // two-column layout picks groups by index: a change of their order or number must be carried
  // over there.
  static const QList<ShortcutHelpGroup> groups{
      {u"Navigate"_s,
       {{u"j  /  Down"_s, u"Next message"_s},
        {u"k  /  Up"_s, u"Previous message"_s},
        {u"Enter"_s, u"Open message"_s},
        {u"/"_s, u"Search"_s},
        {u"Esc"_s, u"Clear selection"_s}}},
      {u"Act"_s,
       {{u"e"_s, u"Archive"_s},
        {u"#  /  Del"_s, u"Delete"_s},
        {u"s"_s, u"Flag or unflag"_s},
        {u"p"_s, u"Pin or unpin"_s},
        {u"u"_s, u"Mark as unread"_s},
        {u"t"_s, u"Tags"_s},
        {u"z"_s, u"Undo"_s}}},
      {u"Write"_s,
       {{u"c"_s, u"Compose"_s},
        {u"r"_s, u"Reply"_s},
        {u"a"_s, u"Reply all"_s},
        {u"f"_s, u"Forward"_s}}},
      {u"Select"_s,
       {{u"x"_s, u"Select message"_s},
        {u"Ctrl + A"_s, u"Select all"_s},
        // The list's own click behaviour, not a key of the shortcuts.
        {u"Ctrl / Shift + click"_s, u"Add to selection"_s},
        {u"?"_s, u"This help"_s}}},
  };
  return groups;
}

KeyCap::KeyCap(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setObjectName(u"keyCap"_s);
  setAccessibleName(text);
  // Keeps the cap at its size hint when the row is wider or higher than the text needs.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Shared by sizeHint and paintEvent, so the text is drawn in the font it was measured with.
QFont KeyCap::font() const {
  QFont f = ui::activeTheme().text.labelMedium.font;
  f.setWeight(QFont::DemiBold);
  return f;
}

QSize KeyCap::sizeHint() const {
  const QFontMetrics metrics(font());
  // Leaves 8 px at the left and right of the text and 4 px above and below it.
  return {metrics.horizontalAdvance(text_) + 16, metrics.height() + 8};
}

void KeyCap::paintEvent(QPaintEvent*) {
  const ui::ColorScheme& c = ui::activeTheme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.outlineVariant, 1));
  p.setBrush(c.surfaceContainerHighest);
  // The half-pixel inset centres the 1 px outline on whole pixels; without it the line would blur
  // and its outer half would be cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setFont(font());
  p.setPen(c.onSurface);
  p.drawText(rect(), Qt::AlignCenter, text_);
}

Future<void> showShortcutsHelp(QWidget* context) {
  const QWidget* window = context ? context->window() : nullptr;
  // A window 720 wide gets two columns, one of 719 gets one. Without a context the narrow layout
  // is used.
  const bool wide = window && window->width() >= kShortcutsHelpWideFrom;
  const auto& groups = shortcutHelpGroups();

  auto* body = new QWidget;
  body->setObjectName(wide ? u"shortcutsTwoColumns"_s : u"shortcutsOneColumn"_s);
  if (wide) {
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(kColumnGap);
    // Left are "Navigate" and "Write" with 9 rows, right "Act" and "Select" with 11, so both
    // columns end at a similar height.
    columns->addWidget(stacked({&groups[0], &groups[2]}, body), 1);
    columns->addWidget(stacked({&groups[1], &groups[3]}, body), 1);
  } else {
    QList<const ShortcutHelpGroup*> all;
    for (const auto& group : groups) all.append(&group);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stacked(all, body));
  }

  auto* scroll = new QScrollArea;
  scroll->setObjectName(u"shortcutsHelpContent"_s);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(body);
  body->setAutoFillBackground(false);  // setWidget turned it on; the card shows through
  const int width = wide ? kWideWidth : kNarrowWidth;
  scroll->setFixedWidth(width);
  // As tall as the content, within what the window leaves; beyond that it scrolls.
  const int room = window ? window->height() - 220 : 480;
  // A 700 px high window leaves 480, so content of 600 scrolls. A 300 px one leaves 80, which the
  // lower bound raises to 120.
  scroll->setFixedHeight(std::max(120, std::min(body->sizeHint().height(), room)));

  ui::DialogSpec spec;
  spec.icon = ui::Icon::Keyboard;
  spec.title = u"Keyboard shortcuts"_s;
  spec.content = scroll;
  spec.maxMessageWidth = width;
  spec.buttons = {{u"Close"_s, ui::ButtonVariant::Text, 0}};
  auto closed = ui::showDialog(context, std::move(spec)).closed();
  co_await closed;
}

}  // namespace qp
