/*
 * Serves lists, counts, actions, single messages, threads and files out of the server's FakeStore.
 * installMessageRoutes() binds each path to a handler wrapped in signedIn(); the handlers hold the
 * store by reference, so it must outlive the routes. Lists and counts both decide membership with
 * inView(), which keeps a badge and its list in agreement. Actions change messages in place,
 * compare them with a copy taken before, and tell the store about the ones that differ.
 */
#include "fakeserver/fake_routes.h"
#include "fakeserver/fake_search.h"
#include "fakeserver/fake_server.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace qp::test {

namespace {

// Compares text, which follows time order as long as both sides use the same ISO layout and zone.
// Once now passes the wake-up, the message counts as awake without any field being cleared. The
// key must exist, null when unset, because [] on a const Json may not be used with a missing key.
bool isSnoozed(const Json& m, const std::string& now) {
  return m["snoozedUntil"].is_string() && m["snoozedUntil"].get<std::string>() > now;
}

bool inView(const Json& m, const std::string& view, const std::string& now) {
  const std::string location = m.value("location", "");
  const bool hidden = location == "trash" || location == "junk";
  // A snoozed message keeps its location "inbox"; it is left out here until its wake-up and then
  // shows again by itself.
  if (view == "inbox") return location == "inbox" && !isSnoozed(m, now);
  if (view == "pinned") return m.value("isPinned", false) && !hidden;
  if (view == "flagged") return m.value("isFlagged", false) && !hidden;
  if (view == "unread") return !m.value("isRead", false) && !hidden;
  if (view == "snoozed") return isSnoozed(m, now);
  if (view == "all") return !hidden;
  // An unknown view name ends here too and lists nothing, unless a message has that very location.
  return location == view;  // sent, drafts, archive, junk, trash
}

bool hasTag(const Json& m, const std::string& tagId) {
  const Json& tags = m["tagIds"];
  return std::find(tags.begin(), tags.end(), Json(tagId)) != tags.end();
}

bool matchesQuery(const Json& m, const FakeCall& call, const std::optional<FakeSearch>& search,
                  const std::string& now) {
  // The default "inbox" must stay the same as in listMessages(), or messages would be picked by
  // one view and sorted by another.
  if (!inView(
          m,
          call.queryValue(QStringLiteral("view")).value_or(QStringLiteral("inbox")).toStdString(),
          now))
    return false;
  if (const auto accounts = call.queryValue(QStringLiteral("accountIds"))) {
    // "a1,a2" keeps the messages of either account. The filters add up: a message must pass the
    // view, the accounts, the tag and the search.
    if (!accounts->split(u',').contains(QString::fromStdString(m["accountId"]))) return false;
  }
  if (const auto tag = call.queryValue(QStringLiteral("tagId"))) {
    if (!hasTag(m, tag->toStdString())) return false;
  }
  return !search || search->matches(m);
}

// Stored dates compare as instants: tests write them with and without milliseconds.
std::optional<QDateTime> dateOf(const Json& m, const char* key) {
  const auto it = m.find(key);
  if (it == m.end() || !it->is_string()) return std::nullopt;
  // Text that is no date gives an invalid QDateTime, not an empty optional, so such a message
  // still counts as having a date.
  return QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
}

// The earlier date first; a message without one goes last.
int compareNullable(const std::optional<QDateTime>& x, const std::optional<QDateTime>& y) {
  // Here at least one date is missing: just x present gives -1, just y gives 1, and neither gives
  // 0, which leaves the order to the ids.
  if (!x || !y) return x ? -1 : (y ? 1 : 0);
  return *x < *y ? -1 : (*y < *x ? 1 : 0);
}

// What a message is listed by, read once: parsing its dates in every comparison made a page of
// a 10,000-message list cost a second.
struct ListKey {
  // Points into store.messages, so a key is good only while that array stays unchanged; a list is
  // built, sorted and written out within one call.
  const Json* message;
  bool pinned;
  std::optional<QDateTime> date;  // wake-up, purge or arrival, by the view
  std::string id;
};

ListKey listKeyOf(const Json& m, const std::string& view) {
  const char* key = view == "snoozed" ? "snoozedUntil" : view == "trash" ? "purgeAt" : "receivedAt";
  return {&m, m.value("isPinned", false), dateOf(m, key), m["id"].get<std::string>()};
}

// A server's order of a list: the snoozed view by wake-up and the trash by purge (ids
// ascending among equals), every other view newest first (ids descending), and in the inbox a
// pinned message before the rest.
bool listedBefore(const ListKey& a, const ListKey& b, const std::string& view) {
  if (view == "snoozed" || view == "trash") {
    const int order = compareNullable(a.date, b.date);
    return order != 0 ? order < 0 : a.id < b.id;
  }
  // Two pinned or two unpinned messages fall through to the date, so the pinned ones are newest
  // first among themselves.
  if (view == "inbox" && a.pinned != b.pinned) return a.pinned;
  // An empty optional is less than any date, so with the newest first a message without a date
  // goes last here as well.
  if (a.date != b.date) return b.date < a.date;
  return b.id < a.id;
}

FakeAnswer listMessages(FakeStore& store, FakeCall& call) {
  // The switch in the store decides, not the zone itself: with it on, any tz is refused, while a
  // request without tz still gets its list.
  if (call.queryValue(QStringLiteral("tz")) && store.rejectTimeZone) {
    return FakeAnswer::error(400, QStringLiteral("validation_error"), QStringLiteral("Bad tz"),
                             Json::array({{{"path", "tz"}, {"message", "Unknown time zone"}}}));
  }
  // Read once, so that all messages of the list are judged at the same moment.
  const std::string now = FakeStore::now().toStdString();
  std::optional<FakeSearch> search;
  // Built once for the request and used for each message. Without q there is no search and
  // matchesQuery() skips that test; without tz the search is given UTC.
  if (const auto q = call.queryValue(QStringLiteral("q"))) {
    const auto tz = call.queryValue(QStringLiteral("tz"));
    search.emplace(*q, store, tz ? QTimeZone(tz->toUtf8()) : QTimeZone::utc());
  }
  const std::string view =
      call.queryValue(QStringLiteral("view")).value_or(QStringLiteral("inbox")).toStdString();
  std::vector<ListKey> found;
  for (const auto& m : store.messages) {
    if (matchesQuery(m, call, search, now)) found.push_back(listKeyOf(m, view));
  }
  std::stable_sort(found.begin(), found.end(), [&view](const ListKey& a, const ListKey& b) {
    return listedBefore(a, b, view);
  });
  // The cursor is the offset written as text. With 120 messages and a limit of 50, the pages start
  // at 0, 50 and 100 and carry the cursors "50", "100" and null. Text that is no number reads as
  // 0, the first page.
  const int offset =
      call.queryValue(QStringLiteral("cursor")).value_or(QStringLiteral("0")).toInt();
  // 0 or unreadable text becomes 1, and 1000 becomes 500.
  const int limit = std::clamp(
      call.queryValue(QStringLiteral("limit")).value_or(QStringLiteral("50")).toInt(), 1, 500);
  Json page = Json::array();
  for (int i = offset; i < int(found.size()) && i < offset + limit; ++i) {
    page.push_back(FakeStore::summaryOf(*found[i].message));
  }
  // Strictly less, so a last page that is exactly full has no cursor leading to an empty one.
  const bool more = offset + limit < int(found.size());
  return FakeAnswer::json(
      {{"items", page}, {"nextCursor", more ? Json(std::to_string(offset + limit)) : Json()}});
}

// Counts from the messages on each request instead of keeping totals, so no action has to adjust a
// number. The cost is one pass over the messages for each figure, account and tag.
Json countsOf(const FakeStore& store) {
  const std::string now = FakeStore::now().toStdString();
  const auto count = [&](const std::string& view, bool unreadOnly) {
    int n = 0;
    for (const auto& m : store.messages) {
      if (inView(m, view, now) && (!unreadOnly || !m.value("isRead", false))) ++n;
    }
    return n;
  };
  Json accounts = Json::object();
  for (const auto& a : store.accounts) {
    int unread = 0;
    for (const auto& m : store.messages) {
      // By the inbox view, so an unread message that is snoozed does not count for its account
      // until it wakes.
      if (m["accountId"] == a["id"] && inView(m, "inbox", now) && !m.value("isRead", false))
        ++unread;
    }
    accounts[a["id"].get<std::string>()] = {{"inboxUnread", unread}};
  }
  Json tags = Json::object();
  for (const auto& t : store.tags) {
    int total = 0, unread = 0;
    for (const auto& m : store.messages) {
      // The view "all" leaves out trash and junk: a tag on three messages, one of them in the
      // trash, has a total of 2.
      if (!hasTag(m, t["id"]) || !inView(m, "all", now)) continue;
      ++total;
      if (!m.value("isRead", false)) ++unread;
    }
    tags[t["id"].get<std::string>()] = {{"total", total}, {"unread", unread}};
  }
  // The inbox has an object with total and unread, the other views a bare number.
  return {{"views",
           {{"inbox", {{"total", count("inbox", false)}, {"unread", count("inbox", true)}}},
            {"flagged", count("flagged", false)},
            {"pinned", count("pinned", false)},
            {"snoozed", count("snoozed", false)},
            {"drafts", count("drafts", false)},
            {"junk", count("junk", false)},
            {"trash", count("trash", false)}}},
          {"accounts", accounts},
          {"tags", tags}};
}

// Edits a copy and stores it at the end. With the tags [a, b] and the ids [b, c], "addTags" gives
// [a, b, c], "removeTags" gives [a], and "setTags" takes [b, c] as it stands.
void setTags(Json& m, const Json& tagIds, const std::string& action) {
  Json tags = m["tagIds"];
  for (const auto& t : tagIds) {
    const bool has = std::find(tags.begin(), tags.end(), t) != tags.end();
    if (action == "addTags" && !has) tags.push_back(t);
    if (action == "removeTags" && has) tags.erase(std::find(tags.begin(), tags.end(), t));
  }
  m["tagIds"] = action == "setTags" ? tagIds : tags;
}

void moveTo(Json& m, const std::string& location, const Json& settings) {
  // Written just on the way into the trash. Deleting a message that is already there must not
  // change these fields, or restoreLocation would become "trash" and a restore would lead nowhere.
  if (location == "trash" && m["location"] != "trash") {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m["restoreLocation"] = m["location"];
    m["deletedAt"] = now.toString(Qt::ISODateWithMs).toStdString();
    // Counted from the same moment as deletedAt: with 30 days, a message deleted on 1 March is due
    // on 31 March. The 30 applies when the settings lack the key.
    const int days = settings.value("trashRetentionDays", 30);
    m["purgeAt"] = now.addDays(days).toString(Qt::ISODateWithMs).toStdString();
  }
  m["location"] = location;
}

// Applies one action; false when the action is unknown.
bool apply(Json& m, const std::string& action, const Json& body, const Json& settings) {
  // Maps an action to the field it sets and the value it gets. Repeating one changes nothing,
  // which performActions() sees by comparing.
  static const std::map<std::string, std::pair<const char*, bool>> flags{
      {"markRead", {"isRead", true}}, {"markUnread", {"isRead", false}},
      {"flag", {"isFlagged", true}},  {"unflag", {"isFlagged", false}},
      {"pin", {"isPinned", true}},    {"unpin", {"isPinned", false}}};
  if (const auto it = flags.find(action); it != flags.end()) {
    m[it->second.first] = it->second.second;
  } else if (action == "addTags" || action == "removeTags" || action == "setTags") {
    setTags(m, body.value("tagIds", Json::array()), action);
  } else if (action == "archive") {
    moveTo(m, "archive", settings);
  } else if (action == "moveToInbox" || action == "notSpam") {
    moveTo(m, "inbox", settings);
  } else if (action == "delete") {
    moveTo(m, "trash", settings);
  } else if (action == "spam") {
    moveTo(m, "junk", settings);
  } else if (action == "restore") {
    // A message without a stored location goes to the inbox: [] on a Json that is not const adds a
    // missing key as null instead of failing.
    moveTo(m, m["restoreLocation"].is_string() ? m["restoreLocation"].get<std::string>() : "inbox",
           settings);
    m["deletedAt"] = nullptr;
    m["purgeAt"] = nullptr;
  } else if (action == "snooze") {
    // A body without the key stores null, which has the same effect as "unsnooze".
    m["snoozedUntil"] = body.value("snoozedUntil", Json());
  } else if (action == "unsnooze") {
    m["snoozedUntil"] = nullptr;
  } else {
    return false;
  }
  return true;
}

FakeAnswer performActions(FakeStore& store, FakeCall& call) {
  const std::string action = call.body.at("action").get<std::string>();
  Json results = Json::array();
  QStringList changed;
  bool purged = false;
  // Each id gets its own result, in the order asked. An unknown id is reported as failed and does
  // not stop the others, and at() throws when the body lacks "ids".
  for (const auto& id : call.body.at("ids")) {
    Json* m = store.find(store.messages, QString::fromStdString(id.get<std::string>()));
    if (!m) {
      results.push_back({{"id", id},
                         {"ok", false},
                         {"error", {{"code", "not_found"}, {"message", "No such message"}}}});
    } else if (action == "purge") {
      // Removing the message leaves m dangling, so the result below is made from the id alone.
      store.removeMessage(id);
      purged = true;
      results.push_back({{"id", id}, {"ok", true}});
    } else {
      // A full copy, to see whether the action had an effect: marking a read message as read
      // answers ok but tells nobody.
      const Json before = *m;
      if (!apply(*m, action, call.body, store.settings)) {
        // The action is the same for all ids, so an unknown one stops at the first message found,
        // before anything has changed. When no id is found, it goes unnoticed and the answer lists
        // the misses.
        return FakeAnswer::error(
            400, QStringLiteral("validation_error"), QStringLiteral("Unknown action"),
            Json::array({{{"path", "action"}, {"message", "Unknown action"}}}));
      }
      if (*m != before) changed.append(QString::fromStdString(id.get<std::string>()));
      results.push_back({{"id", id}, {"ok", true}, {"message", FakeStore::summaryOf(*m)}});
    }
  }
  // Other lists and an open message follow what changed.
  changed.removeDuplicates();
  store.tellUpdated(changed);
  // One event for the whole batch. Purged ids are not in changed, so they need their own flag to
  // trigger it.
  if (purged || !changed.isEmpty()) store.tell("counts.changed", nullptr);
  return FakeAnswer::json({{"results", results}});
}

// The body with its held-back images given their sources again, as asked by "loadImages".
Json withImages(Json m) {
  // Works on its own copy, so the stored message keeps its images blocked and the next request
  // without loadImages gets them blocked again.
  if (m["bodyHtml"].is_string()) {
    QString html = QString::fromStdString(m["bodyHtml"].get<std::string>());
    html.replace(QStringLiteral("data-zn-blocked-src="), QStringLiteral("src="));
    m["bodyHtml"] = html.toStdString();
  }
  m["remoteImagesBlocked"] = false;
  return m;
}

// The routes build the keys: "m1/a2" for attachment a2 of message m1, "m1/raw" for its source.
FakeAnswer file(FakeStore& store, const QString& key) {
  const auto it = store.files.constFind(key);
  if (it == store.files.constEnd()) return notFound(QStringLiteral("file"));
  RawHeaders headers;
  // Empty fields send no header at all, so a file can be served without a type or a disposition.
  if (!it->contentType.isEmpty()) headers.append({"Content-Type", it->contentType});
  if (!it->contentDisposition.isEmpty())
    headers.append({"Content-Disposition", it->contentDisposition});
  return FakeAnswer::raw(200, it->bytes, headers);
}

}  // namespace

