#pragma once

// Files attached in compose: each is uploaded as soon as it is picked, side by side with the
// others, streamed from disk; the message then carries only the upload ids. The screen shows them
// as chips in a ComposeAttachmentRun, and a forward's own files in an OriginalAttachmentsRow.
//
//   auto* uploads = new qp::ComposeUploads(scope, this);
//   uploads->upload(qp::pickedFileAt(path));       // its entry shows at once
//   connect(uploads, &qp::ComposeUploads::changed, this, [this] { redraw(); });
//   input.attachmentIds = uploads->uploadIds();     // finished uploads only, in list order

#include "core/api/quillpost_api.h"
#include "core/files/mail_platform.h"
#include "core/models/message.h"
#include "core/models/outbox.h"
#include "platform/state/state.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QProgressBar;
class QToolButton;

namespace qp {

namespace ui {
class IconView;
class TextLabel;
}  // namespace ui

// The largest file that can be attached, this size included.
inline constexpr qint64 kMaxAttachmentBytes = 26'214'400;

// One entry of the compose screen's attachment list.
struct ComposeAttachment {
  QString name;
  std::optional<qint64> size;   // the picked file's, then the uploaded size
  std::optional<Upload> upload;  // set once the upload has finished
  double progress = 0;           // share of the bytes sent, 0 to 1
  std::optional<QString> error;  // why the file cannot be attached

  bool isUploading() const { return !upload && !error; }
  bool isFailed() const { return error.has_value(); }

  friend bool operator==(const ComposeAttachment&, const ComposeAttachment&) = default;
};

// Every upload that finished in this run, by id: a message taken back for editing shows its
// attachments' names and sizes from here.
class UploadCache final : public state::Notifier<QMap<QString, Upload>> {
 public:
  QMap<QString, Upload> build(state::Ref&) override { return {}; }
  void add(const Upload& upload);
  std::optional<Upload> find(const QString& id) const;
};

// Depends on nothing, so it outlives sign-outs; entries are never removed.
inline const state::NotifierProvider<UploadCache> uploadCacheProvider{"uploadCacheProvider"};

// The attachment list of one compose screen and the uploads it runs. An upload still running
// when the list goes on to the end and lands in the cache.
class ComposeUploads final : public QObject {
  Q_OBJECT
 public:
  explicit ComposeUploads(state::Scope& scope, QObject* parent = nullptr);
  ~ComposeUploads() override;

  QList<ComposeAttachment> attachments() const;
  int count() const { return int(items_.size()); }
  // A stable key per entry, for the snapshot: entries compare by identity.
  QList<int> keys() const;

  // Adds the file's entry and uploads it, unless its size is known to be over the limit.
  void upload(PickedFile file);
  // An upload that exists already (a message taken back): it counts as uploaded.
  void addUploaded(const Upload& upload);
  // Takes the entry out of the list; a running upload goes on into the cache.
  void remove(int index);

  bool anyUploading() const;
  bool anyFailed() const;
  QStringList uploadIds() const;

 Q_SIGNALS:
  void changed();

 private:
  struct Item {
    int key = 0;
    ComposeAttachment attachment;
    std::shared_ptr<UploadControl> control;
  };
  static Future<void> run(QPointer<ComposeUploads> self, int key, PickedFile file,
                          std::shared_ptr<QuillpostApi> api, std::shared_ptr<UploadCache> cache,
                          std::shared_ptr<UploadControl> control);

  Item* find(int key);
  void setProgress(int key, double share);
  void finish(int key, const Upload& upload);
  void fail(int key, const QString& why);

  state::Scope& scope_;
  QList<Item> items_;
  int nextKey_ = 1;
};

// One entry in a rounded row at most 300 pixels wide: its icon, name and status, a remove
// button, and a bar while it uploads. A failed entry is removed and its file attached again.
class ComposeAttachmentChip final : public QWidget {
  Q_OBJECT
 public:
  ComposeAttachmentChip(const ComposeAttachment& attachment, std::function<void()> onRemove,
                        QWidget* parent = nullptr);

  void setAttachment(const ComposeAttachment& attachment);
  const ComposeAttachment& attachment() const { return attachment_; }
  QString statusText() const;
  QToolButton* removeButton() const { return remove_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  ComposeAttachment attachment_;
  ui::IconView* icon_;
  ui::TextLabel* name_;
  ui::TextLabel* status_;
  QToolButton* remove_;
  QProgressBar* bar_;
};

// The chips of a compose screen's attachments side by side, wrapping to new lines: 8 pixels
// between them and between lines. It follows `uploads`: chips are made again only when entries
// come or go, progress updates them in place, and it shows only while there is an entry.
class ComposeAttachmentRun final : public QWidget {
 public:
  explicit ComposeAttachmentRun(ComposeUploads* uploads, QWidget* parent = nullptr);

  const QList<ComposeAttachmentChip*>& chips() const { return chips_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return {width(), place(width(), false)}; }
  QSize minimumSizeHint() const override { return {0, place(width(), false)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int kGap = 8;
  static constexpr int kSide = 16;
  static constexpr int kTop = 12;

  void showEntries();
  // Places the chips again after some came, went or changed size.
  void relayout();
  int place(int width, bool apply) const;

  ComposeUploads* uploads_;
  QList<ComposeAttachmentChip*> chips_;
};

// The row of the original's attachments in a forward (or an edited draft's own): an icon, a title,
// their names on at most two lines, and the switch that includes them.
class OriginalAttachmentsRow final : public QWidget {
 public:
  explicit OriginalAttachmentsRow(QWidget* parent = nullptr);

  QAbstractButton* includeSwitch() const { return switch_; }
  void setTitle(const QString& title);
  void setAttachments(const QList<Attachment>& listed);

 private:
  ui::TextLabel* title_;
  ui::TextLabel* names_;
  QAbstractButton* switch_;
};

// The text of a file over the limit.
QString tooLargeText();

}  // namespace qp
