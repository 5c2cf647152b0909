#pragma once

// The sign-in form's field checks and the text of a failed sign-in.

#include <QString>
#include <exception>
#include <optional>

namespace qp {

enum class LoginMode { setup, login, register_ };

// Set-up and registration create a user; they ask more of the username and password.
inline bool isCreating(LoginMode mode) {
  return mode != LoginMode::login;
}

// Each answers the text shown under its field, or none when the field passes.
std::optional<QString> checkUsername(const QString& text, LoginMode mode);
std::optional<QString> checkPassword(const QString& text, LoginMode mode);
std::optional<QString> checkRepeat(const QString& repeat, const QString& password);

// What the form says when setting up, signing in or registering failed.
QString describeAuthError(std::exception_ptr error, LoginMode mode);

// The server signed in, but this computer's secure store would not keep the session.
inline const QString kSessionNotKept = QStringLiteral(
    "Signed in, but this computer couldn\u2019t keep the session safely, so it was signed "
    "out again. Try again.");

}  // namespace qp
