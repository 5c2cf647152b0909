/*
 * Shows the commands of one message as a row of icon buttons, with those that do not fit in a menu
 * at its end. rebuild() splits the commands into an inline and an overflow list and makes new
 * widgets for both. Without a fixed limit, a resize works out the number of buttons from the width
 * and rebuilds only when that number changes. Buttons and menu rows share one source for label,
 * icon and colour, and a click in either place ends in the same callback.
 */
#include "features/message/message_action_bar.h"

#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using C = MessageCommand;

constexpr auto kReply = static_cast<ui::Icon>(0xe15e);
constexpr auto kReplyAll = static_cast<ui::Icon>(0xe15f);
constexpr auto kForward = static_cast<ui::Icon>(0xe154);
constexpr auto kEdit = static_cast<ui::Icon>(0xe3c9);
constexpr auto kArchive = ui::Icon::ArchiveOutline;
constexpr auto kMoveToInbox = static_cast<ui::Icon>(0xe168);
constexpr auto kRestore = static_cast<ui::Icon>(0xe938);
constexpr auto kReportOff = static_cast<ui::Icon>(0xe170);
constexpr auto kDelete = static_cast<ui::Icon>(0xe92e);
constexpr auto kDeleteForever = static_cast<ui::Icon>(0xe92b);
constexpr auto kReport = static_cast<ui::Icon>(0xe160);
constexpr auto kFlagOutline = static_cast<ui::Icon>(0xe16e);
constexpr auto kFlag = static_cast<ui::Icon>(0xe153);
constexpr auto kPin = static_cast<ui::Icon>(0xf10d);
constexpr auto kPinOutline = ui::Icon::PushPinOutline;
constexpr auto kLabel = static_cast<ui::Icon>(0xe893);
constexpr auto kSnooze = static_cast<ui::Icon>(0xe046);
constexpr auto kAlarmOff = static_cast<ui::Icon>(0xe857);
constexpr auto kUnread = static_cast<ui::Icon>(0xf18a);
constexpr auto kDownload = static_cast<ui::Icon>(0xe2c4);
constexpr auto kUnsubscribe = static_cast<ui::Icon>(0xe0eb);

constexpr int kButton = 48;

// phoneOrder() finds positions here with indexOf(). A command left out would get -1 and sort
// before all others, so a new command needs a place in this list.
const QList<MessageCommand>& phoneSequence() {
  static const QList<MessageCommand> order{
      C::archive,   C::moveToInbox, C::restore,  C::notSpam,    C::editDraft,
      C::delete_,   C::deleteForever, C::discardDraft, C::markUnread, C::toggleFlag,
      C::snooze,    C::unsnooze,  C::tags,     C::togglePin,  C::spam,
      C::reply,     C::replyAll,  C::forward,  C::downloadEml, C::unsubscribe};
  return order;
}

ui::ThemeColor colorFor(MessageCommand command, const MessageSummary& message) {
  // A derived colour is a function of the theme, so the red can follow a switch between light and
  // dark.
  if (command == C::toggleFlag && message.isFlagged)
    return ui::ThemeColor::derived([](const ui::Theme& t) { return flaggedColor(t.isDark()); });
  if (command == C::togglePin && message.isPinned) return &ui::ColorScheme::primary;
  return &ui::ColorScheme::onSurfaceVariant;
}

}  // namespace

