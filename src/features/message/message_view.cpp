/*
 * Shows a message, alone or within its conversation, and marks messages read once they are shown.
 * Subscriptions made in setUp ask render_ for an update; render picks one of the states gone,
 * loading, error or content, and renderContent rebuilds the page while reusing the ThreadEntry
 * widgets by message id. Keys reach MessageScroll, which asks the view for a matching command and
 * runs it through the same path as the buttons. Reading goes through markRead, which queues
 * messages in pending_ while an automatically opened message waits out its delay.
 */
#include "features/message/message_view.h"

#include "features/message/scroll_anchor.h"
#include "core/format/describe_error.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/kept_message.h"
#include "core/providers/local_state.h"
#include "core/providers/tags_controller.h"
#include "core/theme/breakpoints.h"
#include "core/widgets/components.h"
#include "features/message/message_action_bar.h"
#include "features/message/message_header.h"
#include "features/message/message_holders.h"
#include "features/message/scroll_anchor.h"
#include "features/message/thread_entry.h"
#include "platform/async/run_later.h"
#include "platform/ui/app_bar.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

using C = MessageCommand;

constexpr auto kGoneIcon = static_cast<ui::Icon>(0xe92b);
constexpr int kMaxItemWidth = 860;
constexpr std::chrono::milliseconds kAutoAdvanceDelay{2000};

struct KeyCommands {
  QChar character;  // null: the Delete key
  QList<MessageCommand> commands;
};

// The order within a row is a preference: the first command on offer wins. So "e" archives where
// archiving is offered and otherwise moves to the inbox, and "#" falls through from delete to
// discarding a draft to deleting forever.
const QList<KeyCommands>& keyTable() {
  static const QList<KeyCommands> table{
      {u'r', {C::reply}},
      {u'a', {C::replyAll}},
      {u'f', {C::forward}},
      {u'e', {C::archive, C::moveToInbox}},
      {u'#', {C::delete_, C::discardDraft, C::deleteForever}},
      {QChar(), {C::delete_, C::discardDraft, C::deleteForever}},
      {u's', {C::toggleFlag}},
      {u'p', {C::togglePin}},
      {u't', {C::tags}},
      {u'u', {C::markUnread}},
      {u'b', {C::snooze}},
  };
  return table;
}

// The widget disappears at once but is destroyed only when control returns to the event loop, so a
// handler of that widget still on the call stack does not lose its object.
void dropWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

}  // namespace

// Folds the middle of each run of three or more closed entries and keeps the run's two ends. With
// four closed entries followed by an open one, run is 4 and the result is entry 0, a fold hiding
// 2, entry 3, then entry 4. A run of two stays as it is, since nothing lies between its ends. A
// fold is marked by entry -1, which must not be used as an index.
QList<FoldItem> foldEntries(const QList<bool>& open, bool unfolded) {
  QList<FoldItem> items;
  const int n = int(open.size());
  const bool single = n == 1;
  int i = 0;
  while (i < n) {
    int run = 0;
    while (!single && i + run < n && !open[i + run]) ++run;
    if (!unfolded && run >= 3) {
      items.append({i, 0});
      items.append({-1, run - 2});
      items.append({i + run - 1, 0});
      i += run;
    } else {
      items.append({i, 0});
      ++i;
    }
  }
  return items;
}

// Matches the typed character rather than the key code, so shortcuts follow the keyboard layout.
// Shift is allowed because "#" needs it on many layouts, but the match is case-sensitive: a
// capital R finds nothing. The Delete key is stricter and refuses Shift as well.
std::optional<MessageCommand> viewCommandForKey(int key, Qt::KeyboardModifiers modifiers,
                                                const QString& text,
                                                const QList<MessageCommand>& offered) {
  const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
  std::optional<QChar> typed;
  if (key == Qt::Key_Delete) {
    if (held != Qt::NoModifier) return std::nullopt;
    typed = QChar();
  } else {
    if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    if (text.size() != 1) return std::nullopt;
    typed = text.at(0);
  }
  for (const KeyCommands& entry : keyTable()) {
    if (entry.character != *typed) continue;
    for (MessageCommand c : entry.commands)
      if (offered.contains(c)) return c;
    return std::nullopt;
  }
  return std::nullopt;
}

