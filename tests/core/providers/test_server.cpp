/*
 * Answers test requests from an in-memory store and makes the JSON records that such a store
 * holds. installHolderRoutes registers one handler per method and path; all but the three sign-in
 * routes pass through signedIn, which checks the bearer token before the inner handler runs. A
 * sign-in opens a session whose token later requests carry until sign-out removes it. Apart from
 * the fixed counts, the handlers work on the server's one store, so a change made by one request
 * shows in the next answer. They hold references to the server or its store, which must outlive
 * them.
 */
#include "test_server.h"

namespace qp::test {

namespace {

using Handler = FakeServer::Handler;

// The handler is captured by value because the argument is gone by the time a request comes. The
// token is looked up on each request, so one removed by sign-out is refused from then on.
Handler signedIn(FakeServer& server, Handler handler) {
  return [&server, handler](FakeCall& call) {
    const QByteArray auth = call.request.header("Authorization");
    // Seven is the length of "Bearer ", so "Bearer abc" gives "abc". A shorter header gives an
    // empty token and fails the prefix test below.
    const QString token = QString::fromUtf8(auth.mid(7));
    if (!auth.startsWith("Bearer ") || !server.store().tokens.contains(token))
      return FakeAnswer::error(401, QStringLiteral("unauthorized"), QStringLiteral("Signed out"));
    return handler(call);
  };
}

FakeAnswer items(const Json& list) {
  return FakeAnswer::json({{"items", list}});
}

// Picks the fields to send, so the password, and whatever else a stored user may gain, stays out
// of the answer. The user is const, so the three keys must exist: a const lookup with [] can't
// insert a missing one.
Json publicUser(const Json& user) {
  return {{"id", user["id"]}, {"username", user["username"]}, {"createdAt", user["createdAt"]}};
}

Handler signIn(FakeServer& server) {
  return [&server](FakeCall& call) {
    for (const Json& user : server.store().users) {
      // Name and password must match in the same record. An unknown name and a wrong password end
      // in the same 401.
      if (user["username"] != call.body["username"] || user["password"] != call.body["password"])
        continue;
      const QString token = server.store().openSession(
          QString::fromStdString(user["id"].get<std::string>()), call.body);
      return FakeAnswer::json({{"token", token.toStdString()}, {"user", publicUser(user)}});
    }
    return FakeAnswer::error(401, QStringLiteral("invalid_credentials"),
                             QStringLiteral("Wrong username or password"));
  };
}

// The member pointer chooses the list, so the same code serves accounts and tags.
Handler patchById(FakeServer& server, Json FakeStore::*list) {
  return [&server, list](FakeCall& call) {
    Json* found = server.store().find(server.store().*list, call.param(0));
    if (!found) return FakeAnswer::error(404, QStringLiteral("not_found"), QStringLiteral("Gone"));
    // Merges key by key: a body with just "color" leaves "name" alone, and a key sent as null is
    // stored as null, not removed.
    for (const auto& [key, value] : call.body.items()) (*found)[key] = value;
    return FakeAnswer::json(*found);
  };
}

Handler deleteById(FakeServer& server, Json FakeStore::*list) {
  return [&server, list](FakeCall& call) {
    // Must be a reference, or the erase would change a copy and leave the store as it was.
    Json& all = server.store().*list;
    for (auto it = all.begin(); it != all.end(); ++it) {
      if ((*it)["id"] == call.param(0).toStdString()) {
        // Erasing invalidates the iterator, so the handler returns at once instead of going on
        // with the loop. If two records share an id, the first one goes.
        all.erase(it);
        return FakeAnswer::empty();
      }
    }
    return FakeAnswer::error(404, QStringLiteral("not_found"), QStringLiteral("Gone"));
  };
}

}  // namespace

void installHolderRoutes(FakeServer& server) {
  FakeStore& store = server.store();
  // These three share a handler that looks for an existing user, so a test puts the user into the
  // store first. They stay outside signedIn because the caller has no token yet.
  server.route("POST", QStringLiteral("/auth/login"), signIn(server));
  server.route("POST", QStringLiteral("/auth/setup"), signIn(server));
  server.route("POST", QStringLiteral("/auth/register"), signIn(server));
  server.route(
      "POST", QStringLiteral("/auth/logout"), signedIn(server, [&store](FakeCall& call) {
        // signedIn has already checked the prefix, so this cut gives the very token it found in
        // the store.
        store.tokens.remove(QString::fromUtf8(call.request.header("Authorization").mid(7)));
        return FakeAnswer::empty();
      }));
  server.route("GET", QStringLiteral("/accounts"),
               signedIn(server, [&store](FakeCall&) { return items(store.accounts); }));
  server.route("PATCH", QStringLiteral("/accounts/:id"),
               signedIn(server, patchById(server, &FakeStore::accounts)));
  server.route("DELETE", QStringLiteral("/accounts/:id"),
               signedIn(server, deleteById(server, &FakeStore::accounts)));
  server.route("GET", QStringLiteral("/tags"),
               signedIn(server, [&store](FakeCall&) { return items(store.tags); }));
  server.route("POST", QStringLiteral("/tags"), signedIn(server, [&store](FakeCall& call) {
                 // The size is read before the push: with two tags stored, the new one gets
                 // sortOrder 2.
                 Json tag = tagJson(store.newId(QStringLiteral("tag")),
                                    QString::fromStdString(call.body["name"].get<std::string>()),
                                    int(store.tags.size()));
                 // Replaces the fixed colour that tagJson filled in.
                 tag["color"] = call.body["color"];
                 store.tags.push_back(tag);
                 return FakeAnswer::json(tag, 201);
               }));
  server.route("PATCH", QStringLiteral("/tags/:id"),
               signedIn(server, patchById(server, &FakeStore::tags)));
  server.route("DELETE", QStringLiteral("/tags/:id"),
               signedIn(server, deleteById(server, &FakeStore::tags)));
  server.route("GET", QStringLiteral("/settings"),
               signedIn(server, [&store](FakeCall&) { return FakeAnswer::json(store.settings); }));
  server.route("PATCH", QStringLiteral("/settings"), signedIn(server, [&store](FakeCall& call) {
                 // The body replaces the settings as a whole, where patchById merges, so a key
                 // left out of the request is missing from later answers.
                 store.settings = call.body;
                 return FakeAnswer::json(store.settings);
               }));
  server.route("GET", QStringLiteral("/outbox"),
               signedIn(server, [&store](FakeCall&) { return items(store.outbox); }));
  server.route("GET", QStringLiteral("/counts"),
               signedIn(server, [](FakeCall&) { return FakeAnswer::json(countsJson(3)); }));
}

Json accountJson(const QString& id, int sortOrder, const QString& label) {
  const Json settings = {
      {"host", "mail.example.org"}, {"port", 993}, {"security", "tls"}, {"username", "ada"}};
  return {{"id", id.toStdString()},
          {"provider", "imap"},
          {"email", id.toStdString() + "@example.org"},
          {"displayName", nullptr},
          {"label", (label.isEmpty() ? id : label).toStdString()},
          {"color", "#8AB4F8"},
          {"sortOrder", sortOrder},
          {"authType", "password"},
          {"imap", settings},
          {"smtp", settings},
          {"signature", nullptr},
          {"status", "ok"},
          {"lastError", nullptr},
          {"lastSyncedAt", nullptr},
          {"syncProgress", nullptr},
          {"createdAt", "2024-01-01T00:00:00.000Z"}};
}

Json tagJson(const QString& id, const QString& name, int sortOrder) {
  return {{"id", id.toStdString()},
          {"name", name.toStdString()},
          {"color", "#6EDDB9"},
          {"sortOrder", sortOrder},
          {"createdAt", "2024-01-01T00:00:00.000Z"}};
}

Json outboxJson(const QString& id, const QString& status, const QString& sendAt,
                const QString& createdAt) {
  // sentAt and error stay null whatever the status, so a test that needs them sets them on the
  // returned record.
  return {{"id", id.toStdString()},
          {"accountId", "acc_1"},
          {"status", status.toStdString()},
          {"sendAt", sendAt.toStdString()},
          {"sentAt", nullptr},
          {"error", nullptr},
          {"to", Json::array({{{"name", nullptr}, {"email", "bob@example.org"}}})},
          {"cc", Json::array()},
          {"bcc", Json::array()},
          {"subject", "Hello"},
          {"createdAt", createdAt.toStdString()}};
}

// The inbox is an object with total and unread, the other views plain numbers. The total is fixed
// at 10, so an unread count from 0 to 10 keeps the record consistent.
Json countsJson(int inboxUnread) {
  return {{"views",
           {{"inbox", {{"total", 10}, {"unread", inboxUnread}}},
            {"flagged", 0},
            {"pinned", 0},
            {"snoozed", 0},
            {"drafts", 0},
            {"junk", 0},
            {"trash", 0}}},
          {"accounts", Json::object()},
          {"tags", Json::object()}};
}

}  // namespace qp::test
