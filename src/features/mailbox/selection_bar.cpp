/*
 * Shows how many messages are selected and offers the commands for them, split by width between
 * inline buttons and an overflow menu. Changes to the selection, the kept message or the list ask
 * for a render through render_, and render() then rebuilds buttons and menu from the current
 * state. Commands and "Select all" read the rows again when they are triggered, so they act on the
 * state at the click and not on that of the last render. placeSelectionBar creates the bar when
 * selecting starts and retires it when selecting ends.
 */
#include "features/mailbox/selection_bar.h"

#include "core/providers/kept_message.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "features/mailbox/mail_actions.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr ui::Icon kDeselect = static_cast<ui::Icon>(0xebb6);

const ui::ThemeColor kOnBar(&ui::ColorScheme::onSecondaryContainer);

const ui::IconButtonLook kBarButton{.color = kOnBar};

QIcon menuIcon(ui::Icon icon) {
  return ui::Icons::icon(icon, 20, &ui::ColorScheme::onSurfaceVariant);
}

}  // namespace

// At 400 pixels 156 are left, which gives 3 buttons. 700 would give 9 and is held at 8, and a
// width of 0 goes negative and still gives 2.
int inlineCommandCount(int width) {
  // The close button (56), the overflow button (48) and room for the title (140).
  return std::clamp((width - 56 - 48 - 140) / 48, 2, 8);
}

