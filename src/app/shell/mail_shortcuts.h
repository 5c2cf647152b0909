#pragma once

// The focus scope around the whole shell that turns single keys into mail commands on the list
// of the current location: moving, opening, acting, answering, selecting, searching, undoing
// and help. Keys typed into a text field stay there, and a command that is off leaves its key
// to the focused control.

#include "core/models/message.h"
#include "core/models/message_query.h"
#include "core/widgets/mail_shortcuts.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <utility>

namespace qp {

class MailShortcuts final : public QWidget {
  Q_OBJECT
 public:
  explicit MailShortcuts(state::Scope& scope, QWidget* parent = nullptr);
  ~MailShortcuts() override;

  // The frame the shortcuts work over; it fills this widget.
  void setContent(QWidget* frame);
  void setLocation(const QUrl& location);

  // The last known place of the cursor: a message id and its position in the list.
  const std::optional<std::pair<QString, int>>& cursor() const { return cursor_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<MessageQuery> currentQuery() const;
  void run(MailShortcut shortcut);
  void move(int delta, const std::optional<MessageQuery>& query,
            const QList<MessageSummary>& items);
  void follow(const std::optional<QString>& id);
  bool focusIsHere() const;
  ShortcutFocus focus() const;
  // The keys never go dead: focus that Qt drops, hands on from a control that goes away inside
  // the shell, or leaves on the window comes back here.
  void onFocusChanged(QWidget* now);
  void takeBackFocus();
  void keepFocusFrom(const QWidget* hidden);

  state::Scope& scope_;
  QUrl location_;
  QWidget* frame_ = nullptr;
  std::optional<std::pair<QString, int>> cursor_;
  bool hadFocus_ = false;  // the focus was inside the shell before its last change
  QMetaObject::Connection focusChanges_;
  state::SubscriptionBag subs_;
};

}  // namespace qp
