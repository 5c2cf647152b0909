/*
 * Fades widgets through a temporary opacity effect: fadeIn animates the page itself and then drops
 * the effect, while fadeOut animates a picture laid over the area and then deletes it.
 */
#include "platform/router/fade.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

namespace qp::nav {
namespace {

constexpr int kFadeMs = 200;

void animateOpacity(QWidget* target, QGraphicsOpacityEffect* effect, qreal from, qreal to,
                    bool deleteTarget) {
  auto* animation = new QPropertyAnimation(effect, "opacity", target);
  animation->setDuration(kFadeMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  // With the target as context, the callback cannot run on a widget that is already gone.
  QObject::connect(animation, &QPropertyAnimation::finished, target, [target, deleteTarget] {
    if (deleteTarget)
      target->deleteLater();
    else
      target->setGraphicsEffect(nullptr);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

void fadeIn(QWidget* page) {
  if (!page || !page->isVisible()) return;
  auto* effect = new QGraphicsOpacityEffect(page);
  page->setGraphicsEffect(effect);
  animateOpacity(page, effect, 0.0, 1.0, false);
}

void fadeOut(QWidget* area) {
  if (!area || !area->isVisible()) return;
  auto* snapshot = new QLabel(area);
  // The label is still hidden here, so the picture shows the area's content and not the label.
  snapshot->setPixmap(area->grab());
  snapshot->setGeometry(area->rect());
  snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
  snapshot->show();
  snapshot->raise();
  auto* effect = new QGraphicsOpacityEffect(snapshot);
  snapshot->setGraphicsEffect(effect);
  animateOpacity(snapshot, effect, 1.0, 0.0, true);
}

}  // namespace qp::nav
