/*
 * Loads remote pictures by index: load() sends the request, its finished handler hands the bytes
 * to the thread pool, and a watcher brings the picture back as finished(). Two checks decide
 * whether a late reply still counts: the generation, which cancelAll() raises, and the reply
 * stored for the index. An entry leaves replies_ when its reply ends, so inFlight() counts
 * transfers and not decodes. The members are used on the object's own thread; decodeWebImage()
 * works elsewhere, on bytes passed to it.
 */
#include "features/message/body/image_loader.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>

#include <cmath>

namespace qp {

namespace {

constexpr qint64 kMaxImageBytes = 10 * 1024 * 1024;
// Compared with the size the reader reports before decoding: 8000 x 5000 is exactly this and
// passes, 8001 x 5000 does not.
constexpr qint64 kMaxImagePixels = 40'000'000;
constexpr int kMaxRedirects = 5;
// Wider images are decoded at this width: no body shows them wider.
constexpr int kMaxDecodedWidth = 2048;

// Remote images go out with no cookies and no credentials of the account.
class NoCookies final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

// Only the common web formats are decoded from the network, never whatever plug-in matches.
QImage decodeWebImage(QByteArray bytes) {
  static const QList<QByteArray> kAllowed = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
  if (!kAllowed.contains(format) || !buffer.seek(0)) return {};
  QImageReader reader(&buffer, format);
  // Without this the reader could choose another format than the one just checked against the
  // list.
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  if (!size.isValid() || qint64(size.width()) * size.height() > kMaxImagePixels) return {};
  // The height bound is the image's own, so the width decides: 4096 x 1000 becomes 2048 x 500.
  if (size.width() > kMaxDecodedWidth) {
    reader.setScaledSize(size.scaled(kMaxDecodedWidth, size.height(), Qt::KeepAspectRatio));
  }
  return reader.read();
}

// Decoding touches nothing but its own bytes: it goes to the thread pool.
QFuture<QImage> decodeElsewhere(QByteArray bytes) {
  // Shared because QPromise can only be moved, while the pool's function object must be copyable.
  // A failed decode still adds a null image, so the watcher has a result to read.
  auto promise = std::make_shared<QPromise<QImage>>();
  QFuture<QImage> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, bytes]() {
    promise->addResult(decodeWebImage(bytes));
    promise->finish();
  });
  return future;
}

}  // namespace

ImageLoader::ImageLoader(QObject* parent) : QObject(parent) {}

// Aborts while the members still exist: the finished handlers read generation_ and replies_.
ImageLoader::~ImageLoader() { cancelAll(); }

bool ImageLoader::isWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https");
}

void ImageLoader::cancelAll() {
  ++generation_;  // an aborted reply reports nothing
  // The hash is emptied before the loop, because abort() may run finished handlers at once.
  const auto replies = std::exchange(replies_, {});
  for (const auto& reply : replies) {
    if (reply) reply->abort();
  }
}

bool ImageLoader::load(int index, const QString& address) {
  const QUrl url(address);
  if (!isWebAddress(url)) return false;
  if (!network_) {
    network_ = new QNetworkAccessManager(this);
    network_->setCookieJar(new NoCookies(network_));
    // Each redirect waits until the handler below emits redirectAllowed(), so a target outside
    // http and https is not fetched.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
  }
  QNetworkRequest request(url);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setTransferTimeout(30'000);
  QNetworkReply* reply = network_->get(request);
  ++requests_;
  replies_.insert(index, reply);
  connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    if (isWebAddress(target)) Q_EMIT reply->redirectAllowed();
    else reply->abort();
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [this, index, reply, last = -1.0](qint64 received, qint64 total) mutable {
            // The total is -1 when the server names no length; then only the received count can
            // stop the transfer. The abort ends in the error branch below, as a null picture.
            if (received > kMaxImageBytes || total > kMaxImageBytes) {
              reply->abort();
              return;
            }
            if (total <= 0 || replies_.value(index) != reply) return;
            // 130 of 1000 bytes gives floor(2.6) / 20 = 0.1, and nothing more is emitted until 150
            // bytes give 0.15.
            const double fraction = std::floor(20.0 * double(received) / double(total)) / 20;
            if (fraction == last) return;
            last = fraction;
            Q_EMIT progressed(index, fraction);
          });
  connect(reply, &QNetworkReply::finished, this, [this, index, reply, generation = generation_] {
    reply->deleteLater();
    if (generation != generation_ || replies_.value(index) != reply) return;
    // Removed before the signals, so a slot of replyEnded() that reads inFlight() finds the place
    // already free.
    replies_.remove(index);
    if (reply->error() != QNetworkReply::NoError) {
      Q_EMIT finished(index, QImage());
      Q_EMIT replyEnded();
      return;
    }
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, index, generation] {
      watcher->deleteLater();
      // A decode under way is not stopped by cancelAll(); its picture is dropped here instead.
      if (generation == generation_) Q_EMIT finished(index, watcher->result());
    });
    watcher->setFuture(decodeElsewhere(reply->readAll()));
    Q_EMIT replyEnded();
  });
  return true;
}

}  // namespace qp
