/*
 * Adds tags, rules, contacts, uploads and push subscriptions to the fake server, and holds the
 * multipart parser the uploads rely on. Handlers look a record up by the id in the path, change it
 * in the FakeStore and answer with the result; tag changes and applied rules also send events.
 * Rules act when their apply route is called: ruleMatches() picks the messages through
 * conditionHolds() and ruleTexts(), and applyRule() writes the actions into them.
 */
#include "fakeserver/fake_routes.h"
#include "fakeserver/fake_server.h"

#include <QRegularExpression>
#include <algorithm>

namespace qp::test {

namespace {

// Returns right after the erase, which invalidates the iterator, so at most one entry goes. False
// means that no entry had the id, and callers turn it into a 404.
bool removeById(Json& list, const QString& id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it).value("id", "") != id.toStdString()) continue;
    list.erase(it);
    return true;
  }
  return false;
}

void installTags(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("GET", QStringLiteral("/tags"),
               signedIn(server, [&store](FakeCall&) { return items(store.tags); }));
  server.route("POST", QStringLiteral("/tags"), signedIn(server, [&store](FakeCall& call) {
                 const std::string name = call.body.at("name").get<std::string>();
                 for (const auto& t : store.tags) {
                   // An exact comparison: "Work" and "work" are two different names.
                   if (t["name"] == name) {
                     return FakeAnswer::error(409, QStringLiteral("conflict"),
                                              QStringLiteral("A tag with this name exists"));
                   }
                 }
                 store.tags.push_back({{"id", store.newId(QStringLiteral("tag")).toStdString()},
                                       {"name", name},
                                       {"color", call.body.value("color", "#4A6FA5")},
                                       {"sortOrder", static_cast<int>(store.tags.size())},
                                       {"createdAt", FakeStore::now().toStdString()}});
                 store.tell("tag.created", {{"tag", store.tags.back()}});
                 return FakeAnswer::json(store.tags.back(), 201);
               }));
  server.route("PATCH", QStringLiteral("/tags/:id"), signedIn(server, [&store](FakeCall& call) {
                 Json* tag = store.find(store.tags, call.param(0));
                 if (!tag) return notFound(QStringLiteral("tag"));
                 // A shallow merge: keys in the body replace those of the tag, the others stay,
                 // and a null is stored as null.
                 for (const auto& [key, value] : call.body.items()) (*tag)[key] = value;
                 store.tell("tag.updated", {{"tag", *tag}});
                 return FakeAnswer::json(*tag);
               }));
  server.route("DELETE", QStringLiteral("/tags/:id"), signedIn(server, [&store](FakeCall& call) {
                 if (!removeById(store.tags, call.param(0))) return notFound(QStringLiteral("tag"));
                 // Takes the id off the messages as well, so that none is left pointing to a tag
                 // that is gone.
                 for (auto& m : store.messages) {
                   Json kept = Json::array();
                   for (const auto& t : m["tagIds"]) {
                     if (t != call.param(0).toStdString()) kept.push_back(t);
                   }
                   m["tagIds"] = kept;
                 }
                 store.tell("tag.deleted", {{"id", call.param(0).toStdString()}});
                 return FakeAnswer::empty();
               }));
}

// The texts of a message that a rule condition's field looks at: each address's name and
// address on its own, the subject, the body's text.
QStringList ruleTexts(const Json& m, const std::string& field) {
  // The texts stay separate so that "equals" and "startsWith" test a name or an address by itself,
  // not a joined line. An unknown field gives an empty list, and then no condition can hold.
  QStringList texts;
  const auto addAddress = [&texts](const Json& a) {
    // A message may lack a sender, which arrives here as null.
    if (!a.is_object()) return;
    for (const char* key : {"name", "email"}) {
      if (a.value(key, Json()).is_string())
        texts.append(QString::fromStdString(a[key].get<std::string>()));
    }
  };
  const bool any = field == "any";
  if (field == "from" || any) addAddress(m.value("from", Json()));
  for (const char* list : {"to", "cc"}) {
    if (field != list && !any) continue;
    for (const auto& a : m.value(list, Json::array())) addAddress(a);
  }
  // Pairs the name a rule uses with the key in the message; the two differ for the body, which is
  // read from "bodyText".
  for (const auto& [name, key] : {std::pair{"subject", "subject"}, std::pair{"body", "bodyText"}}) {
    if ((field == name || any) && m.value(key, Json()).is_string())
      texts.append(QString::fromStdString(m[key].get<std::string>()));
  }
  return texts;
}

// Compared without regard to case, as the server compares.
bool conditionHolds(const Json& condition, const Json& m) {
  const std::string op = condition.value("op", "");
  const QString value = QString::fromStdString(condition.value("value", ""));
  const QRegularExpression pattern(value, QRegularExpression::CaseInsensitiveOption);
  // One fitting text is enough: a "to" condition holds when a single recipient fits. An empty
  // value is contained in any text, yet still fails when the message has no text to look at.
  for (const QString& text : ruleTexts(m, condition.value("field", ""))) {
    if ((op == "contains" && text.contains(value, Qt::CaseInsensitive)) ||
        (op == "equals" && text.compare(value, Qt::CaseInsensitive) == 0) ||
        (op == "startsWith" && text.startsWith(value, Qt::CaseInsensitive)) ||
        (op == "endsWith" && text.endsWith(value, Qt::CaseInsensitive)) ||
        (op == "matchesRegex" && pattern.isValid() && pattern.match(text).hasMatch()))
      return true;
  }
  // An unknown op and an invalid pattern end here too, so a broken rule matches nothing instead of
  // raising an error.
  return false;
}

