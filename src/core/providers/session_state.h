#pragma once

#include "core/storage/session_store.h"

#include <QUrl>
#include <optional>
#include <stdexcept>
#include <variant>

namespace qp {

// A holder was read that needs a signed-in user ("Not logged in"). A fault of the caller, so it
// is never retried.
class StateError final : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The server signed the user in but this machine could not keep the session (the keyring
// refused or was cancelled); the session was ended on the server again.
class SessionNotKeptError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoggedIn {
  StoredSession session;
};

struct LoggedOut {
  std::optional<QUrl> lastServerUrl;  // remembered from the last successful sign-in
  bool expired = false;               // only when the session ended through expire
};

// Whether a user is signed in. Deliberately without equality: every state the session controller
// sets is a change for whoever follows it.
class SessionState {
 public:
  SessionState(LoggedIn in) : value_(std::move(in)) {}
  SessionState(LoggedOut out) : value_(std::move(out)) {}

  bool isLoggedIn() const { return std::holds_alternative<LoggedIn>(value_); }
  const LoggedIn* loggedIn() const { return std::get_if<LoggedIn>(&value_); }
  const LoggedOut* loggedOut() const { return std::get_if<LoggedOut>(&value_); }
  // The signed-in session, or none.
  const StoredSession* session() const {
    const auto* in = loggedIn();
    return in ? &in->session : nullptr;
  }

 private:
  std::variant<LoggedIn, LoggedOut> value_;
};

}  // namespace qp