MessageScroll::MessageScroll(
    std::function<std::optional<MessageCommand>(const QKeyEvent&)> commandFor,
    std::function<void(MessageCommand)> run, QWidget* parent)
    : QScrollArea(parent), commandFor_(std::move(commandFor)), run_(std::move(run)) {
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Qt sends ShortcutOverride before it looks for a matching shortcut; accepting it makes the key
// arrive as a normal press in keyPressEvent. Keys without a command are not claimed, so
// application shortcuts on them still work.
bool MessageScroll::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && commandFor_(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QScrollArea::event(event);
}

// The command is looked up again here, as the override event only claimed the key. Other keys go
// to the base class, which keeps keyboard scrolling.
void MessageScroll::keyPressEvent(QKeyEvent* event) {
  if (const auto command = commandFor_(*event)) {
    event->accept();
    run_(*command);
    return;
  }
  QScrollArea::keyPressEvent(event);
}

// ----- the view -----------------------------------------------------------------------------

MessageView::MessageView(state::Scope& scope, QString messageId, bool ownActionBar,
                         std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      id_(std::move(messageId)),
      ownActionBar_(ownActionBar),
      close_(std::move(close)),
      root_(new QVBoxLayout(this)) {
  setObjectName(u"messageView"_s);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  setUp();
  render();
}

MessageView::~MessageView() {
  // Pending reads go with the view: a message left within the delay stays unread.
  pendingTimer_.cancel();
  subs_.clear();
}

void MessageView::setUp() {
  conversation_ = scope_.read(prefsProvider).conversationView;

  if (scope_.read(autoAdvancedMessageProvider) == std::optional(id_)) {
    // Must be set before the holders are listened to below: markRead checks it, and a message
    // already loaded would otherwise be marked read without the delay.
    pendingRecorded_ = true;
    pendingTimer_ = scope_.timers().singleShot(kAutoAdvanceDelay, this, [this] { readPending(); });
    subs_ += scope_.listen(autoAdvancedMessageProvider,
                           [this](const std::optional<QString>& now) {
                             if (now) return;
                             // When the automatic opening ends, there are three outcomes: kept
                             // unread drops the queue, a message still selected is read at once,
                             // and a selection that has moved on leaves the queue untouched. In
                             // the first case pendingRecorded_ stays true, so later markRead calls
                             // only add to the queue.
                             if (scope_.notifier(autoAdvancedMessageProvider)->keptUnread(id_)) {
                               // Kept unread: nothing of this view is read any more.
                               pendingTimer_.cancel();
                               pending_.clear();
                             } else if (scope_.read(selectedMessageIdProvider) ==
                                        std::optional(id_)) {
                               readPending();
                             }
                           });
  }

  subs_ += scope_.listen(
      messageDetailProvider(id_),
      [this](const state::AsyncValue<MessageDetail>& value) {
        // handled_ lets each message be read on showing once. Without it, a message the user marks
        // unread while it is open would be marked read again by the update that follows. The
        // conversation below shares the set, so the opened message is not handled twice.
        if (value.hasValue() && !handled_.contains(id_)) {
          handled_.insert(id_);
          markRead({value.value->summary});
        }
        render_.request();
      },
      true);

  if (conversation_) {
    subs_ += scope_.listen(
        messageThreadProvider(id_),
        [this](const state::AsyncValue<QList<MessageSummary>>& value) {
          // Only the first conversation to arrive decides what starts open: the opened message and
          // the unread ones. If A is read, B is unread and C was opened, B and C start open. Later
          // lists leave expanded_ alone, so a refresh does not undo what the user opened or
          // closed.
          if (value.hasValue() && !expanded_) {
            QSet<QString> expanded{id_};
            QList<MessageSummary> toRead;
            for (const MessageSummary& m : *value.value) {
              if (!m.isRead) expanded.insert(m.id);
              if (!handled_.contains(m.id)) {
                handled_.insert(m.id);
                toRead.append(m);
              }
            }
            expanded_ = expanded;
            markRead(toRead);
          }
          render_.request();
        },
        true);
  }
  subs_ += scope_.listen(accountsProvider, [this](const auto&) { render_.request(); });
  subs_ += scope_.listen(tagsProvider, [this](const auto&) { render_.request(); });
  setUpDone_ = true;
}

// Tests for the gone state before handing out a value, so keys and commands find nothing to act on
// once the message is deleted.
std::optional<MessageDetail> MessageView::openedDetail() {
  const auto value = scope_.read(messageDetailProvider(id_));
  if (value.hasError() && isMessageGone(value.error)) return std::nullopt;
  return value.value;
}

QList<MessageCommand> MessageView::offeredCommands() {
  const auto detail = openedDetail();
  if (!detail) return {};
  const auto accounts = scope_.read(accountsProvider);
  return commandsFor(*detail, ownEmailsOf(accounts.value));
}

void MessageView::run(MessageCommand command) {
  const auto detail = openedDetail();
  if (!detail) return;
  runMessageCommand(this, scope_, *detail, command, close_).detach();
}

std::optional<MessageCommand> MessageView::commandForKey(const QKeyEvent& event) {
  return viewCommandForKey(event.key(), event.modifiers(), event.text(), offeredCommands());
}

// Only the three top widgets are dropped; the page, its column, the entries and the action bar are
// their descendants and go with them. The pointers must still be cleared here, because
// renderContent takes a non-null scroll_ to mean that the page exists.
void MessageView::clearBody() {
  dropWidget(body_);
  body_ = nullptr;
  dropWidget(barHolder_);
  barHolder_ = nullptr;
  actionBar_ = nullptr;
  dropWidget(scroll_);
  scroll_ = nullptr;
  page_ = nullptr;
  column_ = nullptr;
  transient_.clear();
  items_.clear();
  entries_.clear();
}

// The order of the tests matters: gone beats a value that may still be held, while a held value
// beats an ordinary error, so a failure that leaves the value in place keeps the message on
// screen.
void MessageView::render() {
  const auto value = scope_.read(messageDetailProvider(id_));
  Shown next = Shown::loading;
  if (value.hasError() && isMessageGone(value.error))
    next = Shown::gone;
  else if (value.hasValue())
    next = Shown::content;
  else if (value.hasError())
    next = Shown::error;

  // Going from content to content clears nothing, which keeps the scroll area and its position. An
  // error is cleared even when it follows another error, because the new view has to show the new
  // failure.
  if (next != Shown::content || shown_ != Shown::content) {
    if (next != shown_ || next == Shown::error) clearBody();
  }
  const bool changed = next != shown_;
  shown_ = next;
  switch (next) {
    case Shown::gone:
      if (changed)
        body_ = new EmptyState(kGoneIcon, u"This message is gone"_s,
                               u"It was permanently deleted."_s, nullptr, this);
      break;
    case Shown::loading:
      if (changed) body_ = new LoadingView(this);
      break;
    case Shown::error:
      body_ = new ErrorView(value.error,
                            [this] { scope_.invalidate(messageDetailProvider(id_)); }, this);
      break;
    case Shown::content:
      renderContent(*value.value);
      return;
    case Shown::none:
      break;
  }
  if (body_) {
    body_->setObjectName(u"messageState"_s);
    root_->addWidget(body_, 1);
    body_->show();
  }
}

void MessageView::renderContent(const MessageDetail& detail) {
  const auto accounts = scope_.read(accountsProvider);
  const QSet<QString> own = ownEmailsOf(accounts.value);
  const QList<MessageCommand> commands = commandsFor(detail, own);
  const auto runCommand = [this](MessageCommand c) { run(c); };

  // Built once per stretch of content and kept over later renders; only what lies inside is
  // replaced.
  if (!scroll_) {
    if (ownActionBar_) {
      barHolder_ = new QWidget(this);
      barHolder_->setObjectName(u"actionBarHolder"_s);
      auto* holder = new QVBoxLayout(barHolder_);
      holder->setContentsMargins(0, 0, 0, 0);
      holder->setSpacing(0);
      root_->addWidget(barHolder_);
    }
    scroll_ = new MessageScroll([this](const QKeyEvent& e) { return commandForKey(e); },
                                [this](MessageCommand c) { run(c); }, this);
    page_ = new QWidget(scroll_);
    page_->setObjectName(u"messagePage"_s);
    page_->setFocusPolicy(Qt::ClickFocus);
    page_->installEventFilter(this);
    column_ = new QVBoxLayout(page_);
    column_->setSpacing(0);
    scroll_->setWidget(page_);
    new ScrollAnchor(scroll_);
    root_->addWidget(scroll_, 1);
    scroll_->show();
  }

  if (barHolder_) {
    auto* holder = static_cast<QVBoxLayout*>(barHolder_->layout());
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    while (QLayoutItem* item = holder->takeAt(0)) {
      dropWidget(item->widget());
      delete item;
    }
    auto* barRow = new QWidget(barHolder_);
    barRow->setFixedHeight(56);
    auto* row = new QHBoxLayout(barRow);
    row->setContentsMargins(8, 4, 8, 4);
    actionBar_ =
        new MessageActionBar(detail.summary, commands, runCommand, {.grouped = true}, barRow);
    row->addWidget(actionBar_, 1);
    holder->addWidget(barRow);
    holder->addWidget(ui::makeDivider(barHolder_));
    barHolder_->show();
  }

  // The entries: the conversation with the opened message as its freshest copy, else it alone.
  QList<MessageSummary> entries;
  if (conversation_) {
    const auto thread = scope_.read(messageThreadProvider(id_));
    if (const QList<MessageSummary>* members = thread.current()) {
      bool found = false;
      for (const MessageSummary& m : *members) {
        found = found || m.id == id_;
        entries.append(m.id == id_ ? detail.summary : m);
      }
      // The opened message can be absent from its own conversation, for example after a move to
      // trash, which takes it out of the thread list. It is then shown alone instead of among
      // messages it no longer belongs to.
      if (!found) entries.clear();
    }
  }
  if (entries.isEmpty()) entries.append(detail.summary);
  const bool several = entries.size() > 1;
  const QSet<QString> expanded = expanded_.value_or(QSet<QString>{id_});

  // Header, banner, folds and reply buttons are made anew on each render. Deleting the layout
  // items below does not delete their widgets, so the entries survive for reuse.
  for (QWidget* w : transient_) dropWidget(w);
  transient_.clear();
  while (QLayoutItem* item = column_->takeAt(0)) delete item;  // entries stay for reuse
  items_.clear();

  wide_ = isWideLayout(this);
  placeSidePadding();
  const auto addItem = [this](QWidget* w, int topPadding) {
    // Items keep their own height; the space below a short message stays empty.
    QSizePolicy policy = w->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    w->setSizePolicy(policy);
    if (topPadding) column_->addSpacing(topPadding);
    column_->addWidget(w);
    w->show();
  };

  auto* header = new msg::SubjectHeader(scope_, detail, [this] { run(C::tags); }, page_);
  transient_.append(header);
  addItem(header, wide_ ? 20 : 12);
  if (auto* banner = msg::StatusBanner::of(detail, runCommand, page_)) {
    transient_.append(banner);
    addItem(banner, 12);
  }
  column_->addSpacing(8);

  QList<bool> open;
  // A message shown alone is open whatever expanded_ says.
  for (const MessageSummary& m : entries) open.append(!several || expanded.contains(m.id));
  QHash<QString, msg::ThreadEntry*> kept;
  for (const FoldItem& item : foldEntries(open, unfolded_)) {
    if (item.entry < 0) {
      auto* folded = new msg::FoldedMessages(item.hidden, [this] {
        unfolded_ = true;
        render_.request();
      }, page_);
      transient_.append(folded);
      items_.append(folded);
      addItem(folded, 0);
      continue;
    }
    const MessageSummary& m = entries[item.entry];
    // Taking the entry out of entries_ does two jobs: the widget is reused with its state, and
    // whatever remains in the map after the loop is no longer shown. That remainder includes
    // entries now hidden by a fold, which are built again when unfolded.
    msg::ThreadEntry* entry = entries_.take(m.id);
    if (!entry) {
      entry = new msg::ThreadEntry(
          scope_, [this](const MessageSummary& s) { toggle(s); },
          [this](const MessageDetail& d, MessageCommand c) {
            runMessageCommand(this, scope_, d, c, close_).detach();
          },
          page_);
    }
    entry->present(m, open[item.entry], several, own);
    kept.insert(m.id, entry);
    items_.append(entry);
    addItem(entry, 0);
  }
  for (msg::ThreadEntry* gone : std::as_const(entries_)) dropWidget(gone);
  entries_ = kept;

  const Location place = detail.summary.location;
  if (place != Location::trash && place != Location::drafts && place != Location::junk) {
    auto* replies = new msg::ReplyButtons(commands, detail.summary, runCommand, page_);
    transient_.append(replies);
    addItem(replies, 16);
  }
  column_->addSpacing(40);
  column_->addStretch(1);
}

// Centres the column once the page is wider than 860, with the padding counted inside that width.
// A wide layout 1000 across gets (1000 - 860) / 2 + 24 = 94 on each side, leaving 812 for the
// items. At 600 in a narrow layout the sum is -114, so the plain 16 applies.
void MessageView::placeSidePadding() {
  if (!column_ || !page_) return;
  const int pad = wide_ ? 24 : 16;
  const int width = page_->width();
  const int side = std::max(pad, (width - kMaxItemWidth) / 2 + pad);
  column_->setContentsMargins(side, 0, side, 0);
}

void MessageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (page_ && isWideLayout(this) != wide_) render_.request();
}

void MessageView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The banner's danger button takes its colour when built.
  if (event->type() == QEvent::PaletteChange && shown_ == Shown::content) render_.request();
}

