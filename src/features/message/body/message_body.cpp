/*
 * Shows mail bodies in text browsers that neither open links nor fetch resources themselves. For
 * HTML, rebuild has the markup prepared, present fills the document and makes one slot per image,
 * and layoutImages gives each image a size and a drawing that follow its slot's state. Downloads
 * and decoding change that state and return to the document through refreshImage, which gathers
 * changes into one edit. Plain text is instead appended in pieces, one per turn. In both bodies
 * rebuild raises a generation counter, and queued work compares it with the value it captured, so
 * results for replaced content are dropped.
 */
#include "features/message/body/message_body.h"

#include "core/theme/colors.h"
#include "core/theme/quillpost_theme.h"
#include "features/message/body/body_text.h"
#include "features/message/link_safety.h"
#include "platform/async/run_later.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QHBoxLayout>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// Checked while a download runs, against both the bytes received and the total the server
// announces; a reply past it is aborted and its image ends as failed.
constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;
// Compared with the size the reader reports before any pixels are decoded, so a small file cannot
// unfold into a huge bitmap. 8000 by 5000 is exactly the limit and still passes.
constexpr qint64 kMaxImagePixels = 40'000'000;
constexpr int kMaxRedirects = 5;
// Wider images are decoded at this width: no body shows them wider.
constexpr int kMaxDecodedWidth = 2048;
// Side of the square that stands for a queued, loading or failed image, and of the icon in a full
// placeholder box.
constexpr int kStatusIconSize = 20;
// A paragraph of a plain-text body costs about as much to build as this many characters.
constexpr qsizetype kParagraphCost = 48;
// The light page a body is drawn on in the dark theme.
constexpr QColor kDarkThemePage(0xFA, 0xFA, 0xF7);

// In the dark theme a body still lies on a light page, so its text, links and icons need the light
// theme's colors to be readable there. What is drawn on the page takes its colors from here, not
// from the active theme.
const ui::Theme& bodyTheme() {
  return ui::activeTheme().isDark() ? QuillpostTheme::light() : ui::activeTheme();
}

// Asked for an image's first address and again for every redirect target, so a redirect cannot
// lead to another scheme. An address without a scheme fails too.
bool isWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

// Remote images go out with no cookies and no credentials of the account.
class NoCookies final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

// Reads the number out of an address such as qp-text:3, which gives 3. Another scheme or a path
// that is no number gives -1. A negative number in the path comes back as it is, so callers check
// both ends of the range.
int indexIn(const QUrl& url, const char* scheme) {
  if (url.scheme() != QLatin1StringView(scheme)) return -1;
  bool ok = false;
  const int index = url.path().toInt(&ok);
  return ok ? index : -1;
}

// Only the common web formats are decoded from the network, never whatever plug-in matches.
QImage decodeImage(QByteArray bytes) {
  static const QList<QByteArray> kAllowed = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  // The format is taken from the bytes themselves; the type a server declares plays no part.
  const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
  // Back to the first byte, so that the reader meets the header wherever the format probe left the
  // buffer.
  if (!kAllowed.contains(format) || !buffer.seek(0)) return {};
  QImageReader reader(&buffer, format);
  // Without this the reader could turn to another plug-in when the named one does not fit, which
  // would get round the list above.
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  // The product is taken in 64 bits, since two large sides overflow an int. A null image from here
  // reaches decoded, which marks the slot failed.
  if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels) return {};
  if (size.width() > kMaxDecodedWidth) {
    // The height passed is the picture's own, so only the width limits the result: 4096 by 3000 is
    // decoded at 2048 by 1500.
    reader.setScaledSize(size.scaled(kMaxDecodedWidth, size.height(), Qt::KeepAspectRatio));
  }
  return reader.read();
}

// The only work of the body off the window's thread: it touches nothing but its own bytes.
QFuture<QImage> decodeElsewhere(QByteArray bytes) {
  // Shared because the pool's task is held in a copyable std::function, while a QPromise can only
  // be moved.
  auto promise = std::make_shared<QPromise<QImage>>();
  QFuture<QImage> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, bytes]() {
    promise->addResult(decodeImage(bytes));
    promise->finish();
  });
  return future;
}

void lockDocument(QTextDocument* document) {
  // Resources the document cannot find itself would otherwise go to a global provider.
  document->setResourceProvider([](const QUrl&) { return QVariant(); });
}

}  // namespace

// Picks one of three forms: nothing for a tracking pixel, a small inline box for a narrow image,
// else a box in the text's width. With 600 available, an image without sizes gets 600 by 64, and
// one of 300 by 400 gets 300 by 160.
BlockedImageBox blockedImagePlaceholder(std::optional<double> width, std::optional<double> height,
                                        int availableWidth) {
  BlockedImageBox box;
  if (isTrackingPixel(width, height)) return box;
  if (width && *width < kInlinePlaceholderBelow) {
    box.kind = BlockedImageBox::Kind::inlineBox;
    box.width = qRound(*width);
    box.height = qRound(std::min(height.value_or(*width), kMaxLength));
    // The icon takes seven tenths of the shorter side, cut to whole pixels: a box of 24 by 24 gets
    // an icon of 16. Without a height the box is square.
    box.iconSize = static_cast<int>(0.7 * std::min(box.width, box.height));
    return box;
  }
  box.kind = BlockedImageBox::Kind::box;
  // At least one pixel, so that a body with no width yet does not ask for an empty or negative
  // image.
  const int available = std::max(availableWidth, 1);
  box.fullWidth = !width || *width >= available;
  box.width = width ? std::min(qRound(*width), available) : available;
  // A declared height is kept between 48 and 160, so a blocked banner does not push the text far
  // down and a thin one still has room for its icon.
  box.height = height ? std::clamp(qRound(*height), 48, 160) : 64;
  box.iconSize = kStatusIconSize;
  return box;
}

