#include "features/message/body/html_mail_body.h"

#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "features/message/body/image_loader.h"
#include "features/message/body/image_placeholders.h"
#include "features/message/body/link_texts.h"
#include "features/message/link_safety.h"
#include "platform/async/run_later.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// The light page a body is drawn on in the dark theme.
constexpr QColor kDarkThemePage(0xFA, 0xFA, 0xF7);
constexpr int kPagePadding = 16;
// The engine rounds a full-width table's columns a pixel or two past the pane: not worth a
// scroll bar.
constexpr int kOverflowSlack = 4;


const ui::Theme& bodyTheme() {
  return ui::activeTheme().isDark() ? QuillpostTheme::light() : ui::activeTheme();
}

// The room of an image that is not fetched: its placeholder by its declared size, as wide as
// its box allows when it declares no width.
SlotBox heldBackBox(const HtmlImage& image) {
  const auto b = blockedImagePlaceholder(image.width, image.height, int(kMaxLength));
  if (b.kind == BlockedImageBox::Kind::nothing) return {};
  if (b.kind == BlockedImageBox::Kind::inlineBox)
    return {SlotBox::Kind::inlineBox, QSizeF(b.width, b.height)};
  return {SlotBox::Kind::box, QSizeF(b.width, b.height), !image.width};
}

// The room of an image loading or failed: its ring or icon.
SlotBox statusBox() {
  return {SlotBox::Kind::inlineBox, QSizeF(kImageStatusSize, kImageStatusSize)};
}

struct Prepared {
  PreparedHtml html;
  std::unique_ptr<HtmlLayout> layout;
};

// Whether a job elsewhere is still wanted: its body still shows that HTML and the application
// is not quitting.
bool wanted(const std::shared_ptr<std::atomic<bool>>& cancel) {
  return !cancel->load() && !layoutThreadsStopped();
}

// The layout of `html`, made and laid out unless it stopped being wanted meanwhile, at the
// body's width once it is parsed: a body is often made before its pane has given it a width,
// and the width it gets meanwhile spares a whole layout at a guessed one. Frozen: a large
// body takes a new layout for a new width anyway, and keeps only its drawing.
std::unique_ptr<HtmlLayout> laidOut(const std::shared_ptr<std::atomic<bool>>& cancel,
                                    const QString& html, const LayoutLook& look,
                                    QList<SlotBox> boxes, const std::atomic<int>& width) {
  if (!wanted(cancel)) return nullptr;
  auto layout = std::make_unique<HtmlLayout>(html, look, std::move(boxes));
  if (!wanted(cancel)) return nullptr;
  layout->render(width.load());
  layout->freeze();
  return layout;
}

// Lets a large body's layout go on the layout thread: freeing the engine's tree of the largest
// holds a thread for about a quarter of a second. A small one goes at once. There, what it and
// whatever went before it freed goes back to the system (the allocator keeps it otherwise).
void letGo(std::unique_ptr<HtmlLayout> layout, bool large) {
  if (!large) return;
  runOnLayoutThread([held = std::shared_ptr<HtmlLayout>(std::move(layout))]() mutable {
    held.reset();
    releaseFreedMemory();
  });
}

}  // namespace

HtmlMailBody::HtmlMailBody(const QString& html, LinkHandler onLink, bool remoteImagesBlocked,
                           QWidget* parent)
    : QWidget(parent),
      html_(html),
      onLink_(std::move(onLink)),
      remoteImagesBlocked_(remoteImagesBlocked) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Selection, copying, the links by Tab and the screen reader's view of the text; a click
  // into the text gives it the keyboard, as the text of a page does.
  interaction_ = new BodyInteraction(this, [this](int link) { activateLink(link); });
  interaction_->setLinkFinder([this](QPointF at) { return layout_ ? layout_->linkAt(at) : -1; });
  interaction_->setRevealer([this](const QRectF& box) { revealSideways(box); });
  interaction_->setLinkAddresses([this](int link) {
    return link < prepared_.links.size() ? prepared_.links[link].address.trimmed() : QString();
  });
  loader_ = new ImageLoader(this);
  connect(loader_, &ImageLoader::progressed, this, [this](int index, double fraction) {
    if (index >= slots_.size() || slots_[index].state != ImageState::loading) return;
    slots_[index].fraction = fraction;
    slotChanged(index, false);
  });
  connect(loader_, &ImageLoader::finished, this, [this](int index, const QImage& picture) {
    if (index >= slots_.size()) return;
    Slot& slot = slots_[index];
    slot.state = picture.isNull() ? ImageState::failed : ImageState::loaded;
    slot.picture = picture;
    slotChanged(index, true);
  });
  connect(loader_, &ImageLoader::replyEnded, this, &HtmlMailBody::startNextImages);
  scrollBar_ = new QScrollBar(Qt::Horizontal, this);
  scrollBar_->hide();
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this] {
    interaction_->setOrigin(documentOrigin());
    update();
  });
  preparingSpinner_ = new ui::CircularProgress(20, 2, this);
  preparingSpinner_->hide();
  rebuild();
}