bool ruleMatches(const Json& rule, const Json& m) {
  const std::string location = m.value("location", "");
  if (location != "inbox" && location != "archive") return false;
  // A rule whose accountId is missing or null applies to all accounts.
  if (rule.value("accountId", Json()).is_string() && m["accountId"] != rule["accountId"])
    return false;
  const Json conditions = rule.value("conditions", Json::array());
  const auto holds = [&m](const Json& c) { return conditionHolds(c, m); };
  // Without conditions, "all" matches each message that got this far and "any" matches none, as
  // all_of is true and any_of is false for an empty range. Any other value of "match" works like
  // "all".
  return rule.value("match", "all") == "any"
             ? std::any_of(conditions.begin(), conditions.end(), holds)
             : std::all_of(conditions.begin(), conditions.end(), holds);
}

// Applies the rule's actions to the mail of the inboxes and archives that it matches, telling
// what changed; answers how many messages matched.
int applyRule(FakeStore& store, const Json& rule) {
  const Json actions = rule.value("actions", Json::object());
  int matched = 0;
  QStringList changed;
  for (auto& m : store.messages) {
    if (!ruleMatches(rule, m)) continue;
    // Counts matches whether or not they change. If a rule that marks as read matches five
    // messages and two are read already, it answers 5 and tells about 3.
    ++matched;
    const Json before = m;
    for (const auto& tag : actions.value("addTagIds", Json::array())) {
      // Adds a tag once; a second copy would also make the message look changed each time the rule
      // is applied.
      if (std::find(m["tagIds"].begin(), m["tagIds"].end(), tag) == m["tagIds"].end())
        m["tagIds"].push_back(tag);
    }
    for (const auto& [action, key] : {std::pair{"markRead", "isRead"},
                                      std::pair{"flag", "isFlagged"},
                                      std::pair{"pin", "isPinned"}}) {
      // Actions can just switch a flag on: false has the same effect as leaving the key out, and
      // does not clear it.
      if (actions.value(action, false)) m[key] = true;
    }
    // The location can be set directly, without the trash fields, because ruleMatches() lets
    // through just inbox and archive mail.
    if (actions.value("archive", false)) m["location"] = "archive";
    if (m != before) changed.append(QString::fromStdString(m["id"].get<std::string>()));
  }
  store.tellUpdated(changed);
  if (!changed.isEmpty()) store.tell("counts.changed", nullptr);
  return matched;
}

void installRules(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("GET", QStringLiteral("/rules"),
               signedIn(server, [&store](FakeCall&) { return items(store.rules); }));
  server.route("POST", QStringLiteral("/rules"), signedIn(server, [&store](FakeCall& call) {
                 Json rule = {{"id", store.newId(QStringLiteral("rul")).toStdString()}};
                 for (const auto& [key, value] : call.body.items()) rule[key] = value;
                 // Set after the body is copied in, so a createdAt sent by the client does not
                 // count.
                 rule["createdAt"] = FakeStore::now().toStdString();
                 store.rules.push_back(rule);
                 return FakeAnswer::json(rule, 201);
               }));
  server.route("PATCH", QStringLiteral("/rules/:id"), signedIn(server, [&store](FakeCall& call) {
                 Json* rule = store.find(store.rules, call.param(0));
                 if (!rule) return notFound(QStringLiteral("rule"));
                 for (const auto& [key, value] : call.body.items()) (*rule)[key] = value;
                 return FakeAnswer::json(*rule);
               }));
  server.route("DELETE", QStringLiteral("/rules/:id"), signedIn(server, [&store](FakeCall& call) {
                 if (!removeById(store.rules, call.param(0)))
                   return notFound(QStringLiteral("rule"));
                 return FakeAnswer::empty();
               }));
  server.route("POST", QStringLiteral("/rules/:id/apply"),
               signedIn(server, [&store](FakeCall& call) {
                 const Json* rule = store.find(store.rules, call.param(0));
                 if (!rule) return notFound(QStringLiteral("rule"));
                 return FakeAnswer::json({{"matched", applyRule(store, *rule)}});
               }));
}

