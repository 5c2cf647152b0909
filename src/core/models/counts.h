#pragma once

// The counters beside the views, accounts and tags of the navigation.

#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/record.h"

#include <QMap>
#include <QString>
#include <optional>

namespace qp {

struct UnreadCount {
  int total = 0;
  int unread = 0;

  static UnreadCount fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const UnreadCount&, const UnreadCount&) = default;
  friend size_t qHash(const UnreadCount& c, size_t seed = 0) {
    return hashFields(seed, c.total, c.unread);
  }
};

// The counters of the fixed views.
struct ViewCounts {
  UnreadCount inbox;
  int flagged = 0;
  int pinned = 0;
  int snoozed = 0;
  int drafts = 0;
  int junk = 0;
  int trash = 0;

  static ViewCounts fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const ViewCounts&, const ViewCounts&) = default;
  friend size_t qHash(const ViewCounts& c, size_t seed = 0) {
    return hashFields(seed, c.inbox, c.flagged, c.pinned, c.snoozed, c.drafts, c.junk, c.trash);
  }
};

struct Counts {
  ViewCounts views;
  QMap<QString, int> accountInboxUnread;  // by account id; "accounts" on the wire
  QMap<QString, UnreadCount> tags;        // by tag id

  static Counts fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  // The number shown beside a fixed view; none for the views without one.
  std::optional<int> badgeFor(MailView view) const;

  // Maps compare without regard to order.
  friend bool operator==(const Counts&, const Counts&) = default;
  friend size_t qHash(const Counts& c, size_t seed = 0) {
    return hashFields(seed, c.views, c.accountInboxUnread, c.tags);
  }
};

}  // namespace qp
