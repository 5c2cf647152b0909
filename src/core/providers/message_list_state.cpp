#include "core/providers/message_list_state.h"

#include "core/providers/failure_text.h"

namespace qp {

MessageListState MessageListState::copyWith(Changes changes) const {
  return MessageListState{
      .items = changes.items ? std::move(*changes.items) : items,
      .nextCursor = changes.nextCursor.applyTo(nextCursor),
      .isLoadingMore = keepOr(changes.isLoadingMore, isLoadingMore),
      .loadMoreError = changes.loadMoreError ? *changes.loadMoreError : loadMoreError,
  };
}

QString MessageListState::toString() const {
  const std::optional<QString> error =
      loadMoreError ? std::optional(failureText(loadMoreError)) : std::nullopt;
  return DiagnosticText(u"MessageListState")
      .field(u"items", items)
      .field(u"nextCursor", nextCursor)
      .field(u"isLoadingMore", isLoadingMore)
      .field(u"loadMoreError", error)
      .text();
}

size_t qHash(const MessageListState& state, size_t seed) {
  // Only whether there is a failure: equal states share their failure, so they hash alike.
  return hashFields(seed, state.items, state.nextCursor, state.isLoadingMore,
                    state.loadMoreError != nullptr);
}

}  // namespace qp
