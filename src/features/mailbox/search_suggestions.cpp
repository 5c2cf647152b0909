/*
 * Splits the search text where the word being typed starts and offers completions for that word
 * alone; what stands before it goes into each suggestion unchanged. Without a colon the word is
 * matched against the operator keys. With one, the part after it is matched against the fixed
 * values, tag names or account labels of that key. Matching ignores case, and values pass through
 * searchTerm, so a name with a blank comes back quoted.
 */
#include "features/mailbox/search_suggestions.h"

using namespace Qt::StringLiterals;

namespace qp {

namespace {

struct OperatorKey {
  QString key;
  bool complete;
};

const QList<OperatorKey>& operatorKeys() {
  static const QList<OperatorKey> keys{
      {u"from:"_s, false},         {u"to:"_s, false},        {u"subject:"_s, false},
      {u"has:attachment"_s, true}, {u"is:unread"_s, true},   {u"is:flagged"_s, true},
      {u"is:pinned"_s, true},      {u"tag:"_s, false},       {u"account:"_s, false},
      {u"in:"_s, false},           {u"before:"_s, false},    {u"after:"_s, false},
  };
  return keys;
}

QStringList fixedValues(const QString& key) {
  if (key == u"is") return {u"unread"_s, u"read"_s, u"flagged"_s, u"pinned"_s};
  if (key == u"has") return {u"attachment"_s};
  // "junk" and "bin" are read by the list query but never offered.
  if (key == u"in")
    return {u"inbox"_s, u"archive"_s, u"sent"_s, u"drafts"_s, u"spam"_s, u"trash"_s};
  return {};
}

// Where the word being typed starts: after the last blank, or, inside an open quote, after the
// last blank before that quote. Only the blank counts as a separator.
qsizetype tokenStart(const QString& text) {
  // For `is:unread tag:"My ta` the quote count is odd, so the search for a blank begins before the
  // quote at 14, finds the one at 9 and returns 10: the word is `tag:"My ta`.
  qsizetype end = text.size();
  if (text.count(u'"') % 2 == 1) end = text.lastIndexOf(u'"');
  // lastIndexOf takes a start of -1 as the last character, so an end of 0 has to skip the search;
  // text that opens with a quote would otherwise be split at a blank inside it.
  const qsizetype blank = end > 0 ? text.lastIndexOf(u' ', end - 1) : -1;
  return blank + 1;
}

}  // namespace

QString SearchSuggestion::toString() const {
  return u"SearchSuggestion("_s + label + u" \u2192 \""_s + text + u"\")"_s;
}

QList<SearchSuggestion> searchSuggestions(const QString& text, const QList<Account>& accounts,
                                          const QList<Tag>& tags) {
  const qsizetype start = tokenStart(text);
  const QString prefix = text.left(start);
  const QString token = text.mid(start);
  QList<SearchSuggestion> out;

  const qsizetype colon = token.indexOf(u':');
  if (colon < 0) {
    const QString typed = token.toLower();
    for (const OperatorKey& op : operatorKeys()) {
      if (!op.key.startsWith(typed) || op.key == typed) continue;
      // A complete operator gets a trailing blank, so the next word starts fresh; the others end
      // at their colon, and the next call offers values.
      out.append({op.key, prefix + op.key + (op.complete ? u" "_s : QString()), op.complete,
                  std::nullopt});
    }
    return out;
  }

  const QString key = token.left(colon).toLower();
  QString typed = token.mid(colon + 1);
  typed.remove(u'"');
  typed = typed.toLower();

  if ((key == u"before" || key == u"after") && typed.isEmpty()) {
    out.append({u"Pick a date\u2026"_s, prefix + key + u':', false, key});
    return out;
  }
  QStringList candidates;
  if (key == u"tag") {
    for (const Tag& tag : tags) candidates.append(tag.name);
  } else if (key == u"account") {
    for (const Account& account : accounts) candidates.append(account.label);
  } else {
    // Keys without fixed values, such as "from" or a "before" that already has some text, give an
    // empty list and so no suggestions.
    candidates = fixedValues(key);
  }
  for (const QString& candidate : candidates) {
    const QString lower = candidate.toLower();
    if (!lower.startsWith(typed) || lower == typed) continue;
    const QString term = searchTerm(key, candidate);
    out.append({term, prefix + term + u' ', true, std::nullopt});
  }
  return out;
}

QString searchTerm(const QString& key, const QString& value) {
  bool quote = value.contains(u'"');
  for (const QChar c : value) quote = quote || c.isSpace();
  if (!quote) return key + u':' + value;
  QString bare = value;
  // Inner quotes are dropped, not escaped, which keeps the quote count even for tokenStart: `My
  // "big" one` becomes `"My big one"`.
  bare.remove(u'"');
  return key + u":\""_s + bare + u'"';
}

QString searchDate(const QDate& date) {
  return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
      .arg(date.month(), 2, 10, QChar(u'0'))
      .arg(date.day(), 2, 10, QChar(u'0'));
}

}  // namespace qp