QImage paintBlockedImage(const BlockedImageBox& box, const QString& alt, qreal ratio) {
  if (box.kind == BlockedImageBox::Kind::nothing) return {};
  const ui::Theme& theme = bodyTheme();
  // The bitmap is made in device pixels and the drawing below works in logical ones: a box of 100
  // by 64 at ratio 2 is a bitmap of 200 by 128.
  QImage image(QSize(box.width, box.height) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor muted = theme.colors.onSurfaceVariant;
  const QRectF rect(0, 0, box.width, box.height);
  if (box.kind == BlockedImageBox::Kind::inlineBox) {
    const QPixmap icon = ui::Icons::pixmap(ui::Icon::Image, box.iconSize, muted, ratio);
    p.drawPixmap(QPointF((box.width - box.iconSize) / 2.0, (box.height - box.iconSize) / 2.0),
                 icon);
    return image;
  }
  QPainterPath path;
  path.addRoundedRect(rect, 8, 8);
  p.fillPath(path, theme.colors.surfaceContainerHighest);
  const QString text = alt.trimmed();
  const QFont font = theme.text.bodySmall.font;
  const QFontMetricsF metrics(font);
  // Twelve pixels are held back: 4 above the icon, 4 between icon and text, 4 below. A box 64 high
  // with a 20 pixel icon so leaves up to 32 for the alt.
  const qreal textHeight = text.isEmpty() ? 0 : std::min(2 * metrics.lineSpacing(),
                                                          box.height - box.iconSize - 12.0);
  // Centers icon and text as one group. In a box 64 high, 32 of text puts the icon at 4; without
  // text it sits at 22.
  const qreal top = (box.height - box.iconSize - (text.isEmpty() ? 0 : 4 + textHeight)) / 2;
  p.drawPixmap(QPointF((box.width - box.iconSize) / 2.0, top),
               ui::Icons::pixmap(ui::Icon::Image, box.iconSize, muted, ratio));
  if (!text.isEmpty() && textHeight > 0) {
    // At most two lines, the last cut with an ellipsis.
    const qreal width = box.width - 16.0;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (int n = 0; n < 2; ++n) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // The line is the last when it is the second or reaches the end of the alt. It then takes
      // all the remaining text and lets elidedText cut it, which leaves a text that fits
      // unchanged.
      const bool last = n == 1 || line.textStart() + line.textLength() >= text.size();
      lines.append(last ? metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width)
                        : text.mid(line.textStart(), line.textLength()));
      if (last) break;
    }
    layout.endLayout();
    p.setFont(font);
    p.setPen(muted);
    qreal y = top + box.iconSize + 4;
    for (const QString& line : lines) {
      // A line that would cross the lower edge is dropped whole. In a box 48 high with lines of
      // 16, the first runs from 28 to 44 and the second, ending at 60, is left out.
      if (y + metrics.lineSpacing() > box.height) break;
      p.drawText(QRectF(8, y, width, metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignTop,
                 line.trimmed());
      y += metrics.lineSpacing();
    }
  }
  return image;
}

LockedTextBrowser::LockedTextBrowser(QWidget* parent) : QTextBrowser(parent) {
  // A click then only emits anchorClicked; the browser does not navigate, and the owner decides
  // what the address means.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  // No bars are needed, because the owner gives the browser the height of its document and the
  // view around it scrolls.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  // The viewport stays unfilled so that the page HtmlMailBody paints behind it shows through.
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  lockDocument(document());
}

namespace {

// Whether a browser's resize lays its document out again. A hidden widget's resize arrives
// without its old size, so Qt would lay all of it out again for a new height alone (the body's
// own, once it knows its document's height); only a new width changes the lines.
bool relayoutsFor(QTextBrowser* browser, QResizeEvent* event, int& laidOutWidth) {
  const int width = event->size().width();
  // An unset page size means the document has not been laid out yet, so even a resize to the known
  // width must go through to Qt then.
  if (width == laidOutWidth && !browser->document()->pageSize().isNull()) return false;
  laidOutWidth = width;
  return true;
}

}  // namespace

// fitHeight sets a new height after a layout, and that resize comes back here. At an unchanged
// width it goes straight to the scroll area's handler, which skips the text layout and so ends the
// round.
void LockedTextBrowser::resizeEvent(QResizeEvent* event) {
  if (relayoutsFor(this, event, laidOutWidth_)) QTextBrowser::resizeEvent(event);
  else QAbstractScrollArea::resizeEvent(event);
}

QVariant LockedTextBrowser::loadResource(int, const QUrl& name) {
  // Whatever the document holds was added by the body itself; anything else is refused.
  requested_.append(name);
  // Listeners learn the name that was asked for, but cannot change the answer, which stays empty.
  Q_EMIT resourceRequested(name);
  return {};
}

namespace {

// The reading of a link's text the check goes by: with the alts a reader sees, unless only the
// text without any alt names another site. An image sized where the pre-pass does not look
// may be a pixel, so its alt must not turn a shown address into a phrase that claims none.
QString checkedText(const HtmlLink& link, const QUrl& url) {
  // Both halves of the condition matter: when the full text already misleads it is kept, and when
  // neither text does, the fuller one is kept too.
  if (!linkTextMisleads(link.text, url) && linkTextMisleads(link.textWithoutAlts, url))
    return link.textWithoutAlts;
  return link.text;
}

}  // namespace

