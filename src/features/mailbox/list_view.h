#pragma once

// The scrolling message list that the list and search screens share: one painted delegate with
// exact cached heights over MessageListModel, the skeleton, the empty and error views, sections,
// the footer, paging by the 600-pixel rule, taps with Shift and Ctrl, the hover bar, swipes on
// touch layouts and pull-to-refresh.
//
//   auto* list = new qp::MessageListView(scope, query, qp::emptyListText(query), {chips});
//   connect(list, &qp::MessageListView::contextMenuRequested, this, &Screen::showMenu);

#ifdef Q_MOC_RUN
#undef linux  // moc predefines it, and the models' enums name it
#endif

#include "core/models/message_query.h"
#include "core/providers/message_list_state.h"
#include "features/mailbox/list_model.h"
#include "features/mailbox/list_row.h"
#include "features/mailbox/list_row_delegate.h"
#include "features/mailbox/list_texts.h"
#include "platform/async/timer_service.h"
#include "platform/state/state.h"

#include <QColor>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <optional>

#include <QPushButton>

namespace qp {

namespace ui {
class CircularProgress;
}

class MessageListView final : public QListView {
  Q_OBJECT
 public:
  MessageListView(state::Scope& scope, MessageQuery query, EmptyListText emptyText,
                  QList<QWidget*> banners = {}, QWidget* emptyAction = nullptr,
                  QWidget* parent = nullptr);
  ~MessageListView() override;

  const MessageQuery& query() const { return query_; }
  state::Scope& scope() const { return scope_; }
  MessageListModel* listModel() const { return model_; }
  MessageRowDelegate* rowDelegate() const { return delegate_; }

  // The visible rect of a message's row, empty when it has none.
  QRect rowRect(const QString& id) const;
  std::optional<QString> anchor() const { return anchor_; }
  std::optional<QString> hoveredId() const { return hovered_; }
  QWidget* hoverBar() const;
  QWidget* placeholder() const { return placeholder_; }
  QPushButton* retryButton() const { return retry_; }
  // What an empty list says, and the button under it; shown at once when the list is empty.
  void setEmptyText(EmptyListText text, QWidget* emptyAction = nullptr);
  const EmptyListText& emptyText() const { return emptyText_; }

  // What the rows know now (also what the painter and the screen-reader nodes read).
  bool selectionMode() const { return !selection_.isEmpty(); }
  bool isSelected(const QString& id) const { return selectedSet_.contains(id); }
  bool isCurrent(const QString& id) const;
  bool isOpen(const QString& id) const { return selected_ == id; }
  // The real widget standing over an entry (a banner, the empty or error view, the footer's).
  QWidget* entryWidget(int row) const;
  bool compact() const { return compact_; }
  bool touchLayout() const;
  bool hoverShownFor(const QString& id) const;
  const RowLookups& lookups() const { return lookups_; }
  RowContext rowContext() const;
  QColor backgroundOf(const MessageSummary& message) const;  // animated
  int swipeOffsetOf(const QString& id) const;
  struct RestoreState {
    bool hovered = false;
    bool pressed = false;
  };
  RestoreState restoreStateOf(const QString& id) const;

  // The footer's texts and heights.
  enum class FooterKind { error, loading, gap };
  FooterKind footerKind() const;
  int footerHeight() const;
  int placeholderHeight() const;
  int bannerHeight(int index) const;

  // The row tap with the modifiers held now, as a click and a screen reader's press run it.
  void tap(const QString& id);
  void toggle(const QString& id);
  void runRowAction(const QString& id, const RowAction& action);
  // The header's refresh; pulling the list down runs it too.
  Future<void> refresh();
  void maybeLoadMore();
  bool isPulling() const { return pull_ >= 0; }
  // A flick goes on scrolling after the finger left, slowing down until it stops.
  bool isFlicking() const { return flick_ != 0; }

