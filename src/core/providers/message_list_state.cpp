/*
 * Builds each new value of a message list from the one before it and records how the two differ.
 * Both ways of deriving a state leave the old one as it was and return a copy, stamped with a
 * fresh revision when its messages were replaced or edited. The attached description names the
 * revision it started from, so a reader holding that revision can apply the edit.
 */
#include "core/providers/message_list_state.h"

#include "core/providers/failure_text.h"

namespace qp {

// Counts from 1, which leaves 0 free for states made without a revision.
std::uint64_t nextMessageListRevision() {
  static std::uint64_t last = 0;
  return ++last;
}

QString MessageListChange::toString() const {
  return DiagnosticText(u"MessageListChange")
      .field(u"fromRevision", qint64(fromRevision))
      .field(u"replaced", replaced)
      .field(u"removed", removed)
      .field(u"inserted", inserted)
      .field(u"moved", moved)
      .field(u"changed", changed)
      .text();
}

MessageListState MessageListState::copyWith(Changes changes) const {
  MessageListState out{
      .items = changes.items ? std::move(*changes.items) : items,
      .nextCursor = changes.nextCursor.applyTo(nextCursor),
      .isLoadingMore = keepOr(changes.isLoadingMore, isLoadingMore),
      .loadMoreError = changes.loadMoreError ? *changes.loadMoreError : loadMoreError,
      .revision = revision,
      .change = change,
  };
  // The optional stays engaged after its value was moved out above, so this still tells whether
  // items were given.
  if (changes.items) {
    out.revision = nextMessageListRevision();
    out.change = std::make_shared<const MessageListChange>(
        MessageListChange{.fromRevision = revision, .replaced = true});
  }
  return out;
}

MessageListState MessageListState::withItems(MessageRows next, MessageListChange edit) const {
  MessageListState out = *this;
  out.items = std::move(next);
  if (edit.isEmpty()) return out;
  // Whatever the caller put here is overwritten: an edit on revision 7 gets fromRevision 7 and a
  // higher revision of its own.
  edit.fromRevision = revision;
  out.revision = nextMessageListRevision();
  out.change = std::make_shared<const MessageListChange>(std::move(edit));
  return out;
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
