/*
 * Runs the uploads of a compose screen and shows them as chips. ComposeUploads keeps a list of
 * entries, each with a key that stays the same while positions shift; a detached coroutine per
 * file reports progress, success or failure back by that key, and puts a finished upload into the
 * shared UploadCache first. Each change to the list emits changed(), on which ComposeAttachmentRun
 * reads the entries again, updates or rebuilds its chips and lays them out in wrapping lines.
 * OriginalAttachmentsRow stands apart and only shows what its owner sets.
 */
#include "features/compose/compose_attachments.h"

#include "core/files/file_type_icon.h"
#include "core/format/describe_error.h"
#include "core/providers/session_providers.h"
#include "features/compose/compose_icons.h"
#include "platform/async/errors.h"
#include "platform/ui/icons.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr int kChipMaxWidth = 300;
constexpr qreal kRadius = 12;
constexpr int kBarSteps = 1000;

QToolButton* chipButton(ui::Icon icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIconSize(QSize(18, 18));
  b->setIcon(ui::Icons::icon(icon, 18, &ui::ColorScheme::onSurfaceVariant));
  return b;
}

}  // namespace

QString tooLargeText() { return u"Larger than 25 MB"_s; }

// ---- cache -----------------------------------------------------------------------------------

void UploadCache::add(const Upload& upload) {
  // The change is made on a copy that then replaces the state as a whole. An upload with an id
  // already present takes the older one's place.
  QMap<QString, Upload> next = state();
  next.insert(upload.id, upload);
  setState(std::move(next));
}

std::optional<Upload> UploadCache::find(const QString& id) const {
  const auto& map = state();
  const auto it = map.constFind(id);
  if (it == map.cend()) return std::nullopt;
  return *it;
}

// ---- uploads ---------------------------------------------------------------------------------

ComposeUploads::ComposeUploads(state::Scope& scope, QObject* parent)
    : QObject(parent), scope_(scope) {}

ComposeUploads::~ComposeUploads() {
  // Uploads still running go on to the end; they land in the cache and nowhere else.
}

QList<ComposeAttachment> ComposeUploads::attachments() const {
  QList<ComposeAttachment> list;
  for (const Item& item : items_) list.append(item.attachment);
  return list;
}

// Walks the entries in the same order as attachments(), so position i in both lists is the same
// entry. showEntries() relies on that.
QList<int> ComposeUploads::keys() const {
  QList<int> list;
  for (const Item& item : items_) list.append(item.key);
  return list;
}

// Gives null once the entry has been removed, which is how late reports from a running upload are
// dropped. The pointer goes into items_, so it must not be kept across a change to the list.
ComposeUploads::Item* ComposeUploads::find(int key) {
  for (Item& item : items_)
    if (item.key == key) return &item;
  return nullptr;
}

// An entry is added in every case. Over the limit, or when the API can't be had, it carries an
// error from the start and no coroutine is launched; `api` being set is what marks a file that
// will really be sent.
void ComposeUploads::upload(PickedFile file) {
  Item item;
  item.key = nextKey_++;
  item.attachment = ComposeAttachment{.name = file.name, .size = file.size};
  std::shared_ptr<QuillpostApi> api;
  // Known to be too large: the file is never opened.
  if (file.size && *file.size > kMaxAttachmentBytes) {
    item.attachment.error = tooLargeText();
  } else {
    try {
      api = scope_.read(apiProvider);
    } catch (...) {
      item.attachment.error = describeError(std::current_exception());
    }
  }
  if (api) item.control = std::make_shared<UploadControl>();
  // The entry goes in before run() starts, because run() finds it by key. The control is shared by
  // both.
  items_.append(item);
  if (api) {
    run(this, item.key, std::move(file), std::move(api), scope_.notifier(uploadCacheProvider),
        item.control)
        .detach();
  }
  Q_EMIT changed();
}

