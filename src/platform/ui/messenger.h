#pragma once

#include "platform/async/future.h"
#include "platform/async/timer_service.h"
#include "platform/ui/icons.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qp::ui {

// Why a snack bar or banner went away.
enum class SnackClose { Timeout, Action, Hidden, Removed, Dismissed };

struct SnackSpec {
  QString text;
  QString actionLabel;  // empty: no action button
  // `onAction` runs only while `actionContext` lives: once that object is gone (or when none
  // was given) the action is dropped and its button leaves the snack bar.
  QPointer<QObject> actionContext;
  std::function<void()> onAction;
  // How long it stays once on screen; nullopt: until acted on, dismissed or replaced.
  std::optional<std::chrono::milliseconds> duration = std::chrono::seconds(4);
};

struct BannerAction {
  QString label;
  std::function<void()> onPressed;
};

struct BannerSpec {
  QString text;
  Icon icon = Icon::None;
  std::vector<BannerAction> actions;
  // A banner with a look of its own: the widget it builds stands in for icon, text and actions.
  std::function<QWidget*(QWidget* parent)> content;
};

class Messenger;

// A shown or waiting snack bar (or banner). Closing one that has gone does nothing.
class MessageHandle {
 public:
  MessageHandle() = default;
  void close(SnackClose reason = SnackClose::Hidden) const;
  Future<SnackClose> closed() const { return closed_; }

 private:
  friend class Messenger;
  MessageHandle(QPointer<Messenger> owner, quint64 id, bool banner, Future<SnackClose> closed)
      : owner_(std::move(owner)), id_(id), banner_(banner), closed_(std::move(closed)) {}
  QPointer<Messenger> owner_;
  quint64 id_ = 0;
  bool banner_ = false;
  Future<SnackClose> closed_;
};

// A widget with this property set to true is kept clear of snack bars: one that would cover it
// floats above it instead.
inline constexpr char kKeepClearOfSnacks[] = "qpKeepClearOfSnacks";

// How much of `widget`'s bottom the snack bar on screen takes, with a gap above it; 0 while none
// shows. A panel in front of the page (compose) ends that much higher, so no bar covers it.
int snackRoom(const QWidget* widget);

// Snack bars that float above the content at the bottom of a window, and banners at its top.
// One at a time of each; others wait in order. The countdown of a snack bar starts when it
// reaches the screen.
class Messenger final : public QObject {
  Q_OBJECT
 public:
  Messenger(QWidget* host, TimerService& timers);
  ~Messenger() override;

  // The application's own messenger (null until the main window made one).
  static Messenger* app();
  static void setApp(Messenger* messenger);
  // The messenger of the window that holds `widget`, else the application's.
  static Messenger* of(const QWidget* widget);

  MessageHandle showSnack(SnackSpec spec);     // waits behind the one on screen
  MessageHandle replaceSnack(SnackSpec spec);  // hides the one on screen first
  void hideCurrentSnack();
  void clearSnacks();  // on screen and waiting
  QWidget* currentSnackWidget() const;
  QString currentSnackText() const;
  int waitingSnacks() const { return static_cast<int>(snackQueue_.size()); }
  // Where the snack bar on screen stands, in the host's coordinates; empty while none shows.
  QRect snackRect() const;
  QWidget* host() const { return host_; }

  MessageHandle showBanner(BannerSpec spec);
  void hideCurrentBanner();
  void clearBanners();
  QWidget* currentBannerWidget() const;
  // The banner strip; a host may put it into its layout (it then pushes the content down), else
  // it floats over the top.
  QWidget* bannerArea() const { return bannerArea_; }

  void clearAll();

 Q_SIGNALS:
  // The snack bar on screen came, moved or went: a panel in front of the page makes room.
  void snackMoved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    quint64 id = 0;
    SnackSpec snack;
    BannerSpec banner;
    Promise<SnackClose> promise;
  };
  struct Shown {
    Entry entry;
    QPointer<QWidget> widget;
    ScopedTimer timer;
    QMetaObject::Connection contextGone;
  };

  friend class MessageHandle;
  void close(quint64 id, bool banner, SnackClose reason);
  void showNextSnack();
  void showNextBanner();
  void finish(std::optional<Shown>& shown, SnackClose reason);
  QWidget* buildSnack(const SnackSpec& spec, quint64 id);
  void dropAction(quint64 id);
  QWidget* buildBanner(const BannerSpec& spec, quint64 id);
  void place();
  QRect clearOfMarkedControls(QRect bar) const;

  QPointer<QWidget> host_;
  TimerService& timers_;
  quint64 nextId_ = 1;
  std::deque<Entry> snackQueue_;
  std::deque<Entry> bannerQueue_;
  std::optional<Shown> snack_;
  std::optional<Shown> banner_;
  QPointer<QWidget> bannerArea_;
  QPointer<QWidget> bannerTabPlace_;
};

}  // namespace qp::ui
