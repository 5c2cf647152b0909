#pragma once

// The compose screen of "/compose": a floating panel on wide windows, a page otherwise. It owns
// what the user writes, saves drafts, asks before closing with changes and sends with undo or at
// a chosen time, never twice.
//
//   pages.compose = [](qp::state::Scope& scope, const qp::ComposeArgs& args) {
//     return new qp::ComposeScreen(scope, args);
//   };

#include "core/files/mail_platform.h"
#include "core/models/account.h"
#include "core/models/message.h"
#include "core/models/outbox.h"
#include "core/models/settings.h"
#include "core/router/routes.h"
#include "features/compose/account_option.h"
#include "features/compose/compose_attachments.h"
#include "features/compose/compose_sending.h"
#include "features/compose/recipient_field.h"
#include "platform/async/future.h"
#include "platform/router/route.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QMenu;
class QToolButton;

namespace qp {

class ButtonProgress;

namespace ui {
class Messenger;
class TextLabel;
}  // namespace ui

class ComposeScreen final : public QWidget, public nav::LeaveGuard {
  Q_OBJECT
 public:
  ComposeScreen(state::Scope& scope, ComposeArgs args, QWidget* parent = nullptr);
  ~ComposeScreen() override;

  // A back navigation never pops by itself: it asks as the close button does.
  bool canLeave() const override { return false; }
  void leaveRefused() override { requestClose(); }

  QString title() const;
  bool isLoaded() const { return loaded_; }
  bool isBusy() const { return busy_; }
  bool isDirty() const;
  bool isWide() const { return wide_; }

  void requestClose();
  Future<void> saveDraft();
  // Whether closing now would lose something: changes not yet kept, on a screen still shown.
  bool holdsUnsaved() const { return !left_ && isDirty(); }
  // Before the window closes, the program ends or the session does: saves the changes as a
  // draft, waiting a few seconds at most, and asks as closing does when that fails. True once
  // nothing is left to lose (saved, unchanged, or discarded), false when the user stays.
  Future<bool> keepForLater();
  Future<void> send(std::optional<Timestamp> sendAt = std::nullopt);
  Future<void> schedule();
  Future<void> discard();
  // Opens the file dialog and uploads every file chosen.
  Future<void> pickFiles();
  // Adds an entry per file and uploads them side by side.
  void attachFiles(const QList<PickedFile>& files);
  // The message as it stands; none without an account.
  std::optional<ComposeInput> input(std::optional<Timestamp> sendAt = std::nullopt,
                                    bool validOnly = false) const;

  RecipientField* toField() const { return toField_; }
  RecipientField* ccField() const { return ccField_; }
  RecipientField* bccField() const { return bccField_; }
  QLineEdit* subjectEdit() const { return subject_; }
  QPlainTextEdit* bodyEdit() const { return body_; }
  QComboBox* fromBox() const { return from_; }
  QAbstractButton* sendButton() const;
  QAbstractButton* scheduleButton() const;
  QToolButton* moreButton() const { return more_; }
  QMenu* moreMenu() const { return moreMenu_; }
  QAbstractButton* closeButton() const;
  QAbstractButton* attachButton() const;
  ComposeUploads* uploads() const { return uploads_; }
  const QList<ComposeAttachmentChip*>& attachmentChips() const { return attachmentsRun_->chips(); }
  QAbstractButton* ccBccButton() const;
  QWidget* panel() const { return panel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Future<void> load();
  void fill(const std::optional<Settings>& settings, const std::optional<MessageDetail>& original,
            const std::optional<QString>& replyParent);
  void changeAccount(const QString& id);
  void focusFirstField();
  void showAccounts();
  void keepSendingAccount();
  QString snapshot() const;
  void setBusy(bool busy);
  void render();
  void placeSendProgress();
  void placePanel();
  void leave();
  void snack(const QString& text);
  Future<bool> readyToSend();
  Future<int> askToSave();
  void showCc();

  state::Scope& scope_;
  ComposeArgs args_;
  RecipientsController* to_;
  RecipientsController* cc_;
  RecipientsController* bcc_;
  ComposeUploads* uploads_;

  QList<Account> accounts_;
  std::optional<QString> accountId_;
  std::optional<MessageDetail> original_;
  std::optional<QString> inReplyToId_;
  std::optional<QString> forwardOfId_;
  std::optional<QString> draftId_;
  bool includeOriginalAttachments_ = false;
  QString signatureBlock_;
  bool signatureTracked_ = true;
  std::optional<QString> quotedBlock_;
  bool loaded_ = false;
  std::exception_ptr loadError_;
  bool busy_ = false;
  std::optional<QString> baseline_;
  std::optional<PendingSend> pending_;
  std::optional<PendingDraft> pendingDraft_;
  bool left_ = false;
  bool wide_ = false;

  QWidget* panel_;
  QWidget* header_;
  QWidget* topBar_;
  QStackedWidget* content_;
  QWidget* editor_;
  QProgressBar* progress_;
  AccountOptionBox* from_;
  RecipientField* toField_;
  RecipientField* ccField_;
  RecipientField* bccField_;
  QWidget* ccRows_;
  QPushButton* ccBcc_;
  QLineEdit* subject_;
  ComposeAttachmentRun* attachmentsRun_;
  OriginalAttachmentsRow* originalsRow_;
  QAbstractButton* originalsSwitch_;
  QPlainTextEdit* body_;
  QToolButton* close_;
  ui::TextLabel* titleLabel_;
  QToolButton* attach_;
  QToolButton* scheduleIcon_;
  QToolButton* more_;
  QMenu* moreMenu_;
  QPushButton* sendWide_;
  QToolButton* sendNarrow_;
  ButtonProgress* sendProgress_;
  QWidget* actions_;
  QWidget* noAccount_;
  QWidget* stateView_ = nullptr;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