// Static, with all it needs passed by value, because the ComposeUploads may be destroyed while an
// await is pending. `self` then turns null and the list updates are skipped, but the upload and
// the cache entry still go through.
Future<void> ComposeUploads::run(QPointer<ComposeUploads> self, int key, PickedFile file,
                                 std::shared_ptr<QuillpostApi> api,
                                 std::shared_ptr<UploadCache> cache,
                                 std::shared_ptr<UploadControl> control) {
  // A turn of the loop first: the entry shows before any byte is read.
  auto turn = ready();
  co_await turn;
  try {
    std::shared_ptr<QIODevice> stream = file.open();
    qint64 length = 0;
    if (file.size) {
      length = *file.size;
    } else {
      // Without a size the file is read first, and never further than the limit.
      QByteArray bytes = stream->read(kMaxAttachmentBytes + 1);
      // The one extra byte tells a file at the limit from one above it: 26214400 bytes read are
      // accepted, 26214401 are refused.
      if (bytes.size() > kMaxAttachmentBytes) {
        if (self) self->fail(key, tooLargeText());
        co_return;
      }
      auto buffer = std::make_shared<QBuffer>();
      buffer->setData(std::move(bytes));
      buffer->open(QIODevice::ReadOnly);
      // From here on both ways look alike: a readable device and its length, whether it comes from
      // the file or from memory.
      length = buffer->size();
      stream = buffer;
    }
    // An empty file sends no bytes of its own, so it stays at 0 until the server answers.
    if (length > 0) {
      // `shown` lives in the callback and holds the last share passed on. With 1000 bytes, 25 sent
      // gives 0.025 and is shown, 40 is only 0.015 further and is skipped, and 1000 gets through
      // however small the last step is. The length check above also keeps this division from
      // dividing by zero.
      control->onSent = [self, key, length, shown = 0.0](qint64 sent) mutable {
        const double share = double(sent) / double(length);
        // Redraws at most once per 2 percent of the bytes.
        if (share - shown < 0.02 && !(share >= 1 && shown < 1)) return;
        shown = share;
        if (self) self->setProgress(key, share);
      };
    }
    auto uploading = api->upload(stream, file.name, length, control);
    const Upload done = co_await uploading;
    // Cached before the list is told, and without asking for `self`, so an upload whose entry or
    // screen is gone can still be found by id.
    cache->add(done);
    if (self) self->finish(key, done);
  } catch (...) {
    const auto error = std::current_exception();
    // A cancelled upload is not reported as a failure, so no error text is set.
    if (isCancelled(error)) co_return;
    if (self) self->fail(key, describeError(error));
  }
}

void ComposeUploads::setProgress(int key, double share) {
  Item* item = find(key);
  // A report that arrives after the entry finished or failed is ignored, so it can't change a
  // settled entry.
  if (!item || !item->attachment.isUploading()) return;
  item->attachment.progress = std::clamp(share, 0.0, 1.0);
  Q_EMIT changed();
}

// The server's size replaces the picked one, which may have been unknown. Setting `upload` is what
// ends isUploading(), and the control is let go because nothing is being sent any more.
void ComposeUploads::finish(int key, const Upload& upload) {
  Item* item = find(key);
  if (!item) return;
  item->attachment.upload = upload;
  item->attachment.size = upload.size;
  item->attachment.progress = 1;
  item->attachment.error.reset();
  item->control.reset();
  Q_EMIT changed();
}

// The error alone ends isUploading() and makes isFailed() true; `upload` stays empty, so
// uploadIds() passes the entry over.
void ComposeUploads::fail(int key, const QString& why) {
  Item* item = find(key);
  if (!item) return;
  item->attachment.error = why;
  item->control.reset();
  Q_EMIT changed();
}

void ComposeUploads::addUploaded(const Upload& upload) {
  Item item;
  item.key = nextKey_++;
  // With `upload` set the entry counts as finished in spite of progress 0, so no bar appears. A
  // size of 0 is stored as unknown.
  item.attachment = ComposeAttachment{
      .name = upload.filename,
      .size = upload.size == 0 ? std::nullopt : std::optional<qint64>(upload.size),
      .upload = upload,
      .progress = 0};
  items_.append(std::move(item));
  Q_EMIT changed();
}

