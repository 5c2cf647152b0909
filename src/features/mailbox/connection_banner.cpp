/*
 * Slides a one-line strip open while the event stream is down and shut once it is back. A
 * connection state goes to onState(), which waits out showDelay before a closed banner opens, then
 * to setShown(), which fills the strip, and to animateTo(), which moves the banner's fixed height.
 * shown_ is the state on display, none while closed or closing, and timer_ holds an opening not
 * yet due. The strip keeps its full height throughout, and the banner uncovers or covers it.
 */
#include "features/mailbox/connection_banner.h"

#include "core/providers/events_providers.h"
#include "core/providers/session_providers.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// A thin strip: the compact Retry button sets its height.
constexpr int kStripHeight = 36;

}  // namespace

ConnectionBanner::ConnectionBanner(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope) {
  setObjectName(u"connectionBanner"_s);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  ui::setAccessibleRole(this, QAccessible::StatusBar);
  const ui::Theme& theme = ui::activeTheme();

  strip_ = new QWidget(this);
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(16, 4, 8, 4);
  row->setSpacing(8);
  spinner_ = new ui::CircularProgress(14, 2, strip_);
  offline_ = new ui::IconView(ui::Icon::CloudOff, 18, &ui::ColorScheme::onSurfaceVariant, strip_);
  label_ = new ui::TextLabel(QString(), theme.text.bodySmall, strip_);
  label_->setObjectName(u"connectionText"_s);
  label_->setColor(&ui::ColorScheme::onSurfaceVariant);
  label_->setSingleLine(true);
  retry_ = new QPushButton(u"Retry"_s, strip_);
  retry_->setObjectName(u"connectionRetry"_s);
  ui::setButtonVariant(retry_, ui::ButtonVariant::Text);
  // Compact: smaller than the theme's standard button.
  retry_->setStyleSheet(u"QPushButton { min-height: 28px; max-height: 28px; padding: 0 12px;"
                        " border-radius: 14px; }"_s);
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  row->addWidget(offline_, 0, Qt::AlignVCenter);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  row->addWidget(retry_, 0, Qt::AlignVCenter);
  strip_->hide();

  connect(retry_, &QPushButton::clicked, this, [this] {
    // Signed out meanwhile: there is no stream to reconnect.
    if (!scope_.read(sessionProvider).isLoggedIn()) return;
    scope_.read(eventsClientProvider)->reconnectNow();
  });

  height_ = new QVariantAnimation(this);
  height_->setDuration(animationMs);
  height_->setEasingCurve(QEasingCurve::OutCubic);
  connect(height_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    setFixedHeight(value.toInt());
  });
  // Runs after an opening too, hence the test of shown_. Hiding waits for the end so that the
  // strip stays visible while it slides away; once hidden, it keeps Retry out of the tab order.
  connect(height_, &QVariantAnimation::finished, this, [this] {
    if (!shown_) strip_->hide();
  });
  setFixedHeight(0);

  // Subscribed last, as onState() needs the widgets and the animation built above.
  subs_ += scope_.listen(
      eventsConnectionProvider,
      [this](const state::AsyncValue<EventsConnectionState>& value) {
        // While the holder reloads or has failed, the state it held before counts.
        const auto* held = value.current();
        onState(held ? std::optional(*held) : std::nullopt);
      },
      true, [this](std::exception_ptr) { onState(std::nullopt); });
}

void ConnectionBanner::onState(std::optional<EventsConnectionState> state) {
  // A new state drops the opening that was waiting. A connection that recovers within showDelay
  // therefore never opens the banner, and a change from Connecting to Disconnected while it is
  // closed starts the wait anew.
  timer_.cancel();
  if (state == EventsConnectionState::Connecting || state == EventsConnectionState::Disconnected) {
    if (shown_) {
      setShown(state);
    } else {
      timer_ = scope_.timers().singleShot(showDelay, this, [this, state] { setShown(state); });
    }
    return;
  }
  if (shown_) setShown(std::nullopt);
}

void ConnectionBanner::setShown(std::optional<EventsConnectionState> state) {
  const bool wasShown = shown_.has_value();
  shown_ = state;
  if (state) {
    const bool offline = *state == EventsConnectionState::Disconnected;
    spinner_->setVisible(!offline);
    offline_->setVisible(offline);
    retry_->setVisible(offline);
    label_->setText(offline ? u"Offline. Showing saved mail."_s
                            : u"Reconnecting to your server\u2026"_s);
    setAccessibleName(label_->text());
    strip_->show();
    // The accessible name is set before this call, which gets the widget and no text.
    ui::announce(this);
  } else {
    // The label keeps its old words for the slide; text() already answers an empty string, as it
    // goes by shown_.
    setAccessibleName(QString());
  }
  // Slides only between open and shut: going from Connecting to Disconnected swaps the contents
  // and leaves the height alone.
  if (wasShown != state.has_value()) animateTo(state ? kStripHeight : 0);
}

void ConnectionBanner::animateTo(int height) {
  height_->stop();
  // Starts from the height reached so far: reopened at 20 while closing, the banner grows from 20
  // to 36 without a jump.
  height_->setStartValue(this->height());
  height_->setEndValue(height);
  height_->start();
}

QString ConnectionBanner::text() const {
  return shown_ ? label_->text() : QString();
}

QSize ConnectionBanner::sizeHint() const {
  return {strip_->sizeHint().width(), height()};
}

void ConnectionBanner::resizeEvent(QResizeEvent*) {
  // Pinned to the top edge: a growing strip uncovers it downwards.
  strip_->setGeometry(0, 0, width(), kStripHeight);
}

void ConnectionBanner::paintEvent(QPaintEvent*) {
  if (height() == 0) return;
  QPainter p(this);
  // Painted on the banner at its current height, so the background grows and shrinks with the
  // slide.
  p.fillRect(rect(), ui::activeTheme().colors.surfaceContainerHighest);
}

}  // namespace qp
