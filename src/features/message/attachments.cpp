/*
 * Lists a message's attachments as cards and opens or saves them on request. The list makes a card
 * for each attachment that listedAttachments keeps, and the card's callbacks lead back to
 * activate() in the list. That coroutine judges the risk by filename, asks where needed,
 * downloads, and hands the file to the platform. The list's busy_ map, keyed by attachment id,
 * keeps a second run for the same attachment from starting, and setBusy passes the state on to the
 * card, which then ignores input and draws a strip.
 */
#include "features/message/attachments.h"

#include "core/api/quillpost_api.h"
#include "core/files/mail_platform.h"
#include "core/format/describe_error.h"
#include "core/providers/session_providers.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kGap = 8;
constexpr int kCardHeight = 64;
// Below this width a card takes the whole row. From 520 on two fixed cards fit side by side: 248 +
// 8 + 248 = 504.
constexpr int kNarrow = 520;
constexpr int kCardWidth = 248;
using ui::kCancel;
constexpr int kSave = 1;

// Called after waits, when the messenger may be gone; the text is then dropped.
void snack(QPointer<ui::Messenger> messenger, const QString& text) {
  if (messenger) messenger->showSnack(ui::SnackSpec{.text = text});
}

QLabel* label(const QString& text, const ui::TextStyle& style, const QColor& color) {
  auto* l = new QLabel(text);
  // The text can hold a sender's filename. By default QLabel detects rich text by itself and would
  // render markup in a name.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(style.font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, color);
  l->setPalette(palette);
  return l;
}

}  // namespace

QList<Attachment> listedAttachments(const QList<Attachment>& attachments) {
  QList<Attachment> listed;
  for (const Attachment& a : attachments) {
    // An inline part with a content id can be referred to from the message body and is left out.
    // An inline part without one has nothing to refer to it by, so it is listed, or the user would
    // not see it.
    if (!a.inline_ || !a.contentId) listed.append(a);
  }
  return listed;
}

QString attachmentsHeader(const QList<Attachment>& listed) {
  // Summed in 64 bits, so several large files do not overflow the total.
  qint64 total = 0;
  for (const Attachment& a : listed) total += a.size;
  if (listed.size() == 1) return u"1 attachment · "_s + formatBytes(total);
  return QString::number(listed.size()) + u" attachments · "_s + formatBytes(total);
}

// True means "save it". No answer lets the file be opened, whatever the risk, and each result
// other than the save button counts as a no.
Future<bool> confirmUnsafeAttachment(QWidget* context, const Attachment& attachment,
                                     AttachmentRisk risk) {
  const ui::Theme& theme = ui::activeTheme();
  const bool dangerous = risk == AttachmentRisk::dangerous;
  auto* content = new QWidget;
  content->setMaximumWidth(420);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(label(displayFilename(attachment.filename),
                          theme.text.bodyMedium.withWeight(QFont::DemiBold),
                          theme.colors.onSurface));
  column->addWidget(label(
      dangerous
          ? u"It is a program, script, shortcut or similar file (."_s +
                fileExtension(attachment.filename).value_or(QString()) +
                u"). Opening it could run it and take over your device, so Quillpost never "
                u"opens files like this. Only save it if you know the sender and expected "
                u"this file."_s
          : u"Quillpost opens pictures, PDFs, text, office documents, audio and video. Save "
            u"this file to open it yourself if you trust the sender."_s,
      theme.text.bodyMedium, theme.colors.onSurfaceVariant));
  auto answer =
      ui::showDialog(context,
                     ui::DialogSpec{
                         .icon = dangerous ? ui::Icon::Security : ui::Icon::InsertDriveFile,
                         .iconColor = dangerous ? ui::ThemeColor(&ui::ColorScheme::error)
                                                : ui::ThemeColor(&ui::ColorScheme::secondary),
                         .title = dangerous ? u"This file could harm your device"_s
                                            : u"Quillpost can\u2019t open this file"_s,
                         .content = content,
                         .buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                                     {u"Save as…"_s,
                                      dangerous ? ui::ButtonVariant::Destructive
                                                : ui::ButtonVariant::Text,
                                      kSave}},
                     })
          .closed();
  const int chosen = co_await answer;
  co_return chosen == kSave;
}

// ---- card ------------------------------------------------------------------------------------

