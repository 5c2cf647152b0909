/*
 * Carries one API call from URL and headers to decoded JSON, or to an exception. sendForObject
 * goes through send, which builds the request and hands it to execute; that loop sends it, waits,
 * and passes the reply to responseOf, followRedirect and failOnErrorStatus in that order, and
 * decode parses what is left. ExchangeFlags is shared between execute, its deadline timer and the
 * body limit, because an aborted reply doesn't tell why it was aborted. Timeouts and connection
 * failures carry status 0, while error answers keep the server's status.
 */
#include "core/api/request_frame.h"

#include "core/api/one_shot_body.h"
#include "platform/async/network/reply.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>

namespace qp::api {

namespace {

const QString kTimeoutMessage = QStringLiteral("The server did not respond in time.");
const QString kInvalidResponseMessage = QStringLiteral(
    "The server sent an unexpected answer. Check your connection and the server address.");
const QString kTooLargeMessage =
    QStringLiteral("The server's answer is larger than Quillpost accepts.");

// What happened to one exchange besides what the reply reports.
struct ExchangeFlags {
  // Set even when the current reply has already finished: execute then keeps that answer, but
  // sends no further request if it is a redirect.
  bool deadlinePassed = false;
  bool timedOut = false;  // the deadline aborted a reply that was still running
  bool tooLarge = false;  // the body grew past the limit and the reply was aborted
};

// Stops reading once the declared or the received body passes `maxBytes`, so a hostile answer
// costs at most about that much memory. (Qt itself drops the headers of an answer with more than
// 100 of them.)
void limitBody(QNetworkReply* reply, qint64 maxBytes, const std::shared_ptr<ExchangeFlags>& flags) {
  // A declared Content-Length over the limit stops the call before the body is read;
  // bytesAvailable() catches a body whose length is undeclared or understated. A body of exactly
  // maxBytes passes.
  const auto check = [reply, maxBytes, flags] {
    if (flags->tooLarge) return;
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (reply->bytesAvailable() <= maxBytes &&
        (!declared.isValid() || declared.toLongLong() <= maxBytes)) {
      return;
    }
    // The reason is recorded first, since abort() finishes the reply and the code waiting for it
    // reads this flag.
    flags->tooLarge = true;
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

// Keeps the result within kMaxErrorMessageLength UTF-16 units, ellipsis included. With a limit of
// 10, a longer text keeps 9 units plus the ellipsis, or 8 when the ninth is a high surrogate, so
// that no pair is split.
QString cutToLength(QString text) {
  if (text.size() <= kMaxErrorMessageLength) return text;
  qsizetype end = kMaxErrorMessageLength - 1;
  if (text.at(end - 1).isHighSurrogate()) --end;
  text.truncate(end);
  return text + QChar(0x2026);
}

// Failures of the connection itself, as opposed to an answer with an error status.
bool isTransportError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  // Qt numbers network errors from 1 and proxy errors from 101. Content and server errors start at
  // 201 and 401, such as 203 for a page not found; those come with an HTTP status and are judged
  // by it.
  return (code >= 1 && code <= 99) || (code >= 101 && code <= 199);
}

HttpResponse responseOf(QNetworkReply& reply, const std::shared_ptr<ExchangeFlags>& flags) {
  // The flags are checked before reply.error(), because an aborted reply reports
  // OperationCanceledError (5), which would otherwise pass for a network_error.
  if (flags->timedOut) throw ApiException(0, QStringLiteral("timeout"), kTimeoutMessage);
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (flags->tooLarge) {
    // A success whose body was cut off is of no use, so it fails as invalid_response. An oversized
    // 500 goes on without its body and ends up with the code http_500.
    if (!status.isValid() || status.toInt() < 400) {
      throw ApiException(status.isValid() ? status.toInt() : 0,
                         QStringLiteral("invalid_response"), kTooLargeMessage);
    }
    HttpResponse error;  // the error status stands; its oversized body is dropped
    error.status = status.toInt();
    error.reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (error.reason.isEmpty()) error.reason = standardReason(error.status);
    return error;
  }
  if (reply.error() == QNetworkReply::ContentReSendError && !status.isValid()) {
    // Qt wanted to send the request again (see OneShotBody).
    throw ApiException(0, QStringLiteral("network_error"),
                       QStringLiteral("The connection closed before the server answered."));
  }
  // Qt also rewinds the body on a 307 or 308; refused, it leaves the redirect to us.
  const bool redirectLeftToUs = reply.error() == QNetworkReply::ContentReSendError;
  if ((isTransportError(reply.error()) && !redirectLeftToUs) || !status.isValid()) {
    throw ApiException(0, QStringLiteral("network_error"), reply.errorString());
  }
  HttpResponse response;
  response.status = status.toInt();
  response.reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
  // HTTP/2 answers have no reason phrase, and errorFrom may need one as its message.
  if (response.reason.isEmpty()) response.reason = standardReason(response.status);
  response.body = reply.readAll();
  response.headers = reply.rawHeaderPairs();
  return response;
}

void failOnErrorStatus(const ClientCore& core, const HttpResponse& response) {
  if (response.status < 400) return;
  ApiException error = errorFrom(response);
  // This looks at the code in the error body, not at the status: a 401 without a readable error
  // object gets the code http_401 and doesn't call onUnauthorized.
  if (error.code() == u"unauthorized" && core.token && core.onUnauthorized) core.onUnauthorized();
  throw error;
}

constexpr int kMaxRedirects = 5;

// A missing port counts as the scheme's default, so an https URL without a port matches the same
// host on 443, while a step from https to http doesn't match.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// Sends the request through Qt with a body that cannot be sent twice.
QNetworkReply* sendOnce(QNetworkAccessManager& network, const Outgoing& outgoing) {
  // A request without a payload gets a one-shot body too, so the refusal to rewind covers it as
  // well.
  OneShotBody* body = outgoing.body ? outgoing.body() : new OneShotBody(QByteArray());
  QNetworkReply* reply = network.sendCustomRequest(outgoing.request, outgoing.method, body);
  // The reply exists only after the send, so ownership passes here; the body then lives as long as
  // the reply that reads it.
  body->setParent(reply);
  return reply;
}

// Points `outgoing` at the redirect's target and answers true when the answer is a redirect to
// follow. The bearer token never leaves the server's origin; 301, 302 and 303 continue as a GET.
bool followRedirect(const HttpResponse& response, Outgoing& outgoing, int hop) {
  static const QSet<int> kRedirects{301, 302, 303, 307, 308};
  const auto location = response.header("location");
  // A 304, or a redirect status without a Location, isn't followed and goes on as an ordinary
  // answer below 400.
  if (!kRedirects.contains(response.status) || !location) return false;
  const QUrl from = outgoing.request.url();
  // A relative Location is resolved against the URL just requested, which after an earlier hop is
  // that hop's target.
  const QUrl to = from.resolved(QUrl::fromEncoded(*location));
  // User info in the target would make Qt send those credentials along.
  if (!to.isValid() || !sameOrigin(from, to) || !to.userInfo().isEmpty()) {
    throw ApiException(0, QStringLiteral("network_error"), QStringLiteral("Insecure redirect"));
  }
  // `hop` counts from 0, so five redirects are followed (hops 0 to 4) and the sixth, at hop 5,
  // fails because 6 > 5.
  if (hop + 1 > kMaxRedirects) {
    throw ApiException(0, QStringLiteral("network_error"), QStringLiteral("Too many redirects"));
  }
  outgoing.request.setUrl(to);
  // A POST answered with 303 goes on as a GET, so its body and the headers describing it are
  // cleared. 307 and 308 keep the method and the body factory.
  if (response.status <= 303 && outgoing.method != "GET" && outgoing.method != "HEAD") {
    outgoing.method = "GET";
    outgoing.body = nullptr;
    outgoing.request.setRawHeader("Content-Type", QByteArray());
    outgoing.request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
  }
  return true;
}

std::optional<Json> parseUtf8Json(const QByteArray& bytes) {
  // nlohmann rejects invalid UTF-8 inside strings; bytes outside strings are no JSON anyway.
  try {
    // A parse failure becomes std::nullopt so that the callers can differ: decode throws, while
    // errorFrom falls back to the reason phrase.
    return json::parseText(std::string_view(bytes.constData(), size_t(bytes.size())));
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

std::optional<QString> textMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return json::toQString(it->get_ref<const std::string&>());
}

}  // namespace

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const {
  // When a header is repeated, the first one wins.
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

QUrl requestUrl(const ClientCore& core, const QByteArray& path, const QueryParameters& query) {
  QByteArray url = core.base.toEncoded() + path;
  const QByteArray encodedQuery = encodeQuery(query);
  if (!encodedQuery.isEmpty()) url += '?' + encodedQuery;
  // StrictMode makes the URL invalid instead of repairing it, so `path` has to arrive
  // percent-encoded.
  return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QNetworkRequest buildRequest(const ClientCore& core, const QUrl& url, bool jsonBody) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", "application/json");
  if (jsonBody) request.setRawHeader("Content-Type", "application/json; charset=utf-8");
  if (core.token) request.setRawHeader("Authorization", "Bearer " + core.token->toUtf8());
  // The API authenticates by token only: a server's cookies are neither kept nor sent.
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  // Redirects are followed by execute(), within the same origin only.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  return request;
}

Future<HttpResponse> execute(std::shared_ptr<ClientCore> core, Outgoing outgoing,
                             std::chrono::milliseconds timeout, qint64 maxBodyBytes) {
  // Both are shared with the timer callback, which may run while this coroutine is suspended.
  // `current` holds a QPointer, so a deleted reply reads as null there.
  auto flags = std::make_shared<ExchangeFlags>();
  auto current = std::make_shared<QPointer<QNetworkReply>>();
  // One timer for the whole exchange, redirects included.
  TimerHandle timer = core->timers->singleShot(timeout, core->context.get(), [current, flags] {
    flags->deadlinePassed = true;
    if (!*current || (*current)->isFinished()) return;  // an answer that came in time stands
    flags->timedOut = true;
    (*current)->abort();
  });
  for (int hop = 0;; ++hop) {
    // This exit needs no timer.cancel(): the timer itself sets the flag, so it has already fired.
    if (flags->deadlinePassed) throw ApiException(0, QStringLiteral("timeout"), kTimeoutMessage);
    QPointer<QNetworkReply> reply = sendOnce(*core->network, outgoing);
    limitBody(reply, maxBodyBytes, flags);
    *current = reply;
    // The wait is set up before `sent` gets the reply, so a finish caused by that callback isn't
    // missed.
    auto finished = replyFinished(reply);
    if (outgoing.sent) outgoing.sent(reply);
    try {
      co_await finished;
    } catch (...) {
      timer.cancel();
      throw;
    }
    // The reply may have been destroyed during the wait; the QPointer is then null and nothing
    // below may touch it.
    if (!reply) {
      timer.cancel();
      throw CancelledError("The request went away before it finished");
    }
    // Deletion waits for the event loop, so the reply can still be read below as long as no
    // co_await comes in between.
    reply->deleteLater();
    std::optional<HttpResponse> response;
    try {
      response = responseOf(*reply, flags);
      // The timer keeps running across `continue`, so a slow chain of redirects can't stretch the
      // deadline.
      if (followRedirect(*response, outgoing, hop)) continue;
    } catch (...) {
      timer.cancel();
      throw;
    }
    timer.cancel();
    failOnErrorStatus(*core, *response);
    co_return std::move(*response);
  }
}

// Expects an "error" object whose "code" and "message" are both strings. Anything else, such as an
// HTML page with status 404, gives the code http_404 with the reason phrase as message.
ApiException errorFrom(const HttpResponse& response) {
  const auto parsed = parseUtf8Json(response.body);
  if (parsed && parsed->is_object()) {
    const auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) {
      const auto code = textMember(*error, "code");
      const auto message = textMember(*error, "message");
      if (code && message) {
        const auto details = error->find("details");
        std::optional<Json> detailValue;
        // A null "details" counts as absent.
        if (details != error->end() && !details->is_null()) detailValue = *details;
        return ApiException(response.status, *code, cutToLength(*message),
                            std::move(detailValue));
      }
    }
  }
  return ApiException(response.status, QStringLiteral("http_") + QString::number(response.status),
                      cutToLength(QString::fromLatin1(response.reason)));
}

std::optional<Json> decode(const HttpResponse& response) {
  // An empty body, as with a 204, is no error here. The text "null" is different: it parses to a
  // Json value, which sendForObject reports as wrongType rather than missing.
  if (response.body.isEmpty()) return std::nullopt;
  auto parsed = parseUtf8Json(response.body);
  if (!parsed) {
    throw ApiException(response.status, QStringLiteral("invalid_response"),
                       kInvalidResponseMessage);
  }
  return parsed;
}

Future<JsonAnswer> send(std::shared_ptr<ClientCore> core, QByteArray method, QByteArray path,
                        QueryParameters query, std::optional<Json> body) {
  const QNetworkRequest request =
      buildRequest(*core, requestUrl(*core, path, query), body.has_value());
  const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
  // The factory makes a new body over the same bytes for each hop, since one that has been read
  // can't be sent again.
  Outgoing outgoing{request, method, [payload] { return new OneShotBody(payload); }};
  auto exchange = execute(core, std::move(outgoing), core->requestTimeout, core->maxAnswerBytes);
  HttpResponse response = co_await exchange;
  std::optional<Json> decoded = decode(response);
  if (!decoded) co_return nullptr;
  co_return std::make_shared<const Json>(std::move(*decoded));
}

void requireAtMostItems(const JsonAnswer& answer, int limit) {
  if (!answer || !answer->is_object()) return;
  const auto items = answer->find("items");
  // A negative limit counts as 0; cast directly to size_t, -1 would become a huge number and let
  // any list through.
  if (items != answer->end() && items->is_array() && items->size() > size_t(std::max(limit, 0))) {
    throw ApiException(200, QStringLiteral("invalid_response"), kInvalidResponseMessage);
  }
}

Future<JsonAnswer> sendForObject(std::shared_ptr<ClientCore> core, QByteArray method,
                                 QByteArray path, QueryParameters query, std::optional<Json> body) {
  auto answer =
      send(std::move(core), std::move(method), std::move(path), std::move(query), std::move(body));
  JsonAnswer decoded = co_await answer;
  if (!decoded) throw JsonReadError({}, JsonReadError::Problem::missing);
  if (!decoded->is_object()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  co_return decoded;
}

// A status not listed gives an empty phrase: a 418 without a phrase of its own still gets the code
// http_418, but an empty message.
QByteArray standardReason(int status) {
  switch (status) {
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
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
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
    case 505:
      return "HTTP Version Not Supported";
    case 507:
      return "Insufficient Storage";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

}  // namespace qp::api
