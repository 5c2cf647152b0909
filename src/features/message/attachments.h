#pragma once

// The attachments of an open message: one card each, opened when the system's viewers show the
// type, otherwise saved (asking first, and warning for a file that could harm the device).
//
//   auto* list = new qp::AttachmentList(scope, detail.id, detail.attachments);

#include "core/files/attachment_safety.h"
#include "core/files/file_type_icon.h"
#include "core/models/message.h"
#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/ui/icons.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace qp {

// What is shown as a file: all but the inline parts the HTML body refers to by content id.
QList<Attachment> listedAttachments(const QList<Attachment>& attachments);
// Answers yes when the user chose to save the file.
Future<bool> confirmUnsafeAttachment(QWidget* context, const Attachment& attachment,
                                     AttachmentRisk risk);
// "1 attachment · 2 KB", "3 attachments · 6 MB".
QString attachmentsHeader(const QList<Attachment>& listed);

class AttachmentCard : public QWidget {
  Q_OBJECT
 public:
  AttachmentCard(Attachment attachment, std::function<void()> onOpen,
                 std::function<void()> onSave, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  const Attachment& attachment() const { return attachment_; }
  QPushButton* saveButton() const { return save_; }
  QString details() const { return details_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Attachment attachment_;
  std::function<void()> onOpen_, onSave_;
  QPushButton* save_ = nullptr;
  QString details_;
  bool busy_ = false;
};

class AttachmentList : public QWidget {
  Q_OBJECT
 public:
  enum class Busy { opening, saving };
  AttachmentList(state::Scope& scope, QString messageId, const QList<Attachment>& attachments,
                 QWidget* parent = nullptr);
  QList<AttachmentCard*> cards() const { return cards_; }
  QString headerText() const;
  bool isBusy(const QString& attachmentId) const { return busy_.contains(attachmentId); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Future<void> activate(Attachment attachment, Busy request);
  void setBusy(const QString& id, std::optional<Busy> busy);
  void placeCards();

  QPointer<state::Scope> scope_;
  QString messageId_;
  QList<AttachmentCard*> cards_;
  QHash<QString, Busy> busy_;
  QWidget* header_ = nullptr;
};

}  // namespace qp
