/*
 * Reads the navigation counters from JSON, writes them back, renders them as diagnostic text and
 * picks the number for one view. Reading runs from the outside in: Counts::fromJson reads the
 * fixed views as a nested record, then walks the two id-keyed objects through readMap. Each level
 * reports failures under its own key, so a bad number surfaces with its full path, such as
 * "tags.t1.unread". A failure throws JsonReadError, and no partly filled Counts is returned.
 */
#include "core/models/counts.h"

namespace qp {

using json::ObjectReader;

// --- UnreadCount ---

UnreadCount UnreadCount::fromJson(const Json& json) {
  const ObjectReader r(json);
  return UnreadCount{.total = r.integer("total"), .unread = r.integer("unread")};
}

Json UnreadCount::toJson() const {
  return json::ObjectWriter().add("total", total).add("unread", unread).take();
}

QString UnreadCount::toString() const {
  return DiagnosticText(u"UnreadCount").field(u"total", total).field(u"unread", unread).text();
}

// --- ViewCounts ---

ViewCounts ViewCounts::fromJson(const Json& json) {
  const ObjectReader r(json);
  return ViewCounts{
      .inbox = r.record<UnreadCount>("inbox"),
      .flagged = r.integer("flagged"),
      .pinned = r.integer("pinned"),
      .snoozed = r.integer("snoozed"),
      .drafts = r.integer("drafts"),
      .junk = r.integer("junk"),
      .trash = r.integer("trash"),
  };
}

Json ViewCounts::toJson() const {
  return json::ObjectWriter()
      .add("inbox", inbox)
      .add("flagged", flagged)
      .add("pinned", pinned)
      .add("snoozed", snoozed)
      .add("drafts", drafts)
      .add("junk", junk)
      .add("trash", trash)
      .take();
}

QString ViewCounts::toString() const {
  return DiagnosticText(u"ViewCounts")
      .field(u"inbox", inbox)
      .field(u"flagged", flagged)
      .field(u"pinned", pinned)
      .field(u"snoozed", snoozed)
      .field(u"drafts", drafts)
      .field(u"junk", junk)
      .field(u"trash", trash)
      .text();
}

// --- Counts ---

namespace {

// Each entry read with `readEntry`, failures reported under the entry's key.
template <class V, class ReadEntry>
QMap<QString, V> readMap(const Json& object, ReadEntry readEntry) {
  QMap<QString, V> map;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const Json& entry = it.value();
    map.insert(json::toQString(it.key()),
               ObjectReader::within(it.key(), [&entry, &readEntry] { return readEntry(entry); }));
  }
  return map;
}

// An account's entry is an object on the wire, such as {"inboxUnread": 3}, while the map keeps the
// bare 3; toJson wraps it again.
QMap<QString, int> readAccounts(const Json& object) {
  return readMap<int>(object,
                      [](const Json& entry) { return ObjectReader(entry).integer("inboxUnread"); });
}

QMap<QString, UnreadCount> readTags(const Json& object) {
  return readMap<UnreadCount>(object, &UnreadCount::fromJson);
}

}  // namespace

Counts Counts::fromJson(const Json& json) {
  const ObjectReader r(json);
  ViewCounts views = r.record<ViewCounts>("views");
  // object() already names "accounts" when it fails, so only reading the entries needs within().
  // An absent or null key is an error here, not an empty map.
  const Json& accounts = r.object("accounts");
  QMap<QString, int> accountInboxUnread =
      ObjectReader::within("accounts", [&accounts] { return readAccounts(accounts); });
  const Json& tags = r.object("tags");
  return Counts{
      .views = views,
      .accountInboxUnread = std::move(accountInboxUnread),
      .tags = ObjectReader::within("tags", [&tags] { return readTags(tags); }),
  };
}

Json Counts::toJson() const {
  // The ids come out in the map's sorted order, whatever order they were read in. An empty map
  // becomes {}, not null, which fromJson needs because object() refuses null.
  Json accounts = Json::object();
  for (auto it = accountInboxUnread.cbegin(); it != accountInboxUnread.cend(); ++it)
    accounts.emplace(json::toUtf8(it.key()),
                     json::ObjectWriter().add("inboxUnread", it.value()).take());
  Json tagCounts = Json::object();
  for (auto it = tags.cbegin(); it != tags.cend(); ++it)
    tagCounts.emplace(json::toUtf8(it.key()), it.value().toJson());
  return json::ObjectWriter()
      .add("views", views)
      .add("accounts", accounts)
      .add("tags", tagCounts)
      .take();
}

QString Counts::toString() const {
  return DiagnosticText(u"Counts")
      .field(u"views", views)
      .field(u"accountInboxUnread", accountInboxUnread)
      .field(u"tags", tags)
      .text();
}

std::optional<int> Counts::badgeFor(MailView view) const {
  switch (view) {
    case MailView::inbox:
      // The inbox shows its unread part, not its total; the other counted views hold a single
      // number.
      return views.inbox.unread;
    case MailView::flagged:
      return views.flagged;
    case MailView::pinned:
      return views.pinned;
    case MailView::snoozed:
      return views.snoozed;
    case MailView::drafts:
      return views.drafts;
    case MailView::junk:
      return views.junk;
    case MailView::trash:
      return views.trash;
    // These views have no counter at all, which is different from a counter of 0.
    case MailView::unread:
    case MailView::sent:
    case MailView::archive:
    case MailView::all:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about a view missing above.
  return std::nullopt;
}

}  // namespace qp