HtmlMailBody::~HtmlMailBody() {
  if (cancel_) cancel_->store(true);
  ++generation_;
  waiting_.clear();
  loader_->cancelAll();
  letGo(std::move(layout_), large_);
}

void HtmlMailBody::setHtml(const QString& html) {
  if (html == html_) return;
  html_ = html;
  rebuild();
}

LayoutLook HtmlMailBody::look() const {
  const ui::Theme& theme = bodyTheme();
  LayoutLook look;
  look.font = theme.text.bodyMedium.font;
  look.text = theme.colors.onSurface;
  look.page = prepared_.page.value_or(dark_ ? kDarkThemePage : theme.colors.surface);
  // Where a mail's own page or cell is dark, its links take the dark theme's primary.
  look.linkColors = {theme.colors.primary, QuillpostTheme::dark().colors.primary};
  return look;
}

void HtmlMailBody::rebuild() {
  if (cancel_) cancel_->store(true);
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  ++generation_;
  ++layoutGeneration_;
  loader_->cancelAll();
  waiting_.clear();
  slots_.clear();
  letGo(std::move(layout_), large_);
  syncInteraction();
  linkTexts_.reset();
  preparing_ = laying_ = relayoutQueued_ = false;
  scrollBar_->setValue(0);
  dark_ = ui::activeTheme().isDark();
  const ui::Theme& theme = bodyTheme();
  const QColor page = dark_ ? kDarkThemePage : theme.colors.surface;
  const HtmlLimits limits;
  large_ = html_.size() > kPreparedAsideAbove;
  std::optional<PreparedHtml> preparedHere;
  if (!large_) {
    preparedHere = prepareHtml(html_, limits, page);
    if (!preparedHere->usable || preparedHere->layoutWork <= kLaidOutAsideAbove) {
      present(std::move(*preparedHere));
      return;
    }
    // Few characters but much work for the engine: laid out elsewhere, as a large body is.
    large_ = true;
  } else if (!withinHtmlLimits(html_, limits)) {
    present({});
    return;
  }
  // Parsing and laying out a large body takes longer than a turn: both happen on a layout
  // thread (they are pure) while the body shows a spinner, and are shown only if it is still
  // this body's HTML.
  prepared_ = {};
  prepared_.usable = true;
  preparing_ = true;
  preparingSpinner_->show();
  fitHeight();
  layoutWidth_->store(viewportWidth_ > 0 ? viewportWidth_ : 600);
  LayoutLook look = this->look();
  auto promise = std::make_shared<QPromise<std::shared_ptr<Prepared>>>();
  auto* watcher = new QFutureWatcher<std::shared_ptr<Prepared>>(this);
  connect(watcher, &QFutureWatcher<std::shared_ptr<Prepared>>::finished, this,
          [this, watcher, generation = generation_] {
            watcher->deleteLater();
            if (watcher->future().resultCount() == 0) return;
            std::shared_ptr<Prepared> result = watcher->result();
            if (generation != generation_) {
              letGo(std::move(result->layout), true);
              return;
            }
            preparing_ = false;
            preparingSpinner_->hide();
            present(std::move(result->html));
            if (!prepared_.usable) {
              Q_EMIT refused();
              return;
            }
            adopt(std::move(result->layout));
          });
  watcher->setFuture(promise->future());
  promise->start();
  runOnLayoutThread([promise, cancel = cancel_, html = html_, preparedHere, page, limits,
                     width = layoutWidth_, look]() mutable {
    if (!wanted(cancel)) {
      promise->finish();
      return;
    }
    auto result = std::make_shared<Prepared>();
    result->html = preparedHere ? std::move(*preparedHere) : prepareHtml(html, limits, page);
    if (result->html.usable) {
      look.page = result->html.page.value_or(look.page);
      // An image about to load keeps the room of its placeholder until it arrives.
      QList<SlotBox> boxes;
      for (const HtmlImage& image : std::as_const(result->html.images))
        boxes.append(heldBackBox(image));
      result->layout = laidOut(cancel, result->html.html, look, boxes, *width);
      if (!result->layout) {
        promise->finish();
        return;
      }
    }
    promise->addResult(std::move(result));
    promise->finish();
  });
}

