#pragma once

// One message, or the conversation it belongs to, as the reading pane and the message page
// show it; marks what the user opens as read.
//
//   auto* view = new qp::MessageView(scope, id, true, [this] { moveOn(); }, pane);

#include "core/models/message.h"
#include "core/widgets/mail_shortcuts.h"
#include "features/message/message_actions.h"
#include "platform/async/timer_service.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QVBoxLayout;

namespace qp {

class MessageActionBar;

namespace msg {
class ThreadEntry;
class FoldedMessages;
class SubjectHeader;
}  // namespace msg

// One place in the folded conversation: an entry by its index, or a line for `hidden` folded
// messages.
struct FoldItem {
  int entry = -1;
  int hidden = 0;
  friend bool operator==(const FoldItem&, const FoldItem&) = default;
};
// Runs of three or more collapsed entries show their first and last around a folded line,
// unless the user unfolded the conversation.
QList<FoldItem> foldEntries(const QList<bool>& open, bool unfolded);

// The command a key asks for, the first of its list that `offered` holds.
std::optional<MessageCommand> viewCommandForKey(int key, Qt::KeyboardModifiers modifiers,
                                                const QString& text,
                                                const QList<MessageCommand>& offered);

// The scroll area of the view: a key pressed while the focus lies inside it runs the command
// that `commandFor` names, ahead of the window's and the shell's own shortcuts.
class MessageScroll final : public QScrollArea, public InnerKeyTable {
  Q_OBJECT
 public:
  MessageScroll(std::function<std::optional<MessageCommand>(const QKeyEvent&)> commandFor,
                std::function<void(MessageCommand)> run, QWidget* parent = nullptr);
  bool bindsKey(const QKeyEvent& key) const override { return commandFor_(key).has_value(); }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<std::optional<MessageCommand>(const QKeyEvent&)> commandFor_;
  std::function<void(MessageCommand)> run_;
};

class MessageView final : public QWidget {
  Q_OBJECT
 public:
  MessageView(state::Scope& scope, QString messageId, bool ownActionBar,
              std::function<void()> close, QWidget* parent = nullptr);
  ~MessageView() override;

  const QString& messageId() const { return id_; }
  // What the list shows now, in order (entries and folded lines), for tests and screen readers.
  QList<QWidget*> items() const { return items_; }
  msg::ThreadEntry* entry(const QString& id) const { return entries_.value(id); }
  MessageActionBar* actionBar() const { return actionBar_; }
  MessageScroll* scrollArea() const { return scroll_; }
  // The column inside the scroll area that the items fill.
  QWidget* page() const { return page_; }
  bool hasPendingRead() const { return pendingTimer_.isActive(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setUp();
  void render();
  void renderContent(const MessageDetail& detail);
  void clearBody();
  void placeSidePadding();
  void toggle(const MessageSummary& message);
  void markRead(QList<MessageSummary> messages);
  void readPending();
  std::optional<MessageCommand> commandForKey(const QKeyEvent& event);
  void run(MessageCommand command);
  std::optional<MessageDetail> openedDetail();
  QList<MessageCommand> offeredCommands();

  state::Scope& scope_;
  const QString id_;
  const bool ownActionBar_;
  const std::function<void()> close_;
  bool conversation_ = true;

  std::optional<QSet<QString>> expanded_;
  bool unfolded_ = false;
  QSet<QString> handled_;
  QList<MessageSummary> pending_;
  bool pendingRecorded_ = false;
  ScopedTimer pendingTimer_;
  bool setUpDone_ = false;
  bool wide_ = false;

  enum class Shown { none, content, gone, loading, error };
  Shown shown_ = Shown::none;
  QVBoxLayout* root_;
  QWidget* body_ = nullptr;          // the state shown when it is not the content
  QWidget* barHolder_ = nullptr;
  MessageActionBar* actionBar_ = nullptr;
  MessageScroll* scroll_ = nullptr;
  QWidget* page_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QList<QWidget*> transient_;        // header, banner, folded lines and reply buttons
  QList<QWidget*> items_;
  QHash<QString, msg::ThreadEntry*> entries_;

  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
