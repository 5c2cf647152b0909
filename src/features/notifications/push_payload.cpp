/*
 * Turns the JSON body of a push into a typed payload, or into none when the body as a whole is not
 * understood. Format, version and type are checked first; list entries are then read one by one,
 * and a bad entry is skipped without losing the others. Ids and counts pass a shared range check
 * before they become an int.
 */
#include "features/notifications/push_payload.h"

#include "core/models/json.h"
#include "features/notifications/notification_ids.h"

#include <limits>

namespace qp {

namespace {

// Integers that do not fit an id are no ids.
std::optional<int> intOf(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // Large unsigned values are compared before the cast, so 3000000000 gives none instead of
  // wrapping to a negative id. Negative numbers take the signed branch below.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > std::uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
    return int(n);
  }
  const auto n = value.get<std::int64_t>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    return std::nullopt;
  return int(n);
}

QString textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

bool isString(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string();
}

std::optional<PushPayload> newMail(const Json& messages, const Json& root) {
  NewMailPush push;
  for (const Json& entry : messages) {
    // A mail needs both ids as strings; sender and subject may be missing and are then empty.
    if (!entry.is_object() || !isString(entry, "id") || !isString(entry, "accountId")) continue;
    PushMail mail{.id = textOf(entry, "id"), .accountId = textOf(entry, "accountId"),
                  .from = textOf(entry, "from"), .subject = textOf(entry, "subject")};
    const auto nid = entry.find("nid");
    const auto given = nid != entry.end() ? intOf(*nid) : std::nullopt;
    // A missing or unusable nid is replaced by one derived from the message id.
    mail.nid = given ? *given : notificationIdFor(mail.id);
    push.mails.append(mail);
  }
  const auto count = root.find("count");
  const auto given = count != root.end() ? intOf(*count) : std::nullopt;
  // Keeps count at or above the number of mails kept: with three mails, a count of 10 stays 10,
  // while 2 or no count becomes 3.
  push.count = given && *given >= push.mails.size() ? *given : int(push.mails.size());
  return push;
}

}  // namespace

std::optional<PushPayload> parsePushPayload(const QByteArray& bytes) {
  Json root;
  try {
    // nlohmann refuses strings that are not UTF-8.
    root = json::parseText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  const auto version = root.find("v");
  // Compared as a double, so 1 and 1.0 both pass, but the string "1" does not.
  if (version == root.end() || !version->is_number() || version->get<double>() != 1.0)
    return std::nullopt;
  const QString type = textOf(root, "type");
  if (type == u"new_mail") {
    const auto messages = root.find("messages");
    if (messages != root.end() && messages->is_array()) return newMail(*messages, root);
  } else if (type == u"mail_read") {
    const auto nids = root.find("nids");
    if (nids != root.end() && nids->is_array()) {
      // An empty list, or one without usable ids, is still a valid payload that withdraws nothing.
      MailReadPush push;
      for (const Json& n : *nids)
        if (const auto nid = intOf(n)) push.nids.append(*nid);
      return push;
    }
  }
  return std::nullopt;
}

}  // namespace qp