// Keys are trimmed addresses, so a lookup must trim as well. Among several misleading texts for
// one address the last one stays, since each overwrites the entry.
QHash<QString, QString> linkTextsOf(const PreparedHtml& prepared) {
  QHash<QString, QString> map;
  for (const HtmlLink& link : prepared.links) {
    const QString address = link.address.trimmed();
    const QUrl url(address);
    const QString text = checkedText(link, url);
    if (address.isEmpty() || text.isEmpty()) continue;
    if (!map.contains(address) || linkTextMisleads(text, url)) map.insert(address, text);
  }
  return map;
}

HtmlMailBody::HtmlMailBody(const QString& html, LinkHandler onLink, QWidget* parent)
    : QWidget(parent), html_(html), onLink_(std::move(onLink)) {
  auto* layout = new QVBoxLayout(this);
  browser_ = new LockedTextBrowser(this);
  browser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(browser_);
  preparingSpinner_ = new ui::CircularProgress(20, 2, this);
  preparingSpinner_->hide();
  layout->addWidget(preparingSpinner_, 0, Qt::AlignHCenter);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HtmlMailBody::onAnchor);
  // The connection is to this one layout object, so present refills the browser's document and
  // does not replace it.
  connect(browser_->document()->documentLayout(),
          &QAbstractTextDocumentLayout::documentSizeChanged, this, &HtmlMailBody::fitHeight);
  // Comes last because it uses the browser, the spinner and the layout made above.
  rebuild();
}

HtmlMailBody::~HtmlMailBody() {
  ++generation_;  // an aborted reply starts no other
  waiting_.clear();
  // abort emits finished at once, so that handler runs inside this loop. The raised generation
  // makes it return before it touches the slots or the queue.
  for (Slot& slot : slots_) {
    if (slot.reply) slot.reply->abort();
  }
}

void HtmlMailBody::setHtml(const QString& html) {
  // A rebuild drops pictures already loaded, so setting the same text again must cost nothing.
  if (html == html_) return;
  html_ = html;
  rebuild();
}

// Turning images off only records the wish: queued and running downloads go on and loaded pictures
// stay. Turning them on queues the blocked remote images in document order, up to the limit.
void HtmlMailBody::setNetworkImagesEnabled(bool enabled) {
  if (networkImages_ == enabled) return;
  networkImages_ = enabled;
  if (!enabled) return;
  int live = 0;
  for (int i = 0; i < slots_.size() && live < kMaxLiveImages; ++i) {
    if (slots_[i].image.kind != HtmlImage::Kind::remote) continue;
    // Counted before the state is looked at, so images already loaded or under way use up the
    // limit too. Switching off and on again therefore reaches the same first images, and those
    // past the limit stay blocked.
    ++live;
    if (slots_[i].state != ImageState::blocked) continue;
    slots_[i].state = ImageState::queued;
    waiting_.append(i);
    refreshImage(i);
  }
  startNextImages();
}

int HtmlMailBody::imagesLoaded() const {
  return int(std::count_if(slots_.begin(), slots_.end(),
                           [](const Slot& s) { return s.state == ImageState::loaded; }));
}

// Becomes the image's tooltip in layoutImages. The empty answer for other states also clears a
// tooltip set earlier.
QString HtmlMailBody::imageLabel(int index) const {
  if (index < 0 || index >= slots_.size()) return {};
  return slots_[index].state == ImageState::failed ? u"Image could not be loaded"_s : QString();
}

int HtmlMailBody::contentWidth() const {
  // The browser's own width: its viewport follows it only once the browser's resize arrives,
  // after this widget's (the browser has no frame and no scroll bars).
  const qreal margin = browser_->document()->documentMargin();
  // A browser 600 wide with a document margin of 4 leaves 592. The lower bound of 1 keeps the
  // result apart from the -1 that marks a body not laid out.
  return std::max(1, static_cast<int>(browser_->width() - 2 * margin));
}