CommandLook commandLook(MessageCommand command, const MessageSummary& m) {
  switch (command) {
    case C::reply: return {u"Reply"_s, kReply};
    case C::replyAll: return {u"Reply all"_s, kReplyAll};
    case C::forward: return {u"Forward"_s, kForward};
    case C::editDraft: return {u"Edit draft"_s, kEdit};
    case C::archive: return {u"Archive"_s, kArchive};
    case C::moveToInbox: return {u"Move to inbox"_s, kMoveToInbox};
    case C::restore: return {u"Restore"_s, kRestore};
    case C::notSpam: return {u"Not spam"_s, kReportOff};
    case C::delete_: return {u"Delete"_s, kDelete};
    case C::discardDraft: return {u"Discard draft"_s, kDelete};
    case C::deleteForever: return {u"Delete forever"_s, kDeleteForever};
    case C::spam: return {u"Mark as spam"_s, kReport};
    case C::toggleFlag:
      return m.isFlagged ? CommandLook{u"Remove flag"_s, kFlag} : CommandLook{u"Flag"_s, kFlagOutline};
    case C::togglePin:
      return m.isPinned ? CommandLook{u"Unpin"_s, kPin} : CommandLook{u"Pin"_s, kPinOutline};
    case C::tags: return {u"Tags"_s, kLabel};
    case C::snooze: return {u"Snooze"_s, kSnooze};
    case C::unsnooze: return {u"Unsnooze"_s, kAlarmOff};
    case C::markUnread: return {u"Mark as unread"_s, kUnread};
    case C::downloadEml: return {u"Download .eml"_s, kDownload};
    case C::unsubscribe: return {u"Unsubscribe"_s, kUnsubscribe};
  }
  return {QString(), ui::Icon::None};
}

int commandGroup(MessageCommand command) {
  switch (command) {
    case C::reply:
    case C::replyAll:
    case C::forward:
    case C::editDraft:
      return 0;
    case C::archive:
    case C::moveToInbox:
    case C::restore:
    case C::notSpam:
    case C::delete_:
    case C::discardDraft:
    case C::deleteForever:
    case C::spam:
      return 1;
    default:
      return 2;
  }
}

QColor flaggedColor(bool dark) {
  return dark ? QColor::fromRgba(0xFFF28B82) : QColor::fromRgba(0xFFC5392F);
}

// A grouped bar 300 wide has 300 - 48 - 24 = 228 left, so 4 buttons fit; ungrouped, 252 gives 5.
// With 3 candidates both answers become 3. A width of 48 or less gives 0.
int inlineButtonsFor(int width, bool grouped, int candidates) {
  const int room = width - kButton - (grouped ? 24 : 0);
  const int fit = room > 0 ? room / kButton : 0;
  // std::clamp needs an upper bound no less than the lower one, so a negative number of candidates
  // is raised to 0 first.
  return std::clamp(fit, 0, std::max(candidates, 0));
}

QList<MessageCommand> phoneOrder(QList<MessageCommand> commands) {
  const auto& order = phoneSequence();
  // Reply, archive and tags have the positions 15, 0 and 12, so they come out as archive, tags,
  // reply.
  std::stable_sort(commands.begin(), commands.end(), [&](C a, C b) {
    return order.indexOf(a) < order.indexOf(b);
  });
  return commands;
}

QMenu* commandMenu(const QList<MessageCommand>& commands, const MessageSummary& message,
                   RunCommand run, QWidget* parent) {
  auto* menu = new QMenu(parent);
  for (C command : commands) {
    const CommandLook look = commandLook(command, message);
    QAction* action = menu->addAction(ui::Icons::icon(look.icon, 20, colorFor(command, message)),
                                      look.label);
    QObject::connect(action, &QAction::triggered, menu, [run, command] { run(command); });
  }
  return menu;
}

MenuButton::MenuButton(const QString& tooltip, QMenu* menu, QWidget* parent)
    : QToolButton(parent), menu_(menu) {
  // Takes ownership, so the menu goes away with the button. setParent() without flags would clear
  // the popup window type and embed the menu in the button, so its own flags are passed back in.
  menu_->setParent(this, menu_->windowFlags());
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setIcon(ui::Icons::icon(ui::Icon::MoreVert, 24, &ui::ColorScheme::onSurfaceVariant));
  setIconSize({24, 24});
  setAutoRaise(true);
  setFixedSize(kButton, kButton);
  connect(this, &QToolButton::clicked, this, &MenuButton::openMenu);
}

void MenuButton::openMenu() {
  menu_->popup(mapToGlobal(QPoint(0, height())));
}