void HtmlMailBody::present(PreparedHtml prepared) {
  prepared_ = std::move(prepared);
  preparingSpinner_->hide();
  slots_.clear();
  for (const HtmlImage& image : prepared_.images) slots_.append({image});
  if (networkImages_ && !remoteImagesBlocked_) {
    int live = 0;
    for (int i = 0; i < slots_.size() && live < kMaxLiveImages; ++i) {
      if (slots_[i].image.kind != HtmlImage::Kind::remote) continue;
      ++live;
      slots_[i].state = ImageState::queued;
      waiting_.append(i);
    }
  }
  if (prepared_.usable && !large_) {
    // A small body is parsed at once and laid out as soon as it has its width.
    layout_ = std::make_unique<HtmlLayout>(prepared_.html, look(), slotBoxes());
    if (viewportWidth_ > 0) layout_->render(viewportWidth_);
    fitHeight();
    syncInteraction();
    update();
    Q_EMIT completed();
  } else {
    fitHeight();
  }
  startNextImages();
}

void HtmlMailBody::adopt(std::unique_ptr<HtmlLayout> layout) {
  std::unique_ptr<HtmlLayout> old = std::exchange(layout_, std::move(layout));
  if (layout_) {
    fitHeight();
    syncInteraction();
    update();
    if (layout_->renderedWidth() != viewportWidth_ && viewportWidth_ > 0) relayout();
  }
  // Last, so that what the old selection index, the parse and the pre-pass of this one freed
  // goes back to the system with the old layout's tree, off the window's thread.
  letGo(std::move(old), true);
  if (layout_) Q_EMIT completed();
}

void HtmlMailBody::relayout() {
  if (!layout_ && !large_) return;
  if (!large_) {
    layout_->setSlots(slotBoxes());
    layout_->render(std::max(viewportWidth_, 1));
    fitHeight();
    syncInteraction();
    update();
    return;
  }
  if (preparing_) return;  // it takes the latest width once parsed, else is laid out again
  if (laying_) {
    relayoutQueued_ = true;
    return;
  }
  // A large body is laid out again elsewhere; the old layout stays on screen meanwhile.
  laying_ = true;
  const int generation = ++layoutGeneration_;
  auto promise = std::make_shared<QPromise<std::shared_ptr<Prepared>>>();
  auto* watcher = new QFutureWatcher<std::shared_ptr<Prepared>>(this);
  connect(watcher, &QFutureWatcher<std::shared_ptr<Prepared>>::finished, this,
          [this, watcher, generation] {
            watcher->deleteLater();
            if (watcher->future().resultCount() == 0) return;
            if (generation != layoutGeneration_) {
              letGo(std::move(watcher->result()->layout), true);
              return;
            }
            laying_ = false;
            adopt(std::move(watcher->result()->layout));
            if (std::exchange(relayoutQueued_, false)) relayout();
          });
  watcher->setFuture(promise->future());
  promise->start();
  runOnLayoutThread([promise, cancel = cancel_, html = prepared_.html, look = look(),
                     boxes = slotBoxes(), width = layoutWidth_] {
    auto result = std::make_shared<Prepared>();
    result->layout = laidOut(cancel, html, look, boxes, *width);
    if (!result->layout) {
      promise->finish();
      return;
    }
    promise->addResult(std::move(result));
    promise->finish();
  });
}

QList<SlotBox> HtmlMailBody::slotBoxes() const {
  QList<SlotBox> boxes;
  boxes.reserve(slots_.size());
  for (int i = 0; i < slots_.size(); ++i) boxes.append(slotBox(i));
  return boxes;
}

