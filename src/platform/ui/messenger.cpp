/*
 * Shows short messages over a host widget: snack bars near its bottom edge and banners in a strip
 * at its top. Both kinds take the same path: a spec becomes a queued entry with an id and a
 * promise, moves into the single slot for its kind when that is free, gets its widget there, and
 * leaves through finish(), which resolves the promise with the reason. Handles, timers and buttons
 * refer to a message by id, so a late call finds no match and changes nothing. Geometry is worked
 * out again when a message appears, when an action is dropped, and when the host is resized or
 * shown.
 */
#include "platform/ui/messenger.h"

#include "platform/ui/accessibility.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qp::ui {
namespace {

const char* const kMessengerProperty = "qpMessenger";
constexpr int kMargin = 16;
constexpr int kGapToControls = 8;
constexpr int kMinSnackWidth = 344;
constexpr int kMaxSnackWidth = 600;

QPointer<Messenger>& appMessenger() {
  static QPointer<Messenger> messenger;
  return messenger;
}

// An action whose context is gone is no action: its button is left out.
bool hasAction(const SnackSpec& spec) {
  // A label without a callback still counts as an action: its button then only closes the bar.
  return !spec.actionLabel.isEmpty() && (!spec.onAction || spec.actionContext);
}

// Their colours come from the application's style sheet, by object name.
QPushButton* textButton(const QString& label, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(literalMnemonic(label), parent);
  button->setObjectName(name);
  button->setProperty("qpVariant", QStringLiteral("text"));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Raised over the page, but never over an open dialog's scrim: a modal overlay stays on top.
void raiseUnderOverlays(QWidget* bar) {
  // Raising comes first, then the step back down: stackUnder() works only between siblings, hence
  // the check that scrim and bar share a parent.
  bar->raise();
  for (const OverlayHandle& overlay : openOverlays(bar->window())) {
    QWidget* scrim = overlay.panel() ? overlay.panel()->parentWidget() : nullptr;
    if (scrim && scrim->parentWidget() == bar->parentWidget()) {
      bar->stackUnder(scrim);
      break;  // the lowest one; the others are above it
    }
  }
}

}  // namespace

void MessageHandle::close(SnackClose reason) const {
  // The owner is null for a default-made handle and after the messenger has been destroyed;
  // closing is then a no-op.
  if (owner_) owner_->close(id_, banner_, reason);
}

Messenger::Messenger(QWidget* host, TimerService& timers)
    : QObject(host), host_(host), timers_(timers) {
  host->setProperty(kMessengerProperty, QVariant::fromValue<QObject*>(this));
  host->installEventFilter(this);
  auto* area = new QWidget(host);
  area->setObjectName(QStringLiteral("qpBannerArea"));
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  area->hide();
  bannerArea_ = area;
  // Made now, before the pages fill the host, it holds the banners' place early in the Tab order:
  // a banner made later would join the end of it, after the pages it stands above. Never shown,
  // so Tab passes over it.
  bannerTabPlace_ = new QWidget(area);
  bannerTabPlace_->setObjectName(QStringLiteral("qpBannerTabPlace"));
  bannerTabPlace_->setFocusPolicy(Qt::TabFocus);
  bannerTabPlace_->hide();
}

Messenger::~Messenger() {
  // The pointer would clear itself only in the QObject destructor, so it is reset here to keep
  // app() from returning a half destroyed messenger during the steps below.
  if (appMessenger() == this) appMessenger() = nullptr;
  // The widgets belong to the host or the strip, not to the messenger, so they would outlive it.
  // The queues are settled too, so nobody waits on a future that never resolves.
  for (auto* shown : {&snack_, &banner_})
    if (*shown && (*shown)->widget) delete (*shown)->widget;
  auto settle = [](std::deque<Entry>& queue) {
    for (auto& e : queue) e.promise.resolve(SnackClose::Removed);
    queue.clear();
  };
  settle(snackQueue_);
  settle(bannerQueue_);
  if (snack_) snack_->entry.promise.resolve(SnackClose::Removed);
  if (banner_) banner_->entry.promise.resolve(SnackClose::Removed);
}

Messenger* Messenger::app() {
  return appMessenger();
}

void Messenger::setApp(Messenger* messenger) {
  appMessenger() = messenger;
}

Messenger* Messenger::of(const QWidget* widget) {
  // The nearest ancestor with a messenger wins. The walk goes through window borders, so a dialog
  // with a parent finds the messenger of the window it was opened from. A null widget goes
  // straight to the application's.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kMessengerProperty);
    if (auto* m = qobject_cast<Messenger*>(v.value<QObject*>())) return m;
  }
  return app();
}