  // Flicks, in scroll pixels per millisecond: the least speed that flicks, the most a flick
  // starts with, and what is left of the speed after each animation frame.
  static constexpr double kMinFlick = 0.25;
  static constexpr double kMaxFlick = 8.0;
  static constexpr double kFlickFriction = 0.95;

  static constexpr int kLoadAhead = 600;
  static constexpr int kRevealReach = 250;
  // How far a pull goes down before it refreshes.
  static constexpr int kPullTrigger = 80;

 Q_SIGNALS:
  // A right click, or a long press on a wide layout; `at` in global coordinates.
  void contextMenuRequested(const MessageSummary& message, const QPoint& at);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString&) override {}
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = {}) override;

 private:
  struct Animation {
    QColor from, to;
    int elapsed = 0;
  };
  struct Swipe {
    double offset = 0;
    double target = 0;
    bool leaving = false;
    std::optional<MessageAction> pending;
    std::optional<Timestamp> snoozedUntil;
  };

  void render();
  void relayout();
  void placeWidgets();
  void scheduleFillCheck();
  void updateHover(const QPoint& pos);
  void showHoverBar();
  void hideHoverBar();
  void onSelectedChanged(const std::optional<QString>& previous,
                         const std::optional<QString>& next);
  void animateScrollTo(int value);
  void tick();
  void ensureTicking();
  void startSwipe(const QString& id);
  void releaseSwipe();
  Future<void> confirmSwipe(QString id, bool fromStart);
  void finishSlideOut(const QString& id);
  void releasePull();
  void startFlick(double velocity);
  void stopFlick() { flick_ = 0; }
  void longPressed();
  void selectRange(const QString& from, const QString& to);
  void armSnoozeTimer();
  const MessageSummary* messageOf(const QString& id) const;
  QString idAt(const QPoint& pos) const;

  state::Scope& scope_;
  MessageQuery query_;
  EmptyListText emptyText_;
  QList<QPointer<QWidget>> banners_;
  QPointer<QWidget> emptyAction_;
  MessageListModel* model_;
  MessageRowDelegate* delegate_;

  std::optional<MessageListState> state_;
  std::exception_ptr firstError_;
  bool compact_ = false;
  QStringList selection_;
  QSet<QString> selectedSet_;
  std::optional<QString> selected_;
  RowLookups lookups_;
  std::optional<QString> anchor_;

  QPointer<QWidget> placeholder_;
  QPointer<QPushButton> retry_;
  QPointer<QWidget> footerError_;
  QPointer<ui::CircularProgress> footerSpinner_;
  QPointer<ui::CircularProgress> pullIndicator_;
  QPointer<QWidget> hoverBar_;
  std::optional<QString> hovered_;
  std::optional<QString> restoreHovered_;
  std::optional<QString> restorePressed_;

  QHash<QString, QColor> lastTarget_;
  mutable QHash<QString, Animation> animations_;
  QHash<QString, Swipe> swipes_;
  int scrollFrom_ = 0, scrollTo_ = 0, scrollElapsed_ = -1;
  ScopedTimer ticker_;
  ScopedTimer longPress_;
  ScopedTimer snoozeExpiry_;
  ScopedTimer trashCountdown_;

  // The press in progress.
  enum class Drag { none, undecided, swipe, pull, scroll };
  Drag drag_ = Drag::none;
  QPoint pressPos_;
  QString pressId_;
  bool longPressFired_ = false;
  bool pressOnCheckbox_ = false;
  double pull_ = -1;  // the pull's distance while pulling
  bool touchPress_ = false;     // the press came from a touch screen
  double dragVelocity_ = 0;     // of the scroll value while dragging
  ulong lastMoveAt_ = 0;        // the time stamp of the drag's last move
  double flick_ = 0;            // the flick's speed; 0 when none runs
  double flickValue_ = 0;       // where the flick is, to a fraction of a pixel
  bool pressStoppedFlick_ = false;
  bool refreshing_ = false;
  bool fillCheckQueued_ = false;
  int lastWidth_ = -1;
  int footerShown_ = -1;

  state::SubscriptionBag subs_;
};

}  // namespace qp
