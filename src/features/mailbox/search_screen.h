#pragma once

// The page of "/search": the field with its operator chips, the recent searches before anything
// is searched, and the results of the submitted text ("q" of the route) as a message list.
//
//   pages.search = [](qp::state::Scope& scope, const qp::nav::RouteState& state) {
//     return new qp::SearchScreen(scope, qp::SearchScreen::qOf(state));
//   };

#ifdef Q_MOC_RUN
#undef linux  // moc predefines it, and the models' enums name it
#endif

#include "core/models/message_query.h"
#include "features/mailbox/search_suggestions.h"
#include "features/mailbox/selection_bar.h"
#include "platform/async/future.h"
#include "platform/router/route.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace qp {

class MessageListView;

// One stored search: a history icon, the text on one line and a button that forgets it.
class RecentSearchRow final : public QAbstractButton {
  Q_OBJECT
 public:
  explicit RecentSearchRow(const QString& text, QWidget* parent = nullptr);
  // The stored search as written (the button's text escapes "&").
  QString search() const { return search_; }
  QAbstractButton* removeButton() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString search_;
  QToolButton* remove_;
};

class SearchScreen final : public QWidget, public nav::RouteAware, public nav::LeaveGuard {
  Q_OBJECT
 public:
  SearchScreen(state::Scope& scope, std::optional<QString> q, QWidget* parent = nullptr);
  ~SearchScreen() override;

  // The route's "q", absent when it has none.
  static std::optional<QString> qOf(const nav::RouteState& state);

  QLineEdit* field() const { return field_; }
  QAbstractButton* backButton() const;
  // Narrow windows: opens the drawer with the navigation.
  QAbstractButton* navigationButton() const;
  QAbstractButton* clearButton() const;
  // What the strip offers now, and its chips in the same order.
  const QList<SearchSuggestion>& suggestions() const { return shownSuggestions_; }
  QList<QAbstractButton*> suggestionChips() const;
  // The submitted text's list, none before a search.
  std::optional<MessageQuery> resultsQuery() const { return resultsQuery_; }
  MessageListView* results() const;
  QList<RecentSearchRow*> recentRows() const;
  QAbstractButton* clearRecentButton() const { return clearRecent_; }
  QWidget* header() const { return header_; }
  // The bar in the header's place while messages of the results are selected.
  SelectionBar* selectionBar() const { return bar_; }

  void setRouteState(const nav::RouteState& state) override;
  // The system's back leaves only while no message is selected; otherwise it clears them.
  bool canLeave() const override;
  void leaveRefused() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString submitted() const { return q_.value_or(QString()).trimmed(); }
  void submit(const QString& text);
  void choose(const SearchSuggestion& suggestion);
  Future<void> pickDate(SearchSuggestion suggestion);
  void back();

  QList<SearchSuggestion> currentSuggestions() const;
  void renderSuggestions();
  void renderBody();
  void renderRecent();
  void placeCursorAtEnd();
  void placeTop();

  state::Scope& scope_;
  std::optional<QString> q_;
  std::optional<MessageQuery> resultsQuery_;
  bool focusedOnce_ = false;

  QVBoxLayout* column_;
  QWidget* header_;
  QPointer<SelectionBar> bar_;
  QLineEdit* field_;
  QToolButton* navigation_;
  QToolButton* back_;
  QToolButton* clear_;
  QWidget* strip_;
  QScrollArea* stripScroll_;
  QVariantAnimation* stripHeight_;
  QList<SearchSuggestion> shownSuggestions_;
  QList<QPointer<QAbstractButton>> chips_;
  QPointer<QWidget> body_;
  QPointer<MessageListView> results_;
  QPointer<QAbstractButton> clearRecent_;
  QList<QPointer<RecentSearchRow>> recent_;

  ui::UpdateMerger suggestionsRender_{this, [this] { renderSuggestions(); }};
  ui::UpdateMerger recentRender_{this, [this] { renderRecent(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
