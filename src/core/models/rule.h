#pragma once

// The user's mail rules, which the server applies to arriving mail.

#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qp {

struct RuleCondition {
  RuleField field = RuleField::unknown;
  RuleOp op = RuleOp::unknown;
  QString value;

  static RuleCondition fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const RuleCondition&, const RuleCondition&) = default;
  friend size_t qHash(const RuleCondition& c, size_t seed = 0) {
    return hashFields(seed, c.field, c.op, c.value);
  }
};

struct RuleActions {
  QStringList addTagIds;
  bool markRead = false;
  bool flag = false;
  bool pin = false;
  bool archive = false;

  // Unset fields keep their value.
  struct Changes {
    std::optional<QStringList> addTagIds;
    std::optional<bool> markRead;
    std::optional<bool> flag;
    std::optional<bool> pin;
    std::optional<bool> archive;
  };

  static RuleActions fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;
  RuleActions copyWith(const Changes& changes) const;

  // Every occurrence of the tag taken out; the same actions when they do not add it.
  RuleActions withoutTag(const QString& tagId) const;

  friend bool operator==(const RuleActions&, const RuleActions&) = default;
  friend size_t qHash(const RuleActions& a, size_t seed = 0) {
    return hashFields(seed, a.addTagIds, a.markRead, a.flag, a.pin, a.archive);
  }
};

struct Rule {
  QString id;
  QString name;
  bool enabled = false;
  std::optional<QString> accountId;  // none: every account
  RuleMatch match = RuleMatch::unknown;
  QList<RuleCondition> conditions;
  RuleActions actions;
  int sortOrder = 0;
  Timestamp createdAt;

  struct Changes {
    std::optional<bool> enabled;
    std::optional<RuleActions> actions;
  };

  static Rule fromJson(const Json& json);
  Json toJson() const;
  // The body of an update: everything but "id" and "createdAt", which the server owns.
  Json toInputJson() const;
  QString toString() const;
  Rule copyWith(const Changes& changes) const;

  friend bool operator==(const Rule&, const Rule&) = default;
  friend size_t qHash(const Rule& r, size_t seed = 0) {
    return hashFields(seed, r.id, r.name, r.enabled, r.accountId, r.match, r.conditions, r.actions,
                      r.sortOrder, r.createdAt);
  }
};

}  // namespace qp
