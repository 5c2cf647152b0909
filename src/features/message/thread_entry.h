#pragma once

// One message of a conversation as the message view shows it: open with its sender, recipients
// and content, or collapsed to one line; and the line standing for a run of folded messages.

#include "core/models/message.h"
#include "features/message/message_action_bar.h"
#include "platform/state/state.h"

#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qp {
class BlockedImagesBanner;
}
namespace qp::ui {
class TextLabel;
}

namespace qp::msg {

using RunEntryCommand = std::function<void(const MessageDetail&, MessageCommand)>;

// The sender as a line names it: "Me" for one of the own addresses, else the display name.
QString senderName(const std::optional<Address>& from, const QSet<QString>& own);
// "to …" of the to, cc and (with the detail) bcc addresses, or "No recipients".
QString recipientsLine(const MessageSummary& message, const MessageDetail* detail,
                       const QSet<QString>& own);
// "Name <address>", or the address alone without a name.
QString fullAddress(const Address& address);

// A one-line row with avatar, sender, snippet and time; a tap opens it.
class CollapsedEntry final : public QWidget {
  Q_OBJECT
 public:
  CollapsedEntry(const MessageSummary& message, const QSet<QString>& own,
                 std::function<void()> onTap, QWidget* parent = nullptr);
  QString senderText() const { return sender_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> onTap_;
  QString sender_;
  bool hovered_ = false;
};

// The line that stands for `hidden` folded messages.
class FoldedMessages final : public QWidget {
  Q_OBJECT
 public:
  FoldedMessages(int hidden, std::function<void()> onUnfold, QWidget* parent = nullptr);
  QPushButton* chip() const { return chip_; }

 private:
  QPushButton* chip_;
};

// The sender, date and recipients of an open entry, with the address details on request.
class SenderHeader final : public QWidget {
  Q_OBJECT
 public:
  SenderHeader(state::Scope& scope, const MessageSummary& message, const MessageDetail* detail,
               const QSet<QString>& own, std::function<void()> onToggle, QWidget* menu,
               bool detailsShown, std::function<void()> onDetails, QWidget* parent = nullptr);
  QString senderLine() const;
  QString recipients() const;
  QWidget* recipientsButton() const { return recipientsButton_; }
  QWidget* details() const { return details_; }
  QWidget* toggleArea() const { return toggleArea_; }

 private:
  ui::TextLabel* senderLabel_ = nullptr;
  ui::TextLabel* recipientsLabel_ = nullptr;
  QWidget* recipientsButton_ = nullptr;
  QWidget* details_ = nullptr;
  QWidget* toggleArea_ = nullptr;
};

// The body of a loaded message with the blocked-image banner and its attachments.
class MessageContent final : public QWidget {
  Q_OBJECT
 public:
  MessageContent(state::Scope& scope, const MessageDetail& detail, QWidget* parent = nullptr);
  // Shows another copy of the message; the body is rebuilt only when it changed.
  void setDetail(const MessageDetail& detail);
  bool isLoadingImages() const { return loadingImages_; }
  QWidget* body() const { return body_; }
  BlockedImagesBanner* imagesBanner() const { return banner_; }

 private:
  void rebuild();
  Future<void> loadImages();

  state::Scope& scope_;
  MessageDetail detail_;
  bool loadingImages_ = false;
  bool htmlRefused_ = false;  // the HTML body turned out too large to lay out: its text instead
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  BlockedImagesBanner* banner_ = nullptr;
};

class ThreadEntry final : public QWidget {
  Q_OBJECT
 public:
  ThreadEntry(state::Scope& scope, std::function<void(const MessageSummary&)> onToggle,
              RunEntryCommand run, QWidget* parent = nullptr);
  ~ThreadEntry() override;

  // Shows the entry as given; only what changed is built again.
  void present(const MessageSummary& message, bool open, bool several, const QSet<QString>& own);
  const MessageSummary& message() const { return message_; }
  bool isOpen() const { return open_; }
  SenderHeader* header() const { return header_; }
  CollapsedEntry* collapsed() const { return collapsed_; }
  MessageContent* content() const { return content_; }
  MenuButton* menuButton() const { return menu_; }
  // The text shown in place of the body (gone or failed), or empty.
  QString bodyNotice() const;

 private:
  void rebuild();
  void renderOpen();
  void renderHeader(const MessageDetail* detail);

  state::Scope& scope_;
  std::function<void(const MessageSummary&)> onToggle_;
  RunEntryCommand run_;
  MessageSummary message_;
  bool open_ = false;
  bool several_ = false;
  bool built_ = false;
  bool detailsShown_ = false;
  QSet<QString> own_;
  QVBoxLayout* column_;
  QWidget* separator_ = nullptr;
  CollapsedEntry* collapsed_ = nullptr;
  SenderHeader* header_ = nullptr;
  MenuButton* menu_ = nullptr;
  QWidget* bodyHolder_ = nullptr;
  QVBoxLayout* bodyColumn_ = nullptr;
  MessageContent* content_ = nullptr;
  QWidget* notice_ = nullptr;
  state::Subscription detailSub_;
  QString accountShown_;
  state::Subscription accountSub_;  // the details' "Account" row follows the account
};

}  // namespace qp::msg