void HtmlMailBody::rebuild() {
  // Must come before the aborts: each abort runs the finished handler at once, and with the old
  // number it would lower the counter and start waiting images of the body being replaced.
  ++generation_;
  for (Slot& slot : slots_) {
    if (slot.reply) slot.reply->abort();
  }
  waiting_.clear();
  dirty_.clear();
  // Set by hand, because the handlers of the aborted replies return before they count themselves
  // out.
  inFlight_ = 0;
  // Kept so that changeEvent can tell a switch between dark and light from other palette changes.
  dark_ = ui::activeTheme().isDark();
  const ui::Theme& theme = bodyTheme();
  const QColor page = dark_ ? kDarkThemePage : theme.colors.surface;
  // Built from the links of the earlier body, so it must not outlive them.
  linkTexts_.reset();
  slots_.clear();
  preparing_ = false;

  QPalette palette = browser_->palette();
  palette.setColor(QPalette::Text, theme.colors.onSurface);
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Link, theme.colors.primary);
  palette.setColor(QPalette::Highlight, theme.colors.primaryContainer);
  palette.setColor(QPalette::HighlightedText, theme.colors.onPrimaryContainer);
  browser_->setPalette(palette);
  browser_->document()->setDefaultFont(theme.text.bodyMedium.font);
  // A short body is prepared and shown before rebuild returns. From the constructor, that is
  // before a caller can connect to any signal.
  if (html_.size() <= kPreparedAsideAbove) {
    present(prepareHtml(html_, {}, page));
    return;
  }
  // A body beyond the limits is never handed to the parser; present gets a blank result in its
  // place.
  if (!withinHtmlLimits(html_)) {
    present({});
    return;
  }
  // Parsing a large body takes longer than a turn: it is prepared on the thread pool (it is
  // pure) while the body stays empty, and shown only if it still is this body's HTML.
  prepared_ = {};
  // Only a finished preparation may count as a refusal, so the empty body counts as usable during
  // the wait.
  prepared_.usable = true;
  placeOnPage();
  preparing_ = true;
  preparingSpinner_->show();
  browser_->document()->clear();
  fitHeight();
  auto promise = std::make_shared<QPromise<PreparedHtml>>();
  auto* watcher = new QFutureWatcher<PreparedHtml>(this);
  connect(watcher, &QFutureWatcher<PreparedHtml>::finished, this,
          [this, watcher, generation = generation_] {
            watcher->deleteLater();
            // A newer rebuild has taken over, and preparing_ and the spinner now belong to it.
            if (generation != generation_) return;
            preparing_ = false;
            present(watcher->result());
            // Asked after present, which has by then put the new result into prepared_.
            if (!prepared_.usable) Q_EMIT refused();
          });
  // The future is set after the connection, so that a quick finish cannot be missed.
  watcher->setFuture(promise->future());
  promise->start();
  // The task holds its own copies of the HTML and the page color and never touches the widget,
  // which may be gone before it ends.
  QThreadPool::globalInstance()->start([promise, html = html_, page] {
    promise->addResult(prepareHtml(html, {}, page));
    promise->finish();
  });
}

void HtmlMailBody::present(PreparedHtml prepared) {
  prepared_ = std::move(prepared);
  placeOnPage();
  preparingSpinner_->hide();
  // Slots are added in the order of the prepared images, because the number in an image's address
  // is its index here. rebuild has emptied the list before.
  for (const HtmlImage& image : prepared_.images) slots_.append({image});
  // A document without a page size is not laid out: it is filled and its images are sized
  // first, then laid out once at the width it is shown at.
  QTextDocument* document = browser_->document();
  document->setPageSize(QSizeF(0, 0));
  document->setHtml(prepared_.usable ? prepared_.html : QString());
  lockDocument(document);
  // contentWidth never returns less than 1, so this value makes the next layoutImages visit every
  // image.
  laidOutWidth_ = -1;
  // Before the first resize there is no width to size images for; resizeEvent then does this work.
  if (sized_) {
    layoutImages();
    // The height of -1 leaves the page without an end, so the text is one long column and not cut
    // into pages.
    document->setPageSize(QSizeF(browser_->viewport()->width(), -1));
  }
  if (networkImages_) {
    // The flag is cleared first because the setter returns early when nothing changes; this way
    // the new slots are queued as the old ones were.
    networkImages_ = false;
    setNetworkImagesEnabled(true);
  }
  update();
  if (isComplete()) Q_EMIT completed();
}

// The size in the text follows the slot's state: a placeholder box while blocked, the picture's
// size once loaded, else the status icon. With only a width declared the height keeps the
// proportions, so a picture of 800 by 400 declared 200 wide is shown at 200 by 100; with only a
// height, the picture's own size counts.
QSizeF HtmlMailBody::imageSize(int index, int available) const {
  const Slot& slot = slots_[index];
  if (slot.image.kind == HtmlImage::Kind::blocked || slot.state == ImageState::blocked) {
    const auto box = blockedImagePlaceholder(slot.image.width, slot.image.height, available);
    return QSizeF(box.width, box.height);
  }
  if (slot.state == ImageState::loaded) {
    QSizeF natural = QSizeF(slot.picture.size()) / slot.picture.devicePixelRatio();
    if (slot.image.width && slot.image.height) natural = QSizeF(*slot.image.width, *slot.image.height);
    else if (slot.image.width && natural.width() > 0)
      natural = QSizeF(*slot.image.width, natural.height() * *slot.image.width / natural.width());
    // Both sides shrink by one factor: 1000 by 500 with 400 available becomes 400 by 200.
    if (natural.width() > available) natural *= available / natural.width();
    // A picture of a line or less stays as thin as it is; none grows past the longest length.
    return QSizeF(std::clamp(natural.width(), 0.0, kMaxLength),
                  std::clamp(natural.height(), 0.0, 4 * kMaxLength));
  }
  return QSizeF(kStatusIconSize, kStatusIconSize);
}