SlotBox HtmlMailBody::slotBox(int index) const {
  const Slot& slot = slots_[index];
  switch (slot.state) {
    case ImageState::blocked:
      return heldBackBox(slot.image);
    // It keeps its room while it loads, so the text around it moves once, when it arrives.
    case ImageState::queued:
    case ImageState::loading: {
      SlotBox box = heldBackBox(slot.image);
      box.drawsAlt = false;  // only its ring is drawn in it
      return box;
    }
    case ImageState::failed:
      return statusBox();
    case ImageState::loaded: {
      QSizeF natural = QSizeF(slot.picture.size()) / slot.picture.devicePixelRatio();
      const auto& w = slot.image.width;
      const auto& h = slot.image.height;
      if (w && h) natural = QSizeF(*w, *h);
      else if (w && natural.width() > 0)
        natural = QSizeF(*w, natural.height() * *w / natural.width());
      else if (h && natural.height() > 0)
        natural = QSizeF(natural.width() * *h / natural.height(), *h);
      // A picture of a line or less stays as thin as it is; none grows past the longest length.
      return {SlotBox::Kind::picture, QSizeF(std::clamp(natural.width(), 0.0, kMaxLength),
                                             std::clamp(natural.height(), 0.0, 4 * kMaxLength))};
    }
  }
  return {};
}

void HtmlMailBody::paintSlot(QPainter& painter, int index, const QRectF& rect) const {
  if (index < 0 || index >= slots_.size()) return;
  const Slot& slot = slots_[index];
  switch (slot.state) {
    case ImageState::blocked:
      paintBlockedImage(painter, rect,
                        blockedImagePlaceholder(slot.image.width, slot.image.height,
                                                static_cast<int>(rect.width())),
                        slot.image.alt);
      break;
    case ImageState::queued:
    case ImageState::loading:
      paintImageProgress(painter, rect, slot.fraction);
      break;
    case ImageState::failed:
      paintImageError(painter, rect);
      break;
    case ImageState::loaded:
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(rect, slot.picture);
      painter.restore();
      break;
  }
}

void HtmlMailBody::slotChanged(int, bool resized) {
  if (!resized) {
    update();
    return;
  }
  if (relayoutQueued_ && !laying_) return;
  // One layout per turn, however many images changed in it.
  relayoutQueued_ = true;
  runLater(this, [this, generation = generation_] {
    if (generation != generation_) return;
    relayoutQueued_ = false;
    relayout();
  });
}

void HtmlMailBody::setNetworkImagesEnabled(bool enabled) {
  if (networkImages_ == enabled) return;
  networkImages_ = enabled;
  if (!enabled || remoteImagesBlocked_) return;
  int live = 0;
  bool resized = false;
  for (int i = 0; i < slots_.size() && live < kMaxLiveImages; ++i) {
    if (slots_[i].image.kind != HtmlImage::Kind::remote) continue;
    ++live;
    if (slots_[i].state != ImageState::blocked) continue;
    slots_[i].state = ImageState::queued;
    waiting_.append(i);
    resized = true;
  }
  if (resized) slotChanged(-1, true);
  startNextImages();
}

void HtmlMailBody::startNextImages() {
  while (loader_->inFlight() < kImagesInFlight && !waiting_.isEmpty()) {
    const int index = waiting_.takeFirst();
    if (index >= slots_.size() || slots_[index].state != ImageState::queued) continue;
    Slot& slot = slots_[index];
    slot.state = loader_->load(index, slot.image.source) ? ImageState::loading : ImageState::failed;
    slotChanged(index, slot.state == ImageState::failed);
  }
}

int HtmlMailBody::imageRequests() const { return loader_->requests(); }

int HtmlMailBody::imagesInFlight() const { return loader_->inFlight(); }

int HtmlMailBody::imagesLoaded() const {
  return int(std::count_if(slots_.begin(), slots_.end(),
                           [](const Slot& s) { return s.state == ImageState::loaded; }));
}

int HtmlMailBody::imagesPending() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
    return s.state == ImageState::queued || s.state == ImageState::loading;
  }));
}

QString HtmlMailBody::imageLabel(int index) const {
  if (index < 0 || index >= slots_.size()) return {};
  return slots_[index].state == ImageState::failed ? u"Image could not be loaded"_s : QString();
}

std::optional<QColor> HtmlMailBody::pageColor() const {
  if (prepared_.page) return prepared_.page;
  if (dark_) return kDarkThemePage;
  return std::nullopt;
}

