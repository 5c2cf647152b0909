#pragma once

// What belongs to the opened message as a whole: its subject with the badges and tags under
// it, the banner of a message in trash, drafts or spam, and the reply buttons under the
// conversation.

#include "core/models/account.h"
#include "core/models/message.h"
#include "features/message/message_action_bar.h"
#include "platform/state/state.h"
#include "platform/ui/icons.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace qp::ui {
class TextLabel;
}

namespace qp::msg {

// The trash banner's text: the purge time with its countdown, or the provider's-trash text.
// Plain text; the date is the part drawn semi-bold.
struct TrashText {
  QString before;
  QString date;
  QString after;
  QString plain() const { return before + date + after; }
};
TrashText trashText(const std::optional<Timestamp>& purgeAt, Timestamp now = Timestamp::now());

// A message's date and time in full, in the system's language and clock.
QString fullDate(Timestamp time);

class SubjectHeader final : public QWidget {
  Q_OBJECT
 public:
  SubjectHeader(state::Scope& scope, const MessageDetail& detail, std::function<void()> onTags,
                QWidget* parent = nullptr);
  QString subject() const;
  // The texts of the badges under the subject, in their order.
  QStringList badgeTexts() const;
  QPushButton* addTagButton() const { return addTag_; }

 private:
  ui::TextLabel* title_ = nullptr;
  QPushButton* addTag_ = nullptr;
};

// A pill with an icon and a text.
class Badge final : public QWidget {
  Q_OBJECT
 public:
  Badge(ui::Icon icon, const QString& text, QWidget* parent = nullptr);
  QString text() const { return text_; }

 private:
  QString text_;
};

// A pill in the account's colour with its label.
class AccountBadge final : public QWidget {
  Q_OBJECT
 public:
  explicit AccountBadge(const Account& account, QWidget* parent = nullptr);
  QString label() const { return label_; }

 private:
  QString label_;
};

class StatusBanner final : public QWidget {
  Q_OBJECT
 public:
  // The banner of the message's place, or null where it has none.
  static StatusBanner* of(const MessageDetail& detail, RunCommand run, QWidget* parent = nullptr);
  QString text() const;
  bool isDanger() const { return danger_; }
  QList<QPushButton*> actions() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusBanner(ui::Icon icon, QWidget* text, bool danger, QWidget* parent);
  void addAction(QPushButton* button);

  bool danger_;
  QWidget* text_;
  QWidget* actionRow_;
};

// Reply, reply all and forward, as far as they are offered.
class ReplyButtons final : public QWidget {
  Q_OBJECT
 public:
  ReplyButtons(const QList<MessageCommand>& commands, const MessageSummary& message,
               RunCommand run, QWidget* parent = nullptr);
  QList<QPushButton*> buttons() const;
};

}  // namespace qp::msg
