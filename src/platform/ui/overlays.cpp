#include "platform/ui/overlays.h"

#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qp::ui {

enum class OverlayKind { Dialog, BottomSheet, Drawer };

// The scrim over the whole window with one panel on it.
class ScrimOverlay final : public QWidget {
  Q_OBJECT
 public:
  ScrimOverlay(QWidget* window, OverlayKind kind, bool dismissible)
      : QWidget(window), kind_(kind), dismissible_(dismissible) {
    setObjectName(QStringLiteral("qpOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    window->installEventFilter(this);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("qpOverlayPanel"));
    setGeometry(window->rect());
  }

  // A window that closes under an open overlay still answers whoever waits for it.
  ~ScrimOverlay() override { promise_.resolve(kDismissed); }

  QWidget* panel() const { return panel_; }
  Future<int> closed() const { return promise_.future(); }
  OverlayHandle handle() { return OverlayHandle(this, promise_.future()); }

  void open() {
    place();
    show();
    raise();
    if (QWidget* first = firstFocusable())
      first->setFocus(Qt::OtherFocusReason);
    else
      setFocus(Qt::OtherFocusReason);
  }

  void finish(int result) {
    if (promise_.isSettled()) return;
    hide();
    deleteLater();
    promise_.resolve(result);
  }

  void place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    const QRect r = rect();
    const QSize hint = panel_->sizeHint();
    switch (kind_) {
      case OverlayKind::Dialog: {
        const int w = std::clamp(hint.width(), 280, std::max(280, r.width() - 48));
        const int h =
            std::min(panel_->hasHeightForWidth() ? panel_->heightForWidth(w) : hint.height(),
                     r.height() - 48);
        panel_->setGeometry((r.width() - w) / 2, (r.height() - h) / 2, w, h);
        break;
      }
      case OverlayKind::BottomSheet: {
        const int w = std::min(r.width(), 640);
        const int h = std::min(hint.height(), r.height() * 9 / 10);
        panel_->setGeometry((r.width() - w) / 2, r.height() - h, w, h);
        break;
      }
      case OverlayKind::Drawer:
        panel_->setGeometry(0, 0, std::min(drawerWidth_, r.width() - 56), r.height());
        break;
    }
  }

  void setDrawerWidth(int w) { drawerWidth_ = w; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), withAlpha(activeTheme().colors.scrim, 0.32));
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Presses the panel leaves unhandled bubble up here too: only the scrim dismisses.
    const bool onScrim = !panel_->geometry().contains(event->position().toPoint());
    if (onScrim && dismissible_) finish(kDismissed);
    event->accept();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && dismissible_) {
      finish(kDismissed);
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
  }

 private:
  QWidget* firstFocusable() const {
    const auto children = panel_->findChildren<QWidget*>();
    for (QWidget* w : children)
      if (w->focusPolicy() & Qt::TabFocus && w->isEnabled()) return w;
    return nullptr;
  }

  OverlayKind kind_;
  bool dismissible_;
  int drawerWidth_ = 304;
  QFrame* panel_ = nullptr;
  Promise<int> promise_;
};