void installMessageRoutes(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("GET", QStringLiteral("/messages"),
               signedIn(server, [&store](FakeCall& call) { return listMessages(store, call); }));
  server.route("GET", QStringLiteral("/counts"),
               signedIn(server, [&store](FakeCall&) { return FakeAnswer::json(countsOf(store)); }));
  server.route("POST", QStringLiteral("/messages/actions"),
               signedIn(server, [&store](FakeCall& call) { return performActions(store, call); }));
  server.route("POST", QStringLiteral("/messages/trash/empty"),
               signedIn(server, [&store](FakeCall&) {
                 // Collects the messages to keep in a new array, because erasing from the one
                 // being walked would invalidate the loop.
                 Json kept = Json::array();
                 int purged = 0;
                 for (const auto& m : store.messages) {
                   if (m["location"] == "trash") {
                     ++purged;
                   } else {
                     kept.push_back(m);
                   }
                 }
                 store.messages = kept;
                 return FakeAnswer::json({{"purged", purged}});
               }));
  server.route("GET", QStringLiteral("/messages/:id"), signedIn(server, [&store](FakeCall& call) {
                 const Json* m = store.find(store.messages, call.param(0));
                 if (!m) return notFound(QStringLiteral("message"));
                 // Just the exact text "true" counts; "1" or a missing value leaves the images
                 // blocked.
                 const bool load = call.queryValue(QStringLiteral("loadImages")) == u"true"_s;
                 return FakeAnswer::json(load ? withImages(*m) : *m);
               }));
  server.route(
      "GET", QStringLiteral("/messages/:id/thread"), signedIn(server, [&store](FakeCall& call) {
        const Json* m = store.find(store.messages, call.param(0));
        if (!m) return notFound(QStringLiteral("message"));
        // Pointers into the store, good because nothing changes the array before the answer is
        // built. The message asked for is among them, as it shares its own threadId.
        std::vector<const Json*> found;
        for (const auto& other : store.messages) {
          if (other["threadId"] == (*m)["threadId"]) found.push_back(&other);
        }
        // As the server answers: in order of arrival, whatever the order of storage.
        const auto arrival = [](const Json* message) {
          return QDateTime::fromString(
              QString::fromStdString((*message)["receivedAt"].get<std::string>()),
              Qt::ISODateWithMs);
        };
        // Messages that arrived at the same instant keep their order of storage.
        std::stable_sort(found.begin(), found.end(),
                         [&](const Json* a, const Json* b) { return arrival(a) < arrival(b); });
        Json thread = Json::array();
        for (const Json* other : found) thread.push_back(FakeStore::summaryOf(*other));
        return items(thread);
      }));
  server.route("GET", QStringLiteral("/messages/:id/attachments/:aid"),
               signedIn(server, [&store](FakeCall& call) {
                 return file(store, call.param(0) + u'/' + call.param(1));
               }));
  server.route(
      "GET", QStringLiteral("/messages/:id/raw"),
      signedIn(server, [&store](FakeCall& call) { return file(store, call.param(0) + u"/raw"); }));
}

}  // namespace qp::test
