#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QPointer>

namespace qp::api {

// A request body that can be read only once. Qt sends a request again by itself when the
// connection closes before the status line; it must rewind the body for that, and this body
// refuses, so the call fails instead of reaching the server twice. (Redirects are followed by the
// frame itself, with a new body.)
//
// The bytes are `prefix`, then `length` bytes of `stream` (read as they are sent), then `suffix`.
class OneShotBody final : public QIODevice {
  Q_OBJECT

 public:
  explicit OneShotBody(QByteArray bytes, QObject* parent = nullptr);
  OneShotBody(QByteArray prefix, QIODevice* stream, qint64 length, QByteArray suffix,
              QObject* parent = nullptr);

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 pos) override;  // only to where it stands
  bool reset() override { return false; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray prefix_;
  QPointer<QIODevice> stream_;
  qint64 length_ = 0;
  QByteArray suffix_;
  qint64 offset_ = 0;
};

}  // namespace qp::api
