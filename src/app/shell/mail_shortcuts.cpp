#include "app/shell/mail_shortcuts.h"

#include "core/providers/kept_message.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/router/route_table.h"
#include "core/widgets/shortcuts_help.h"
#include "features/mailbox/list_commands.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/mail_actions.h"
#include "features/mailbox/search_focus.h"
#include "platform/async/run_later.h"
#include "platform/router/location.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace qp {

namespace {

// Loading the next page starts this close to the end of the list.
constexpr int kLoadMoreWithin = 5;

QList<MessageSummary> onlyThose(const QList<MessageSummary>& messages,
                                const std::function<bool(const MessageSummary&)>& keep) {
  QList<MessageSummary> kept;
  for (const MessageSummary& m : messages)
    if (keep(m)) kept.push_back(m);
  return kept;
}

}  // namespace

MailShortcuts::MailShortcuts(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope) {
  setObjectName(QStringLiteral("mailShortcuts"));
  setAccessibleName(QStringLiteral("Mail shortcuts"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  subs_ += scope_.listen(selectedMessageIdProvider,
                         [this](const std::optional<QString>& id) { follow(id); });
  // Keys reach the focused control first; the shortcuts must see them before a list or button
  // takes J, K or the arrows for itself.
  qApp->installEventFilter(this);
  focusChanges_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { onFocusChanged(now); });
}

MailShortcuts::~MailShortcuts() {
  // The children go after this body, and their focus changes must not reach it.
  disconnect(focusChanges_);
  qApp->removeEventFilter(this);
}

void MailShortcuts::setContent(QWidget* frame) {
  frame_ = frame;
  layout()->addWidget(frame);
}

void MailShortcuts::setLocation(const QUrl& location) {
  location_ = location;
}

void MailShortcuts::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The keys work without a click first.
  if (!focusIsHere()) setFocus(Qt::OtherFocusReason);
}

// `old` of a focus change may be a widget being destroyed: only the new focus is looked at.
void MailShortcuts::onFocusChanged(QWidget* now) {
  const bool had = std::exchange(hadFocus_, now && (now == this || isAncestorOf(now)));
  // Dropped (a cleared field, a deleted control), or left on the window itself (a dialog closed
  // after its opener was rebuilt): taken back once the change has ended.
  if ((!now && had) || (now && now == window())) runLater(this, [this] { takeBackFocus(); });
}

void MailShortcuts::takeBackFocus() {
  const QWidget* frame = window();
  const QWidget* focus = QApplication::focusWidget();
  if ((focus && focus != frame) || !isVisible()) return;
  if (!frame->isActiveWindow()) return;
  // An open dialog or drawer holds the keyboard and gives it back itself when it closes.
  if (!ui::openOverlays(frame).empty()) return;
  setFocus(Qt::OtherFocusReason);
}

// Qt hands the focus of a hidden control to the next one in the Tab order, which may be a text
// field or lie outside the shell: the shortcuts take it first.
void MailShortcuts::keepFocusFrom(const QWidget* hidden) {
  if (!isVisible() || hidden == this || !isAncestorOf(hidden)) return;
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == hidden || hidden->isAncestorOf(focus))) setFocus(Qt::OtherFocusReason);
}

bool MailShortcuts::focusIsHere() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

// A message list takes the focus on a click but leaves its keys to the shortcuts: for Enter it
// counts as the scope itself, not as a control of its own.
ShortcutFocus MailShortcuts::focus() const {
  ShortcutFocus focus = shortcutFocus(this);
  const QWidget* widget = QApplication::focusWidget();
  if (!focus.onScope && widget && widget->inherits("qp::MessageListView"))
    focus.onScope = !focus.typing;
  return focus;
}

bool MailShortcuts::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type == QEvent::Hide && watched->isWidgetType()) {
    keepFocusFrom(static_cast<QWidget*>(watched));
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  if (!isVisible() || !watched->isWidgetType()) return false;
  // Each key press passes the filter once per widget it is offered to; only the first counts.
  if (watched != QApplication::focusWidget() && QApplication::focusWidget() != nullptr)
    return false;
  if (!focusIsHere()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const auto intent = mailShortcutFor(key->key(), key->modifiers(), key->text());
  if (!intent || !isMailShortcutEnabled(intent->shortcut, focus())) return false;
  // The open message's own keys win inside it: they act on that message, not on the list's.
  if (innerTableBinds(this, *key)) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claims the key from the window's own shortcuts; the press follows.
    event->accept();
    return true;
  }
  run(intent->shortcut);
  return true;
}

std::optional<MessageQuery> MailShortcuts::currentQuery() const {
  const auto query = listQueryForLocation(location_.toString());
  if (!query) return std::nullopt;
  return readEffectiveQuery(scope_, *query);
}

void MailShortcuts::follow(const std::optional<QString>& id) {
  if (!id) return;
  const auto query = currentQuery();
  if (!query) return;
  const QList<MessageSummary> items = visibleMessages(scope_, *query);
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].id == *id) {
      cursor_ = std::pair(*id, i);
      return;
    }
  }
}

