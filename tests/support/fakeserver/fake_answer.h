#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qp::test {

using Json = nlohmann::ordered_json;
using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// One scripted or routed answer of the fake server, including the faults a real network shows.
struct FakeAnswer {
  enum class Kind {
    Respond,  // status line, headers and body at once (after delayMs, when set)
    Hang,     // accept the request and never answer
    Close,    // close the connection before answering
    Trickle,  // headers at once, then the body in chunks
    CutOff,   // headers promising more than the body, the body, then the connection closes
  };

  Kind kind = Kind::Respond;
  int status = 200;
  std::optional<QByteArray> reason;  // none: the standard phrase; empty: no phrase (as HTTP/2)
  RawHeaders headers;
  QByteArray body;
  int delayMs = 0;
  int chunkBytes = 1;
  int chunkIntervalMs = 50;
  qsizetype declaredLength = 0;

  static FakeAnswer json(const Json& value, int status = 200);
  static FakeAnswer empty(int status = 204);
  // {"error":{"code":…,"message":…,"details":…}} with the given status.
  static FakeAnswer error(int status, const QString& code, const QString& message,
                          std::optional<Json> details = std::nullopt);
  // A status without an error object: the body as given (possibly empty), no content type.
  static FakeAnswer bare(int status, QByteArray body = {});
  static FakeAnswer raw(int status, QByteArray body, RawHeaders headers);
  static FakeAnswer notJson(int status = 200);
  static FakeAnswer hang();
  static FakeAnswer close();
  static FakeAnswer trickle(QByteArray body, int chunkBytes, int chunkIntervalMs);
  static FakeAnswer cutOff(QByteArray body, qsizetype declaredLength);
  FakeAnswer delayed(int ms) const;
};

QByteArray standardReasonPhrase(int status);

}  // namespace qp::test
