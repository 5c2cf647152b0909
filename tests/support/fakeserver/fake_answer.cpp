/*
 * Builds the answers that a fake server plays back. Each factory starts from a default FakeAnswer
 * and sets just the fields its kind needs, so the others keep the defaults of the struct. Objects
 * are serialised through json(), ready bytes go through raw(), and trickle() and cutOff() then
 * change the kind of what raw() gave them. The results are plain values and no socket is touched
 * here.
 */
#include "fakeserver/fake_answer.h"

namespace qp::test {

namespace {

const RawHeaders kJsonHeaders{{"Content-Type", "application/json; charset=utf-8"}};

}  // namespace

FakeAnswer FakeAnswer::json(const Json& value, int status) {
  FakeAnswer a;
  a.status = status;
  a.headers = kJsonHeaders;
  // dump() keeps the order in which keys were added, as Json is an ordered_json, and throws when a
  // string is not valid UTF-8.
  a.body = QByteArray::fromStdString(value.dump());
  return a;
}

FakeAnswer FakeAnswer::empty(int status) {
  FakeAnswer a;
  a.status = status;
  return a;
}

FakeAnswer FakeAnswer::error(int status, const QString& code, const QString& message,
                             std::optional<Json> details) {
  Json err = {{"code", code.toStdString()}, {"message", message.toStdString()}};
  // Without details the key is absent rather than null.
  if (details) err["details"] = *details;
  return json(Json{{"error", err}}, status);
}

FakeAnswer FakeAnswer::bare(int status, QByteArray body) {
  return raw(status, std::move(body), {});
}

FakeAnswer FakeAnswer::raw(int status, QByteArray body, RawHeaders headers) {
  FakeAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.headers = std::move(headers);
  return a;
}

FakeAnswer FakeAnswer::notJson(int status) {
  return raw(status, "<html><body>Welcome to nginx!</body></html>",
             {{"Content-Type", "text/html"}});
}

FakeAnswer FakeAnswer::hang() {
  FakeAnswer a;
  a.kind = Kind::Hang;
  return a;
}

FakeAnswer FakeAnswer::close() {
  FakeAnswer a;
  a.kind = Kind::Close;
  return a;
}

FakeAnswer FakeAnswer::trickle(QByteArray body, int chunkBytes, int chunkIntervalMs) {
  FakeAnswer a = raw(200, std::move(body), kJsonHeaders);
  a.kind = Kind::Trickle;
  a.chunkBytes = chunkBytes;
  a.chunkIntervalMs = chunkIntervalMs;
  return a;
}

FakeAnswer FakeAnswer::cutOff(QByteArray body, qsizetype declaredLength) {
  FakeAnswer a = raw(200, std::move(body), kJsonHeaders);
  a.kind = Kind::CutOff;
  // Taken as given, with no check against the body: 10 bytes declared as 20 promise 10 that do not
  // come.
  a.declaredLength = declaredLength;
  return a;
}

FakeAnswer FakeAnswer::delayed(int ms) const {
  // Works on a copy, so one answer can serve with and without a delay; a second call replaces the
  // delay instead of adding to it.
  FakeAnswer a = *this;
  a.delayMs = ms;
  return a;
}

QByteArray standardReasonPhrase(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Unknown";
  }
}

}  // namespace qp::test