SelectionBar::SelectionBar(state::Scope& scope, MessageQuery query, QWidget* parent)
    : QWidget(parent), scope_(scope), query_(std::move(query)) {
  setObjectName(u"selectionBar"_s);
  setFixedHeight(64);
  // The width decides how many buttons there are, not the other way round: with any policy that
  // heeds the hint, the buttons already shown could keep the bar from getting narrower.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(0);
  clear_ = ui::iconButton(ui::Icon::Close, u"Clear selection"_s, this, kBarButton);
  clear_->setObjectName(u"clearSelection"_s);
  connect(clear_, &QToolButton::clicked, this,
          [this] { scope_.notifier(selectionProvider)->clear(); });
  row->addWidget(clear_);
  row->addSpacing(8);
  title_ = new ui::TextLabel(QString(), ui::activeTheme().text.titleLarge, this);
  title_->setObjectName(u"selectionCount"_s);
  title_->setSingleLine(true);
  title_->setColor(kOnBar);
  // The title takes the space that is left and gives way first, so a long count does not push the
  // buttons out.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Read out again whenever the count changes.
  ui::setAccessibleRole(title_, QAccessible::StaticText);
  row->addWidget(title_, 1, Qt::AlignVCenter);
  actions_ = new QHBoxLayout();
  actions_->setSpacing(0);
  row->addLayout(actions_);
  more_ = ui::iconButton(ui::Icon::MoreVert, u"More actions"_s, this, kBarButton);
  more_->setObjectName(u"moreActions"_s);
  menu_ = new QMenu(more_);
  menu_->setObjectName(u"selectionMenu"_s);
  // A tool button's own menu runs a loop of its own: the menu pops up instead.
  connect(more_, &QToolButton::clicked, this,
          [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
  row->addWidget(more_);

  subs_ += scope_.listen(selectionProvider, [this](const auto&) { render_.request(); });
  subs_ += scope_.listen(keptMessageProvider, [this](const auto&) { render_.request(); });
  // A list that fails asks for a render too, so the commands do not stay those of the rows before
  // the failure.
  subs_ += scope_.listen(
      messageListProvider(query_), [this](const auto&) { render_.request(); }, false,
      [this](std::exception_ptr) { render_.request(); });
  // Rendered directly, so that the count and the buttons are in place when the constructor
  // returns.
  render();
}

QList<MessageSummary> SelectionBar::loaded() const {
  QList<MessageSummary> out;
  const auto value = scope_.read(messageListProvider(query_));  // kept: current() points into it
  if (const MessageListState* list = value.current())
    for (const MessageSummary& m : list->items) out.append(m);
  return out;
}

QString SelectionBar::title() const {
  return title_->text();
}

void SelectionBar::render() {
  const QStringList selection = scope_.read(selectionProvider);
  const QSet<QString> chosen(selection.cbegin(), selection.cend());
  const QList<MessageSummary> all = loaded();
  const QList<MessageSummary> selected = selectedRows();

  // Counts selected ids, whether or not a row is shown for them; the commands below come only from
  // rows that selectedRows finds.
  const int count = int(selection.size());
  // shownCount_ starts at -1, so the first render sets the title even for 0. Later renders with
  // the same count, after a list update for instance, are not announced again.
  if (count != shownCount_) {
    shownCount_ = count;
    title_->setText(QString::number(count) + u" selected"_s);
    title_->setAccessibleName(title_->text());
    ui::announce(title_);
  }

  commands_ = bulkCommandsFor(selected);
  const int inlineCount = std::min<int>(inlineCommandCount(width()), int(commands_.size()));
  // Keeps the number the width allows, not inlineCount, because resizeEvent compares it with the
  // same calculation. With one command and room for three, storing 1 would rebuild the bar on each
  // resize.
  shownInline_ = inlineCommandCount(width());

  // Deleting a button also takes it out of the layout, so actions_ is empty before the new ones
  // are added.
  qDeleteAll(buttons_);
  buttons_.clear();
  for (int i = 0; i < inlineCount; ++i) {
    // Copied into the handler, so the button keeps its command when commands_ is replaced.
    const MailCommand command = commands_[i];
    auto* b = ui::iconButton(commandIcon(command), commandLabel(command), this, kBarButton);
    connect(b, &QToolButton::clicked, this, [this, command] { run(command); });
    actions_->addWidget(b);
    buttons_.append(b);
  }

  // Also deletes the actions the menu owns, and their connections with them.
  menu_->clear();
  for (qsizetype i = inlineCount; i < commands_.size(); ++i) {
    const MailCommand command = commands_[i];
    connect(menu_->addAction(menuIcon(commandIcon(command)), commandLabel(command)),
            &QAction::triggered, this, [this, command] { run(command); });
  }
  if (inlineCount < commands_.size()) menu_->addSeparator();
  QAction* selectAll = menu_->addAction(menuIcon(ui::Icon::SelectAll), u"Select all"_s);
  // Disabled only when rows are loaded and all of them are selected; with none loaded it stays
  // enabled.
  selectAll->setEnabled(all.isEmpty() ||
                        std::any_of(all.cbegin(), all.cend(),
                                    [&](const MessageSummary& m) { return !chosen.contains(m.id); }));
  connect(selectAll, &QAction::triggered, this, [this] {
    QStringList ids;
    for (const MessageSummary& m : loaded()) ids.append(m.id);
    scope_.notifier(selectionProvider)->selectAll(ids);
  });
  connect(menu_->addAction(menuIcon(kDeselect), u"Clear selection"_s), &QAction::triggered, this,
          [this] { scope_.notifier(selectionProvider)->clear(); });
}

// The ticked rows as the list shows them: the kept message too, when it is ticked (Ctrl+A
// takes it), so that a command acts on every ticked row and the selection clears after it.
QList<MessageSummary> SelectionBar::selectedRows() const {
  const QStringList selection = scope_.read(selectionProvider);
  const QSet<QString> chosen(selection.cbegin(), selection.cend());
  QList<MessageSummary> selected;
  // Walks the rows and not the selection: the result has the rows' order, and selected ids without
  // a visible row drop out.
  for (const MessageSummary& m : visibleMessages(scope_, query_))
    if (chosen.contains(m.id)) selected.append(m);
  return selected;
}

void SelectionBar::run(MailCommand command) {
  executeCommand(MailContext(scope_, this), command, selectedRows(), query_).detach();
}

QSize SelectionBar::sizeHint() const {
  // inlineCommandCount(0) is the lower limit of 2, so the hint is 2 * 48 + 244 = 340 pixels wide;
  // 244 is the 56 + 48 + 140 reserved there.
  return {inlineCommandCount(0) * 48 + 244, 64};
}

void SelectionBar::resizeEvent(QResizeEvent*) {
  if (inlineCommandCount(width()) != shownInline_) render();
}

void SelectionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::activeTheme().colors.secondaryContainer);
}

void placeSelectionBar(QPointer<SelectionBar>& bar, state::Scope& scope, const MessageQuery& query,
                       QVBoxLayout* column, QWidget* header, bool selecting) {
  // The query counts only when a bar is made; a bar that already exists keeps the one it was built
  // with.
  if (selecting && !bar) {
    bar = new SelectionBar(scope, query, column->parentWidget());
    column->insertWidget(0, bar);
  }
  header->setVisible(!selecting);
  if (selecting) {
    bar->show();
  } else if (bar) {
    // The pointer is cleared before the deletion takes place, so a call that selects again
    // meanwhile makes a new bar and does not show the old one. Hiding it at once gives its place
    // back to the header.
    SelectionBar* old = bar;
    bar = nullptr;
    old->hide();
    old->deleteLater();
  }
}

}  // namespace qp