MessageHandle Messenger::showSnack(SnackSpec spec) {
  Entry entry;
  entry.id = nextId_++;
  entry.snack = std::move(spec);
  // The future is taken before the entry moves into the queue, as the local entry must not be used
  // after that.
  MessageHandle handle(this, entry.id, false, entry.promise.future());
  snackQueue_.push_back(std::move(entry));
  if (!snack_) showNextSnack();
  return handle;
}

MessageHandle Messenger::replaceSnack(SnackSpec spec) {
  // Hiding also brings up the next waiting bar. With A on screen and B waiting, replacing with C
  // shows B, and C waits behind it.
  hideCurrentSnack();
  return showSnack(std::move(spec));
}

void Messenger::hideCurrentSnack() {
  if (!snack_) return;
  finish(snack_, SnackClose::Hidden);
  showNextSnack();
}

void Messenger::clearSnacks() {
  // The queue is emptied before the bar on screen is finished, and no next one is asked for, so no
  // waiting bar flashes up.
  auto queue = std::move(snackQueue_);
  snackQueue_.clear();
  for (auto& e : queue) e.promise.resolve(SnackClose::Removed);
  if (snack_) finish(snack_, SnackClose::Removed);
}

QWidget* Messenger::currentSnackWidget() const {
  return snack_ ? snack_->widget.data() : nullptr;
}

QRect Messenger::snackRect() const {
  return snack_ && snack_->widget ? snack_->widget->geometry() : QRect();
}

int snackRoom(const QWidget* widget) {
  const Messenger* messenger = widget ? Messenger::of(widget) : nullptr;
  if (!messenger) return 0;
  QWidget* host = messenger->host();
  const QRect bar = messenger->snackRect();
  if (bar.isEmpty() || !host || !host->isAncestorOf(widget)) return 0;
  const QRect own(widget->mapTo(host, QPoint(0, 0)), widget->size());
  // A bar beside the widget takes no room from it. QRect's right edge is inclusive, so touching by
  // a single pixel column already counts as overlap.
  if (bar.left() > own.right() || bar.right() < own.left()) return 0;
  const int top = widget->mapFrom(host, bar.topLeft()).y();
  // With a widget 500 high and the bar's top at 440 in its coordinates, the room is 500 - (440 -
  // 16) = 76. A bar far enough below gives a negative number, clamped to 0.
  return std::clamp(widget->height() - (top - kMargin), 0, widget->height());
}

QString Messenger::currentSnackText() const {
  return snack_ ? snack_->entry.snack.text : QString();
}

MessageHandle Messenger::showBanner(BannerSpec spec) {
  Entry entry;
  entry.id = nextId_++;
  entry.banner = std::move(spec);
  MessageHandle handle(this, entry.id, true, entry.promise.future());
  bannerQueue_.push_back(std::move(entry));
  if (!banner_) showNextBanner();
  return handle;
}

void Messenger::hideCurrentBanner() {
  if (!banner_) return;
  finish(banner_, SnackClose::Hidden);
  showNextBanner();
}

void Messenger::clearBanners() {
  auto queue = std::move(bannerQueue_);
  // Emptied before finish(), which hides the strip only when no banner is left waiting.
  bannerQueue_.clear();
  for (auto& e : queue) e.promise.resolve(SnackClose::Removed);
  if (banner_) finish(banner_, SnackClose::Removed);
}

QWidget* Messenger::currentBannerWidget() const {
  return banner_ ? banner_->widget.data() : nullptr;
}

void Messenger::clearAll() {
  clearSnacks();
  clearBanners();
}

void Messenger::close(quint64 id, bool banner, SnackClose reason) {
  auto& shown = banner ? banner_ : snack_;
  auto& queue = banner ? bannerQueue_ : snackQueue_;
  if (shown && shown->entry.id == id) {
    finish(shown, reason);
    if (banner)
      showNextBanner();
    else
      showNextSnack();
    return;
  }
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->id != id) continue;
    // The promise is kept aside because erase() destroys the entry. It is resolved last, when the
    // queue is consistent again and the iterator is no longer needed.
    Promise<SnackClose> promise = it->promise;
    queue.erase(it);
    promise.resolve(reason);
    return;
  }
}

void Messenger::finish(std::optional<Shown>& shown, SnackClose reason) {
  // The slot is emptied before anything else happens, so listeners to snackMoved and to the
  // promise see no message on screen and may show a new one. The callers' later showNext call then
  // finds the slot taken and returns.
  Shown done = std::move(*shown);
  shown.reset();
  QObject::disconnect(done.contextGone);
  if (done.widget) {
    // Hidden at once but deleted later, since the call often comes from a click on a button inside
    // this very widget.
    done.widget->hide();
    done.widget->deleteLater();
  }
  if (bannerArea_ && !banner_ && bannerQueue_.empty()) bannerArea_->hide();
  // Compared by address, because both slots have the same type; banners do not send this signal.
  if (&shown == &snack_) Q_EMIT snackMoved();
  done.entry.promise.resolve(reason);
}