void ComposeUploads::remove(int index) {
  // Also catches the -1 a chip's button passes when its key is no longer in the list.
  if (index < 0 || index >= items_.size()) return;
  // A running upload goes on and lands in the cache only: the message sends what is listed.
  items_.removeAt(index);
  Q_EMIT changed();
}

bool ComposeUploads::anyUploading() const {
  return std::any_of(items_.cbegin(), items_.cend(),
                     [](const Item& i) { return i.attachment.isUploading(); });
}

bool ComposeUploads::anyFailed() const {
  return std::any_of(items_.cbegin(), items_.cend(),
                     [](const Item& i) { return i.attachment.isFailed(); });
}

// Running and failed entries are passed over without notice, so a caller that needs the complete
// list has to ask anyUploading() and anyFailed() as well.
QStringList ComposeUploads::uploadIds() const {
  QStringList ids;
  for (const Item& item : items_)
    if (item.attachment.upload) ids.append(item.attachment.upload->id);
  return ids;
}

// ---- chip ------------------------------------------------------------------------------------

ComposeAttachmentChip::ComposeAttachmentChip(const ComposeAttachment& attachment,
                                             std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), attachment_(attachment) {
  setObjectName(u"qpAttachmentChip"_s);
  setMaximumWidth(kChipMaxWidth);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  const auto& theme = ui::activeTheme();
  // Keeps the row's height in step with the remove button: a 48 pixel button needs no margin,
  // while one of 32 with 6 above and below makes 44.
  const int vertical = theme.paddedTapTargets ? 0 : 6;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, vertical, 0, vertical);
  row->setSpacing(0);
  icon_ = new ui::IconView(ui::Icon::InsertDriveFile, 20, &ui::ColorScheme::onSurfaceVariant, this);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(10);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  name_ = new ui::TextLabel(QString(), theme.text.bodyMedium.withWeight(QFont::Medium), this);
  name_->setSingleLine(true);
  status_ = new ui::TextLabel(QString(), theme.text.bodySmall, this);
  status_->setSingleLine(true);
  column->addWidget(name_);
  column->addWidget(status_);
  row->addLayout(column, 1);
  remove_ = chipButton(ui::Icon::Close, this);
  // The compact density of desktops.
  const int side = theme.paddedTapTargets ? 48 : 32;
  remove_->setFixedSize(side, side);
  connect(remove_, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
    if (onRemove) onRemove();
  });
  row->addWidget(remove_, 0, Qt::AlignVCenter);
  // The bar is not part of the layout, so it takes no room from the text. resizeEvent() places it.
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(3);
  // Has to come last, as it writes to every child widget made above.
  render();
}

void ComposeAttachmentChip::setAttachment(const ComposeAttachment& attachment) {
  // The run passes every entry on at each change, so this comparison keeps chips whose entry is
  // the same from being rendered again.
  if (attachment == attachment_) return;
  attachment_ = attachment;
  render();
}

// An error comes before progress, and progress before size. A share of 0.374 reads as 37 %, and an
// entry of unknown size gives an empty text, for which render() hides the line.
QString ComposeAttachmentChip::statusText() const {
  const ComposeAttachment& a = attachment_;
  if (a.error) return *a.error;
  if (a.isUploading())
    return u"Uploading… "_s + QString::number(std::lround(a.progress * 100)) + u" %"_s;
  const std::optional<qint64> size = a.upload ? std::optional(a.upload->size) : a.size;
  return size ? formatBytes(*size) : QString();
}

