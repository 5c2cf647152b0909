/*
 * Maps router locations and search texts to mailbox queries and narrows the unified inbox to
 * chosen accounts. readEffectiveQuery and watchEffectiveQuery combine a base query with the filter
 * held by InboxAccountFilter and the loaded account ids; effectiveListQuery does the narrowing and
 * leaves other lists unchanged. The filter may still hold ids of accounts that are gone, since
 * they are dropped only when a query is formed.
 */
#include "features/mailbox/list_queries.h"

#include "core/models/json.h"
#include "core/providers/accounts_controller.h"
#include "platform/router/location.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Case and outer blanks do not matter, and several words may name one place: "Bin", "deleted" and
// "trash" all give trash. A word outside the table gives no value.
std::optional<Location> placeNamed(const QString& value) {
  static const QHash<QString, Location> names{
      {u"inbox"_s, Location::inbox}, {u"archive"_s, Location::archive},
      {u"sent"_s, Location::sent},   {u"drafts"_s, Location::drafts},
      {u"junk"_s, Location::junk},   {u"spam"_s, Location::junk},
      {u"trash"_s, Location::trash}, {u"deleted"_s, Location::trash},
      {u"bin"_s, Location::trash}};
  const auto found = names.constFind(value.trimmed().toLower());
  if (found == names.cend()) return std::nullopt;
  return *found;
}

// No value means that the account list is not there yet, an empty list that there are no accounts.
// effectiveListQuery keeps the filter whole in the first case and drops it in the second.
std::optional<QStringList> knownAccountIds(const state::AsyncValue<QList<Account>>& accounts) {
  const QList<Account>* list = accounts.current();
  if (!list) return std::nullopt;
  QStringList ids;
  ids.reserve(list->size());
  for (const Account& account : *list) ids.append(account.id);
  return ids;
}

}  // namespace

bool isUnifiedInbox(const MessageQuery& query) {
  return query.view == MailView::inbox && query.accountIds.isEmpty() && !query.tagId &&
         !query.isSearch();
}

MessageQuery effectiveListQuery(const MessageQuery& query, const QStringList& filter,
                                const std::optional<QStringList>& knownAccountIds) {
  if (!isUnifiedInbox(query) || filter.isEmpty()) return query;
  QSet<QString> chosen;
  for (const QString& id : filter) {
    // With filter a, b and known accounts b, c only b is chosen; while the accounts are unknown
    // both stay.
    if (!knownAccountIds || knownAccountIds->contains(id)) chosen.insert(id);
  }
  // Every filtered account has gone: the inbox of all of them.
  if (chosen.isEmpty()) return query;
  return query.copyWith(std::move(chosen));
}

MessageQuery readEffectiveQuery(state::Scope& scope, const MessageQuery& query) {
  const QStringList filter = scope.read(inboxAccountFilterProvider);
  return effectiveListQuery(query, filter, knownAccountIds(scope.read(accountsProvider)));
}

MessageQuery watchEffectiveQuery(const state::Ref& ref, const MessageQuery& query) {
  const QStringList filter = ref.watch(inboxAccountFilterProvider);
  return effectiveListQuery(query, filter, knownAccountIds(ref.watch(accountsProvider)));
}

std::optional<MessageQuery> listQueryForLocation(const QString& location) {
  const nav::ParsedLocation parsed = nav::parseLocation(location);
  const QStringList& segments = parsed.segments;
  if (segments.size() == 2) {
    const QString& kind = segments[0];
    if (kind == u"view") return MessageQuery{.view = enumFromWireText<MailView>(segments[1])};
    if (kind == u"tag") return MessageQuery{.view = MailView::all, .tagId = segments[1]};
    if (kind == u"account")
      return MessageQuery{.view = MailView::inbox, .accountIds = {segments[1]}};
  }
  if (segments.size() == 1 && segments[0] == u"search") {
    const QString q = parsed.query.value(u"q"_s).trimmed();
    // A search text of blanks only is no list and falls through to the empty result.
    if (!q.isEmpty()) return searchQueryFor(q);
  }
  return std::nullopt;
}

MessageQuery searchQueryFor(const QString& text) {
  const QSet<Location> places = searchLocations(text);
  // The special views need exactly one named place. "in:trash in:bin" counts as one and searches
  // the trash, while "in:trash in:junk" names two and searches all mail.
  MailView view = MailView::all;
  if (places.size() == 1 && places.contains(Location::trash)) view = MailView::trash;
  if (places.size() == 1 && places.contains(Location::junk)) view = MailView::junk;
  return MessageQuery{.view = view, .q = text.trimmed()};
}

QSet<Location> searchLocations(const QString& text) {
  // A key with a quoted value, a quoted phrase, or a run of anything but white space.
  static const QRegularExpression token(uR"re(([A-Za-z]+):"([^"]*)"?|"[^"]*"?|\S+)re"_s,
                                        QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression operatorToken(uR"re(^([A-Za-z]+):(.+)$)re"_s,
                                                QRegularExpression::DotMatchesEverythingOption);
  QSet<Location> places;
  auto tokens = token.globalMatch(text);
  while (tokens.hasNext()) {
    const QRegularExpressionMatch match = tokens.next();
    QString key;
    QString value;
    // Captured only for a key with a quoted value, such as in:"trash"; an unquoted in:trash comes
    // as a plain run and is split by operatorToken.
    if (match.hasCaptured(1)) {
      key = match.captured(1);
      value = match.captured(2);
    } else if (match.captured(0).startsWith(u'"')) {
      continue;  // a phrase names no place
    } else {
      // The key must start the run, so "-in:trash" names no place. A term inside a quoted value,
      // as in subject:"in:trash", was taken together with its key and is not seen on its own.
      const QRegularExpressionMatch op = operatorToken.match(match.captured(0));
      if (!op.hasMatch()) continue;
      key = op.captured(1);
      value = op.captured(2);
    }
    if (key.toLower() != u"in") continue;
    if (const auto place = placeNamed(value)) places.insert(*place);
  }
  return places;
}

QStringList InboxAccountFilter::build(state::Ref&) {
  return {};
}

void InboxAccountFilter::toggle(const QString& accountId) {
  QStringList next = state();
  if (next.contains(accountId))
    next.removeAll(accountId);
  else
    next.append(accountId);
  setState(std::move(next));
}

void InboxAccountFilter::clear() {
  setState({});
}

}  // namespace qp
