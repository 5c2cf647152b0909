/*
 * A horizontal slider that shows a label above its handle while it is dragged and gives assistive
 * technology words for its value. Press, release, value change, move and resize all end in
 * placeBubble, which alone decides from the slider's state whether the bubble shows and where. The
 * bubble is a child of the window, not of the slider, so the slider has to hide and delete it
 * itself. Accessibility runs separately, through a factory installed with the first slider.
 */
#include "platform/ui/value_slider.h"

#include "platform/ui/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace qp::ui {

// Floats over the window, so the row around the slider keeps its height.
class ValueSlider::Bubble final : public QWidget {
 public:
  explicit Bubble(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qpSliderBubble"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void setText(const QString& text) {
    text_ = text;
    const QFontMetrics metrics(activeTheme().text.labelLarge.font);
    // Leaves 10 px on either side of the text but never goes below 32 px: a 6 px wide text gets
    // 32, a 30 px one gets 50.
    resize(std::max(32, metrics.horizontalAdvance(text_) + 20), 28);
    update();
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = activeTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.inverseSurface);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(t.text.labelLarge.font);
    p.setPen(t.colors.inverseOnSurface);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

namespace {

// Qt's own slider node reads the number; this one reads the slider's words for it.
class SpokenSlider final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SpokenSlider(ValueSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the result is a void pointer: the value interface is the second
    // base and lies at another address than the object's start.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    // Only the spoken text is replaced; currentValue below still reports the number.
    if (t == QAccessible::Value) return slider()->spokenValue();
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override { return slider()->value(); }
  void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
  QVariant maximumValue() const override { return slider()->maximum(); }
  QVariant minimumValue() const override { return slider()->minimum(); }
  QVariant minimumStepSize() const override { return slider()->singleStep(); }

 private:
  ValueSlider* slider() const { return static_cast<ValueSlider*>(widget()); }
};

QAccessibleInterface* spokenSliderFactory(const QString&, QObject* object) {
  // Null for other objects lets Qt go on to its other factories.
  if (auto* slider = qobject_cast<ValueSlider*>(object)) return new SpokenSlider(slider);
  return nullptr;
}

}  // namespace

ValueSlider::ValueSlider(Text dragLabel, Text spokenValue, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), dragLabel_(std::move(dragLabel)),
      spokenValue_(std::move(spokenValue)) {
  // A static local, so the factory is installed once however many sliders are made.
  static const bool installed = [] {
    QAccessible::installFactory(spokenSliderFactory);
    return true;
  }();
  Q_UNUSED(installed)
  connect(this, &QSlider::sliderPressed, this, [this] { placeBubble(); });
  // The slider is no longer down when this signal arrives, so the call hides the bubble.
  connect(this, &QSlider::sliderReleased, this, [this] { placeBubble(); });
}

ValueSlider::~ValueSlider() {
  delete bubble_.data();
}

QWidget* ValueSlider::bubble() const {
  return bubble_;
}

void ValueSlider::sliderChange(SliderChange change) {
  QSlider::sliderChange(change);
  // Keys and setValue land here too, but without a drag placeBubble keeps the bubble hidden.
  if (change == SliderValueChange) placeBubble();
}

void ValueSlider::moveEvent(QMoveEvent* event) {
  QSlider::moveEvent(event);
  placeBubble();
}

void ValueSlider::resizeEvent(QResizeEvent* event) {
  QSlider::resizeEvent(event);
  placeBubble();
}

void ValueSlider::hideEvent(QHideEvent* event) {
  QSlider::hideEvent(event);
  if (bubble_) bubble_->hide();
}

void ValueSlider::placeBubble() {
  if (!isSliderDown() || !isVisible()) {
    if (bubble_) bubble_->hide();
    return;
  }
  if (!bubble_) bubble_ = new Bubble(window());
  // Has to come before the move below: setText also resizes the bubble, and the position depends
  // on that size.
  static_cast<Bubble*>(bubble_.data())->setText(dragLabel());
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option,
                                               QStyle::SC_SliderHandle, this);
  // Window coordinates, as the window is the bubble's parent. With the handle's centre at x = 200
  // and its top at y = 100, a bubble 50 px wide and 28 px high goes to 175, 66, which leaves a gap
  // of 6 px.
  const QPoint top = mapTo(window(), QPoint(handle.center().x(), handle.top()));
  bubble_->move(top.x() - bubble_->width() / 2, top.y() - bubble_->height() - 6);
  bubble_->show();
  bubble_->raise();
}

}  // namespace qp::ui
