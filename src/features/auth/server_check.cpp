/*
 * Turns typed text into a base URL, asks that server for its health and then its sign-in status,
 * and reports a failure as a ServerCheckException with one ServerProblem. checkServer drives it:
 * parsing comes first, askServer makes the two requests one after the other, and whatever those
 * steps throw goes through asProblem, which sorts it by exception type. The exception keeps the
 * address in display form, so message() can word the advice for the user, while toString() adds
 * the raw detail.
 */
#include "features/auth/server_check.h"

#include "core/api/api_exception.h"
#include "core/api/format_error.h"
#include "core/api/server_url.h"

#include <QRegularExpression>

namespace qp {

namespace {

QString problemName(ServerProblem problem) {
  switch (problem) {
    case ServerProblem::invalidAddress:
      return QStringLiteral("invalidAddress");
    case ServerProblem::unreachable:
      return QStringLiteral("unreachable");
    case ServerProblem::timeout:
      return QStringLiteral("timeout");
    case ServerProblem::certificate:
      return QStringLiteral("certificate");
    case ServerProblem::notQuillpost:
      return QStringLiteral("notQuillpost");
    case ServerProblem::serverError:
      return QStringLiteral("serverError");
  }
  return {};
}

// A case-insensitive search anywhere in the text, so a message with "SSL handshake failed" counts,
// and so does one that merely contains "certificate".
bool looksLikeTls(const QString& message) {
  static const QRegularExpression tls(
      QStringLiteral("certificate|handshake|CERTIFICATE_VERIFY|TLS|SSL"),
      QRegularExpression::CaseInsensitiveOption);
  return tls.match(message).hasMatch();
}

// The timeout code is tested before the status, or a timeout carrying status 0 would end up as
// unreachable. Status 0 is the only case where the message text decides. Otherwise the number
// does: 404 gives notQuillpost, 503 gives serverError.
ServerProblem problemOf(const ApiException& e) {
  if (e.code() == u"timeout") return ServerProblem::timeout;
  if (e.statusCode() == 0) {
    return looksLikeTls(e.message()) ? ServerProblem::certificate : ServerProblem::unreachable;
  }
  if (e.statusCode() < 500) return ServerProblem::notQuillpost;
  return ServerProblem::serverError;
}

// The failure of a request, as the problem the user is shown.
ServerCheckException asProblem(std::exception_ptr error, const QString& server) {
  // Rethrowing recovers the exception's real type. The ServerCheckException handler has to stay
  // above the std::exception one, its base, or a problem already decided would be turned into
  // notQuillpost.
  try {
    std::rethrow_exception(error);
  } catch (const ServerCheckException& e) {
    return e;
  } catch (const ApiException& e) {
    return {problemOf(e), server, e.toString()};
  } catch (const std::exception& e) {
    return {ServerProblem::notQuillpost, server, QString::fromUtf8(e.what())};
  } catch (...) {
    return {ServerProblem::notQuillpost, server, QStringLiteral("unknown failure")};
  }
}

// The parameters are taken by value because the coroutine outlives the call expression: its frame
// keeps the API, address and name alive across both awaits.
Future<ServerInfo> askServer(std::shared_ptr<QuillpostApi> api, QUrl base, QString server) {
  auto healthCall = api->getHealth();
  const Health health = co_await healthCall;
  // The second request is not sent for an unhealthy server. This exception passes through
  // asProblem unchanged.
  if (health.status != u"ok") throw ServerCheckException(ServerProblem::serverError, server, {});
  auto statusCall = api->getAuthStatus();
  const AuthStatus status = co_await statusCall;
  co_return ServerInfo{base, status};
}

}  // namespace

QString ServerInfo::displayName() const {
  return displayServer(serverUrl);
}

ServerCheckException::ServerCheckException(ServerProblem problem, QString server,
                                           std::optional<QString> detail)
    : std::runtime_error("server check failed"),
      problem_(problem),
      server_(std::move(server)),
      detail_(std::move(detail)) {}

QString ServerCheckException::message() const {
  switch (problem_) {
    case ServerProblem::invalidAddress:
      return u"That doesn't look like a server address. Enter the domain of your Quillpost "
             u"server, for example " +
             kExampleServer + u".";
    case ServerProblem::unreachable:
      return u"Can't reach " + server_ + u". Check the address and your internet connection.";
    case ServerProblem::timeout:
      return server_ + u" did not answer in time. Check the address, or try again in a moment.";
    case ServerProblem::certificate:
      return u"The secure connection to " + server_ +
             u" failed: its certificate isn't trusted. Check that the domain points to your "
             u"server, so Caddy can get a valid certificate.";
    case ServerProblem::notQuillpost:
      return server_ +
             u" answered, but it isn't a Quillpost server. Use the domain you set up for "
             u"Quillpost.";
    case ServerProblem::serverError:
      return server_ +
             u" answered with an error. Quillpost may still be starting \u2014 try again in a "
             u"minute.";
  }
  return {};
}

QString ServerCheckException::toString() const {
  // A missing detail prints as null, for example "ServerCheckException(ServerProblem.serverError,
  // mail.example.com, null)".
  return u"ServerCheckException(ServerProblem." + problemName(problem_) + u", " + server_ + u", " +
         detail_.value_or(QStringLiteral("null")) + u")";
}

Future<ServerInfo> checkServer(ApiForServer apiFor, QString input) {
  QUrl base;
  // Handled apart from the requests: without a parsed address there is no display form, so the
  // exception carries the typed text, trimmed.
  try {
    base = parseServerUrl(input);
  } catch (const FormatError&) {
    throw ServerCheckException(ServerProblem::invalidAddress, input.trimmed(), {});
  }
  const QString server = displayServer(base);
  std::exception_ptr failure;
  try {
    // The factory is called inside the try, so an exception from it is also reported as a
    // ServerCheckException.
    auto api = apiFor(base);
    auto asked = askServer(std::move(api), base, server);
    ServerInfo info = co_await asked;
    co_return info;
  } catch (...) {
    failure = std::current_exception();
  }
  throw asProblem(failure, server);
}

}  // namespace qp
