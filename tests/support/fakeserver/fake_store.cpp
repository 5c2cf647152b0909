/*
 * Holds the operations on the data behind the routes: building messages, opening sessions, filing
 * replies and attachments, and reporting changes as events. Events leave through the announce
 * callback and carry message summaries rather than full messages. For a new message the order
 * matters: fileAsReply settles its thread, it must then be in messages for recountThread to count
 * it, and tellCreated announces it with the ids that the recount changed. Lookups give pointers
 * into the stored lists, to be used before those lists change.
 */
#include "fakeserver/fake_store.h"

#include <QUuid>

namespace qp::test {

Json FakeStore::messageJson(const QString& id, const Json& overrides) {
  Json m = {{"id", id.toStdString()},
            {"accountId", "acc_1"},
            {"threadId", QString(u"thr_" + id).toStdString()},
            {"subject", "Hello"},
            {"snippet", "A short preview of the body"},
            {"from", {{"name", "Grace Hopper"}, {"email", "grace@example.org"}}},
            {"to", Json::array({{{"name", nullptr}, {"email", "ada@example.org"}}})},
            {"cc", Json::array()},
            {"date", "2024-05-01T09:30:00.000Z"},
            {"receivedAt", "2024-05-01T09:30:05.000Z"},
            {"location", "inbox"},
            {"isRead", false},
            {"isFlagged", false},
            {"isPinned", false},
            {"isAnswered", false},
            {"hasAttachments", false},
            {"tagIds", Json::array()},
            {"snoozedUntil", nullptr},
            {"deletedAt", nullptr},
            {"purgeAt", nullptr},
            {"threadCount", 1},
            {"bcc", Json::array()},
            {"replyTo", Json::array()},
            {"messageIdHeader", QStringLiteral("<%1@example.org>").arg(id).toStdString()},
            {"inReplyTo", nullptr},
            {"references", Json::array()},
            {"bodyText", "A short preview of the body.\n\nRegards"},
            {"bodyHtml", nullptr},
            {"hasRemoteImages", false},
            {"remoteImagesBlocked", false},
            {"attachments", Json::array()},
            {"unsubscribe", nullptr},
            {"restoreLocation", nullptr}};
  // Overrides replace whole top-level members and are not merged: a "from" holding only an email
  // drops the default name as well. Keys without a default are added.
  for (const auto& [key, value] : overrides.items()) m[key] = value;
  return m;
}

// Members left out here, such as bodyText, bodyHtml, bcc and attachments, appear only in the full
// message.
const std::vector<std::string>& FakeStore::summaryKeys() {
  static const std::vector<std::string> keys{
      "id",        "accountId", "threadId",   "subject",        "snippet",  "from",
      "to",        "cc",        "date",       "receivedAt",     "location", "isRead",
      "isFlagged", "isPinned",  "isAnswered", "hasAttachments", "tagIds",   "snoozedUntil",
      "deletedAt", "purgeAt",   "threadCount"};
  return keys;
}

Json FakeStore::summaryOf(const Json& message) {
  Json summary = Json::object();
  // A member the message lacks is written as null, so every summary has the same keys.
  for (const auto& key : summaryKeys()) summary[key] = message.value(key, Json());
  return summary;
}

// One counter serves all kinds, so a number is not repeated between them: "ses_7" may be followed
// by "tag_8".
QString FakeStore::newId(const QString& kind) {
  return kind + u'_' + QString::number(nextId_++);
}

QString FakeStore::now() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString FakeStore::openSession(const QString& userId, const Json& credentials) {
  // Id128 writes the UUID as 32 hex digits without braces or dashes.
  const QString token = QUuid::createUuid().toString(QUuid::Id128);
  tokens.insert(token, userId);
  // Only the newest session is current, across all users and not per user.
  for (auto& s : sessions) s["current"] = false;
  sessions.push_back({{"id", newId(QStringLiteral("ses")).toStdString()},
                      {"deviceName", credentials.value("deviceName", "")},
                      {"platform", credentials.value("platform", "other")},
                      {"createdAt", now().toStdString()},
                      {"lastSeenAt", now().toStdString()},
                      {"current", true},
                      {"token", token.toStdString()}});
  // Called once the token and the session are both stored, so the callback sees the finished
  // state.
  if (sessionsChanged) sessionsChanged();
  return token;
}

// Null means either an unknown token or a token whose user is no longer in the list.
const Json* FakeStore::userOfToken(const QString& token) const {
  const auto it = tokens.constFind(token);
  if (it == tokens.constEnd()) return nullptr;
  for (const auto& u : users) {
    if (u.value("id", "") == it->toStdString()) return &u;
  }
  return nullptr;
}

Json* FakeStore::find(Json& list, const QString& id) {
  const std::string key = id.toStdString();
  for (auto& item : list) {
    if (item.value("id", "") == key) return &item;
  }
  return nullptr;
}

// Does nothing until announce is set, so data can be prepared without sending events.
void FakeStore::tell(const std::string& type, Json data) const {
  if (announce) announce({{"type", type}, {"data", std::move(data)}});
}

// Ids without a message are passed over, so a list gathered before a deletion can still be used.
void FakeStore::tellUpdated(const QStringList& ids) {
  for (const QString& id : ids) {
    if (const Json* m = find(messages, id)) tell("message.updated", {{"message", summaryOf(*m)}});
  }
}

Json FakeStore::removeMessage(const Json& id) {
  for (auto it = messages.begin(); it != messages.end(); ++it) {
    if ((*it)["id"] != id) continue;
    // Copied before the erase, which destroys the message. The caller gets the thread to recount,
    // or null when no message had the id.
    const Json thread = (*it)["threadId"];
    messages.erase(it);
    tell("message.deleted", {{"id", id}});
    return thread;
  }
  return nullptr;
}

Json FakeStore::tellCreated(const QString& id, QStringList changed) {
  // The new message's own id is removed because the created event already carries its summary.
  // With id m2 and changed ids m1, m2, m1, a single update goes out, for m1.
  changed.removeDuplicates();
  changed.removeAll(id);
  // The message must already be in messages, since the result of find is used without a check.
  const Json created = summaryOf(*find(messages, id));
  tell("message.created", {{"message", created}});
  tellUpdated(changed);
  tell("counts.changed", nullptr);
  return created;
}

// Gives the id of the answered message. Without a known original it gives no value and leaves the
// message untouched.
std::optional<QString> FakeStore::fileAsReply(Json& message, const Json& input) {
  const Json answered = input.value("inReplyToId", Json());
  if (!answered.is_string()) return std::nullopt;
  const QString id = QString::fromStdString(answered.get<std::string>());
  const Json* original = find(messages, id);
  if (!original) return std::nullopt;
  const Json header = original->value("messageIdHeader", Json());
  Json references = original->value("references", Json::array());
  // The default above covers only a missing member; one that is present but null still has to be
  // turned into a list.
  if (!references.is_array()) references = Json::array();
  // The chain grows by the original itself: references a, b and header c become a, b, c.
  if (header.is_string()) references.push_back(header);
  message["threadId"] = (*original)["threadId"];
  message["inReplyTo"] = header;
  message["references"] = references;
  return id;
}

void FakeStore::attachSent(Json& message, const Json& input) {
  const QString id = QString::fromStdString(message["id"].get<std::string>());
  Json attachments = Json::array();
  const auto add = [&](const Json& attachment, const QString& from) {
    const auto found = files.constFind(from);
    // An attachment without stored bytes is skipped entirely, so each listed one has a file.
    if (found == files.constEnd()) return;
    // Taken out first: the insert may move the table's entries, the one copied among them.
    const File file = *found;
    // Numbered by what has been kept so far, so skipped entries leave no gap. The bytes are stored
    // under "<message id>/att_1", while an upload's lie under its bare id.
    const QString key = QStringLiteral("att_%1").arg(attachments.size() + 1);
    Json copy = attachment;
    copy["id"] = key.toStdString();
    attachments.push_back(copy);
    files.insert(id + u'/' + key, file);
  };
  // Attachments of the forwarded message come before new uploads, and only when the input asks for
  // them.
  const Json forwarded = input.value("forwardOfId", Json());
  if (input.value("includeOriginalAttachments", false) && forwarded.is_string()) {
    const QString original = QString::fromStdString(forwarded.get<std::string>());
    if (const Json* m = find(messages, original)) {
      for (const Json& a : m->value("attachments", Json::array()))
        add(a, original + u'/' + QString::fromStdString(a["id"].get<std::string>()));
    }
  }
  for (const Json& uploadId : input.value("attachmentIds", Json::array())) {
    const QString upload = QString::fromStdString(uploadId.get<std::string>());
    if (const Json* u = find(uploads, upload)) {
      add({{"filename", (*u)["filename"]},
           {"mimeType", (*u)["mimeType"]},
           {"size", (*u)["size"]},
           {"inline", false},
           {"contentId", nullptr}},
          upload);
    }
  }
  message["attachments"] = attachments;
  message["hasAttachments"] = !attachments.empty();
}

// Counting is finished before anything is written, and only messages whose count was wrong are
// returned. When a thread of two gains a third message with the default count of 1, all three are
// set to 3 and all three ids come back.
QStringList FakeStore::recountThread(const Json& threadId) {
  int size = 0;
  for (const auto& m : messages) size += m["threadId"] == threadId ? 1 : 0;
  QStringList changed;
  for (auto& m : messages) {
    if (m["threadId"] != threadId || m["threadCount"] == size) continue;
    m["threadCount"] = size;
    changed.append(QString::fromStdString(m["id"].get<std::string>()));
  }
  return changed;
}

}  // namespace qp::test