void installContactsUploadsAndPush(FakeServer& server) {
  FakeStore& store = server.store();
  server.route(
      "GET", QStringLiteral("/contacts"), signedIn(server, [&store](FakeCall& call) {
        const QString q = call.queryValue(QStringLiteral("q")).value_or(QString());
        const int limit =
            call.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("10")).toInt();
        Json found = Json::array();
        for (const auto& c : store.contacts) {
          // Searches the whole record as JSON text, so a hit can come from any field, key names
          // included. An empty q is contained in every text and lists contacts up to the limit.
          const QString text = QString::fromStdString(c.dump());
          if (text.contains(q, Qt::CaseInsensitive) && int(found.size()) < limit)
            found.push_back(c);
        }
        return items(found);
      }));
  server.route("POST", QStringLiteral("/uploads"), signedIn(server, [&store](FakeCall& call) {
                 const QByteArray type = call.request.header("content-type");
                 const qsizetype at = type.indexOf("boundary=");
                 if (!type.startsWith("multipart/form-data") || at < 0) {
                   return FakeAnswer::error(400, QStringLiteral("validation_error"),
                                            QStringLiteral("Expected a multipart body"));
                 }
                 // Skips the 9 characters of "boundary=" and takes the rest of the header:
                 // "multipart/form-data; boundary=abc" gives "abc". The boundary must therefore be
                 // the last parameter.
                 const auto parts = parseMultipart(call.request.body, type.mid(at + 9));
                 // The count is tested first, so parts[0] is not touched when the parser found
                 // nothing; a malformed body ends in this 400.
                 if (parts.size() != 1 || parts[0].name != u"file") {
                   return FakeAnswer::error(400, QStringLiteral("validation_error"),
                                            QStringLiteral("Expected exactly one part \"file\""));
                 }
                 // A file of exactly maxUploadBytes is still accepted.
                 if (parts[0].body.size() > store.maxUploadBytes) {
                   return FakeAnswer::error(413, QStringLiteral("payload_too_large"),
                                            QStringLiteral("The file is too large"));
                 }
                 Json upload = {{"id", store.newId(QStringLiteral("upl")).toStdString()},
                                {"filename", parts[0].filename.toStdString()},
                                {"mimeType", parts[0].contentType.toStdString()},
                                {"size", parts[0].body.size()}};
                 store.uploads.push_back(upload);
                 // Kept for the message it is sent with.
                 store.files.insert(QString::fromStdString(upload["id"].get<std::string>()),
                                    {parts[0].body, parts[0].contentType.toUtf8(),
                                     "attachment; filename=\"" + parts[0].filename.toUtf8() +
                                         '"'});
                 return FakeAnswer::json(upload, 201);
               }));
  server.route("GET", QStringLiteral("/push/vapid"), signedIn(server, [](FakeCall&) {
                 return FakeAnswer::json({{"publicKey", "BFakeVapidPublicKey"}});
               }));
  server.route(
      "POST", QStringLiteral("/push/subscriptions"), signedIn(server, [&store](FakeCall&) {
        // Hands out a fresh id and keeps nothing of the subscription itself.
        return FakeAnswer::json({{"id", store.newId(QStringLiteral("psh")).toStdString()}}, 201);
      }));
}

}  // namespace

// Splits a body at its delimiters. At the top of each round pos stands on a delimiter; what
// follows is either "--" for the end, or a line break, the headers, an empty line and the content.
// A body without the delimiter gives an empty list.
QList<MultipartPart> parseMultipart(const QByteArray& body, QByteArray boundary) {
  // The header may quote the boundary: "abc" with its quotes has 5 characters, of which the 3 in
  // the middle are kept.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
  QList<MultipartPart> parts;
  const QByteArray delimiter = "--" + boundary;
  qsizetype pos = body.indexOf(delimiter);
  while (pos >= 0) {
    pos += delimiter.size();
    if (body.mid(pos, 2) == "--") break;
    const qsizetype headerStart = pos + 2;
    const qsizetype headerEnd = body.indexOf("\r\n\r\n", headerStart);
    // The line break before a delimiter belongs to the delimiter, so it is searched for along with
    // it and stays out of the content. Line breaks within the file are kept.
    const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headerEnd);
    // A body that breaks off loses its unfinished part, while the complete ones before it are
    // still returned.
    if (headerEnd < 0 || next < 0) break;
    MultipartPart part;
    part.headers = body.mid(headerStart, headerEnd - headerStart);
    // The empty line takes 4 bytes: with headerEnd at 40 and next at 54, the content starts at 44
    // and is 10 bytes long.
    part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
    // The word boundary keeps this from matching the end of filename=, which may stand in the same
    // header.
    static const QRegularExpression name(QStringLiteral(R"re(\bname="([^"]*)")re"));
    // Accepts an escaped quote within the name and captures it with its backslash.
    static const QRegularExpression file(QStringLiteral(R"re(filename="((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression type(QStringLiteral(R"(Content-Type:\s*([^\r\n]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString headers = QString::fromUtf8(part.headers);
    part.name = name.match(headers).captured(1);
    part.filename = file.match(headers).captured(1);
    // Empty when the part has no such header, as captured() gives an empty string without a match.
    part.contentType = type.match(headers).captured(1).trimmed();
    parts.append(part);
    // Steps over the line break, so pos stands on the next delimiter again.
    pos = next + 2;
  }
  return parts;
}

void installTagsRulesAndMore(FakeServer& server) {
  installTags(server);
  installRules(server);
  installContactsUploadsAndPush(server);
}

}  // namespace qp::test
