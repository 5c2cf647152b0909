#include "core/providers/derived_providers.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/list_edits.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/tags_controller.h"

namespace qp {

namespace {

// The current value of a list holder; a holder that cannot be built (signed out) has none.
template <class P>
auto currentOf(state::Ref& ref, const P& provider) -> decltype(ref.watch(provider).value) {
  try {
    return ref.watch(provider).value;
  } catch (const state::DependencyError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Account> accountById(state::Ref& ref, const QString& id) {
  const auto list = currentOf(ref, accountsProvider);
  return list ? lists::findById(*list, id) : std::nullopt;
}

std::optional<Tag> tagById(state::Ref& ref, const QString& id) {
  const auto list = currentOf(ref, tagsProvider);
  return list ? lists::findById(*list, id) : std::nullopt;
}

OutboxCounts countOutbox(state::Ref& ref) {
  OutboxCounts counts;
  const auto list = currentOf(ref, outboxProvider);
  if (!list) return counts;
  for (const OutboxItem& item : *list) {
    if (item.status == OutboxStatus::failed) ++counts.failed;
    if (item.status == OutboxStatus::scheduled || item.status == OutboxStatus::sending)
      ++counts.pending;
  }
  return counts;
}

}  // namespace qp