bool MessageView::eventFilter(QObject* watched, QEvent* event) {
  // The page's width also changes when the scroll bar comes or goes.
  if (watched == page_ && event->type() == QEvent::Resize) placeSidePadding();
  return QWidget::eventFilter(watched, event);
}

// Before a conversation has set expanded_, the opened message counts as the only open one. Opening
// an unread message marks it read without asking handled_, so one marked unread earlier is read
// again when it is reopened.
void MessageView::toggle(const MessageSummary& message) {
  QSet<QString> expanded = expanded_.value_or(QSet<QString>{id_});
  if (expanded.contains(message.id)) {
    expanded.remove(message.id);
  } else {
    expanded.insert(message.id);
    if (!message.isRead) markRead({message});
  }
  expanded_ = expanded;
  render_.request();
}

// Messages that showing does not read are filtered out first, so neither the queue nor the request
// holds them.
void MessageView::markRead(QList<MessageSummary> messages) {
  messages.removeIf([](const MessageSummary& m) { return !readsWhenShown(m); });
  if (messages.isEmpty()) return;
  if (pendingRecorded_) {
    pending_ += messages;
    return;
  }
  // The deferred call captures the scope, the id and the messages, and uses no member of the view.
  state::Scope* scope = &scope_;
  const QString id = id_;
  update();  // the read follows the frame that shows the message
  runLater(this, [scope, id, messages] { markOpenedRead(*scope, id, messages).detach(); });
}

// The flag must be cleared before markRead runs, or the messages would go straight back into the
// queue. The queue is emptied even when the view is hidden, so those messages are not read later
// by this path. Cancelling the timer matters when the listener in setUp calls this before the
// delay is over.
void MessageView::readPending() {
  pendingTimer_.cancel();
  pendingRecorded_ = false;
  const QList<MessageSummary> pending = std::exchange(pending_, {});
  // A page over the pane hides the view without ending it: what the user never saw stays unread.
  if (!isVisible()) return;
  markRead(pending);
}

}  // namespace qp