void Messenger::showNextSnack() {
  if (snack_ || snackQueue_.empty() || !host_) return;
  Shown shown;
  shown.entry = std::move(snackQueue_.front());
  snackQueue_.pop_front();
  const quint64 id = shown.entry.id;
  shown.widget = buildSnack(shown.entry.snack, id);
  if (const auto duration = shown.entry.snack.duration)
    shown.timer =
        timers_.singleShot(*duration, this, [this, id] { close(id, false, SnackClose::Timeout); });
  // A context that is the messenger itself goes with the bar anyway (and would call back into a
  // messenger half destroyed).
  if (hasAction(shown.entry.snack) && shown.entry.snack.actionContext &&
      shown.entry.snack.actionContext != this)
    shown.contextGone = connect(shown.entry.snack.actionContext, &QObject::destroyed, this,
                                [this, id] { dropAction(id); });
  // Stored before place(), which positions whatever the slot holds. The bar gets its geometry
  // before it is shown, so it does not appear at a wrong spot first.
  snack_ = std::move(shown);
  place();
  snack_->widget->show();
  raiseUnderOverlays(snack_->widget);
  announce(snack_->widget);
}

void Messenger::showNextBanner() {
  if (banner_ || bannerQueue_.empty() || !bannerArea_) return;
  Shown shown;
  shown.entry = std::move(bannerQueue_.front());
  bannerQueue_.pop_front();
  shown.widget = buildBanner(shown.entry.banner, shown.entry.id);
  bannerArea_->layout()->addWidget(shown.widget);
  banner_ = std::move(shown);
  bannerArea_->show();
  // Its buttons come before the pages' in the Tab order, as it stands above them.
  QWidget* before = bannerTabPlace_;
  // Each stop is chained behind the one before: place holder, first button, second button, and so
  // on.
  for (QWidget* stop : tabStops(banner_->widget)) {
    QWidget::setTabOrder(before, stop);
    before = stop;
  }
  place();
  announce(banner_->widget);
}

QWidget* Messenger::buildSnack(const SnackSpec& spec, quint64 id) {
  const Theme& theme = activeTheme();
  auto* bar = new QFrame(host_);
  bar->setObjectName(QStringLiteral("qpSnackBar"));
  bar->setAccessibleName(spec.text);
  setAccessibleRole(bar, QAccessible::AlertMessage);
  // Elevation 3: a soft key shadow below the bar (the shadow colour is black in both themes).
  auto* shadow = new QGraphicsDropShadowEffect(bar);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 4);
  shadow->setColor(withAlpha(theme.colors.shadow, 0.35));
  bar->setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 4, 8, 4);
  row->setSpacing(8);
  auto* label = new TextLabel(spec.text, theme.text.bodyMedium, bar);
  label->setColor(&ColorScheme::inverseOnSurface);
  label->setContentsMargins(0, 10, 0, 10);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(label, 1, Qt::AlignVCenter);
  if (hasAction(spec)) {
    auto* action = textButton(spec.actionLabel, QStringLiteral("qpSnackAction"), bar);
    // close() destroys the entry that `spec` refers to, so callback and context are copied out
    // first. Closing before the callback lets the callback show a bar of its own in the free slot.
    // The context is tested again afterwards, as resolving the promise may have led to its
    // deletion.
    connect(action, &QPushButton::clicked, this, [this, id] {
      if (!snack_ || snack_->entry.id != id) return;
      const SnackSpec& spec = snack_->entry.snack;
      if (!hasAction(spec)) return;
      auto onAction = spec.onAction;
      const QPointer<QObject> context = spec.actionContext;
      close(id, false, SnackClose::Action);
      if (onAction && context) onAction();
    });
    row->addWidget(action, 0, Qt::AlignVCenter);
  }
  // Without a duration no timer removes the bar, so it gets a close button.
  if (!spec.duration) {
    auto* dismiss = new QToolButton(bar);
    dismiss->setObjectName(QStringLiteral("qpSnackDismiss"));
    dismiss->setIcon(Icons::icon(Icon::Close, 20, ThemeColor(&ColorScheme::inverseOnSurface)));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    connect(dismiss, &QToolButton::clicked, this,
            [this, id] { close(id, false, SnackClose::Dismissed); });
    row->addWidget(dismiss, 0, Qt::AlignVCenter);
  }
  return bar;
}