// Draws what imageSize measured. For a blocked image the measured width goes back in as the
// available one and yields the same box. A loaded picture is returned as decoded, and the size in
// its format scales it.
QImage HtmlMailBody::imageFor(int index, QSizeF size) const {
  const Slot& slot = slots_[index];
  const qreal ratio = devicePixelRatioF();
  if (slot.image.kind == HtmlImage::Kind::blocked || slot.state == ImageState::blocked) {
    const auto box = blockedImagePlaceholder(slot.image.width, slot.image.height,
                                             static_cast<int>(size.width()));
    return paintBlockedImage(box, slot.image.alt, ratio);
  }
  const ui::Theme& theme = bodyTheme();
  if (slot.state == ImageState::loaded) return slot.picture;
  QImage image(QSize(kStatusIconSize, kStatusIconSize) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (slot.state == ImageState::failed) {
    p.drawPixmap(0, 0, ui::Icons::pixmap(ui::Icon::BrokenImage, kStatusIconSize,
                                         theme.colors.onSurfaceVariant, ratio));
  } else {
    const QRectF ring(2, 2, kStatusIconSize - 4, kStatusIconSize - 4);
    p.setPen(QPen(ui::withAlpha(theme.colors.primary, 0.24), 2));
    p.drawEllipse(ring);
    p.setPen(QPen(theme.colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
    const double fraction = slot.fraction.value_or(0.25);
    // Qt counts arcs in sixteenths of a degree. The arc starts at the top and the minus sign turns
    // it clockwise: half loaded is -2880, or 180 degrees. An unknown share shows a quarter, and a
    // share of zero still shows a speck.
    p.drawArc(ring, 90 * 16, -static_cast<int>(360 * 16 * std::clamp(fraction, 0.02, 1.0)));
  }
  return image;
}

// Gives every image of the document its size at the current width and its drawing. Only an
// image whose size or drawing changed is touched: each edit lays its blocks out again.
void HtmlMailBody::layoutImages(const QSet<int>* only, int from) {
  // A set limits the pass to those images and a start position skips the text before it. Both are
  // ignored once the width has changed, since every size depends on it.
  if (slots_.isEmpty() || !sized_) return;
  const int width = contentWidth();
  if (width != laidOutWidth_) {  // the width moved on: every image
    only = nullptr;
    from = 0;
  } else if (!only && from < 0) {
    return;
  }
  laidOutWidth_ = width;
  QTextDocument* document = browser_->document();
  QTextCursor cursor(document);
  bool editing = false;
  for (QTextBlock block = document->findBlock(std::max(from, 0)); block.isValid();
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isImageFormat()) continue;
      QTextImageFormat image = format.toImageFormat();
      const QUrl name(image.name());
      const int index = indexIn(name, kImageScheme);
      // Skips images the body did not number, and numbers without a slot.
      if (index < 0 || index >= slots_.size() || (only && !only->contains(index))) continue;
      Slot& slot = slots_[index];
      const QSizeF size = imageSize(index, width);
      // The last test covers a document that was just filled and holds no drawing yet, even if
      // state and size match what the slot remembers.
      const bool redraw = slot.drawnState != slot.state || slot.drawnSize != size ||
                          slot.drawnFraction != slot.fraction ||
                          !document->resource(QTextDocument::ImageResource, name).isValid();
      if (redraw) {
        document->addResource(QTextDocument::ImageResource, name, imageFor(index, size));
        slot.drawnState = slot.state;
        slot.drawnSize = size;
        slot.drawnFraction = slot.fraction;
      }
      const bool inlineBox = (slot.image.kind == HtmlImage::Kind::blocked ||
                              slot.state == ImageState::blocked) &&
                             slot.image.width && *slot.image.width < kInlinePlaceholderBelow;
      const QString tip = imageLabel(index);
      if (image.width() == size.width() && image.height() == size.height() &&
          image.toolTip() == tip &&
          (!inlineBox || image.verticalAlignment() == QTextCharFormat::AlignMiddle)) {
        // The size is the same, so a repaint of this fragment is enough and the text around it
        // need not be laid out again. A moving progress ring takes this way.
        if (redraw) document->markContentsDirty(fragment.position(), fragment.length());
        continue;
      }
      image.setWidth(size.width());
      image.setHeight(size.height());
      image.setToolTip(tip);
      if (inlineBox) image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
      // The edit is opened at the first real change and closed after the loop, so many changed
      // images cost one layout and a pass without changes costs none.
      if (!editing) cursor.beginEditBlock();
      editing = true;
      // The selection covers just the image's fragment, so the new format does not spill onto the
      // text beside it.
      cursor.setPosition(fragment.position());
      cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(image);
    }
  }
  if (editing) cursor.endEditBlock();
}

void HtmlMailBody::refreshImage(int index) {
  if (index < 0 || index >= slots_.size()) return;
  dirty_.insert(index);
  // A turn is already queued and will take this index along. If rebuild empties the set meanwhile,
  // that turn simply handles what was added since, perhaps nothing.
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // One edit of the document per turn, however many images changed in it.
  runLater(this, [this] {
    refreshQueued_ = false;
    // Emptied before the layout runs, so that a change made from then on is kept for a new turn.
    const QSet<int> changed = std::exchange(dirty_, {});
    layoutImages(&changed);
  });
}

// Called when images are queued and whenever a download ends. An address that is refused does not
// count as in flight, so the loop goes straight on to the next one.
void HtmlMailBody::startNextImages() {
  while (inFlight_ < kImagesInFlight && !waiting_.isEmpty()) startLoading(waiting_.takeFirst());
}

void HtmlMailBody::decoded(int index, const QImage& picture) {
  if (index >= slots_.size()) return;
  Slot& done = slots_[index];
  done.state = picture.isNull() ? ImageState::failed : ImageState::loaded;
  done.picture = picture;
  refreshImage(index);
}

void HtmlMailBody::startLoading(int index) {
  Slot& slot = slots_[index];
  const QUrl url(slot.image.source);
  if (!isWebScheme(url)) {
    slot.state = ImageState::failed;
    refreshImage(index);
    return;
  }
  // Made for the first image that is really fetched, so a body without any has no network manager.
  if (!network_) {
    network_ = new QNetworkAccessManager(this);
    network_->setCookieJar(new NoCookies(network_));
    // Under this policy each redirect waits until redirectAllowed is emitted, which gives the
    // handler below the chance to look at the target first.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  }
  QNetworkRequest request(url);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  // Manual turns off Qt's own handling: no stored cookies are sent, none are saved, and
  // credentials cached for a server are not reused.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  // In milliseconds: a transfer that moves no data for 30 seconds is aborted and ends as a failed
  // image.
  request.setTransferTimeout(30'000);
  QNetworkReply* reply = network_->get(request);
  ++imageRequests_;
  ++inFlight_;
  slot.reply = reply;
  slot.state = ImageState::loading;
  connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    if (isWebScheme(target)) Q_EMIT reply->redirectAllowed();
    else reply->abort();
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, index, reply](qint64 received, qint64 total) {
            // The total is -1 while the server gives no length, so the bytes received are checked
            // as well. The abort leads to the finished handler, which marks the slot failed.
            if (received > kMaxImageBytes || total > kMaxImageBytes) {
              reply->abort();
              return;
            }
            if (index < slots_.size() && slots_[index].reply == reply && total > 0) {
              // The ring moves in steps of a twentieth: each step is an edit of the document.
              const double fraction = std::floor(20.0 * double(received) / double(total)) / 20;
              if (slots_[index].fraction != fraction) {
                slots_[index].fraction = fraction;
                refreshImage(index);
              }
            }
          });
  connect(reply, &QNetworkReply::finished, this, [this, index, reply, generation = generation_] {
    reply->deleteLater();
    // Drops replies of an earlier body and replies the slot no longer holds. Only past this point
    // may the counter and the slots be touched.
    if (generation != generation_ || index >= slots_.size() || slots_[index].reply != reply) return;
    // Counted out before the decoding, so the next download can start while this picture is still
    // being read. The slot stays in the loading state until decoded is called.
    --inFlight_;
    Slot& done = slots_[index];
    done.reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
      done.state = ImageState::failed;
      refreshImage(index);
    } else {
      // Decoded off the window's thread: a large picture takes longer than a frame.
      auto* watcher = new QFutureWatcher<QImage>(this);
      connect(watcher, &QFutureWatcher<QImage>::finished, this,
              [this, watcher, index, generation] {
                watcher->deleteLater();
                if (generation == generation_) decoded(index, watcher->result());
              });
      // The bytes are copied out of the reply, which is deleted soon after this handler.
      watcher->setFuture(decodeElsewhere(reply->readAll()));
    }
    startNextImages();
  });
  refreshImage(index);
}

