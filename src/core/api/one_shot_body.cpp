/*
 * Serves a request body from three consecutive pieces and keeps one offset into them, which only
 * moves forward.
 */
#include "core/api/one_shot_body.h"

#include <algorithm>
#include <cstring>

namespace qp::api {

namespace {

qint64 copyFrom(const QByteArray& bytes, qint64 from, char* data, qint64 maxSize) {
  const qint64 n = std::min<qint64>(maxSize, bytes.size() - from);
  std::memcpy(data, bytes.constData() + from, static_cast<size_t>(n));
  return n;
}

}  // namespace

OneShotBody::OneShotBody(QByteArray bytes, QObject* parent)
    : OneShotBody(std::move(bytes), nullptr, 0, {}, parent) {}

OneShotBody::OneShotBody(QByteArray prefix, QIODevice* stream, qint64 length, QByteArray suffix,
                         QObject* parent)
    : QIODevice(parent),
      prefix_(std::move(prefix)),
      stream_(stream),
      length_(stream ? length : 0),
      suffix_(std::move(suffix)) {
  // Unbuffered keeps QIODevice from reading ahead, so offset_ stays in step with what the reader
  // has taken and seek() can compare against it.
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  if (stream) connect(stream, &QIODevice::readyRead, this, &QIODevice::readyRead);
}

qint64 OneShotBody::size() const {
  return prefix_.size() + length_ + suffix_.size();
}

bool OneShotBody::seek(qint64 pos) {
  return pos == offset_ && QIODevice::seek(pos);
}

// One call serves one piece at most: with a 10-byte prefix, a read of 50 at offset 0 returns 10,
// and the next call starts on the stream. A stream with nothing ready yet gives 0, and its
// forwarded readyRead prompts another read.
qint64 OneShotBody::readData(char* data, qint64 maxSize) {
  if (maxSize <= 0 || offset_ >= size()) return offset_ >= size() ? -1 : 0;
  qint64 n = 0;
  if (offset_ < prefix_.size()) {
    n = copyFrom(prefix_, offset_, data, maxSize);
  } else if (offset_ < prefix_.size() + length_) {
    if (!stream_) return -1;
    const qint64 left = prefix_.size() + length_ - offset_;
    n = stream_->read(data, std::min(maxSize, left));
    // A stream that ends before its length fails the request rather than send a short body.
    if (n < 0 || (n == 0 && stream_->atEnd())) return -1;
  } else {
    n = copyFrom(suffix_, offset_ - prefix_.size() - length_, data, maxSize);
  }
  offset_ += n;
  return n;
}

}  // namespace qp::api
