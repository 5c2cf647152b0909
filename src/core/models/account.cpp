/*
 * Converts the account records between the server's JSON and C++ values, and into diagnostic text.
 * Reading goes through an ObjectReader and writing through an ObjectWriter, with the same key
 * names on both sides so that a record survives the round trip. Nested records such as server
 * settings are read and written as fields of the outer one. The input for a new account is only
 * written, and its text form leaves the password out. A new field has to be added to each of these
 * conversions by hand.
 */
#include "core/models/account.h"

namespace qp {

// --- ServerSettings ---

ServerSettings ServerSettings::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // Designated initialisers must follow the order of the members in the struct; a field moved in
  // the header has to move here too.
  return ServerSettings{
      .host = r.string("host"),
      .port = r.integer("port"),
      .security = r.enumeration<Security>("security"),
      .username = r.string("username"),
  };
}

Json ServerSettings::toJson() const {
  // The keys are the wire names that fromJson reads; renaming one on this side alone would break
  // the round trip.
  return json::ObjectWriter()
      .add("host", host)
      .add("port", port)
      .add("security", security)
      .add("username", username)
      .take();
}

QString ServerSettings::toString() const {
  return DiagnosticText(u"ServerSettings")
      .field(u"host", host)
      .field(u"port", port)
      .field(u"security", security)
      .field(u"username", username)
      .text();
}

// --- SyncProgress ---

SyncProgress SyncProgress::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // The phase stays plain text rather than an enumeration, so a step the client does not know is
  // carried through unchanged.
  return SyncProgress{
      .phase = r.string("phase"), .done = r.integer("done"), .total = r.integer("total")};
}

Json SyncProgress::toJson() const {
  return json::ObjectWriter().add("phase", phase).add("done", done).add("total", total).take();
}

QString SyncProgress::toString() const {
  return DiagnosticText(u"SyncProgress")
      .field(u"phase", phase)
      .field(u"done", done)
      .field(u"total", total)
      .text();
}

// --- Account ---

Account Account::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // The optional readers are used exactly for the members declared std::optional. Both servers are
  // required here, unlike in AutoconfigResult, and a sync's progress may be absent.
  return Account{
      .id = r.string("id"),
      .provider = r.enumeration<MailProvider>("provider"),
      .email = r.string("email"),
      .displayName = r.optionalString("displayName"),
      .label = r.string("label"),
      .color = r.string("color"),
      .sortOrder = r.integer("sortOrder"),
      .authType = r.enumeration<AuthType>("authType"),
      .imap = r.record<ServerSettings>("imap"),
      .smtp = r.record<ServerSettings>("smtp"),
      .signature = r.optionalString("signature"),
      .status = r.enumeration<AccountStatus>("status"),
      .lastError = r.optionalString("lastError"),
      .lastSyncedAt = r.optionalDate("lastSyncedAt"),
      .syncProgress = r.optionalRecord<SyncProgress>("syncProgress"),
      .createdAt = r.date("createdAt"),
  };
}

Json Account::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("provider", provider)
      .add("email", email)
      .add("displayName", displayName)
      .add("label", label)
      .add("color", color)
      .add("sortOrder", sortOrder)
      .add("authType", authType)
      .add("imap", imap)
      .add("smtp", smtp)
      .add("signature", signature)
      .add("status", status)  // its wire text: "initial_sync", "reauth_required"
      .add("lastError", lastError)
      .add("lastSyncedAt", lastSyncedAt)
      .add("syncProgress", syncProgress)
      .add("createdAt", createdAt)
      .take();
}

QString Account::toString() const {
  // Lists every field, the signature and last error included, so the text can be long.
  return DiagnosticText(u"Account")
      .field(u"id", id)
      .field(u"provider", provider)
      .field(u"email", email)
      .field(u"displayName", displayName)
      .field(u"label", label)
      .field(u"color", color)
      .field(u"sortOrder", sortOrder)
      .field(u"authType", authType)
      .field(u"imap", imap)
      .field(u"smtp", smtp)
      .field(u"signature", signature)
      .field(u"status", status)
      .field(u"lastError", lastError)
      .field(u"lastSyncedAt", lastSyncedAt)
      .field(u"syncProgress", syncProgress)
      .field(u"createdAt", createdAt)
      .text();
}