// Brings all child widgets in line with attachment_, so it can be run again at any time. The
// background and outline are left to paintEvent(), which the update() at the end asks for.
void ComposeAttachmentChip::render() {
  const bool failed = attachment_.isFailed();
  const ui::ThemeColor accent = failed ? &ui::ColorScheme::error : &ui::ColorScheme::onSurfaceVariant;
  // The MIME type is known only once the upload has finished; until then the file name is all
  // there is to choose an icon by.
  icon_->setIcon(failed ? ui::Icon::ErrorOutline
                        : fileTypeIcon(attachment_.upload ? attachment_.upload->mimeType
                                                          : QString(),
                                       attachment_.name));
  icon_->setColor(accent);
  name_->setText(attachment_.name);
  const QString status = statusText();
  status_->setText(status);
  status_->setColor(accent);
  status_->setVisible(!status.isEmpty());
  remove_->setToolTip(ui::plainToolTip(u"Remove "_s + attachment_.name));
  remove_->setAccessibleName(u"Remove "_s + attachment_.name);
  const bool uploading = attachment_.isUploading();
  bar_->setVisible(uploading);
  if (uploading) {
    // Still at 0 the bar moves without a level: nothing is known yet.
    if (attachment_.progress <= 0) {
      bar_->setRange(0, 0);
    } else {
      // The range is set before the value because the bar may still have the empty range from
      // progress 0, which would not accept it. A share of 0.374 becomes step 374 of 1000.
      bar_->setRange(0, kBarSteps);
      bar_->setValue(int(std::lround(attachment_.progress * kBarSteps)));
    }
  }
  setAccessibleName(status.isEmpty() ? attachment_.name : attachment_.name + u", "_s + status);
  // The name and status column keeps its old size hint otherwise: a longer reason than
  // "Uploading… 0 %" was cut at the width the chip had while it uploaded.
  for (QLayout* inner : layout()->findChildren<QLayout*>()) inner->invalidate();
  updateGeometry();
  update();
}

void ComposeAttachmentChip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The icon and text colours come from the theme, so they are set again when the palette or style
  // changes.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) render();
}

void ComposeAttachmentChip::paintEvent(QPaintEvent*) {
  const auto& colors = ui::activeTheme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool failed = attachment_.isFailed();
  QPainterPath outline;
  // The half pixel inset puts the middle of the one pixel line on pixel centres, so the outline
  // stays wholly inside the widget instead of losing its outer half.
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  QColor fill = failed ? colors.errorContainer : colors.surfaceContainerLow;
  if (failed) fill.setAlphaF(0.5);
  p.fillPath(outline, fill);
  p.setPen(QPen(failed ? colors.error : colors.outline, 1));
  p.drawPath(outline);
}

void ComposeAttachmentChip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bar runs along the bottom edge, inside the rounded corners.
  bar_->setGeometry(0, height() - 3, width(), 3);
  // A child widget is not cut by the outline its parent paints, so the bar gets a mask of the same
  // rounded shape. The mask counts from the bar's own corner, hence the shift: in a chip 44 high
  // the outline moves up by 41.
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  bar_->setMask(QRegion(clip.toFillPolygon().toPolygon()).translated(0, -(height() - 3)));
}


// ---- the run of chips ------------------------------------------------------------------------

ComposeAttachmentRun::ComposeAttachmentRun(ComposeUploads* uploads, QWidget* parent)
    : QWidget(parent), uploads_(uploads) {
  connect(uploads_, &ComposeUploads::changed, this, &ComposeAttachmentRun::showEntries);
}