AttachmentCard::AttachmentCard(Attachment attachment, std::function<void()> onOpen,
                               std::function<void()> onSave, QWidget* parent)
    : QWidget(parent),
      attachment_(std::move(attachment)),
      onOpen_(std::move(onOpen)),
      onSave_(std::move(onSave)) {
  setFixedHeight(kCardHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  const QString name = displayFilename(attachment_.filename);
  setAccessibleName(name);
  // Risk and extension are taken from the raw filename, while the name shown and read out goes
  // through displayFilename.
  const AttachmentRisk risk = attachmentRisk(attachment_.filename);
  // The fallback is put in upper case too, so a name without an extension starts with "FILE".
  QStringList parts = {fileExtension(attachment_.filename).value_or(u"File"_s).toUpper(),
                       formatBytes(attachment_.size)};
  if (risk == AttachmentRisk::dangerous) parts << u"may harm your device"_s;
  if (risk == AttachmentRisk::unknown) parts << u"save to open"_s;
  details_ = parts.join(u" · "_s);
  save_ = new QPushButton(this);
  save_->setIcon(ui::Icons::icon(ui::Icon::Download, 20, &ui::ColorScheme::onSurfaceVariant));
  save_->setToolTip(ui::plainToolTip(u"Save "_s + name));
  save_->setAccessibleName(u"Save "_s + name);
  save_->setFlat(true);
  save_->setCursor(Qt::ArrowCursor);
  // The button handles its own clicks, so saving does not also trigger the card's open. It stays
  // enabled while busy, which is why the flag is tested here.
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!busy_ && onSave_) onSave_();
  });
}

void AttachmentCard::setBusy(bool busy) {
  busy_ = busy;
  update();
}

void AttachmentCard::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release within the card, so moving off it before letting go cancels the open.
  if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && !busy_ && onOpen_) {
    onOpen_();
  }
}

void AttachmentCard::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
       event->key() == Qt::Key_Space) && !busy_ && onOpen_) {
    onOpen_();
    return;
  }
  // Other keys, and these keys while the card is busy, go on to the default handling.
  QWidget::keyPressEvent(event);
}

void AttachmentCard::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::activeTheme();
  const bool dangerous = attachmentRisk(attachment_.filename) == AttachmentRisk::dangerous;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  // Half a pixel inward puts the 1-pixel pen on whole pixels; on the edge itself half of the line
  // would be cut off.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  p.drawPath(outline);
  // On a card 64 high the tile starts at (64 - 40) / 2 = 12, and the 24-pixel icon sits 8 inside
  // it on each side.
  const QRectF tile(12, (height() - 40) / 2.0, 40, 40);
  QPainterPath tilePath;
  tilePath.addRoundedRect(tile, 8, 8);
  p.fillPath(tilePath, dangerous ? theme.colors.errorContainer : theme.colors.secondaryContainer);
  p.drawPixmap(tile.topLeft() + QPointF(8, 8),
               ui::Icons::pixmap(fileTypeIcon(attachment_.mimeType, attachment_.filename), 24,
                                 dangerous ? theme.colors.onErrorContainer
                                           : theme.colors.onSecondaryContainer,
                                 devicePixelRatioF()));
  const int textLeft = 64;
  // The text ends 4 pixels before the save button: on a 248-wide card that is at 200, which leaves
  // 200 - 64 - 4 = 132. placeCards has to have positioned the button first.
  const int textWidth = save_->x() - textLeft - 4;
  const QFont nameFont = theme.text.bodyMedium.withWeight(QFont::Medium).font;
  const QFont detailFont = theme.text.bodySmall.font;
  p.setFont(nameFont);
  p.setPen(theme.colors.onSurface);
  p.drawText(QRect(textLeft, 12, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(nameFont).elidedText(displayFilename(attachment_.filename),
                                               Qt::ElideRight, textWidth));
  p.setFont(detailFont);
  p.setPen(dangerous ? theme.colors.error : theme.colors.onSurfaceVariant);
  p.drawText(QRect(textLeft, 34, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(detailFont).elidedText(details_, Qt::ElideRight, textWidth));
  if (busy_) {
    // Clipped to the outline, so the strip follows the rounded lower corners.
    p.setClipPath(outline);
    p.fillRect(QRectF(0, height() - 3, width(), 3), ui::withAlpha(theme.colors.primary, 0.24));
    // The filled third is fixed: it shows that work is going on, not how far it is.
    p.fillRect(QRectF(0, height() - 3, width() / 3.0, 3), theme.colors.primary);
  }
}

// ---- list ------------------------------------------------------------------------------------

AttachmentList::AttachmentList(state::Scope& scope, QString messageId,
                               const QList<Attachment>& attachments, QWidget* parent)
    : QWidget(parent), scope_(&scope), messageId_(std::move(messageId)) {
  const QList<Attachment> listed = listedAttachments(attachments);
  // With nothing to list, header_ is not set; headerText and placeCards test for that.
  if (listed.isEmpty()) {
    setFixedHeight(0);
    return;
  }
  const ui::Theme& theme = ui::activeTheme();
  auto* header = new ui::TextLabel(attachmentsHeader(listed), theme.text.labelMedium, this);
  header->setColor(&ui::ColorScheme::onSurfaceVariant);
  header->setSingleLine(true);
  header_ = header;
  for (const Attachment& a : listed) {
    // Each callback holds its own copy of the attachment, since `listed` ends with the
    // constructor. The cards are children of the list, so `this` outlives them.
    auto* card = new AttachmentCard(
        a, [this, a] { activate(a, Busy::opening).detach(); },
        [this, a] { activate(a, Busy::saving).detach(); }, this);
    cards_.append(card);
  }
  placeCards();
}

QString AttachmentList::headerText() const {
  return header_ ? static_cast<ui::TextLabel*>(header_)->text() : QString();
}

void AttachmentList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCards();
}