void HtmlMailBody::fitHeight() {
  const qreal laidOut = browser_->document()->documentLayout()->documentSize().height();
  // Rounded up, so that a document 100.2 high gets 101 and its last line is not clipped.
  const int height = static_cast<int>(std::ceil(std::clamp<qreal>(laidOut, 0, kMaxHeight)));
  // An unchanged height ends the round of layout, resize and layout again.
  if (browser_->height() != height) {
    browser_->setFixedHeight(height);
    updateGeometry();
  }
}

void HtmlMailBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before the browser's own resize lays the document out at this width.
  sized_ = true;
  layoutImages();
}

void HtmlMailBody::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A rebuild loses the loaded pictures and fetches them anew if images are enabled, so it runs
  // only when dark and light really change places.
  if (event->type() == QEvent::PaletteChange && ui::activeTheme().isDark() != dark_) rebuild();
}

// The page color the mail brings goes first, then the light page of the dark theme. With neither
// there is no page: nothing is painted and the text gets no padding.
std::optional<QColor> HtmlMailBody::pageColor() const {
  if (prepared_.page) return prepared_.page;
  if (dark_) return kDarkThemePage;
  return std::nullopt;
}

// Must follow each change of prepared_ or dark_, because both decide the color. A page takes 16
// pixels on every side, which leaves the text 32 less in width.
void HtmlMailBody::placeOnPage() {
  const int padding = pageColor() ? 16 : 0;
  layout()->setContentsMargins(padding, padding, padding, padding);
  update();
}

void HtmlMailBody::paintEvent(QPaintEvent*) {
  const auto color = pageColor();
  if (!color) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath page;
  page.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(page, *color);
}

// The document's links carry only a number; the real address is looked up here, so the handler
// gets it as the mail wrote it.
void HtmlMailBody::onAnchor(const QUrl& url) {
  const int index = indexIn(url, kLinkScheme);
  if (index < 0 || index >= prepared_.links.size() || !onLink_) return;
  const HtmlLink& link = prepared_.links[index];
  // Built at the first tap and kept until the next rebuild, as many bodies are read without a tap.
  if (!linkTexts_) linkTexts_ = linkTextsOf(prepared_);
  // The map names the address; a link it lacks still brings its own shown text.
  const QString address = link.address;
  QString text =
      linkTexts_->value(address.trimmed(), checkedText(link, QUrl(address.trimmed()))).trimmed();
  // A link without readable text, such as a bare image, is passed on as having none, not as an
  // empty text.
  std::optional<QString> linkText;
  if (!text.isEmpty()) linkText = text;
  onLink_(address, linkText)
      .then(this, [this, address](bool handled) {
        // Only an anchor the handler declined is followed inside the body: #part looks for the
        // name part. The signal is sent in either case.
        if (!handled && address.trimmed().startsWith(u'#')) {
          scrollToAnchor(address.trimmed().mid(1));
        }
        Q_EMIT linkHandled(address, handled);
      })
      .detach();
}