namespace msg {

CommandButton::CommandButton(MessageCommand command, const MessageSummary& message, RunCommand run,
                             QWidget* parent)
    : QToolButton(parent), command_(command), color_(colorFor(command, message)) {
  const CommandLook look = commandLook(command, message);
  setObjectName(u"command_"_s + look.label);
  setToolTip(look.label);
  setAccessibleName(look.label);
  setIcon(ui::Icons::icon(look.icon, 24, color_));
  setIconSize({24, 24});
  setAutoRaise(true);
  setFixedSize(kButton, kButton);
  const bool selected = (command == C::toggleFlag && message.isFlagged) ||
                        (command == C::togglePin && message.isPinned);
  // Checkable only while the flag or pin is set. Colour, icon and checked state are a snapshot of
  // the summary given here; a changed message needs a new button.
  setCheckable(selected);
  setChecked(selected);
  connect(this, &QToolButton::clicked, this, [run, command] { run(command); });
}

QColor CommandButton::iconColor() const {
  return color_.resolve();
}

}  // namespace msg

MessageActionBar::MessageActionBar(MessageSummary message, QList<MessageCommand> commands,
                                   RunCommand run, ActionBarLayout layout, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      commands_(std::move(commands)),
      run_(std::move(run)),
      maxInline_(layout.maxInline),
      grouped_(layout.grouped) {
  setObjectName(u"messageActionBar"_s);
  // A limit of 0 still counts as set, because the optional is tested and not its number. Without a
  // limit the bar starts with everything in the menu, until a resize event gives it a width.
  if (maxInline_) {
    rebuild(*maxInline_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  } else {
    rebuild(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

QList<msg::CommandButton*> MessageActionBar::buttons() const {
  return row_ ? row_->findChildren<msg::CommandButton*>(Qt::FindDirectChildrenOnly)
              : QList<msg::CommandButton*>{};
}

QSize MessageActionBar::sizeHint() const {
  if (!row_) return {kButton, kButton};
  if (maxInline_) return row_->sizeHint();
  // Prefers the width of the buttons now shown, while minimumSizeHint() goes down to a single
  // button, so a layout can shrink the bar until only the menu is left.
  return {std::max(kButton, row_->sizeHint().width()), kButton};
}

QSize MessageActionBar::minimumSizeHint() const {
  return maxInline_ ? sizeHint() : QSize(kButton, kButton);
}

void MessageActionBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!maxInline_) {
    int candidates = 0;
    // Has to leave out the same two commands that rebuild() keeps in the menu, or the bar would
    // count buttons it does not show inline.
    for (C c : commands_) candidates += (c != C::downloadEml && c != C::unsubscribe);
    rebuild(inlineButtonsFor(width(), grouped_, candidates));
  }
  if (row_) row_->setGeometry(0, 0, row_->sizeHint().width(), height());
}

void MessageActionBar::rebuild(int count) {
  // shown_ starts at -1, so the constructor's rebuild(0) does run. Later an equal count returns
  // early, so the resize that updateGeometry() may cause does not replace the widgets again.
  if (count == shown_) return;
  shown_ = count;
  QList<C> candidates;
  QList<C> extras;
  for (C c : commands_) (c == C::downloadEml || c == C::unsubscribe ? extras : candidates) << c;
  // With reply, forward, archive and downloadEml and a count of 2, reply and forward go inline,
  // archive and downloadEml into the menu. The extras stay in the menu however wide the bar is.
  inline_ = candidates.mid(0, count);
  overflow_ = candidates.mid(count) + extras;

  // The old buttons and menu are destroyed at once, so pointers taken from buttons() or
  // moreButton() do not outlast this line.
  delete row_;
  more_ = nullptr;
  row_ = new QWidget(this);
  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < inline_.size(); ++i) {
    if (grouped_ && i > 0 && commandGroup(inline_[i]) != commandGroup(inline_[i - 1]))
      layout->addSpacing(12);
    layout->addWidget(new msg::CommandButton(inline_[i], message_, run_, row_));
  }
  if (!overflow_.isEmpty()) {
    // The menu is made without a parent because MenuButton adopts it.
    more_ = new MenuButton(u"More actions"_s, commandMenu(overflow_, message_, run_, nullptr), row_);
    more_->setObjectName(u"moreActions"_s);
    layout->addWidget(more_);
  }
  row_->setGeometry(0, 0, row_->sizeHint().width(), std::max(height(), kButton));
  // A child added to a parent that is already visible stays hidden until it is shown.
  row_->show();
  updateGeometry();
}

}  // namespace qp
