/*
 * Answers a mail client's requests for sign-in, settings, sessions and accounts from an in-memory
 * store, and registers the other route groups with the same server. Handlers hold the store by
 * reference and read it on each call, so a test can change its state after the routes are
 * installed. Setup, register and login open a session and hand out its token; signedIn wraps the
 * protected handlers and lets a call through only while that token is in the store. Account
 * changes are also told as events, while session changes go through an optional callback.
 */
#include "fakeserver/fake_routes.h"

#include "fakeserver/fake_server.h"

#include <algorithm>

namespace qp::test {

namespace {

// Reads a required text field. A missing key, a value of another type or a body that is not an
// object throws std::invalid_argument, so callers can use the result without a check; an empty
// string passes.
std::string text(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
  }
  return it->get<std::string>();
}

// The message appears twice: as the error's own text and, beside the path of the field, in a
// details array with one entry.
FakeAnswer validation(const std::string& path, const std::string& message) {
  return FakeAnswer::error(422, QStringLiteral("validation_error"), QString::fromStdString(message),
                           Json::array({{{"path", path}, {"message", message}}}));
}

// Copies named fields instead of erasing the password, so a field added to the stored user stays
// out of answers until it is listed here.
Json publicUser(const Json& user) {
  return {{"id", user["id"]}, {"username", user["username"]}, {"createdAt", user["createdAt"]}};
}

void installAuth(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("GET", QStringLiteral("/health"), [&store](FakeCall&) {
    return FakeAnswer::json(
        {{"status", "ok"}, {"db", "ok"}, {"version", store.serverVersion.toStdString()}});
  });
  server.route("GET", QStringLiteral("/auth/status"), [&store](FakeCall&) {
    // Setup is required exactly as long as the store has no user, the same condition that the
    // setup route tests.
    return FakeAnswer::json({{"setupRequired", store.users.empty()},
                             {"registrationOpen", store.registrationOpen},
                             {"serverVersion", store.serverVersion.toStdString()},
                             {"oauthProviders", store.oauthProviders}});
  });
  // Shared by setup and register, which each decide first whether a new user is allowed. Both
  // handlers capture it by value, because this local is gone once installAuth returns.
  const auto createUser = [&store](FakeCall& call) {
    const std::string username = text(call.body, "username");
    for (const auto& u : store.users) {
      if (u["username"] == username)
        return FakeAnswer::error(409, QStringLiteral("conflict"), QStringLiteral("Taken"));
    }
    // The user is built completely before it is stored: if the password is missing, text throws
    // here and no user is added.
    Json user = {{"id", store.newId(QStringLiteral("usr")).toStdString()},
                 {"username", username},
                 {"createdAt", FakeStore::now().toStdString()},
                 {"password", text(call.body, "password")}};
    store.users.push_back(user);
    // Signs the new user in at once; the client sends this token back after "Bearer " in later
    // calls.
    const QString token = store.openSession(QString::fromStdString(user["id"]), call.body);
    return FakeAnswer::json({{"token", token.toStdString()}, {"user", publicUser(user)}}, 201);
  };
  server.route("POST", QStringLiteral("/auth/setup"), [&store, createUser](FakeCall& call) {
    // Open registration makes no difference here: after the first user, setup answers 403.
    if (!store.users.empty())
      return FakeAnswer::error(403, QStringLiteral("forbidden"), QStringLiteral("Set up already"));
    return createUser(call);
  });
  server.route("POST", QStringLiteral("/auth/register"), [&store, createUser](FakeCall& call) {
    if (!store.registrationOpen) {
      return FakeAnswer::error(403, QStringLiteral("registration_closed"),
                               QStringLiteral("Registration is closed"));
    }
    return createUser(call);
  });
  server.route("POST", QStringLiteral("/auth/login"), [&store](FakeCall& call) {
    const std::string username = text(call.body, "username");
    const std::string password = text(call.body, "password");
    for (const auto& u : store.users) {
      // A wrong name and a wrong password both end in the same 401 below, so the answer does not
      // tell which one failed.
      if (u["username"] != username || u["password"] != password) continue;
      const QString token = store.openSession(QString::fromStdString(u["id"]), call.body);
      return FakeAnswer::json({{"token", token.toStdString()}, {"user", publicUser(u)}});
    }
    return FakeAnswer::error(401, QStringLiteral("invalid_credentials"),
                             QStringLiteral("Wrong username or password"));
  });
  server.route("POST", QStringLiteral("/auth/logout"), signedIn(server, [&store](FakeCall& call) {
                 const QByteArray auth = call.request.header("authorization");
                 // "Bearer " has 7 characters, and signedIn has already checked that prefix, so
                 // the rest is the token.
                 const QString token = QString::fromLatin1(auth.mid(7));
                 // A session lives in two places: tokens, which signedIn checks, and sessions,
                 // which the client can list. Both must be cleared, or the device would still be
                 // listed after its token stopped working.
                 store.tokens.remove(token);
                 // The device goes with its session, as on the server.
                 Json& list = store.sessions;
                 for (auto it = list.begin(); it != list.end(); ++it)
                   if (it->value("token", "") == token.toStdString()) {
                     // Erasing invalidates the iterator, so the loop has to stop right here.
                     list.erase(it);
                     break;
                   }
                 // The callback may be unset. It runs after both places are updated, so it sees
                 // the session gone.
                 if (store.sessionsChanged) store.sessionsChanged();
                 return FakeAnswer::empty();
               }));
  server.route("POST", QStringLiteral("/me/password"), signedIn(server, [&store](FakeCall& call) {
                 const QByteArray auth = call.request.header("authorization");
                 const Json* user = store.userOfToken(QString::fromLatin1(auth.mid(7)));
                 if (!user || (*user)["password"] != text(call.body, "currentPassword")) {
                   return FakeAnswer::error(401, QStringLiteral("invalid_credentials"),
                                            QStringLiteral("Wrong password"));
                 }
                 // The lookup by token gives a const pointer, so the id is copied and the loop
                 // below finds the same user again in a form that can be changed.
                 const std::string id = (*user)["id"];
                 for (auto& u : store.users) {
                   // A missing newPassword throws before the assignment and the old one stays
                   // valid. Tokens are not touched, so open sessions continue after the change.
                   if (u["id"] == id) u["password"] = text(call.body, "newPassword");
                 }
                 return FakeAnswer::empty();
               }));
}

void installSettingsAndSessions(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("GET", QStringLiteral("/settings"),
               signedIn(server, [&store](FakeCall&) { return FakeAnswer::json(store.settings); }));
  server.route("PATCH", QStringLiteral("/settings"), signedIn(server, [&store](FakeCall& call) {
                 for (const auto& [key, value] : call.body.items()) {
                   // Only settings the store already has can be changed; other keys are dropped
                   // without an error, and the answer shows the settings that result. The type of
                   // a value is not checked.
                   if (store.settings.contains(key)) store.settings[key] = value;
                 }
                 return FakeAnswer::json(store.settings);
               }));
  server.route("GET", QStringLiteral("/sessions"), signedIn(server, [&store](FakeCall& call) {
                 const std::string token =
                     call.request.header("authorization").mid(7).toStdString();
                 Json list = Json::array();
                 // Taken by value, because the token is erased from the entry below and the stored
                 // session must keep it for logout and removal.
                 for (Json s : store.sessions) {
                   // Has to come before the erase: without the token the comparison would see an
                   // empty text and no session would be marked as current.
                   s["current"] = s.value("token", "") == token;
                   s.erase("token");
                   list.push_back(s);
                 }
                 return items(list);
               }));
  server.route("DELETE", QStringLiteral("/sessions/:id"),
               signedIn(server, [&store](FakeCall& call) {
                 Json& list = store.sessions;
                 for (auto it = list.begin(); it != list.end(); ++it) {
                   if ((*it)["id"] != call.param(0).toStdString()) continue;
                   // The token is read before the entry is erased, since the iterator is invalid
                   // afterwards. The next call with that token gets a 401, also when callers end
                   // their own session.
                   store.tokens.remove(QString::fromStdString(it->value("token", "")));
                   list.erase(it);
                   if (store.sessionsChanged) store.sessionsChanged();
                   return FakeAnswer::empty();
                 }
                 return notFound(QStringLiteral("session"));
               }));
}

// Builds the stored form of a new account in the state "initial_sync". The password is not copied;
// its presence only decides the authType. A label that is missing or null becomes the e-mail
// address.
Json accountFrom(FakeStore& store, const Json& input) {
  Json imap = input.value("imap", Json::object());
  Json smtp = input.value("smtp", Json::object());
  const std::string email = input.value("email", "");
  Json label = input.value("label", Json());
  // The sort order is the count before the new account is added, so the third account gets 2 and
  // goes last.
  return {{"id", store.newId(QStringLiteral("acc")).toStdString()},
          {"provider", input.value("provider", "imap")},
          {"email", email},
          {"displayName", input.value("displayName", Json())},
          {"label", label.is_string() ? label : Json(email)},
          {"color", input.value("color", "#4A6FA5")},
          {"sortOrder", static_cast<int>(store.accounts.size())},
          {"authType", input.contains("password") ? "password" : "oauth2"},
          {"imap", imap},
          {"smtp", smtp},
          {"signature", nullptr},
          {"status", "initial_sync"},
          {"lastError", nullptr},
          {"lastSyncedAt", nullptr},
          {"syncProgress", nullptr},
          {"createdAt", FakeStore::now().toStdString()}};
}

void installAccounts(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("GET", QStringLiteral("/accounts"),
               signedIn(server, [&store](FakeCall&) { return items(store.accounts); }));
  server.route("GET", QStringLiteral("/accounts/autoconfig"), signedIn(server, [](FakeCall& call) {
                 const QString email = call.queryValue(QStringLiteral("email")).value_or(QString());
                 const QString domain = email.section(u'@', 1);
                 if (domain.isEmpty()) return validation("email", "Not an e-mail address");
                 const std::string host = domain.toStdString();
                 return FakeAnswer::json({{"found", true},
                                          {"source", "guess"},
                                          {"provider", "imap"},
                                          {"oauthAvailable", false},
                                          {"imap",
                                           {{"host", "imap." + host},
                                            {"port", 993},
                                            {"security", "tls"},
                                            {"username", email.toStdString()}}},
                                          {"smtp",
                                           {{"host", "smtp." + host},
                                            {"port", 465},
                                            {"security", "tls"},
                                            {"username", email.toStdString()}}},
                                          {"notes", nullptr}});
               }));
  server.route("POST", QStringLiteral("/accounts"), signedIn(server, [&store](FakeCall& call) {
                 // An absent or empty password stands for a login the mail server refused. This
                 // comes before the duplicate check, so such a request gets 422 even for an
                 // address that is already connected.
                 if (call.body.value("password", "").empty()) {
                   return FakeAnswer::error(422, QStringLiteral("auth_failed"),
                                            QStringLiteral("The server refused the password"),
                                            Json{{"provider", "imap"}, {"stage", "login"}});
                 }
                 // A save repeated after its answer was lost finds its account there already.
                 const QString email = QString::fromStdString(call.body.value("email", ""));
                 for (const auto& a : store.accounts) {
                   if (QString::fromStdString(a.value("email", "")).compare(
                           email, Qt::CaseInsensitive) == 0)
                     return FakeAnswer::error(409, QStringLiteral("conflict"),
                                              QStringLiteral("This address is already connected"));
                 }
                 // accountFrom must run before the account is in the list, as it derives the sort
                 // order from the list's size. The event and the answer then both show the stored
                 // entry.
                 store.accounts.push_back(accountFrom(store, call.body));
                 store.tell("account.created", {{"account", store.accounts.back()}});
                 return FakeAnswer::json(store.accounts.back(), 201);
               }));
  server.route("POST", QStringLiteral("/accounts/oauth/start"),
               signedIn(server, [](FakeCall& call) {
                 const std::string provider = call.body.value("provider", "gmail");
                 // Nothing is stored here, and the state is the same on each call, so a test can
                 // rely on it.
                 return FakeAnswer::json(
                     {{"authUrl", "https://accounts.example.com/oauth?provider=" + provider},
                      {"state", "state_1"}});
               }));
  server.route("PATCH", QStringLiteral("/accounts/:id"), signedIn(server, [&store](FakeCall& call) {
                 Json* account = store.find(store.accounts, call.param(0));
                 if (!account) return notFound(QStringLiteral("account"));
                 for (const auto& [key, value] : call.body.items()) {
                   // "paused" and "password" are commands that act on the status and are not
                   // stored under their own names. Other keys overwrite the account's field
                   // directly.
                   if (key == "paused") {
                     (*account)["status"] = value.get<bool>() ? "paused" : "ok";
                   } else if (key == "password") {
                     // Tested and taken: the account signs in again.
                     (*account)["status"] = "ok";
                     (*account)["lastError"] = nullptr;
                   } else {
                     (*account)[key] = value;
                   }
                 }
                 store.tell("account.updated", {{"account", *account}});
                 return FakeAnswer::json(*account);
               }));
  server.route("POST", QStringLiteral("/accounts/:id/sync"),
               signedIn(server, [&store](FakeCall& call) {
                 if (!store.find(store.accounts, call.param(0)))
                   return notFound(QStringLiteral("account"));
                 // The sync is accepted but not carried out: the account keeps its status and no
                 // event is told.
                 return FakeAnswer::empty(202);
               }));
  server.route("DELETE", QStringLiteral("/accounts/:id"),
               signedIn(server, [&store](FakeCall& call) {
                 Json& list = store.accounts;
                 for (auto it = list.begin(); it != list.end(); ++it) {
                   if ((*it)["id"] != call.param(0).toStdString()) continue;
                   // The iterator is invalid from here on; the code below uses the id from the
                   // request, and the return ends the loop.
                   list.erase(it);
                   // The server forgets the account's mail with it.
                   const std::string id = call.param(0).toStdString();
                   Json& messages = store.messages;
                   // remove_if moves the messages to keep to the front and erase cuts off the rest
                   // in one step. With accounts a, b, a and id a, only the message of b remains.
                   messages.erase(std::remove_if(messages.begin(), messages.end(),
                                                 [&](const Json& m) {
                                                   return m.value("accountId", "") == id;
                                                 }),
                                  messages.end());
                   store.tell("account.deleted", {{"id", id}});
                   return FakeAnswer::empty();
                 }
                 return notFound(QStringLiteral("account"));
               }));
}

}  // namespace

