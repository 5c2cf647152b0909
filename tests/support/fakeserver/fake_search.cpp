/*
 * Turns a search text into a list of terms once, then tests messages against those terms one at a
 * time. The constructor cuts the text up with tokensOf, settles which keys are operators, and
 * resolves tag and account names to ids. Matching therefore needs only the stored terms and the
 * time zone, and tags or accounts added to the store later do not reach an existing search. A
 * message must satisfy each term, and a text member that is missing or not a string reads as
 * empty.
 */
#include "fakeserver/fake_search.h"

#include "fakeserver/fake_store.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <utility>

namespace qp::test {

namespace {

// Splits the text as the client reads it: key:"value", "phrase", or a run without blanks, which
// is an operator when it reads key:value. Answers (key, value) pairs; the key is empty for words.
QList<std::pair<QString, QString>> tokensOf(const QString& text) {
  // The closing quote is optional, so a value still being typed works: tag:"Family tr gives (tag,
  // Family tr).
  static const QRegularExpression quotedOperator(QStringLiteral("([A-Za-z]+):\"([^\"]*)\"?"));
  static const QRegularExpression phrase(QStringLiteral("\"([^\"]*)\"?"));
  static const QRegularExpression run(QStringLiteral("\\S+"));
  static const QRegularExpression operatorTerm(QStringLiteral("^([A-Za-z]+):(.+)$"),
                                               QRegularExpression::DotMatchesEverythingOption);
  // Anchoring makes a pattern match right at the offset or not at all. Without it, a quoted phrase
  // further on would be found first and the words before it lost.
  const auto at = [&text](const QRegularExpression& pattern, qsizetype offset) {
    return pattern.match(text, offset, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption);
  };
  QList<std::pair<QString, QString>> tokens;
  qsizetype offset = 0;
  while (offset < text.size()) {
    // The order of the three attempts matters: tried first, the run pattern would cut tag:"Family
    // trip" at the blank into two tokens.
    QRegularExpressionMatch match = at(quotedOperator, offset);
    if (match.hasMatch()) {
      tokens.append({match.captured(1), match.captured(2)});
    } else if (match = at(phrase, offset); match.hasMatch()) {
      tokens.append({QString(), match.captured(1)});
    } else if (match = at(run, offset); match.hasMatch()) {
      // A colon needs something on both sides to make an operator: from:ann gives (from, ann),
      // while from: alone stays a word.
      const QRegularExpressionMatch term = operatorTerm.match(match.captured());
      tokens.append(term.hasMatch() ? std::pair(term.captured(1), term.captured(2))
                                    : std::pair(QString(), match.captured()));
    } else {
      // Only a blank gets here. Each pattern takes at least one character, so the loop always
      // moves forward.
      ++offset;
      continue;
    }
    offset = match.capturedEnd();
  }
  return tokens;
}

const QSet<QString>& knownKeys() {
  static const QSet<QString> keys{QStringLiteral("from"),    QStringLiteral("to"),
                                  QStringLiteral("subject"), QStringLiteral("has"),
                                  QStringLiteral("is"),      QStringLiteral("tag"),
                                  QStringLiteral("account"), QStringLiteral("in"),
                                  QStringLiteral("before"),  QStringLiteral("after")};
  return keys;
}

// A member of a message, null when it lacks it.
const Json& field(const Json& message, const char* key) {
  // Static because a reference to it is returned, which must outlive the call.
  static const Json none;
  const auto it = message.find(key);
  return it == message.end() ? none : *it;
}

QString text(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

bool contains(const Json& value, const QString& part) {
  return text(value).contains(part, Qt::CaseInsensitive);
}

bool addressContains(const Json& address, const QString& part) {
  return address.is_object() && (contains(address.value("name", Json()), part) ||
                                 contains(address.value("email", Json()), part));
}

bool anyAddressContains(const Json& list, const QString& part) {
  return list.is_array() && std::any_of(list.begin(), list.end(), [&](const Json& address) {
           return addressContains(address, part);
         });
}

// The places an "in:" value names.
QString locationNamed(const QString& value) {
  static const QHash<QString, QString> names{{QStringLiteral("inbox"), QStringLiteral("inbox")},
                                             {QStringLiteral("archive"), QStringLiteral("archive")},
                                             {QStringLiteral("sent"), QStringLiteral("sent")},
                                             {QStringLiteral("drafts"), QStringLiteral("drafts")},
                                             {QStringLiteral("junk"), QStringLiteral("junk")},
                                             {QStringLiteral("spam"), QStringLiteral("junk")},
                                             {QStringLiteral("trash"), QStringLiteral("trash")},
                                             {QStringLiteral("deleted"), QStringLiteral("trash")},
                                             {QStringLiteral("bin"), QStringLiteral("trash")}};
  // An unlisted name gives an empty string, which the "in" test treats as no match.
  return names.value(value.toLower());
}

// The ids of the records whose fields, one of them, equal the value whatever the letter case.
QStringList idsNamed(const Json& records, std::initializer_list<const char*> fields,
                     const QString& value) {
  // Several records can share a name when letter case is ignored, so tags "Work" and "work" both
  // give their ids. The break keeps a record from being added twice when two of its fields equal
  // the value.
  QStringList ids;
  for (const auto& record : records) {
    for (const char* field : fields) {
      if (text(record.value(field, Json())).compare(value, Qt::CaseInsensitive) == 0) {
        ids.append(text(record.value("id", Json())));
        break;
      }
    }
  }
  return ids;
}

}  // namespace

FakeSearch::FakeSearch(const QString& searchText, const FakeStore& store, QTimeZone zone)
    : zone_(zone.isValid() ? std::move(zone) : QTimeZone::utc()) {
  for (auto [key, value] : tokensOf(searchText)) {
    key = key.toLower();
    value = value.trimmed();
    // This comes before the test for an empty value, so foo:"" is searched as the word "foo:"
    // while from:"" is dropped. The key is already lower-cased here, which is harmless because
    // words are compared without regard to case.
    if (!key.isEmpty() && !knownKeys().contains(key)) {
      value = key + u':' + value;  // not an operator: a word as typed
      key.clear();
    }
    // An operator or phrase without a value sets no condition, rather than one that nothing can
    // meet.
    if (value.isEmpty()) continue;
    Term term{key, value, {}};
    // A name that no record has leaves ids empty, and such a term matches no message.
    if (key == u"tag") term.ids = idsNamed(store.tags, {"name"}, value);
    if (key == u"account") term.ids = idsNamed(store.accounts, {"label", "email"}, value);
    terms_.append(std::move(term));
  }
}

// With no terms the answer is true, so an empty or blank search text finds every message.
bool FakeSearch::matches(const Json& message) const {
  return std::all_of(terms_.begin(), terms_.end(),
                     [&](const Term& term) { return matches(message, term); });
}

bool FakeSearch::matches(const Json& m, const Term& term) const {
  const QString& value = term.value;
  const QString lower = value.toLower();
  if (term.key.isEmpty()) {
    return addressContains(field(m, "from"), value) || contains(field(m, "subject"), value) ||
           contains(field(m, "snippet"), value) || contains(field(m, "bodyText"), value);
  }
  if (term.key == u"from") return addressContains(field(m, "from"), value);
  if (term.key == u"to")
    return anyAddressContains(field(m, "to"), value) || anyAddressContains(field(m, "cc"), value);
  if (term.key == u"subject") return contains(field(m, "subject"), value);
  if (term.key == u"has") return lower == u"attachment" && m.value("hasAttachments", false);
  if (term.key == u"is") {
    if (lower == u"unread") return !m.value("isRead", false);
    if (lower == u"read") return m.value("isRead", false);
    if (lower == u"flagged") return m.value("isFlagged", false);
    if (lower == u"pinned") return m.value("isPinned", false);
    return false;
  }
  if (term.key == u"tag") {
    // A message without tagIds gives null here, which iterates as an empty list and so does not
    // match.
    const Json& tags = field(m, "tagIds");
    return std::any_of(tags.begin(), tags.end(),
                       [&](const Json& id) { return term.ids.contains(text(id)); });
  }
  if (term.key == u"account") return term.ids.contains(text(field(m, "accountId")));
  if (term.key == u"in") {
    const QString location = locationNamed(lower);
    // The test for an empty location is needed: an unknown name and a message without a location
    // both read as empty and would otherwise be equal.
    return !location.isEmpty() && text(field(m, "location")) == location;
  }
  // before: and after:
  const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
  const QDateTime date = QDateTime::fromString(text(field(m, "date")), Qt::ISODateWithMs);
  // An unreadable day or message date fails both operators, so after is not simply the opposite of
  // before.
  if (!day.isValid() || !date.isValid()) return false;
  // The comparison is by calendar day in the search's zone. A message of 2024-05-01T23:30Z falls
  // on 2 May in a zone two hours ahead of UTC, so after:2024-05-02 finds it and before:2024-05-02
  // does not.
  const QDate local = date.toTimeZone(zone_).date();
  return term.key == u"before" ? local < day : local >= day;
}

}  // namespace qp::test
