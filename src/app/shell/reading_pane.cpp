/*
 * Shows one child widget at a time for the selected message id and remembers the row where that
 * message was last found in the list. The selection is followed for as long as the pane lives, the
 * list and the kept message only for the current query, through a second set of subscriptions that
 * followList() replaces. The message view gets next() as its close function, so closing it turns
 * the remembered row into the id to advance to.
 */
#include "app/shell/reading_pane.h"

#include "core/providers/kept_message.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/widgets/components.h"
#include "features/message/message_view.h"
#include "platform/ui/fade.h"

#include <QVBoxLayout>
#include <algorithm>

namespace qp {

namespace {

constexpr std::chrono::milliseconds kContentFade{150};

}  // namespace

QWidget* ReadingPane::buildMessageView(state::Scope& scope, const QString& id,
                                       std::function<void()> close, QWidget* parent) {
  return new MessageView(scope, id, true, std::move(close), parent);
}

ReadingPane::ReadingPane(state::Scope& scope, std::optional<MessageQuery> query, QWidget* parent)
    : QWidget(parent), scope_(scope), query_(std::move(query)) {
  setObjectName(QStringLiteral("readingPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The row is looked up before the view is swapped, so next() already has a place for the new
  // message.
  subs_ += scope_.listen(
      selectedMessageIdProvider,
      [this](const std::optional<QString>& id) {
        rememberIndex();
        showSelected(id);
      },
      true);
  followList();
}

void ReadingPane::setQuery(std::optional<MessageQuery> query) {
  if (query == query_) return;
  query_ = std::move(query);
  followList();
}

void ReadingPane::followList() {
  // The subscriptions to the former query go first; otherwise its list would still move
  // lastIndex_.
  listSubs_.clear();
  if (!query_) return;
  listSubs_ += scope_.listen(messageListProvider(*query_), [this](const auto&) { rememberIndex(); },
                             true);
  listSubs_ += scope_.listen(keptMessageProvider, [this](const auto&) { rememberIndex(); });
}

// Only a position that was found replaces the one remembered: once the message has left the
// list, the old place is where its successor now stands.
void ReadingPane::rememberIndex() {
  if (!query_) return;
  const std::optional<QString> selected = scope_.read(selectedMessageIdProvider);
  if (!selected) return;
  const auto list = scope_.peek(messageListProvider(*query_));
  if (!list || !list->hasValue()) return;
  const QList<MessageSummary> rows =
      withKeptMessage(*query_, list->current()->items.toList(), scope_.read(keptMessageProvider));
  const auto at = std::find_if(rows.cbegin(), rows.cend(),
                               [&](const MessageSummary& m) { return m.id == *selected; });
  if (at != rows.cend()) lastIndex_ = static_cast<int>(at - rows.cbegin());
}

void ReadingPane::next() {
  const QList<MessageSummary> rows =
      query_ ? visibleMessages(scope_, *query_) : QList<MessageSummary>();
  std::optional<QString> target;
  // With row 1 of five gone, rows.at(1) is its successor; with the last row 4 gone, min(4, 3)
  // picks the new last row. An empty list or no remembered row gives no target.
  if (lastIndex_ && !rows.isEmpty())
    target = rows.at(std::min(*lastIndex_, static_cast<int>(rows.size()) - 1)).id;
  scope_.notifier(autoAdvancedMessageProvider)->advanceTo(target);
}

void ReadingPane::showSelected(const std::optional<QString>& id) {
  // shownId_ starts empty, so without shownOnce_ a first call with no selection would look
  // unchanged and leave the pane blank.
  if (shownOnce_ && id == shownId_) return;
  shownOnce_ = true;
  shownId_ = id;
  if (!id) {
    auto* empty = new EmptyState(ui::Icon::Drafts, QStringLiteral("No message selected"),
                                 QStringLiteral("Select a message to read it here. Press ? to see "
                                                "the keyboard shortcuts."),
                                 nullptr, this);
    empty->setObjectName(QStringLiteral("readingPaneEmpty"));
    setContent(empty);
    return;
  }
  QPointer<ReadingPane> self(this);
  setContent(buildMessageView(
      scope_, *id,
      [self] {
        if (self) self->next();
      },
      this));
}

void ReadingPane::setContent(QWidget* next) {
  ui::crossFade(this, kContentFade);
  if (content_) {
    // Deleted later, because the swap may come out of the old view's own close function.
    layout()->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  layout()->addWidget(next);
  next->show();
}

}  // namespace qp