void MailShortcuts::move(int delta, const std::optional<MessageQuery>& query,
                         const QList<MessageSummary>& items) {
  if (items.isEmpty()) return;
  const std::optional<QString> selected = scope_.read(selectedMessageIdProvider);
  const int last = static_cast<int>(items.size()) - 1;
  int position = 0;
  const auto at = selected ? std::find_if(items.cbegin(), items.cend(),
                                          [&](const MessageSummary& m) { return m.id == *selected; })
                           : items.cend();
  if (at != items.cend()) {
    position = std::clamp(static_cast<int>(at - items.cbegin()) + delta, 0, last);
  } else if (selected && cursor_ && cursor_->first == *selected) {
    // The message has just left the list: its successor stands at the remembered place.
    position = std::clamp(delta > 0 ? cursor_->second : cursor_->second - 1, 0, last);
  }
  const QString id = items[position].id;
  cursor_ = std::pair(id, position);
  scope_.notifier(selectedMessageIdProvider)->select(id);
  if (query && position >= items.size() - kLoadMoreWithin &&
      scope_.exists(messageListProvider(*query)))
    scope_.notifier(messageListProvider(*query))->loadMore().detach();
}

void MailShortcuts::run(MailShortcut shortcut) {
  const std::optional<MessageQuery> query = currentQuery();
  const QList<MessageSummary> items =
      query ? visibleMessages(scope_, *query) : QList<MessageSummary>();
  const std::optional<QString> selectedId = scope_.read(selectedMessageIdProvider);
  std::optional<MessageSummary> cursorMessage;
  if (selectedId) {
    for (const MessageSummary& m : items)
      if (m.id == *selectedId) cursorMessage = m;
  }
  const QStringList selection = scope_.read(selectionProvider);
  QList<MessageSummary> targets;
  if (!selection.isEmpty()) {
    const QSet<QString> chosen(selection.cbegin(), selection.cend());
    targets = onlyThose(items, [&](const MessageSummary& m) { return chosen.contains(m.id); });
  } else if (cursorMessage) {
    targets = {*cursorMessage};
  }
  const MailContext context(scope_, this);
  const auto execute = [&](MailCommand command, const QList<MessageSummary>& messages) {
    if (query && !messages.isEmpty())
      executeCommand(context, command, messages, *query).detach();
  };
  const auto anyNot = [&](bool MessageSummary::*field) {
    return std::any_of(targets.cbegin(), targets.cend(),
                       [field](const MessageSummary& m) { return !(m.*field); });
  };

  switch (shortcut) {
    case MailShortcut::next:
      move(+1, query, items);
      break;
    case MailShortcut::previous:
      move(-1, query, items);
      break;
    case MailShortcut::open:
      if (cursorMessage) openMessage(context, *cursorMessage, true);
      break;
    case MailShortcut::archive:
      execute(MailCommand::archive, onlyThose(targets, [](const MessageSummary& m) {
                return m.location == Location::inbox;
              }));
      break;
    case MailShortcut::delete_:
      execute(MailCommand::delete_, onlyThose(targets, [](const MessageSummary& m) {
                return m.location != Location::trash;
              }));
      break;
    case MailShortcut::flag:
      execute(anyNot(&MessageSummary::isFlagged) ? MailCommand::flag : MailCommand::unflag,
              targets);
      break;
    case MailShortcut::pin:
      execute(anyNot(&MessageSummary::isPinned) ? MailCommand::pin : MailCommand::unpin, targets);
      break;
    case MailShortcut::markUnread:
      execute(MailCommand::markUnread, targets);
      break;
    case MailShortcut::tags:
      execute(MailCommand::tags, targets);
      break;
    case MailShortcut::reply:
    case MailShortcut::replyAll:
    case MailShortcut::forward:
      if (cursorMessage) {
        const MailCommand command = shortcut == MailShortcut::reply      ? MailCommand::reply
                                    : shortcut == MailShortcut::replyAll ? MailCommand::replyAll
                                                                         : MailCommand::forward;
        execute(command, {*cursorMessage});
      }
      break;
    case MailShortcut::compose:
      openCompose(context);
      break;
    case MailShortcut::search: {
      std::optional<QString> text;
      if (location_.path() == u"/search") {
        const auto parsed = nav::parseLocation(location_.toString());
        if (parsed.query.contains(QStringLiteral("q"))) text = parsed.query.value(QStringLiteral("q"));
      }
      scope_.read(routerProvider)->go(Routes::search(text));
      scope_.notifier(searchFocusRequestProvider)->request();
      break;
    }
    case MailShortcut::undo: {
      QPointer<ui::Messenger> messenger = ui::Messenger::of(this);
      if (messenger) messenger->hideCurrentSnack();
      undoFromSnackBar(scope_, messenger).detach();
      break;
    }
    case MailShortcut::escape:
      if (!selection.isEmpty())
        scope_.notifier(selectionProvider)->clear();
      else
        scope_.notifier(selectedMessageIdProvider)->select(std::nullopt);
      break;
    case MailShortcut::help:
      showShortcutsHelp(this).detach();
      break;
    case MailShortcut::toggleSelect:
      if (cursorMessage) scope_.notifier(selectionProvider)->toggle(cursorMessage->id);
      break;
    case MailShortcut::selectAll: {
      QStringList ids;
      for (const MessageSummary& m : items) ids.push_back(m.id);
      scope_.notifier(selectionProvider)->selectAll(ids);
      break;
    }
  }
}

}  // namespace qp
