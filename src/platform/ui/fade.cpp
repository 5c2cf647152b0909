/*
 * Fades widgets through a temporary opacity effect. crossFade covers an area with a picture of its
 * present look and fades that away, so it must be called before the content changes; fadeIn raises
 * the widget's own opacity instead. Both return at once for a null or invisible widget.
 */
#include "platform/ui/fade.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

namespace qp::ui {
namespace {

QPropertyAnimation* animateOpacity(QWidget* target, std::chrono::milliseconds duration, qreal from,
                                   qreal to) {
  auto* effect = new QGraphicsOpacityEffect(target);
  effect->setOpacity(from);
  target->setGraphicsEffect(effect);
  // Owned by the effect: an effect replaced before the end takes its animation along.
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(static_cast<int>(duration.count()));
  animation->setStartValue(from);
  animation->setEndValue(to);
  // Returned before it is started, so that callers can connect to finished first.
  return animation;
}

}  // namespace

void crossFade(QWidget* area, std::chrono::milliseconds duration) {
  if (!area || !area->isVisible() || area->size().isEmpty()) return;
  auto* snapshot = new QLabel(area);
  snapshot->setObjectName(QStringLiteral("qpCrossFade"));
  // The label is still hidden at this point, so it does not appear in its own picture.
  snapshot->setPixmap(area->grab());
  snapshot->setGeometry(area->rect());
  // Lets clicks through to the live widgets under the picture during the fade.
  snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
  snapshot->show();
  snapshot->raise();
  QPropertyAnimation* animation = animateOpacity(snapshot, duration, 1.0, 0.0);
  QObject::connect(animation, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fadeIn(QWidget* widget, std::chrono::milliseconds duration) {
  if (!widget || !widget->isVisible()) return;
  QPropertyAnimation* animation = animateOpacity(widget, duration, 0.0, 1.0);
  // Without its effect the widget paints directly again.
  QObject::connect(animation, &QPropertyAnimation::finished, widget,
                   [widget] { widget->setGraphicsEffect(nullptr); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace qp::ui
