#include "platform/ui/focus_ring.h"

#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace qp::ui {
namespace {

QPointer<FocusRing>& instance() {
  static QPointer<FocusRing> ring;
  return ring;
}

// Text fields show the focus with their own border; lists and other scrolling areas show it on
// their current item.
bool drawsOwnFocus(const QWidget* w) {
  if (w->property(FocusRing::kDrawsOwnFocus).toBool()) return true;
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

// A focus scope that spans most of its window (the shell's shortcut scope, a whole screen) is no
// control: a ring round it would only frame the window.
bool isPageScope(const QWidget* w) {
  const QWidget* window = w->window();
  return w != window && w->width() * 2 > window->width() && w->height() * 2 > window->height();
}

bool isViewport(const QWidget* w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
  return area && area->viewport() == w;
}

// Watches every focus change of the application.
class FocusWatcher final : public QObject {
 public:
  explicit FocusWatcher(QObject* parent) : QObject(parent) {}
  std::function<void(QWidget*, Qt::FocusReason)> onFocusIn;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && onFocusIn)
      onFocusIn(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
    return false;
  }
};

}  // namespace

void FocusRing::install() {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  auto* watcher = new FocusWatcher(qApp);
  watcher->onFocusIn = [](QWidget* widget, Qt::FocusReason reason) {
    if (!instance()) instance() = new FocusRing;
    FocusRing* ring = instance();
    switch (reason) {
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
      case Qt::ShortcutFocusReason:
        ring->keyboard_ = true;
        break;
      case Qt::MouseFocusReason:
        ring->keyboard_ = false;
        break;
      default:  // the window came back, or the program moved the focus: keep the last way
        break;
    }
    ring->follow(widget);
  };
  qApp->installEventFilter(watcher);
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    if (!now && instance()) instance()->stopFollowing();
  });
}

FocusRing* FocusRing::current() {
  FocusRing* ring = instance();
  return ring && ring->target_ && !ring->isHidden() ? ring : nullptr;
}

FocusRing::FocusRing() {
  setObjectName(QStringLiteral("qpFocusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void FocusRing::follow(QWidget* target) {
  stopFollowing();
  if (!target || target == this || !keyboard_ || drawsOwnFocus(target) || isPageScope(target) ||
      !(target->focusPolicy() & Qt::TabFocus))
    return;
  target_ = target;
  for (QWidget* w = target; w; w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.push_back(w);
    if (w->isWindow()) break;
  }
  place();
}

void FocusRing::stopFollowing() {
  for (const auto& w : std::as_const(watched_))
    if (w) w->removeEventFilter(this);
  watched_.clear();
  target_ = nullptr;
  hide();
}

QRectF FocusRing::ringRect() const {
  if (!target_) return {};
  // Inside the control's edge: a ring at the window's edge is never cut off.
  const qreal in = kInset + kWidth / 2.0;
  return QRectF(target_->rect()).adjusted(in, in, -in, -in);
}

qreal FocusRing::cornerRadius() const {
  const QVariant own = target_->property("qpFocusRadius");
  if (own.isValid()) return own.toReal();
  const qreal half = target_->height() / 2.0;
  // Buttons are stadiums (or round) up to the theme's 20 px corners; other controls are cards.
  if (qobject_cast<QAbstractButton*>(target_.data())) return std::min<qreal>(20, half);
  return std::min<qreal>(12, half);
}

void FocusRing::place() {
  if (!target_ || !target_->isVisible()) {
    hide();
    return;
  }
  QWidget* window = target_->window();
  if (parentWidget() != window) setParent(window);
  QRect area(target_->mapTo(window, QPoint(0, 0)), target_->size());
  // Where a scroll area clips the control, it clips the ring too.
  for (QWidget* w = target_->parentWidget(); w && w != window; w = w->parentWidget())
    if (isViewport(w)) area &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
  area &= window->rect();
  if (area.isEmpty()) {
    hide();
    return;
  }
  setGeometry(area);
  show();
  raise();
  update();
}

bool FocusRing::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
      place();
      break;
    default:
      break;
  }
  return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
  if (!target_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPoint origin = target_->mapTo(window(), QPoint(0, 0)) - pos();
  const QRectF ring = ringRect().translated(origin);
  const qreal radius = std::max<qreal>(0, cornerRadius() - kInset - kWidth / 2.0);
  p.setBrush(Qt::NoBrush);
  const QString variant = target_->property("qpVariant").toString();
  if (variant == u"filled" || variant == u"destructive" || variant == u"tonal") {
    // On a filled control the ring would meet a colour close to its own: a line of the surface
    // inside it sets it off from the fill.
    const qreal in = kWidth;
    const qreal inner = std::max<qreal>(0, radius - in);
    p.setPen(QPen(activeTheme().colors.surface, kWidth));
    p.drawRoundedRect(ring.adjusted(in, in, -in, -in), inner, inner);
  }
  p.setPen(QPen(activeTheme().colors.secondary, kWidth));
  p.drawRoundedRect(ring, radius, radius);
}

}  // namespace qp::ui