void HtmlMailBody::scrollToAnchor(const QString& name) {
  if (name.isEmpty()) return;
  QTextDocument* document = browser_->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (!it.fragment().charFormat().anchorNames().contains(name)) continue;
      // The top of the whole paragraph is the target, so an anchor deep in a long one scrolls to
      // where that paragraph begins.
      const int y = static_cast<int>(document->documentLayout()->blockBoundingRect(block).top());
      // The body never scrolls itself: the message view's list around it does.
      for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
          // Mapped into the scrolled widget, a position is the bar's value as well, wherever the
          // bar stands now. The nearest scroll area above the body is used.
          const QPoint at = browser_->viewport()->mapTo(area->widget(), QPoint(0, y));
          area->verticalScrollBar()->setValue(at.y());
          return;
        }
      }
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------

PlainTextBody::PlainTextBody(const QString& text, LinkHandler onLink, QWidget* parent)
    : QTextBrowser(parent), text_(text), onLink_(std::move(onLink)) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  lockDocument(document());
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // Addresses are numbered as appendPiece adds them. No link text goes along, so the handler
    // judges by the address alone.
    const int index = indexIn(url, "qp-text");
    if (index < 0 || index >= addresses_.size() || !onLink_) return;
    onLink_(addresses_[index], std::nullopt).detach();
  });
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &PlainTextBody::fitHeight);
  rebuild();
}

QVariant PlainTextBody::loadResource(int, const QUrl&) { return {}; }

void PlainTextBody::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  rebuild();
}

void PlainTextBody::rebuild() {
  const ui::Theme& theme = ui::activeTheme();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, theme.colors.onSurface);
  setPalette(palette);
  // Not laid out before it has its width (a narrow guess costs more than the real one).
  if (laidOutWidth_ < 0) document()->setPageSize(QSizeF(0, 0));
  document()->setDefaultFont(theme.text.bodyLarge.font);
  clear();
  addresses_.clear();
  // Makes a piece still queued for the earlier text return without appending to this one.
  ++generation_;
  blocks_ = textBlocks(text_);
  next_ = {};
  // A cleared document still holds one empty paragraph, which the first line takes over; inserting
  // another would leave a blank line on top.
  firstParagraph_ = true;
  if (blocks_.isEmpty()) {
    QTextCharFormat quote;
    quote.setForeground(theme.colors.onSurfaceVariant);
    QTextCursor(document()).insertText(u"(This message has no text.)"_s, quote);
    return;
  }
  // The first piece is added within this call, so a short text is there at once; later pieces
  // follow one per turn.
  appendPiece();
}

namespace {

// Where a piece of a long line ends: at the last blank within the budget, else at the first
// after it, else (one word longer than a few pieces) a few pieces on.
qsizetype pieceEnd(const QString& text, qsizetype from, qsizetype lineEnd, qsizetype budget) {
  // With a budget of 10 and blanks at 7 and 14, a line from 0 ends its piece at 7, and that blank
  // opens the next piece. The backward search stops short of the start, so a piece is never empty
  // and the text always moves on.
  const qsizetype limit = from + budget;
  if (lineEnd <= limit) return lineEnd;
  for (qsizetype i = limit; i > from; --i)
    if (text[i].isSpace()) return i;
  const qsizetype farthest = std::min(lineEnd, limit + 4 * PlainTextBody::kPieceChars);
  for (qsizetype i = limit; i < farthest; ++i)
    if (text[i].isSpace()) return i;
  return farthest;
}

}  // namespace