int HtmlMailBody::padding() const { return pageColor() ? kPagePadding : 0; }

QPointF HtmlMailBody::documentOrigin() const {
  return QPointF(padding() - scrollBar_->value(), padding());
}

QSize HtmlMailBody::documentSize() const {
  syncWidth();
  return layout_ ? layout_->size() : QSize();
}

QList<TextRun> HtmlMailBody::textRuns() const {
  syncWidth();
  return layout_ ? layout_->textRuns() : QList<TextRun>();
}

namespace {

// The engine drops the blanks where it breaks a line, so only words count as places.
bool isWord(const TextRun& run) { return !run.rect.isEmpty() && !run.text.trimmed().isEmpty(); }

}  // namespace

int HtmlMailBody::readingPlaceAt(int y) const {
  const QList<TextRun> runs = textRuns();
  const qreal at = y - documentOrigin().y();
  // The first word on the line at `y`, else the nearest below it.
  int word = -1;
  int below = -1;
  qreal belowTop = 0;
  for (const TextRun& run : runs) {
    if (!isWord(run)) continue;
    ++word;
    if (run.rect.bottom() <= at) continue;
    if (run.rect.top() <= at) return word;
    if (below < 0 || run.rect.top() < belowTop) {
      below = word;
      belowTop = run.rect.top();
    }
  }
  return std::max(below, 0);
}

std::optional<int> HtmlMailBody::readingPlaceTop(int place) const {
  syncWidth();
  if (!layout_ || place < 0) return std::nullopt;
  int word = -1;
  for (const TextRun& run : layout_->textRuns()) {
    if (isWord(run) && ++word == place)
      return static_cast<int>(std::floor(run.rect.top() + documentOrigin().y()));
  }
  return std::nullopt;
}

QList<QRectF> HtmlMailBody::linkRects(int link) const {
  syncWidth();
  return layout_ ? layout_->linkRects(link) : QList<QRectF>();
}

QStringList HtmlMailBody::requested() const { return layout_ ? layout_->requested() : QStringList(); }

void HtmlMailBody::fitHeight() {
  const int pad = padding();
  int height = 2 * pad;
  const QSize document = documentSize();
  const bool wider =
      layout_ && viewportWidth_ > 0 && document.width() > viewportWidth_ + kOverflowSlack;
  if (preparing_) {
    height += kImageStatusSize + 8;
    preparingSpinner_->move((width() - kImageStatusSize) / 2, pad + 4);
  }
  height += std::clamp(document.height(), 0, kMaxHeight);
  // A mail wider than the pane scrolls sideways in its own bar, and opens at its start.
  scrollBar_->setVisible(wider);
  if (wider) {
    scrollBar_->setRange(0, document.width() - viewportWidth_);
    scrollBar_->setPageStep(viewportWidth_);
    scrollBar_->setSingleStep(24);
    height += scrollBar_->sizeHint().height();
    placeSideways();
  } else {
    scrollBar_->setValue(0);
  }
  if (this->height() != height || maximumHeight() != height) {
    setFixedHeight(height);
    updateGeometry();
  }
}

void HtmlMailBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  followWidth();
}

void HtmlMailBody::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeSideways();
}

void HtmlMailBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followScrollArea();
  placeSideways();
}

void HtmlMailBody::followScrollArea() {
  QScrollArea* area = nullptr;
  for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
    area = qobject_cast<QScrollArea*>(w);
  if (area == area_) return;
  if (area_) {
    area_->viewport()->removeEventFilter(this);
    disconnect(area_->verticalScrollBar(), nullptr, this, nullptr);
  }
  area_ = area;
  viewport_ = area_ ? area_->viewport() : nullptr;
  if (!area_) return;
  area_->viewport()->installEventFilter(this);
  connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &HtmlMailBody::placeSideways);
}

bool HtmlMailBody::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's own pointer: its area may be part way through its destruction here.
  if (event->type() == QEvent::Resize && viewport_ && watched == viewport_) placeSideways();
  return QWidget::eventFilter(watched, event);
}