void AttachmentList::placeCards() {
  if (!header_) return;
  const int width = std::max(this->width(), 1);
  const int headerHeight = header_->sizeHint().height();
  header_->setGeometry(0, 0, width, headerHeight);
  const int cardWidth = width < kNarrow ? width : kCardWidth;
  int x = 0, y = headerHeight + kGap;
  for (AttachmentCard* card : cards_) {
    // The test for x > 0 keeps the first card of a row from wrapping, however narrow the list. At
    // 600 pixels cards start at 0 and 256; a third would end at 512 + 248 = 760 and moves to the
    // next row.
    if (x > 0 && x + cardWidth > width) {
      x = 0;
      y += kCardHeight + kGap;
    }
    card->setGeometry(x, y, cardWidth, kCardHeight);
    card->saveButton()->setGeometry(cardWidth - 48, (kCardHeight - 40) / 2, 40, 40);
    x += cardWidth + kGap;
  }
  // y is the top of the last row, so the list asks for room for all its rows and gets taller as a
  // narrower width wraps more cards.
  setMinimumHeight(y + kCardHeight);
}

// An empty value ends the busy state. The map is what activate() tests; the cards get the flag to
// block input and to repaint.
void AttachmentList::setBusy(const QString& id, std::optional<Busy> busy) {
  if (busy) busy_.insert(id, *busy);
  else busy_.remove(id);
  for (AttachmentCard* card : cards_) {
    if (card->attachment().id == id) card->setBusy(busy.has_value());
  }
}

// The attachment is taken by value, so the coroutine has its own copy across the waits, even when
// the card that started it is gone.
Future<void> AttachmentList::activate(Attachment attachment, Busy request) {
  if (busy_.contains(attachment.id)) co_return;
  const QPointer<AttachmentList> self(this);
  const AttachmentRisk risk = attachmentRisk(attachment.filename);
  bool save = request == Busy::saving;
  // A dangerous file asks for opening and saving alike, an unknown one only for opening, a
  // viewable one never. A yes always turns the request into a save.
  if (risk != AttachmentRisk::viewable &&
      (request == Busy::opening || risk == AttachmentRisk::dangerous)) {
    auto asking = confirmUnsafeAttachment(this, attachment, risk);
    const bool confirmed = co_await asking;
    // The list may have been destroyed or hidden while the question was open. `self` has to be
    // tested before any member is used again.
    if (!confirmed || !self || !self->isVisible()) co_return;
    save = true;
  }
  // Tested again because the busy mark is set only below: another run for the same attachment may
  // have started while the dialog was open.
  if (busy_.contains(attachment.id) || !scope_) co_return;
  // What is needed after the download is fetched into locals now, because the list may be gone by
  // then and its members must not be touched.
  const QPointer<ui::Messenger> messenger = ui::Messenger::of(this);
  const auto api = scope_->read(apiProvider);
  const auto platform = scope_->read(mailPlatformProvider);
  const QString name = displayFilename(attachment.filename);
  const QString messageId = messageId_;
  setBusy(attachment.id, save ? Busy::saving : Busy::opening);
  std::exception_ptr error;
  try {
    auto downloading = api->downloadAttachment(messageId, attachment.id);
    Download download = co_await downloading;
    // The risk was judged by this name, so the file has to be saved or opened under it; another
    // name could carry another extension.
    download.filename = attachment.filename;  // never a name from the download's headers
    if (save) {
      auto saving = platform->save(download, self);
      const std::optional<QString> saved = co_await saving;
      if (saved) snack(messenger, u"Saved "_s + name);
    } else {
      auto opening = platform->open(download);
      const os::OpenResult result = co_await opening;
      switch (result.kind) {
        case os::OpenResultKind::done:
          break;
        case os::OpenResultKind::noApplication:
          snack(messenger, u"No app can open "_s + name + u"."_s);
          break;
        case os::OpenResultKind::permissionDenied:
          snack(messenger, u"Quillpost doesn\u2019t open files like "_s + name +
                               u". Save it instead."_s);
          break;
        default:
          snack(messenger, u"Could not open "_s + name + u": "_s + result.message);
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) snack(messenger, u"Could not download "_s + name + u". "_s + describeError(error));
  // Reached after success and failure alike. If the mark stayed, the first test in activate()
  // would turn away each later request for this attachment.
  if (self) self->setBusy(attachment.id, std::nullopt);
}

}  // namespace qp
