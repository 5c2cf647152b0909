#pragma once

// The shell's navigation list: the fixed views with their counts, the outbox, the tags, the
// accounts with their sync states, and the ways to compose, manage tags, add an account, open
// the settings and see the keyboard shortcuts. It follows the server data itself; the shell
// gives it the location and the layout.
//
//   auto* sidebar = new qp::Sidebar(scope);
//   sidebar->setWide(qp::isWideLayout(width));
//   sidebar->setLocation(router->location());
//   connect(sidebar, &qp::Sidebar::actionTaken, drawer, &Drawer::close);

#include "platform/state/state.h"
#include "platform/ui/icons.h"
#include "platform/ui/update_merger.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qp {

struct Account;

// One row: an icon or a coloured dot, the label, an optional marker and an optional badge.
class SidebarTile final : public QAbstractButton {
  Q_OBJECT
 public:
  struct Spec {
    ui::Icon icon = ui::Icon::None;
    std::optional<QColor> dot;  // drawn in place of the icon
    QString label;
    std::optional<int> badge;  // shown only when greater than 0
    bool emphasisedBadge = false;
    bool muted = false;
  };

  SidebarTile(Spec spec, bool wide, QWidget* parent = nullptr);

  QString label() const { return spec_.label; }
  ui::Icon icon() const { return spec_.icon; }
  std::optional<QColor> dot() const { return spec_.dot; }
  // The number painted, or none when no badge shows.
  std::optional<int> shownBadge() const;
  bool emphasisedBadge() const { return spec_.emphasisedBadge; }
  bool muted() const { return spec_.muted; }
  bool isSelected() const { return selected_; }
  // The selected form of a view's icon is its filled glyph.
  void setSelected(bool selected, ui::Icon icon);
  // Placed between the label and the badge; the tile owns it.
  void setMarker(QWidget* marker);
  QWidget* marker() const { return marker_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Whether the row shows the pointer's highlight. Rows that scroll under a still pointer get
  // no enter or leave event, so the sidebar sets it after each scroll.
  bool isHovered() const { return hovered_; }
  void setHovered(bool hovered);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  static void installTileNodes();
  int badgeWidth() const;
  QSize markerSize() const;
  void placeMarker();

  Spec spec_;
  bool wide_;
  bool selected_ = false;
  bool hovered_ = false;
  QWidget* marker_ = nullptr;
};

// The sync state of an account beside its row; nothing for an account that syncs normally.
QWidget* accountStatusMarker(const Account& account, QWidget* parent = nullptr);
// "1 not sent", "<n> not sent".
QString notSentText(int failed);

class Sidebar final : public QWidget {
  Q_OBJECT
 public:
  explicit Sidebar(state::Scope& scope, QWidget* parent = nullptr);

  // The whole location; marks the row that leads there.
  void setLocation(const QUrl& location);
  // Wide: the compose button and the keyboard shortcuts row; narrow: the drawer's title row.
  void setWide(bool wide);
  bool isWide() const { return wide_; }

  // The rows as shown now, from the top.
  QList<SidebarTile*> tiles() const;
  SidebarTile* tile(const QString& label) const;
  // The row of the current location, if any.
  SidebarTile* selectedTile() const;
  // The wide layout's compose button, none on a narrow one.
  QAbstractButton* composeButton() const { return compose_; }
  QWidget* drawerHeader() const { return drawerHeader_; }
  QScrollArea* scrollArea() const { return scroll_; }

 Q_SIGNALS:
  // After any tap, before its navigation: the shell closes its drawer.
  void actionTaken();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QPointer<SidebarTile> tile;
    QStringList segments;  // the location's decoded path that selects it; empty: never
    ui::Icon outlined = ui::Icon::None;
    ui::Icon filled = ui::Icon::None;
  };

  void render();
  void markSelection();
  // The highlight goes to the row under the pointer, or to none.
  void followPointer();
  void dropHighlight();
  SidebarTile* addTile(QVBoxLayout* column, SidebarTile::Spec spec, std::function<void()> action,
                       QStringList segments = {}, ui::Icon filled = ui::Icon::None);
  void go(const QString& location);
  void push(const QString& location);

  state::Scope& scope_;
  QUrl location_;
  QStringList segments_;
  bool wide_ = true;
  QScrollArea* scroll_;
  QPointer<QWidget> content_;
  QPointer<QAbstractButton> compose_;
  QPointer<QWidget> drawerHeader_;
  QList<Entry> entries_;
  QPointer<QWidget> window_;  // its moves and the pointer leaving it move the highlight
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