// The sideways bar of a mail wider than the pane lies at the bottom of what the list shows of
// the body, and at the mail's end once that is in sight.
void HtmlMailBody::placeSideways() {
  if (scrollBar_->isHidden()) return;
  const int pad = padding();
  const int barHeight = scrollBar_->sizeHint().height();
  const int end = pad + std::clamp(layout_ ? layout_->size().height() : 0, 0, kMaxHeight);
  int y = end;
  if (area_ && isVisible()) {
    const QWidget* viewport = area_->viewport();
    const QRect seen = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
    if (!seen.isEmpty()) y = std::clamp(seen.bottom() + 1 - barHeight, std::min(pad, end), end);
  }
  scrollBar_->setGeometry(pad, y, viewportWidth_, barHeight);
}

void HtmlMailBody::wheelEvent(QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  const QPoint pixels = event->pixelDelta();
  // A tilt wheel turns sideways on its own; Shift turns an upright wheel sideways.
  const bool tilted = std::abs(angle.x()) > std::abs(angle.y());
  const bool shifted = !tilted && (event->modifiers() & Qt::ShiftModifier) && angle.y() != 0;
  if (scrollBar_->isHidden() || (!tilted && !shifted)) {
    event->ignore();
    return;
  }
  int delta = 0;
  if (!pixels.isNull()) {
    delta = tilted ? pixels.x() : pixels.y();
  } else {
    const int step = QApplication::wheelScrollLines() * scrollBar_->singleStep();
    delta = (tilted ? angle.x() : angle.y()) * step / 120;
  }
  scrollBar_->setValue(scrollBar_->value() - delta);
  event->accept();
}

void HtmlMailBody::followWidth() {
  if (!testAttribute(Qt::WA_Resized) && !isVisible()) return;  // no width of its own yet
  const int width = std::max(1, this->width() - 2 * padding());
  if (width == viewportWidth_) return;
  viewportWidth_ = width;
  layoutWidth_->store(width);
  relayout();
  fitHeight();
}

const HtmlLayout* HtmlMailBody::layout() const {
  syncWidth();
  return layout_.get();
}

void HtmlMailBody::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && ui::activeTheme().isDark() != dark_) rebuild();
}

void HtmlMailBody::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (const auto color = pageColor()) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(page, *color);
  }
  if (!layout_) return;
  const QPointF origin = documentOrigin();
  const QSize document = documentSize();
  const QRectF viewport(padding(), padding(), viewportWidth_, document.height());
  p.setClipRect(viewport.intersected(QRectF(event->rect())));
  p.translate(origin);
  const QRectF exposed = viewport.intersected(QRectF(event->rect())).translated(-origin);
  layout_->draw(p, exposed, [this](QPainter& painter, int index, const QRectF& r) {
    paintSlot(painter, index, r);
  });
  // The selection and the focused link's ring, which stands a little outside the text.
  p.resetTransform();
  const QRectF room = viewport.adjusted(-4, -4, 4, 4).intersected(QRectF(rect()));
  p.setClipRect(room.intersected(QRectF(event->rect())));
  interaction_->paint(p, QRectF(event->rect()), bodyTheme().colors);
}

QList<DrawnText> HtmlMailBody::drawnTexts() const {
  syncWidth();
  if (!layout_) return {};
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  QList<DrawnText> drawn;
  const QSize document = documentSize();
  layout_->draw(p, QRectF(QPointF(), document), {}, &drawn);
  const QPointF origin = documentOrigin();
  for (DrawnText& text : drawn) text.rect.translate(origin);
  return drawn;
}

// The cursor and the clicks are the interaction's; a failed image says so when pointed at.
void HtmlMailBody::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A failed image says so when pointed at.
  QString tip;
  if (layout_) {
    const QList<QRectF> slotRects = layout_->slotRects();
    for (int i = 0; i < slotRects.size(); ++i) {
      if (slotRects[i].translated(documentOrigin()).contains(at)) tip = imageLabel(i);
    }
  }
  setToolTip(tip);
  QWidget::mouseMoveEvent(event);
}

