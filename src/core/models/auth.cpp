/*
 * Turns the server's sign-in answers and health report from JSON into records, and the records
 * back into JSON or into diagnostic text. Each fromJson puts a reader over the value and fills the
 * fields from it; toJson writes the same keys, so a key changed in one must change in the other.
 * The sign-in answer nests the user record, and the status carries a list of providers read by a
 * helper of its own.
 */
#include "core/models/auth.h"

namespace qp {

namespace {

// Each element by its name; an unknown one reads as the enum's fallback, never as a failure.
QList<MailProvider> readProviders(const Json& value) {
  QList<MailProvider> providers;
  // Null gives an empty list, while any other value that is not an array, such as "x" or {},
  // throws.
  if (value.is_null()) return providers;
  // The error carries no field name here; AuthStatus::fromJson calls this inside within(), which
  // is given "oauthProviders".
  if (!value.is_array()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  for (const Json& element : value) providers.push_back(enumFromJson<MailProvider>(element));
  return providers;
}

}  // namespace

User User::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return User{
      .id = r.string("id"),
      .username = r.string("username"),
      .createdAt = r.date("createdAt"),
  };
}

Json User::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("username", username)
      .add("createdAt", createdAt)
      .take();
}

QString User::toString() const {
  return DiagnosticText(u"User")
      .field(u"id", id)
      .field(u"username", username)
      .field(u"createdAt", createdAt)
      .text();
}

AuthResult AuthResult::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return AuthResult{
      .token = r.string("token"),
      .user = r.record<User>("user"),
  };
}

// Unlike toString, this writes the token in full, so the result does not belong in a log.
Json AuthResult::toJson() const {
  return json::ObjectWriter().add("token", token).add("user", user).take();
}

QString AuthResult::toString() const {
  return DiagnosticText(u"AuthResult").hidden(u"token").field(u"user", user).text();
}

AuthStatus AuthStatus::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // Designated initialisers must follow the declaration order of the struct, so a field moved
  // there has to move here too.
  return AuthStatus{
      .setupRequired = r.boolean("setupRequired"),
      .registrationOpen = r.boolean("registrationOpen"),
      .serverVersion = r.string("serverVersion"),
      .oauthProviders = json::ObjectReader::within(
          "oauthProviders", [&r] { return readProviders(r.value("oauthProviders")); }),
  };
}

Json AuthStatus::toJson() const {
  return json::ObjectWriter()
      .add("setupRequired", setupRequired)
      .add("registrationOpen", registrationOpen)
      .add("serverVersion", serverVersion)
      .add("oauthProviders", oauthProviders)
      .take();
}

QString AuthStatus::toString() const {
  return DiagnosticText(u"AuthStatus")
      .field(u"setupRequired", setupRequired)
      .field(u"registrationOpen", registrationOpen)
      .field(u"serverVersion", serverVersion)
      .field(u"oauthProviders", oauthProviders)
      .text();
}

Health Health::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Health{
      .status = r.string("status"),
      .db = r.string("db"),
      .version = r.string("version"),
  };
}

Json Health::toJson() const {
  return json::ObjectWriter().add("status", status).add("db", db).add("version", version).take();
}

QString Health::toString() const {
  return DiagnosticText(u"Health")
      .field(u"status", status)
      .field(u"db", db)
      .field(u"version", version)
      .text();
}

}  // namespace qp