namespace {

QString css(const QColor& c) {
  return c.name(QColor::HexArgb);
}

QWidget* windowOf(QWidget* anchor) {
  QWidget* w = anchor ? anchor->window() : nullptr;
  return w;
}

QPushButton* makeButton(const DialogButton& spec, QWidget* parent) {
  auto* button = new QPushButton(spec.label, parent);
  setButtonVariant(button, spec.variant);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

OverlayHandle failed() {
  return OverlayHandle::settled(kDismissed);
}

}  // namespace

void setButtonVariant(QWidget* button, ButtonVariant variant) {
  static const char* const names[] = {"text", "filled", "tonal", "outlined", "destructive"};
  button->setProperty("qpVariant", QString::fromLatin1(names[static_cast<int>(variant)]));
  button->style()->unpolish(button);
  button->style()->polish(button);
}

OverlayHandle OverlayHandle::settled(int result) {
  Promise<int> p;
  p.resolve(result);
  return OverlayHandle(nullptr, p.future());
}

void OverlayHandle::close(int result) const {
  if (overlay_) overlay_->finish(result);
}

QWidget* OverlayHandle::panel() const {
  return overlay_ ? overlay_->panel() : nullptr;
}

OverlayHandle showDialog(QWidget* anchor, DialogSpec spec) {
  QWidget* window = windowOf(anchor);
  if (!window) return failed();
  const Theme& theme = activeTheme();
  const ColorScheme& c = theme.colors;
  auto* overlay = new ScrimOverlay(window, OverlayKind::Dialog, spec.dismissible);
  QWidget* card = overlay->panel();
  card->setStyleSheet(QStringLiteral("#qpOverlayPanel { background: %1; border-radius: 28px; }")
                          .arg(css(c.surfaceContainerHigh)));
  card->setAccessibleName(spec.title);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  if (!spec.title.isEmpty()) {
    auto* title = new TextLabel(spec.title, theme.text.headlineSmall, card);
    title->setObjectName(QStringLiteral("qpDialogTitle"));
    title->setColor(&ColorScheme::onSurface);
    column->addWidget(title);
  }
  if (!spec.message.isEmpty()) {
    auto* message = new TextLabel(spec.message, theme.text.bodyMedium, card);
    message->setObjectName(QStringLiteral("qpDialogMessage"));
    message->setColor(&ColorScheme::onSurfaceVariant);
    message->setMaximumWidth(spec.maxMessageWidth);
    column->addWidget(message);
  }
  if (spec.content) {
    spec.content->setParent(card);
    column->addWidget(spec.content);
  }
  if (!spec.buttons.empty()) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    for (const DialogButton& b : spec.buttons) {
      QPushButton* button = makeButton(b, card);
      QObject::connect(button, &QPushButton::clicked, overlay,
                       [overlay, result = b.result] { overlay->finish(result); });
      row->addWidget(button);
    }
    column->addSpacing(8);
    column->addLayout(row);
  }
  OverlayHandle handle = overlay->handle();
  overlay->open();
  return handle;
}

OverlayHandle showBottomSheet(QWidget* anchor, QWidget* content) {
  QWidget* window = windowOf(anchor);
  if (!window) return failed();
  const ColorScheme& c = activeTheme().colors;
  auto* overlay = new ScrimOverlay(window, OverlayKind::BottomSheet, true);
  QWidget* sheet = overlay->panel();
  sheet->setStyleSheet(
      QStringLiteral("#qpOverlayPanel { background: %1; border-top-left-radius: 28px;"
                     " border-top-right-radius: 28px; }")
          .arg(css(c.surfaceContainerLow)));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 22, 0, 16);
  auto* grip = new QFrame(sheet);
  grip->setFixedSize(32, 4);
  grip->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                          .arg(css(withAlpha(c.onSurfaceVariant, 0.4))));
  column->addWidget(grip, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  content->setParent(sheet);
  column->addWidget(content);
  OverlayHandle handle = overlay->handle();
  overlay->open();
  return handle;
}

OverlayHandle showDrawer(QWidget* anchor, QWidget* content, int width) {
  QWidget* window = windowOf(anchor);
  if (!window) return failed();
  const ColorScheme& c = activeTheme().colors;
  auto* overlay = new ScrimOverlay(window, OverlayKind::Drawer, true);
  overlay->setDrawerWidth(width);
  QWidget* drawer = overlay->panel();
  drawer->setStyleSheet(
      QStringLiteral("#qpOverlayPanel { background: %1; border-top-right-radius: 16px;"
                     " border-bottom-right-radius: 16px; }")
          .arg(css(c.surfaceContainerLow)));
  auto* column = new QVBoxLayout(drawer);
  column->setContentsMargins(0, 0, 0, 0);
  content->setParent(drawer);
  column->addWidget(content);
  OverlayHandle handle = overlay->handle();
  overlay->open();
  return handle;
}

OverlayHandle overlayOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* overlay = qobject_cast<ScrimOverlay*>(const_cast<QWidget*>(w)))
      return overlay->handle();
  return {};
}

std::vector<OverlayHandle> openOverlays(const QWidget* window) {
  std::vector<OverlayHandle> result;
  if (!window) return result;
  for (QObject* child : window->children())
    if (auto* overlay = qobject_cast<ScrimOverlay*>(child))
      if (!overlay->closed().isSettled()) result.push_back(overlay->handle());
  return result;
}

}  // namespace qp::ui

#include "overlays.moc"
