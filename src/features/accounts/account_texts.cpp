/*
 * Turns account data and failures into the English sentences a user reads, and checks address and
 * port text typed by hand. The functions keep no state between calls and can be called in any
 * order; the small formatting helpers at the top feed the sync texts. Failures arrive as exception
 * pointers that are rethrown here to reach their type, code and JSON details. An empty optional
 * means there is nothing to show, so callers must handle it separately from a text.
 */
#include "features/accounts/account_texts.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace qp {
namespace {

// Adds a plain "s" for every number but 1, so 0 gives "0 minutes"; units with an irregular plural
// don't fit.
QString count(qint64 n, const QString& unit) {
  return QString::number(n) + u' ' + unit + (n == 1 ? QString() : QStringLiteral("s"));
}

// Grouped in threes with commas, whatever the system language.
QString grouped(int n) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

}  // namespace

// Each unit is cut down, not rounded, from the one before: 5399 seconds become 89 minutes, then "1
// hour", and 47 hours read "1 day".
QString describeLastSync(const std::optional<Timestamp>& time, Timestamp now) {
  if (!time) return QStringLiteral("Not synced yet");
  // The division treats the difference as microseconds. A time later than now gives a negative
  // number, which falls under the 60-second test and reads "just now".
  const qint64 seconds = (now - *time).count() / 1000000;
  if (seconds < 60) return QStringLiteral("Synced just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return u"Synced " + count(minutes, QStringLiteral("minute")) + u" ago";
  const qint64 hours = minutes / 60;
  if (hours >= 24) return u"Synced " + count(hours / 24, QStringLiteral("day")) + u" ago";
  return u"Synced " + count(hours, QStringLiteral("hour")) + u" ago";
}

// Without a positive total there is no meaningful "x of y", so the result is empty. 1200 of 45000
// gives "1,200 of 45,000 messages".
std::optional<QString> describeSyncProgress(const std::optional<SyncProgress>& progress) {
  if (!progress || progress->total <= 0) return std::nullopt;
  return grouped(progress->done) + u" of " + grouped(progress->total) + u" messages";
}

// Every provider other than outlook gets the Google name, so a new enum value needs its own case
// here.
QString oauthProviderName(MailProvider provider) {
  return provider == MailProvider::outlook ? QStringLiteral("Microsoft")
                                           : QStringLiteral("Google");
}

QString describeOAuthError(const QString& code, MailProvider provider) {
  const QString p = oauthProviderName(provider);
  if (code == u"access_denied") return u"The sign-in was cancelled at " + p + u".";
  if (code == u"missing_scope")
    return QStringLiteral("Quillpost needs access to your mail. Sign in again and allow every "
                          "requested permission.");
  if (code == u"account_mismatch")
    return QStringLiteral("You signed in with a different mailbox than the one being "
                          "reconnected. Sign in with the same address.");
  if (code == u"account_exists")
    return QStringLiteral("This address is already connected to Quillpost in another way.");
  if (code == u"invalid_state") return QStringLiteral("The sign-in link expired. Please start again.");
  if (code == u"not_configured")
    return u"Sign-in with " + p + u" is not set up on your Quillpost server.";
  if (code == u"missing_refresh_token")
    return p + u" did not grant lasting access. Sign in again; if it keeps happening, remove "
               u"Quillpost from your " +
           p + u" account permissions first.";
  // An unlisted code is put into the sentence itself, so the user can still quote it.
  return u"Signing in did not work (" + code + u"). Please try again.";
}

bool isEmailAddress(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(text.trimmed()).hasMatch();
}

bool isValidPort(const QString& text) {
  const QString t = text.trimmed();
  // Nine digits at most, 999999999, fit in an int, so the conversion below can't overflow.
  if (t.isEmpty() || t.size() > 9) return false;
  // Only ASCII digits pass, which also rules out signs: "+25" is refused, while "0025" counts as
  // 25.
  for (const QChar c : t)
    if (c < u'0' || c > u'9') return false;
  const int port = t.toInt();
  return port >= 1 && port <= 65535;
}

// Builds one "path: message" line per usable entry. Malformed entries are skipped instead of
// spoiling the rest, and an empty path leaves the message alone on its line.
std::optional<QString> validationDetails(const std::optional<Json>& details) {
  if (!details || !details->is_array()) return std::nullopt;
  QStringList lines;
  for (const Json& entry : *details) {
    if (!entry.is_object()) continue;
    const auto path = entry.find("path");
    const auto message = entry.find("message");
    if (path == entry.end() || message == entry.end() || !path->is_string() ||
        !message->is_string())
      continue;
    const QString p = QString::fromStdString(path->get<std::string>());
    const QString m = QString::fromStdString(message->get<std::string>());
    lines << (p.isEmpty() ? m : p + u": " + m);
  }
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(u'\n');
}

// The pointer must not be null, since rethrowing a null one is undefined. Recognised API codes
// return from inside the handler; other codes and other exception types drop through to the
// general text at the end.
SaveError SaveError::from(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    const QString& code = e.code();
    std::optional<QString> side, stage, response;
    const auto& d = e.details();
    // Stage and server response are read only when a provider key exists; otherwise all three stay
    // empty.
    if (d && d->is_object() && d->contains("provider")) {
      const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = d->find(key);
        // A missing key or a value that isn't a string counts as absent, so odd details can't
        // break the error text.
        if (it == d->end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
      };
      side = text("provider");
      stage = text("stage");
      response = text("serverResponse");
    }
    // An empty optional never equals "smtp", so anything but that exact value is worded as
    // incoming.
    const QString s = side == u"smtp" ? QStringLiteral("outgoing (SMTP)")
                                      : QStringLiteral("incoming (IMAP)");
    if (code == u"auth_failed")
      return {QStringLiteral("Sign-in rejected"),
              u"The " + s +
                  u" server did not accept the username or password. Check the password \u2014 "
                  u"with two-step verification you need an app password.",
              response.value_or(e.message())};
    // Must come before the plain connection_failed test, which would otherwise catch TLS failures
    // too and give the broader advice.
    if (code == u"connection_failed" && stage == u"tls")
      return {QStringLiteral("Secure connection failed"),
              u"The " + s +
                  u" server did not accept the secure connection. Check the port and the "
                  u"security setting (SSL/TLS or STARTTLS) under Server settings.",
              e.message()};
    if (code == u"connection_failed")
      return {QStringLiteral("Couldn't connect"),
              QStringLiteral("Check the server names, ports and security under Server settings."),
              e.message()};
    if (code == u"provider_error")
      return {QStringLiteral("The provider reported a problem"), e.message(), response};
    if (code == u"conflict")
      return {QStringLiteral("Already connected"),
              QStringLiteral("This address is already connected to Quillpost."), std::nullopt};
    if (code == u"validation_error")
      return {QStringLiteral("Please check the form"), e.message(), validationDetails(d)};
  } catch (...) {
  }
  return {QStringLiteral("Could not save"), describeError(failure), std::nullopt};
}

// Yields a count only for a conflict whose details carry a usable number; every other failure
// gives an empty result, so the caller can treat it as an ordinary error.
std::optional<int> backupOnlyMessages(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    const auto& d = e.details();
    if (e.code() != u"conflict" || !d || !d->is_object()) return std::nullopt;
    const auto it = d->find("backupOnlyMessages");
    if (it == d->end() || !it->is_number()) return std::nullopt;
    const double n = it->get<double>();
    // Written as a negation so that NaN is refused as well. The upper bound keeps the value within
    // int range for the cast below.
    if (!(n > 0) || n > 2e9) return std::nullopt;
    // A count above 0 that is less than one message still counts as none.
    const int whole = static_cast<int>(std::floor(n));
    if (whole < 1) return std::nullopt;
    return whole;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace qp