void Messenger::dropAction(quint64 id) {
  if (!snack_ || snack_->entry.id != id || !snack_->widget) return;
  if (auto* action = snack_->widget->findChild<QPushButton*>(QStringLiteral("qpSnackAction"))) {
    // Hiding takes the button out of the layout at once, so place() below measures the bar without
    // it. The bar itself stays, and its countdown runs on.
    action->hide();
    action->deleteLater();
  }
  place();
}

QWidget* Messenger::buildBanner(const BannerSpec& spec, quint64 id) {
  if (spec.content) {
    QWidget* own = spec.content(bannerArea_);
    // A name the builder has set itself is kept; the text is only the fallback. The builder has to
    // return a widget.
    if (own->accessibleName().isEmpty()) own->setAccessibleName(spec.text);
    return own;
  }
  const Theme& theme = activeTheme();
  auto* banner = new QFrame(bannerArea_);
  banner->setObjectName(QStringLiteral("qpBanner"));
  banner->setAccessibleName(spec.text);
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(16);
  if (spec.icon != Icon::None) {
    row->addWidget(new IconView(spec.icon, 24, &ColorScheme::primary, banner), 0, Qt::AlignVCenter);
  }
  auto* label = new TextLabel(spec.text, theme.text.bodyMedium, banner);
  label->setColor(&ColorScheme::onSurface);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(label, 1, Qt::AlignVCenter);
  for (const BannerAction& action : spec.actions) {
    auto* button = textButton(action.label, QStringLiteral("qpBannerAction"), banner);
    // Pressing an action does not close the banner: the callback does that through its handle if
    // it wants to.
    connect(button, &QPushButton::clicked, this, [onPressed = action.onPressed] {
      if (onPressed) onPressed();
    });
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  Q_UNUSED(id)
  return banner;
}

void Messenger::place() {
  if (!host_) return;
  const QRect area = host_->rect();
  // A strip the host has put into its layout is placed by that layout.
  const bool laidOut = host_->layout() && host_->layout()->indexOf(bannerArea_) >= 0;
  if (bannerArea_ && bannerArea_->parentWidget() == host_ && !laidOut) {
    const int h = bannerArea_->sizeHint().height();
    bannerArea_->setGeometry(
        0, 0, area.width(),
        bannerArea_->hasHeightForWidth() ? bannerArea_->heightForWidth(area.width()) : h);
    bannerArea_->raise();
  }
  if (snack_ && snack_->widget) {
    QWidget* bar = snack_->widget;
    const int available = std::max(0, area.width() - 2 * kMargin);
    // The width follows the content between 344 and 600, but the host's limit comes last and may
    // go below the minimum. A host 400 wide with a hint of 300 gives 344 at x = 28; a host 320
    // wide gives 288 at x = 16.
    const int wanted = std::clamp(bar->sizeHint().width(), kMinSnackWidth, kMaxSnackWidth);
    const int w = std::min(wanted, available);
    const int h = bar->hasHeightForWidth() ? bar->heightForWidth(w) : bar->sizeHint().height();
    bar->setGeometry(clearOfMarkedControls(QRect((area.width() - w) / 2,
                                                 area.height() - kMargin - h, w, h)));
    raiseUnderOverlays(bar);
    Q_EMIT snackMoved();
  }
}

QRect Messenger::clearOfMarkedControls(QRect bar) const {
  // Lifted above each marked control it would cover (a floating button, the reply buttons at
  // the bottom of a message), as long as it stays in the lower half of the window.
  QList<QRect> marked;
  for (QWidget* w : host_->findChildren<QWidget*>()) {
    if (!w->property(kKeepClearOfSnacks).toBool() || !w->isVisible()) continue;
    // Only the part that is really visible counts, so a control scrolled out of view does not lift
    // the bar.
    const QRect shown = w->visibleRegion().boundingRect();
    if (!shown.isEmpty()) marked.append(shown.translated(w->mapTo(host_, QPoint(0, 0))));
  }
  // Repeated because rising above one control may bring the bar over another. It ends, as each
  // move goes strictly upwards and stops at half the host's height.
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRect& r : std::as_const(marked)) {
      if (!r.intersects(bar.adjusted(0, -kGapToControls, 0, kGapToControls))) continue;
      // In a host 800 high, a bar 48 high starts at 736. A control with its top at 720 lifts it to
      // 720 - 8 - 48 = 664. One with its top at 440 would need 384, above the middle at 400, so
      // the bar stays over it.
      const int top = r.top() - kGapToControls - bar.height();
      if (top < host_->height() / 2 || top >= bar.top()) continue;
      bar.moveTop(top);
      moved = true;
    }
  }
  return bar;
}

bool Messenger::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    place();
  // The event is only observed: the host still handles its own resize and show.
  return QObject::eventFilter(watched, event);
}

}  // namespace qp::ui
