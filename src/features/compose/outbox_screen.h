#pragma once

// The page of "/outbox": what the server's outbox holds, in three sections (not sent, waiting
// to be sent, sent in the last 24 hours), with retry, edit, discard and don't send per row.

#include "core/models/account.h"
#include "core/models/outbox.h"
#include "platform/async/future.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QHash>
#include <QPoint>
#include <optional>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qp {

namespace ui {
class AppBar;
class FocusKeeper;
}

class OutboxTile final : public QWidget {
  Q_OBJECT
 public:
  OutboxTile(state::Scope& scope, OutboxItem item, bool expired, QWidget* parent = nullptr);

  // Shows the item's latest copy; a command that runs keeps the row busy.
  void setItem(OutboxItem item, bool expired);
  const OutboxItem& item() const { return item_; }
  bool isBusy() const { return busy_; }
  // The buttons of the row, by their text.
  QPushButton* button(const QString& text) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class Command { retry, edit, discard };
  void render();
  void run(Command command);
  Future<void> runCommand(Command command);
  QPushButton* addButton(const QString& text, int variant, Command command);
  void placeButtons();

  state::Scope& scope_;
  OutboxItem item_;
  std::optional<Account> account_;
  bool expired_ = false;
  bool busy_ = false;
  QWidget* content_ = nullptr;
  QBoxLayout* row_ = nullptr;
  QBoxLayout* buttons_ = nullptr;
};

class OutboxScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit OutboxScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~OutboxScreen() override;

  // The row of an item on screen, or null.
  OutboxTile* tile(const QString& id) const { return tiles_.value(id); }
  // What the pull to refresh waits for.
  Future<void> refresh();
  bool isRefreshing() const { return refreshing_; }

 protected:
  // Pull to refresh on touch layouts: a drag down from the top of the list, seen on its way to
  // whichever row widget is under the pointer.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void releasePull();

  void render();
  QWidget* buildList(const QList<OutboxItem>& items, const QSet<QString>& expired);

  state::Scope& scope_;
  ui::AppBar* bar_ = nullptr;
  QWidget* stage_ = nullptr;
  ui::FocusKeeper* keeper_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPointer<QWidget> body_;
  QScrollArea* scroll_ = nullptr;
  QWidget* listColumn_ = nullptr;  // centred, at most 720 wide
  QPointer<QWidget> list_;
  QHash<QString, QPointer<OutboxTile>> tiles_;
  std::optional<QPoint> pressAt_;
  int pull_ = -1;  // px pulled, or -1 while not pulling
  bool refreshing_ = false;
  QPointer<QWidget> pullIndicator_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
