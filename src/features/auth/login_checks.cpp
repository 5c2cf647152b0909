/*
 * Judges what is typed into a sign-in form and words a failed attempt for it. The field checks
 * look at the text alone and give their first complaint, with stricter username and password rules
 * when a user is being created. describeAuthError prefers the wording chosen here and leaves other
 * failures to describeError.
 */
#include "features/auth/login_checks.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/session_state.h"

#include <QRegularExpression>

namespace qp {

namespace {

// Codes not listed give none, and so does forbidden outside set-up; the caller then falls back to
// the general description.
std::optional<QString> serverText(const ApiException& e, LoginMode mode) {
  const QString& code = e.code();
  if (code == u"invalid_credentials")
    return QStringLiteral(
        "Wrong username or password. Use your Quillpost user, not an e-mail "
        "password.");
  if (code == u"rate_limited")
    return QStringLiteral("Too many attempts. Wait a minute and try again.");
  if (code == u"registration_closed")
    return QStringLiteral(
        "This server doesn't accept new users. Ask its owner to create one for you.");
  if (code == u"forbidden" && mode == LoginMode::setup)
    return QStringLiteral("This server already has a user. Sign in with it.");
  if (code == u"conflict") return QStringLiteral("That username is taken. Choose another one.");
  if (code == u"validation_error") return e.message();
  return std::nullopt;
}

}  // namespace

std::optional<QString> checkUsername(const QString& text, LoginMode mode) {
  static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z0-9._-]{3,32}$"));
  // Only this trimmed copy is judged: " ann " passes set-up as three characters, while the
  // caller's text keeps its spaces.
  const QString name = text.trimmed();
  if (name.isEmpty()) return QStringLiteral("Enter a username");
  if (isCreating(mode) && !allowed.match(name).hasMatch())
    return QStringLiteral("3\u201332 letters, digits, dots, dashes or underscores");
  return std::nullopt;
}

std::optional<QString> checkPassword(const QString& text, LoginMode mode) {
  if (text.isEmpty()) return QStringLiteral("Enter a password");
  // Signing in skips the length rule, so a shorter existing password isn't refused here.
  if (isCreating(mode) && text.size() < 10) return QStringLiteral("Use at least 10 characters");
  return std::nullopt;
}

std::optional<QString> checkRepeat(const QString& repeat, const QString& password) {
  if (repeat != password) return QStringLiteral("The passwords don't match");
  return std::nullopt;
}

QString describeAuthError(std::exception_ptr error, LoginMode mode) {
  try {
    // Rethrowing recovers the stored exception's type for the handlers below; error must not be
    // null.
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (auto text = serverText(e, mode)) return *text;
  } catch (const SessionNotKeptError&) {
    return kSessionNotKept;
  } catch (...) {
  }
  return describeError(error);
}

}  // namespace qp