// Works on a copy and leaves this account untouched. Only sortOrder can differ in the result; a
// further editable field needs a member in Changes and a line here.
Account Account::copyWith(const Changes& changes) const {
  Account copy = *this;
  copy.sortOrder = keepOr(changes.sortOrder, sortOrder);
  return copy;
}

// Covers the same sixteen fields as the defaulted comparison, in two calls, with the first result
// seeding the second. Equal accounts must hash equally, so nothing may be hashed here that the
// comparison ignores. A field left out would only cause more collisions.
size_t qHash(const Account& a, size_t seed) {
  seed = hashFields(seed, a.id, a.provider, a.email, a.displayName, a.label, a.color, a.sortOrder,
                    a.authType);
  return hashFields(seed, a.imap, a.smtp, a.signature, a.status, a.lastError, a.lastSyncedAt,
                    a.syncProgress, a.createdAt);
}

// --- ImapAccountInput ---

Json ImapAccountInput::toJson() const {
  // The password goes into the request body as it is, without trimming or any other change. This
  // makes the JSON unfit for logs; toString is the form for those.
  return json::ObjectWriter()
      .add("provider", provider)
      .add("email", email)
      .add("displayName", displayName)
      .add("label", label)
      .add("color", color)
      .add("imap", imap)
      .add("smtp", smtp)
      .add("password", password)
      .take();
}

QString ImapAccountInput::toString() const {
  // Only the password's name is passed on, never its value, so the value cannot reach the text.
  // Another secret field would need hidden() as well.
  return DiagnosticText(u"ImapAccountInput")
      .field(u"provider", provider)
      .field(u"email", email)
      .field(u"displayName", displayName)
      .field(u"label", label)
      .field(u"color", color)
      .field(u"imap", imap)
      .field(u"smtp", smtp)
      .hidden(u"password")
      .text();
}

// --- AutoconfigResult ---

AutoconfigResult AutoconfigResult::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // Either server may be missing from a suggestion, so code that fills in an Account from it must
  // check both. The provider and source are read as required fields whether or not found is true.
  return AutoconfigResult{
      .found = r.boolean("found"),
      .source = r.enumeration<AutoconfigSource>("source"),
      .provider = r.enumeration<MailProvider>("provider"),
      .oauthAvailable = r.boolean("oauthAvailable"),
      .imap = r.optionalRecord<ServerSettings>("imap"),
      .smtp = r.optionalRecord<ServerSettings>("smtp"),
      .notes = r.optionalString("notes"),
  };
}

Json AutoconfigResult::toJson() const {
  // Writes found even when false, so a result without settings still says so.
  return json::ObjectWriter()
      .add("found", found)
      .add("source", source)
      .add("provider", provider)
      .add("oauthAvailable", oauthAvailable)
      .add("imap", imap)
      .add("smtp", smtp)
      .add("notes", notes)
      .take();
}

QString AutoconfigResult::toString() const {
  return DiagnosticText(u"AutoconfigResult")
      .field(u"found", found)
      .field(u"source", source)
      .field(u"provider", provider)
      .field(u"oauthAvailable", oauthAvailable)
      .field(u"imap", imap)
      .field(u"smtp", smtp)
      .field(u"notes", notes)
      .text();
}

// --- OAuthStart ---

OAuthStart OAuthStart::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // Both values are required: the page to open and the state that belongs to the same attempt.
  return OAuthStart{.authUrl = r.string("authUrl"), .state = r.string("state")};
}

Json OAuthStart::toJson() const {
  return json::ObjectWriter().add("authUrl", authUrl).add("state", state).take();
}

QString OAuthStart::toString() const {
  return DiagnosticText(u"OAuthStart").field(u"authUrl", authUrl).field(u"state", state).text();
}

}  // namespace qp
