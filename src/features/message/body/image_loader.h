#pragma once

// Fetches the remote images of one body: over http and https only (redirects too), with no
// cookies and no credentials, at most 10 MB and 40 megapixels each, decoded off the window's
// thread from the common web formats only.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qp {

class ImageLoader : public QObject {
  Q_OBJECT
 public:
  explicit ImageLoader(QObject* parent = nullptr);
  ~ImageLoader() override;

  // Starts loading image `index` from `address`; false (and nothing asked of the network) for an
  // address that is not http or https.
  bool load(int index, const QString& address);
  // Stops everything still loading; nothing more is reported for it.
  void cancelAll();
  int requests() const { return requests_; }
  int inFlight() const { return int(replies_.size()); }

  static bool isWebAddress(const QUrl& url);

 Q_SIGNALS:
  // Moves in steps of a twentieth, when the size is known.
  void progressed(int index, double fraction);
  // A null picture: it could not be loaded.
  void finished(int index, const QImage& picture);
  // A reply ended (its picture may still be decoding): room for the next one.
  void replyEnded();

 private:
  QNetworkAccessManager* network_ = nullptr;
  QHash<int, QPointer<QNetworkReply>> replies_;
  int requests_ = 0;
  int generation_ = 0;
};

}  // namespace qp
