#pragma once

// The operator chips offered while a search is typed, how an operator's value is quoted, and the
// date form of "before:" and "after:". The server reads the operators; these only help to write
// them.
//
//   for (const auto& s : qp::searchSuggestions(u"is:"_s, accounts, tags)) addChip(s.label, s.text);

#include "core/models/account.h"
#include "core/models/tag.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace qp {

struct SearchSuggestion {
  QString label;  // what the chip shows
  QString text;   // the whole new content of the search field
  bool complete = false;           // choosing it submits the search at once
  std::optional<QString> dateKey;  // "before" or "after": choosing it opens a date picker

  // "SearchSuggestion(is:unread → "is:unread ")"
  QString toString() const;
  friend bool operator==(const SearchSuggestion&, const SearchSuggestion&) = default;
};

// What the field's current text can be completed to, in the order of the keys or values.
QList<SearchSuggestion> searchSuggestions(const QString& text, const QList<Account>& accounts,
                                          const QList<Tag>& tags);

// `key:value`, or `key:"value"` when the value holds white space or a double quote.
QString searchTerm(const QString& key, const QString& value);

// "2024-03-09", from the date's own calendar fields.
QString searchDate(const QDate& date);

}  // namespace qp
