#pragma once

// Which list a router location stands for, which places a search names through its "in:"
// terms, and the account filter that narrows the unified inbox.
//
//   auto query = qp::listQueryForLocation(u"/view/flagged"_s);        // view flagged
//   auto loads = qp::readEffectiveQuery(scope, *query);                // with the filter applied
//   scope.notifier(qp::inboxAccountFilterProvider)->toggle(accountId);

#include "core/models/enums.h"
#include "core/models/message_query.h"
#include "platform/state/state.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qp {

// The inbox of every account: no accounts, no tag, no search.
bool isUnifiedInbox(const MessageQuery& query);

// The query a list really loads: the unified inbox narrowed to the filter's accounts that are
// still known (all of the filter's while the account list is unknown); anything else unchanged.
MessageQuery effectiveListQuery(const MessageQuery& query, const QStringList& filter,
                                const std::optional<QStringList>& knownAccountIds = std::nullopt);

// The effective query from the filter and the loaded accounts, read once.
MessageQuery readEffectiveQuery(state::Scope& scope, const MessageQuery& query);
// The same, and `ref`'s holder is rebuilt when the filter or the account list changes.
MessageQuery watchEffectiveQuery(const state::Ref& ref, const MessageQuery& query);

// The list of a route ("/view/<view>", "/tag/<id>", "/account/<id>", "/search?q=…"), or none.
std::optional<MessageQuery> listQueryForLocation(const QString& location);

// A search of all mail, of the trash or of the junk folder, as its "in:" terms name it.
MessageQuery searchQueryFor(const QString& text);

// The places that the "in:" terms of a search text name.
QSet<Location> searchLocations(const QString& text);

// The accounts the unified inbox is narrowed to, in the order they were chosen; empty: all.
class InboxAccountFilter final : public state::Notifier<QStringList> {
 public:
  QStringList build(state::Ref& ref) override;
  void toggle(const QString& accountId);
  void clear();
};

// Lives as long as the scope; the application object invalidates it with every session.
inline const state::NotifierProvider<InboxAccountFilter> inboxAccountFilterProvider{
    "inboxAccountFilterProvider"};

}  // namespace qp
