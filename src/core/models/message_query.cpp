/*
 * Describes a message list as a query, both as parameters for a request and as rules applied to
 * local messages. matches decides by account, tag and view whether a message belongs in the list,
 * and compare gives its place there. The search text goes into the parameters but plays no part in
 * matches.
 */
#include "core/models/message_query.h"

#include <QStringList>
#include <algorithm>

namespace qp {

namespace {

// QString::compare promises only the sign of its result, so this narrows it to -1, 0 or 1.
int sign(int value) {
  return (value > 0) - (value < 0);
}

// By UTF-16 code unit, as the server sorts them.
int compareIds(const QString& a, const QString& b) {
  return sign(QString::compare(a, b, Qt::CaseSensitive));
}

// Earlier first; a missing date goes after every present one.
int compareNullable(const std::optional<Timestamp>& x, const std::optional<Timestamp>& y) {
  if (!x && !y) return 0;
  if (!x) return 1;
  if (!y) return -1;
  if (*x < *y) return -1;
  return *x > *y ? 1 : 0;
}

// Shared by the pinned, flagged and unread views, which thereby leave out drafts as well as trash
// and junk.
bool inInboxArchiveOrSent(Location location) {
  return location == Location::inbox || location == Location::archive || location == Location::sent;
}

bool outsideTrashAndJunk(Location location) {
  return location != Location::trash && location != Location::junk;
}

// The time matters only to the inbox and snoozed views. A message in the inbox and snoozed until
// 09:00 leaves the snoozed view and returns to the inbox at exactly 09:00, as isSnoozedAt is
// strict.
bool viewAdmits(MailView view, const MessageSummary& m, Timestamp now) {
  switch (view) {
    case MailView::inbox:
      return m.location == Location::inbox && !m.isSnoozedAt(now);
    case MailView::pinned:
      return m.isPinned && inInboxArchiveOrSent(m.location);
    case MailView::flagged:
      return m.isFlagged && inInboxArchiveOrSent(m.location);
    case MailView::unread:
      return !m.isRead && inInboxArchiveOrSent(m.location);
    case MailView::snoozed:
      return m.isSnoozedAt(now) && outsideTrashAndJunk(m.location);
    case MailView::sent:
      return m.location == Location::sent;
    case MailView::drafts:
      return m.location == Location::drafts;
    case MailView::archive:
      return m.location == Location::archive;
    case MailView::all:
      return outsideTrashAndJunk(m.location);
    case MailView::junk:
      return m.location == Location::junk;
    case MailView::trash:
      return m.location == Location::trash;
  }
  return false;
}

// A QSet has no fixed iteration order, so sorting is what gives equal sets the same text.
QStringList sortedIds(const QSet<QString>& ids) {
  QStringList sorted(ids.cbegin(), ids.cend());
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return compareIds(a, b) < 0; });
  return sorted;
}

}  // namespace

bool MessageQuery::isSearch() const {
  return q && !q->trimmed().isEmpty();
}

QList<std::pair<QString, QString>> MessageQuery::toQueryParameters() const {
  QList<std::pair<QString, QString>> parameters;
  parameters.append({u"view"_qs, QLatin1StringView(enumName(view))});
  // An empty set means no restriction by account, as in matches, so the parameter is left out. The
  // set {b, a} is sent as "a,b".
  if (!accountIds.isEmpty())
    parameters.append({u"accountIds"_qs, sortedIds(accountIds).join(u',')});
  if (tagId) parameters.append({u"tagId"_qs, *tagId});
  // Blank text is not sent at all, and other text loses its outer blanks.
  if (isSearch()) parameters.append({u"q"_qs, q->trimmed()});
  return parameters;
}

bool MessageQuery::matches(const MessageSummary& message, Timestamp now) const {
  if (!accountIds.isEmpty() && !accountIds.contains(message.accountId)) return false;
  if (tagId && !message.tagIds.contains(*tagId)) return false;
  return viewAdmits(view, message, now);
}

// A negative result puts a first. Ties are settled by id, so messages with different ids never
// compare equal and the order is stable.
int MessageQuery::compare(const MessageSummary& a, const MessageSummary& b) const {
  // These two views put the nearest date first, with messages lacking one at the end.
  if (view == MailView::snoozed || view == MailView::trash) {
    const int byDate = view == MailView::snoozed ? compareNullable(a.snoozedUntil, b.snoozedUntil)
                                                 : compareNullable(a.purgeAt, b.purgeAt);
    return byDate != 0 ? byDate : compareIds(a.id, b.id);
  }
  // Pinned messages lead only in the inbox; elsewhere the pin does not affect the order.
  if (view == MailView::inbox && a.isPinned != b.isPinned) return a.isPinned ? -1 : 1;
  if (a.receivedAt != b.receivedAt) return a.receivedAt > b.receivedAt ? -1 : 1;
  // The arguments are swapped on purpose to sort ids downwards, in line with newest first: at
  // equal times "b" precedes "a".
  return compareIds(b.id, a.id);
}

MessageQuery MessageQuery::copyWith(QSet<QString> ids) const {
  MessageQuery copy = *this;
  copy.accountIds = std::move(ids);
  return copy;
}

QString MessageQuery::toString() const {
  return DiagnosticText(u"MessageQuery")
      .field(u"view", QString(QLatin1StringView(enumName(view))))
      .field(u"accountIds", u'{' + sortedIds(accountIds).join(u", ") + u'}')
      .field(u"tagId", tagId)
      .field(u"q", q)
      .text();
}

size_t qHash(const MessageQuery& query, size_t seed) {
  // Combined without regard to order, since equal sets may iterate differently and must still hash
  // alike.
  const size_t ids = qHashRangeCommutative(query.accountIds.cbegin(), query.accountIds.cend());
  return hashFields(seed, query.view, ids, query.tagId, query.q);
}

}  // namespace qp