FakeAnswer notFound(const QString& what) {
  return FakeAnswer::error(404, QStringLiteral("not_found"), QStringLiteral("No such ") + what);
}

FakeAnswer items(const Json& list) {
  return FakeAnswer::json({{"items", list}});
}

// Wraps a handler so that it runs only for a live session. The token is looked up on each call,
// not at installation, so logout takes effect with the next request. The server is held by
// reference and must outlive the returned handler.
RouteHandler signedIn(FakeServer& server, RouteHandler handler) {
  return [&server, handler = std::move(handler)](FakeCall& call) {
    const QByteArray auth = call.request.header("authorization");
    // The prefix is tested first, so mid(7) is applied only to a header that really starts with
    // "Bearer "; a missing header fails here too.
    if (!auth.startsWith("Bearer ") ||
        !server.store().tokens.contains(QString::fromLatin1(auth.mid(7)))) {
      return FakeAnswer::error(401, QStringLiteral("unauthorized"),
                               QStringLiteral("The session has ended"));
    }
    return handler(call);
  };
}

void installTagsRulesAndMore(FakeServer& server);

// Gives a server its full set of routes. Handlers read the store only when called, so it can be
// filled before or after this.
void installRoutes(FakeServer& server) {
  installAuth(server);
  installSettingsAndSessions(server);
  installAccounts(server);
  installTagsRulesAndMore(server);
  installMessageRoutes(server);
  installOutboxRoutes(server);
}

}  // namespace qp::test
