#pragma once

// The frame every server call goes through: URL, headers, one send with our own whole-exchange
// time-out, and the mapping of every failure to ApiException. Internal to the API client.

#include "core/api/api_exception.h"
#include "core/api/url_encoding.h"
#include "core/models/json.h"
#include "platform/async/future.h"
#include "platform/async/timer_service.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qp::api {

using TimeZoneSource = std::function<Future<std::optional<QString>>()>;

// The state that every call of one client shares; calls hold it, so it outlives the client.
struct ClientCore {
  std::shared_ptr<QNetworkAccessManager> network;
  QUrl base;
  std::optional<QString> token;
  std::function<void()> onUnauthorized;
  std::chrono::milliseconds requestTimeout{30000};
  std::chrono::milliseconds transferTimeout{300000};
  qint64 maxAnswerBytes = 16 * 1024 * 1024;
  qint64 maxDownloadBytes = 256 * 1024 * 1024;
  TimeZoneSource timeZone;
  bool timeZoneRejected = false;
  TimerService* timers = nullptr;
  std::unique_ptr<TimerService> ownTimers;
  std::unique_ptr<QObject> context;  // receiver of the client's connections
};

struct HttpResponse {
  int status = 0;
  QByteArray reason;
  QByteArray body;
  QList<QNetworkReply::RawHeaderPair> headers;

  std::optional<QByteArray> header(const QByteArray& name) const;  // case-insensitive
};

class OneShotBody;

// One request of the frame. `body` makes a fresh body for each send (none: an empty one); a
// redirect of the server is the only reason to send again. `sent` sees each reply as it starts.
struct Outgoing {
  QNetworkRequest request;
  QByteArray method;
  std::function<OneShotBody*()> body;
  std::function<void(QNetworkReply*)> sent = nullptr;
};

// The base path followed by `path` (already encoded, beginning with "/") and the form-encoded
// query; no "?" for an empty query.
QUrl requestUrl(const ClientCore& core, const QByteArray& path, const QueryParameters& query = {});
QNetworkRequest buildRequest(const ClientCore& core, const QUrl& url, bool jsonBody);

// Sends once and reads the whole answer within `timeout`; an answer of status 400 or more fails.
// A body larger than `maxBodyBytes` is not read further: a success fails with "invalid_response",
// an error status keeps its "http_" code without the body.
Future<HttpResponse> execute(std::shared_ptr<ClientCore> core, Outgoing outgoing,
                             std::chrono::milliseconds timeout, qint64 maxBodyBytes);

// Error texts shown to the user are cut to this many characters.
inline constexpr qsizetype kMaxErrorMessageLength = 500;

ApiException errorFrom(const HttpResponse& response);
// None for an empty body; fails with "invalid_response" for a body that is not UTF-8 JSON.
std::optional<Json> decode(const HttpResponse& response);
// The standard reason phrase (HTTP/2 has none on the wire).
QByteArray standardReason(int status);

// A decoded answer, shared rather than copied as it passes through futures (a page of messages
// takes milliseconds to copy).
using JsonAnswer = std::shared_ptr<const Json>;

// A JSON operation: its decoded answer, or null for an empty body.
Future<JsonAnswer> send(std::shared_ptr<ClientCore> core, QByteArray method, QByteArray path,
                        QueryParameters query = {}, std::optional<Json> body = std::nullopt);
// Fails with "invalid_response" when the answer's "items" hold more than `limit` entries: a page
// is never larger than what was asked for.
void requireAtMostItems(const JsonAnswer& answer, int limit);
// As send(), but the answer must be a JSON object (else JsonReadError); never null.
Future<JsonAnswer> sendForObject(std::shared_ptr<ClientCore> core, QByteArray method,
                                 QByteArray path, QueryParameters query = {},
                                 std::optional<Json> body = std::nullopt);

}  // namespace qp::api