// Adds lines until the budget is spent, remembers in next_ where it stopped, and queues itself for
// the next turn. Giving the turn back lets the window paint and take input during a long text.
void PlainTextBody::appendPiece() {
  const ui::Theme& theme = ui::activeTheme();
  const ui::TextStyle& style = theme.text.bodyLarge;
  QTextCharFormat body;
  body.setForeground(theme.colors.onSurface);
  QTextCharFormat quote;
  quote.setForeground(theme.colors.onSurfaceVariant);
  QTextCharFormat link;
  link.setForeground(theme.colors.primary);
  link.setFontUnderline(true);
  link.setUnderlineColor(ui::withAlpha(theme.colors.primary, 0.5));
  link.setAnchor(true);

  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // One change of the document per piece: it lays out only what the piece added.
  cursor.beginEditBlock();
  qsizetype budget = kPieceChars;
  while (budget > 0 && next_.block < blocks_.size()) {
    const TextBlock& block = blocks_[next_.block];
    const QString& text = block.text;
    qsizetype lineEnd = text.indexOf(u'\n', next_.at);
    if (lineEnd < 0) lineEnd = text.size();
    const qsizetype end = pieceEnd(text, next_.at, lineEnd, budget);
    // A line cut by the budget goes on in its own paragraph, so only a line's first piece opens a
    // new one.
    if (!next_.midLine) {
      // One paragraph per line: a single paragraph of a huge text lays out far more slowly.
      QTextBlockFormat format;
      // Only the first line of a later block is set off from the one before. paintEvent relies on
      // the zero margin of the other lines to join quote bars.
      format.setTopMargin(next_.block > 0 && next_.at == 0 ? 12 : 0);
      // The indent leaves room for the bar paintEvent draws beside a quote.
      format.setLeftMargin(block.quoted ? 15 : 0);
      format.setLineHeight(style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
      if (firstParagraph_) cursor.setBlockFormat(format);
      else cursor.insertBlock(format);
      firstParagraph_ = false;
      // paintEvent finds the quoted paragraphs by this mark.
      cursor.block().setUserState(block.quoted ? 1 : 0);
    }
    const QTextCharFormat& plain = block.quoted ? quote : body;
    // A blank line inserts no text, but its paragraph is already there and keeps the gap.
    if (end > next_.at) {
      // Links are looked for within one piece, which is why pieceEnd prefers to cut at a blank: an
      // address split in two would not be found whole.
      for (const LinkSegment& segment : linkify(text.mid(next_.at, end - next_.at))) {
        if (!segment.address) {
          cursor.insertText(segment.text, plain);
          continue;
        }
        QTextCharFormat anchor = link;
        // The list's size before the append is the new address's index, so the first link becomes
        // qp-text:0.
        anchor.setAnchorHref(u"qp-text:"_s + QString::number(addresses_.size()));
        anchor.setToolTip(ui::plainToolTip(*segment.address));
        addresses_.append(*segment.address);
        cursor.insertText(segment.text, anchor);
      }
    }
    // A new line of 80 characters costs 128. The fixed part also bounds a piece made of blank
    // lines, which would otherwise never use up the budget.
    budget -= end - next_.at + (next_.midLine ? 0 : kParagraphCost);
    // One past the line end skips the break. In a text of two lines, ab and cd, the ends are 2 and
    // 5, so the next positions are 3 and 6; 6 lies past the size of 5 and moves on to the next
    // block.
    if (end == lineEnd) next_ = {next_.block, lineEnd + 1, false};
    else next_ = {next_.block, end, true};
    if (next_.at > text.size()) next_ = {next_.block + 1, 0, false};
  }
  cursor.endEditBlock();
  if (!isComplete()) {
    runLater(this, [this, generation = generation_] {
      if (generation == generation_) appendPiece();
    });
  } else {
    Q_EMIT completed();
  }
}

void PlainTextBody::fitHeight() {
  const int height =
      static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
  if (this->height() != height) {
    setFixedHeight(height);
    updateGeometry();
  }
}

void PlainTextBody::resizeEvent(QResizeEvent* event) {
  if (relayoutsFor(this, event, laidOutWidth_)) QTextBrowser::resizeEvent(event);
  else QAbstractScrollArea::resizeEvent(event);
  // The new height brings another resize at the same width, which skips the layout and finds the
  // height right, so this settles after one round.
  fitHeight();
}

// The bars are drawn over the finished text. Layout positions are in document coordinates, so the
// scroll offset is taken off before drawing.
void PlainTextBody::paintEvent(QPaintEvent* event) {
  QTextBrowser::paintEvent(event);
  QPainter p(viewport());
  const QColor bar = ui::activeTheme().colors.outlineVariant;
  const int scroll = verticalScrollBar()->value();
  const qreal margin = document()->documentMargin();
  // Only the blocks in the exposed part: a long text has tens of thousands.
  const QRectF exposed = QRectF(event->rect()).translated(0, scroll);
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  // The fuzzy hit gives the nearest text position even when the point lies between lines, so the
  // walk starts at the first exposed paragraph.
  QTextBlock block =
      document()->findBlock(layout->hitTest(QPointF(margin, exposed.top()), Qt::FuzzyHit));
  if (!block.isValid()) block = document()->begin();
  for (; block.isValid(); block = block.next()) {
    const QRectF r = layout->blockBoundingRect(block);
    // Paragraphs follow one another downwards, so none after this one can be exposed.
    if (r.top() > exposed.bottom()) break;
    if (block.userState() != 1) continue;
    // Lines of one quote touch, so their bars join into one.
    const QRectF lines = block.layout()->boundingRect();
    const qreal top = r.top() + lines.top();
    // When the next paragraph is quoted too and has no top margin, the bar runs down to it. A new
    // quote has a margin of 12, so its bar stays apart.
    const qreal bottom = block.next().isValid() && block.next().userState() == 1 &&
                                 block.next().blockFormat().topMargin() == 0
                             ? layout->blockBoundingRect(block.next()).top()
                             : r.top() + lines.bottom();
    p.fillRect(QRectF(margin, top - scroll, 3, bottom - top), bar);
  }
}

// ---------------------------------------------------------------------------------------------

BlockedImagesBanner::BlockedImagesBanner(std::function<void()> onLoad, bool loading,
                                         QWidget* parent)
    : QWidget(parent), onLoad_(std::move(onLoad)) {
  const ui::Theme& theme = ui::activeTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 8, 6);
  row->setSpacing(12);
  row->addWidget(new ui::IconView(ui::Icon::ImageNotSupported, 20,
                                  &ui::ColorScheme::onSurfaceVariant, this));
  auto* text = new ui::TextLabel(u"Remote images are blocked to protect your privacy."_s,
                                 theme.text.bodySmall, this);
  text->setColor(&ui::ColorScheme::onSurfaceVariant);
  row->addWidget(text, 1);
  button_ = new QPushButton(u"Load images"_s, this);
  ui::setButtonVariant(button_, ui::ButtonVariant::Text);
  connect(button_, &QPushButton::clicked, this, [this] {
    // A click that arrives while loading is under way starts nothing, and a banner without a
    // callback ignores clicks.
    if (onLoad_ && !loading_) onLoad_();
  });
  row->addWidget(button_);
  spinner_ = new ui::CircularProgress(20, 2, this);
  row->addWidget(spinner_);
  // Needs both the button and the spinner, so it comes after they are made.
  setLoading(loading);
}

// Shows either the button or the spinner, never both. The banner does not call this on a click;
// its owner reports when loading begins and ends.
void BlockedImagesBanner::setLoading(bool loading) {
  loading_ = loading;
  button_->setVisible(!loading);
  spinner_->setVisible(loading);
}

void BlockedImagesBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(path, ui::activeTheme().colors.surfaceContainerHighest);
}

}  // namespace qp