// Runs at every changed(). The chips keep the order of the entries, so chip i always shows entry i
// when this returns.
void ComposeAttachmentRun::showEntries() {
  const QList<ComposeAttachment> entries = uploads_->attachments();
  const QList<int> keys = uploads_->keys();
  // An entry is found by its key when a button is pressed: others may have gone by then.
  auto indexOf = [this](int key) { return int(uploads_->keys().indexOf(key)); };
  // Chips are made again only when entries come or go; progress updates them in place.
  if (chips_.size() != entries.size()) {
    // Deletion is put off because this can run inside the click of the very chip being dropped.
    // Hiding it at once matters too: place() skips hidden widgets, and the old chip is still a
    // child until the event loop deletes it.
    for (ComposeAttachmentChip* chip : chips_) {
      chip->hide();
      chip->deleteLater();
    }
    chips_.clear();
    for (int i = 0; i < entries.size(); ++i) {
      const int key = keys[i];
      auto* chip = new ComposeAttachmentChip(
          entries[i], [this, indexOf, key] { uploads_->remove(indexOf(key)); }, this);
      chips_.append(chip);
      // A child made after its parent was shown stays hidden until told otherwise, and place()
      // would leave it out.
      chip->show();
    }
  }
  for (int i = 0; i < entries.size(); ++i) chips_[i]->setAttachment(entries[i]);
  setVisible(!entries.isEmpty());
  relayout();
}

// Asks the parent for a new height and also places the chips right away, since no resize event
// follows when the size stays the same.
void ComposeAttachmentRun::relayout() {
  updateGeometry();
  place(width(), true);
}

void ComposeAttachmentRun::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(width(), true);
}

// Fills lines from the left and returns the height used; without `apply` it only measures, which
// the size hints need. At width 332 the room is 300: chips of 140, 140 and 100, each 44 high,
// start at x 16 and 164, and the third would reach 412, past 316, so it wraps to y 12 + 44 + 8 =
// 64. The result is 108.
int ComposeAttachmentRun::place(int width, bool apply) const {
  int x = kSide;
  int y = kTop;
  int line = 0;
  bool any = false;
  const int room = std::max(0, width - 2 * kSide);
  // Goes through the direct children rather than chips_, so any other visible widget put into the
  // run flows along with them.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isHidden()) continue;
    any = true;
    QSize size = w->sizeHint().boundedTo(w->maximumSize());
    size.setWidth(std::min(size.width(), room));
    // The first widget of a line never wraps, or one as wide as the room would leave an empty line
    // above it.
    if (x > kSide && x + size.width() > kSide + room) {
      x = kSide;
      y += line + kGap;
      line = 0;
    }
    if (apply) w->setGeometry(x, y, size.width(), size.height());
    x += size.width() + kGap;
    line = std::max(line, size.height());
  }
  // With nothing visible the height is 0, without even the top margin.
  return any ? y + line : 0;
}


// ---- the original's attachments --------------------------------------------------------------

OriginalAttachmentsRow::OriginalAttachmentsRow(QWidget* parent) : QWidget(parent) {
  const auto& text = ui::activeTheme().text;
  auto* originals = new QHBoxLayout(this);
  originals->setContentsMargins(16, 8, 16, 8);
  originals->setSpacing(16);
  originals->addWidget(new ui::IconView(compose_icons::attachFile, 24,
                                        &ui::ColorScheme::onSurfaceVariant, this));
  auto* originalsText = new QVBoxLayout;
  title_ = new ui::TextLabel(QString(), text.bodyLarge, this);
  names_ = new ui::TextLabel(QString(), text.bodyMedium, this);
  names_->setColor(&ui::ColorScheme::onSurfaceVariant);
  names_->setMaxLines(2);
  originalsText->addWidget(title_);
  originalsText->addWidget(names_);
  // The stretch gives the text all spare width, which keeps the switch at the right edge.
  originals->addLayout(originalsText, 1);
  // The row doesn't react to the switch itself; the owner reads it or connects to it through
  // includeSwitch().
  switch_ = new ui::Switch(this);
  switch_->setObjectName(u"qpIncludeOriginals"_s);
  switch_->setCheckable(true);
  originals->addWidget(switch_);
}

void OriginalAttachmentsRow::setTitle(const QString& title) { title_->setText(title); }

// Replaces the names shown before. An empty list leaves an empty text, and hiding the row is up to
// its owner.
void OriginalAttachmentsRow::setAttachments(const QList<Attachment>& listed) {
  QStringList names;
  for (const Attachment& a : listed) names.append(a.filename);
  names_->setText(names.join(u", "));
}

}  // namespace qp