std::optional<QString> HtmlMailBody::linkTextOf(int link, std::optional<QPointF> at) const {
  if (!layout_ || link < 0 || link >= prepared_.links.size()) return std::nullopt;
  const QString address = prepared_.links[link].address.trimmed();
  const QUrl url(address);
  const auto normal = [](const QString& text) {
    return normalizeLinkText(text, BidiControls::keep);
  };
  QStringList readings{normal(layout_->shownLinkText(link, true)),
                       normal(layout_->shownLinkText(link, false)),
                       normal(layout_->drawnLinkText(link))};
  // What the reader sees where the link takes the click: text of another link or plain text
  // drawn over or under it is what the reader takes it for.
  const QList<QPointF> spots = at ? QList<QPointF>{*at} : layout_->linkSpots(link);
  QSet<int> seen;
  for (const QPointF& spot : spots) {
    const HtmlLayout::ShownAt there = layout_->shownAt(spot);
    if (there.link == link || there.text.isEmpty()) continue;
    if (there.link >= 0 && seen.contains(there.link)) continue;
    seen.insert(there.link);
    readings.append(normal(there.text));
  }
  if (linkTexts_) readings.append(linkTexts_->value(address));
  for (const QString& reading : std::as_const(readings)) {
    if (!reading.isEmpty() && linkTextMisleads(reading, url)) return reading;
  }
  for (const QString& reading : std::as_const(readings)) {
    if (!reading.isEmpty()) return reading;
  }
  return std::nullopt;
}

void HtmlMailBody::activateLink(int index) {
  if (index < 0 || index >= prepared_.links.size() || !onLink_) return;
  const HtmlLink& link = prepared_.links[index];
  if (!linkTexts_ && layout_) {
    // The map of the pure link check, over what the layout shows of each link.
    PreparedHtml shown;
    shown.links = prepared_.links;
    for (int i = 0; i < shown.links.size(); ++i) {
      shown.links[i].text = normalizeLinkText(layout_->shownLinkText(i, true), BidiControls::keep);
      shown.links[i].textWithoutAlts =
          normalizeLinkText(layout_->shownLinkText(i, false), BidiControls::keep);
    }
    linkTexts_ = linkTextsOf(shown);
  }
  const QString address = link.address;
  const std::optional<QString> linkText = linkTextOf(index, interaction_->clickedAt());
  onLink_(address, linkText ? std::optional<QString>(linkText->trimmed()) : std::nullopt)
      .then(this, [this, address](bool handled) {
        if (!handled && address.trimmed().startsWith(u'#')) {
          scrollToAnchor(address.trimmed().mid(1));
        }
        Q_EMIT linkHandled(address, handled);
      })
      .detach();
}

void HtmlMailBody::syncInteraction() {
  interaction_->setOrigin(documentOrigin());
  linkTexts_.reset();  // what shows of each link is the new layout's
  if (!layout_) {
    interaction_->setRuns({});
    return;
  }
  const QList<TextRun>& runs = layout_->textRuns();
  QList<FocusableLink> links = focusableLinks(runs);
  // A link of images only has no runs: its boxes come from the layout.
  QSet<int> withText;
  for (const FocusableLink& link : std::as_const(links)) withText.insert(link.link);
  for (int i = 0; i < prepared_.links.size(); ++i) {
    if (withText.contains(i)) continue;
    QList<QRectF> rects = layout_->linkRects(i);
    if (!rects.isEmpty()) links.append({i, std::move(rects), {}});
  }
  for (FocusableLink& link : links) {
    // Named as the link check reads it.
    if (const auto shown = linkTextOf(link.link)) link.text = shown->simplified();
  }
  std::sort(links.begin(), links.end(),
            [](const FocusableLink& a, const FocusableLink& b) { return a.link < b.link; });
  interaction_->setRuns(runs, std::move(links));
}

void HtmlMailBody::revealSideways(const QRectF& box) {
  if (!scrollBar_->isVisible()) return;
  const int left = scrollBar_->value();
  if (box.left() < left) scrollBar_->setValue(int(std::floor(box.left())) - 8);
  else if (box.right() > left + viewportWidth_)
    scrollBar_->setValue(int(std::ceil(box.right())) - viewportWidth_ + 8);
}

void HtmlMailBody::scrollToAnchor(const QString& name) {
  if (!layout_) return;
  const auto at = layout_->anchorPosition(QUrl::fromPercentEncoding(name.toUtf8()));
  if (!at) return;
  if (scrollBar_->isVisible()) scrollBar_->setValue(static_cast<int>(at->x()));
  const QPoint inBody = (*at + documentOrigin()).toPoint();
  // A height just laid out may not have reached the list's range yet.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // The body never scrolls up and down itself: the message view's list around it does.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
      area->verticalScrollBar()->setValue(mapTo(area->widget(), inBody).y());
      return;
    }
  }
}

}  // namespace qp
