#include "platform/ui/overlays.h"

#include "platform/ui/mnemonics.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace qp::ui {

enum class OverlayKind { Dialog, BottomSheet, Drawer };

class ScrimOverlay;

namespace {

// The open overlays in the order they opened; the last one of a window holds its keyboard.
std::vector<QPointer<ScrimOverlay>>& openStack() {
  static std::vector<QPointer<ScrimOverlay>> stack;
  return stack;
}

ScrimOverlay* topOverlayOf(const QWidget* window);
bool ownsShortcutObject(const QWidget* overlay, QObject* owner);

// While any overlay is open: keys meant for a shortcut behind the top overlay of a window are
// turned into plain key presses of the focused widget inside it, and a shortcut that still fires
// outside it (an application-wide one, or one reached with the focus elsewhere) is swallowed.
class KeyboardHold final : public QObject {
 public:
  // Installs the filter while an overlay is open and removes it with the last one.
  static void update();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};

}  // namespace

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
    // What the panel shows can change after it opened (an error, a longer text): it takes its
    // new size each time its layout asks for one.
    panel_->installEventFilter(this);
    setGeometry(window->rect());
  }

  // A window that closes under an open overlay still answers whoever waits for it.
  ~ScrimOverlay() override {
    // QWidget's own destructor moves the focus, and the window's focus change must not reach
    // this overlay once it is only a QWidget.
    disconnect(focusWatch_);
    leaveStack();
    promise_.resolve(kDismissed);
  }

  QWidget* panel() const { return panel_; }
  Future<int> closed() const { return promise_.future(); }
  OverlayHandle handle() { return OverlayHandle(this, promise_.future()); }

  void open() {
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == window()) previousFocus_ = focused;
    openStack().emplace_back(this);
    KeyboardHold::update();
    // The page behind may try to take the focus back (a field focusing itself after a load):
    // while this overlay is on top, the keyboard stays in it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { keepFocus(now); });
    place();
    show();
    raise();
    focusInside();
  }

  void finish(int result) {
    if (promise_.isSettled()) return;
    leaveStack();
    // The focus goes back before hiding, so Qt never hands it to an arbitrary widget.
    if (isAncestorOf(QApplication::focusWidget()) || !QApplication::focusWidget()) restoreFocus();
    hide();
    deleteLater();
    promise_.resolve(result);
  }

  // Whether `widget` is this overlay or inside it.
  bool holds(const QWidget* widget) const { return widget && isAncestorOf(widget); }

  // Whether a shortcut inside the panel answers this key, so the key goes to the shortcut.
  bool ownsShortcutFor(const QKeyEvent* key) const {
    const QKeyCombination typed = key->keyCombination();
    const QKeySequence exact(typed);
    const QKeySequence unshifted(
        QKeyCombination(typed.keyboardModifiers() & ~Qt::ShiftModifier, typed.key()));
    const auto answers = [&](const QKeySequence& sequence) {
      return !sequence.isEmpty() && (exact.matches(sequence) != QKeySequence::NoMatch ||
                                     unshifted.matches(sequence) != QKeySequence::NoMatch);
    };
    for (const QShortcut* shortcut : findChildren<QShortcut*>())
      if (shortcut->isEnabled() && std::ranges::any_of(shortcut->keys(), answers)) return true;
    for (const QWidget* w : findChildren<QWidget*>()) {
      for (const QAction* action : w->actions())
        if (action->isEnabled() && std::ranges::any_of(action->shortcuts(), answers)) return true;
      if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        if (button->isEnabled() && answers(button->shortcut())) return true;
    }
    return false;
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

  void setCovered(bool covered) {
    if (covered == covered_ || promise_.isSettled()) return;
    covered_ = covered;
    if (covered) coveredFocus_ = lastFocus_;
    // Hiding the panel moves the focus off it, to the overlay itself.
    panel_->setVisible(!covered);
    update();
    if (covered) return;
    // Kept also while another overlay stays on top: this one refocuses it when it is on top again.
    lastFocus_ = coveredFocus_;
    if (topOverlayOf(window()) == this) focusInside();
  }

  void setDrawerWidth(int w) { drawerWidth_ = w; }
  void setReturnButton(QAbstractButton* button) { returnButton_ = button; }
  // The widget that takes the focus when the overlay opens, in place of the first one.
  void focusFirst(QWidget* widget) { lastFocus_ = widget; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (covered_) return;
    QPainter p(this);
    p.fillRect(rect(), withAlpha(activeTheme().colors.scrim, 0.32));
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Presses the panel leaves unhandled bubble up here too: only the scrim dismisses.
    const bool onScrim = !panel_->geometry().contains(event->position().toPoint());
    if (onScrim && dismissible_ && !covered_) finish(kDismissed);
    event->accept();
  }

  // Keys end here: none reaches the page behind.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && dismissible_ && !covered_) finish(kDismissed);
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && returnButton_ && returnButton_->isEnabled() && !covered_ &&
        !promise_.isSettled())
      returnButton_->click();
    event->accept();
  }
  void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }

  // Tab and Backtab from anywhere inside come here: they cycle through the panel.
  bool focusNextPrevChild(bool next) override {
    const QList<QWidget*> chain = tabChain();
    if (chain.isEmpty()) {
      setFocus(Qt::TabFocusReason);
      return true;
    }
    const qsizetype n = chain.size();
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype target = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    if (watched == panel_ && event->type() == QEvent::LayoutRequest && isVisible()) place();
    return QWidget::eventFilter(watched, event);
  }

 private:
  // The widgets of the panel that Tab reaches, in the window's focus order.
  QList<QWidget*> tabChain() const {
    QList<QWidget*> chain;
    for (QWidget* w = panel_->nextInFocusChain(); w && w != panel_; w = w->nextInFocusChain()) {
      if (!panel_->isAncestorOf(w)) continue;
      if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
          !w->focusProxy())
        chain.append(w);
    }
    return chain;
  }

  void focusInside() {
    if (lastFocus_ && holds(lastFocus_) && lastFocus_->isVisibleTo(this) &&
        lastFocus_->isEnabled()) {
      lastFocus_->setFocus(Qt::OtherFocusReason);
      return;
    }
    const QList<QWidget*> chain = tabChain();
    if (!chain.isEmpty())
      chain.first()->setFocus(Qt::OtherFocusReason);
    else
      setFocus(Qt::OtherFocusReason);
  }

  void keepFocus(QWidget* now) {
    if (!now || promise_.isSettled() || now->window() != window()) return;
    if (holds(now)) {
      lastFocus_ = now;
      return;
    }
    if (topOverlayOf(window()) == this) focusInside();
  }

  void restoreFocus() {
    if (previousFocus_ && previousFocus_->isVisible() && previousFocus_->isEnabled()) {
      previousFocus_->setFocus(Qt::OtherFocusReason);
      return;
    }
    // What had the focus is gone: an overlay below takes it, else the window itself.
    if (ScrimOverlay* below = topOverlayOf(window()))
      below->focusInside();
    else if (QWidget* w = window())
      w->setFocus(Qt::OtherFocusReason);
  }

  void leaveStack() {
    std::erase_if(openStack(), [this](const QPointer<ScrimOverlay>& o) { return o == this; });
    KeyboardHold::update();
  }

  OverlayKind kind_;
  bool dismissible_;
  bool covered_ = false;
  int drawerWidth_ = 304;
  QFrame* panel_ = nullptr;
  QPointer<QWidget> previousFocus_;
  QMetaObject::Connection focusWatch_;
  QPointer<QWidget> lastFocus_;
  QPointer<QWidget> coveredFocus_;
  QPointer<QAbstractButton> returnButton_;
  Promise<int> promise_;
};

namespace {

ScrimOverlay* topOverlayOf(const QWidget* window) {
  if (!window) return nullptr;
  const auto& stack = openStack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (*it && (*it)->window() == window) return it->data();
  return nullptr;
}

// Whether the object a shortcut event goes to (a QShortcut, a QAction or a widget's own
// shortcut) belongs to a widget inside `overlay`.
bool ownsShortcutObject(const QWidget* overlay, QObject* owner) {
  if (const auto* w = qobject_cast<const QWidget*>(owner)) return overlay->isAncestorOf(w);
  if (const auto* shortcut = qobject_cast<const QShortcut*>(owner)) {
    const auto* w = qobject_cast<const QWidget*>(shortcut->parent());
    return w && overlay->isAncestorOf(w);
  }
  if (const auto* action = qobject_cast<const QAction*>(owner)) {
    for (const QObject* o : action->associatedObjects())
      if (const auto* w = qobject_cast<const QWidget*>(o); w && overlay->isAncestorOf(w))
        return true;
  }
  return false;
}

void KeyboardHold::update() {
  static QPointer<KeyboardHold> hold;
  std::erase_if(openStack(), [](const QPointer<ScrimOverlay>& o) { return o.isNull(); });
  if (openStack().empty()) {
    delete hold.data();
  } else if (!hold && qApp) {
    hold = new KeyboardHold(qApp);
    qApp->installEventFilter(hold);
  }
}

bool KeyboardHold::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* w = qobject_cast<const QWidget*>(watched);
    ScrimOverlay* top = w ? topOverlayOf(w->window()) : nullptr;
    if (top && top->holds(w) && !top->ownsShortcutFor(static_cast<QKeyEvent*>(event))) {
      // Taken as a key press: it reaches the focused widget and ends at the overlay.
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::Shortcut) {
    ScrimOverlay* top = topOverlayOf(QApplication::activeWindow());
    if (top && !ownsShortcutObject(top, watched)) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace

namespace {

QWidget* windowOf(QWidget* anchor) {
  QWidget* w = anchor ? anchor->window() : nullptr;
  return w;
}

// The button that has the focus when a dialog opens, so Return presses it: the safe choice (the
// first text button) where the dialog destroys something, else the highlighted one.
const DialogButton* defaultButtonOf(const std::vector<DialogButton>& buttons) {
  const auto is = [](ButtonVariant v) {
    return [v](const DialogButton& b) { return b.variant == v; };
  };
  if (std::ranges::any_of(buttons, is(ButtonVariant::Destructive))) {
    const auto safe = std::ranges::find_if(buttons, is(ButtonVariant::Text));
    return safe != buttons.end() ? &*safe : nullptr;
  }
  for (const ButtonVariant v : {ButtonVariant::Filled, ButtonVariant::Tonal}) {
    const auto highlighted = std::ranges::find_if(buttons, is(v));
    if (highlighted != buttons.end()) return &*highlighted;
  }
  return nullptr;
}

bool takesFocus(const QWidget* content) {
  if (content->focusPolicy() & Qt::TabFocus) return true;
  const auto children = content->findChildren<QWidget*>();
  return std::ranges::any_of(children, [](const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0;
  });
}

QPushButton* makeButton(const DialogButton& spec, QWidget* parent) {
  auto* button = new QPushButton(literalMnemonic(spec.label), parent);
  setButtonVariant(button, spec.variant);
  // Enter presses the focused button, as in any dialog.
  button->setAutoDefault(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

OverlayHandle failed() {
  return OverlayHandle::settled(kDismissed);
}

// A dialog's title, message and content: as tall as they are, scrolling only when the window is
// shorter. A plain QScrollArea caps its hint at a few hundred pixels and hides later changes.
class DialogBody final : public QScrollArea {
 public:
  explicit DialogBody(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("qpDialogBody"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("qpDialogColumn"));
    inner->installEventFilter(this);
    setWidget(inner);
    // The card shows through: setWidget fills the column with the palette's window colour.
    inner->setAutoFillBackground(false);
    // Tab into a part scrolled away brings it into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (now && widget()->isAncestorOf(now)) ensureWidgetVisible(now, 0, 8);
    });
  }

  QSize sizeHint() const override { return widget()->sizeHint() + QSize(scrollBarRoom(), 0); }
  QSize minimumSizeHint() const override {
    const QSize inner = widget()->minimumSizeHint();
    return {inner.width() + scrollBarRoom(), std::min(inner.height(), 48)};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const QWidget* inner = widget();
    return inner->hasHeightForWidth() ? inner->heightForWidth(w - scrollBarRoom())
                                      : inner->sizeHint().height();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The column's own layout ran again: the card asks for the new size.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  int scrollBarRoom() const {
    return verticalScrollBar()->isVisible() ? verticalScrollBar()->sizeHint().width() : 0;
  }
};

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

void OverlayHandle::setCovered(bool covered) const {
  if (overlay_) overlay_->setCovered(covered);
}

OverlayHandle showDialog(QWidget* anchor, DialogSpec spec) {
  QWidget* window = windowOf(anchor);
  if (!window) return failed();
  const Theme& theme = activeTheme();
  auto* overlay = new ScrimOverlay(window, OverlayKind::Dialog, spec.dismissible);
  QWidget* card = overlay->panel();
  // Its colour comes from the application's style sheet, so it follows a change of theme.
  card->setProperty("qpOverlay", QStringLiteral("dialog"));
  card->setAccessibleName(spec.title);
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(0);
  auto* body = new DialogBody(card);
  outer->addWidget(body);
  QWidget* inner = body->widget();
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  const bool withIcon = spec.icon != Icon::None;
  if (withIcon) {
    auto* icon = new IconView(spec.icon, 24, spec.iconColor, inner);
    icon->setObjectName(QStringLiteral("qpDialogIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
  }
  if (!spec.title.isEmpty()) {
    auto* title = new TextLabel(spec.title, theme.text.headlineSmall, inner);
    title->setObjectName(QStringLiteral("qpDialogTitle"));
    title->setColor(&ColorScheme::onSurface);
    if (withIcon) title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
  }
  if (!spec.message.isEmpty()) {
    auto* message = new TextLabel(spec.message, theme.text.bodyMedium, inner);
    message->setObjectName(QStringLiteral("qpDialogMessage"));
    message->setColor(&ColorScheme::onSurfaceVariant);
    message->setMaximumWidth(spec.maxMessageWidth);
    column->addWidget(message);
  }
  if (spec.content) {
    spec.content->setParent(inner);
    column->addWidget(spec.content);
  }
  QPushButton* first = nullptr;
  if (!spec.buttons.empty()) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    const DialogButton* wanted = defaultButtonOf(spec.buttons);
    for (const DialogButton& b : spec.buttons) {
      QPushButton* button = makeButton(b, card);
      if (&b == wanted) {
        button->setDefault(true);
        first = button;
      }
      if (b.onReturn) overlay->setReturnButton(button);
      QObject::connect(button, &QPushButton::clicked, overlay,
                       [overlay, result = b.result] { overlay->finish(result); });
      row->addWidget(button);
    }
    outer->addSpacing(24);
    outer->addLayout(row);
  }
  OverlayHandle handle = overlay->handle();
  // Content that takes the keyboard (a field, a list) keeps the focus first.
  if (!spec.content || !takesFocus(spec.content)) overlay->focusFirst(first);
  overlay->open();
  return handle;
}

OverlayHandle showBottomSheet(QWidget* anchor, QWidget* content) {
  QWidget* window = windowOf(anchor);
  if (!window) return failed();
  auto* overlay = new ScrimOverlay(window, OverlayKind::BottomSheet, true);
  QWidget* sheet = overlay->panel();
  sheet->setProperty("qpOverlay", QStringLiteral("sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 22, 0, 16);
  auto* grip = new QFrame(sheet);
  grip->setFixedSize(32, 4);
  grip->setObjectName(QStringLiteral("qpSheetGrip"));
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
  auto* overlay = new ScrimOverlay(window, OverlayKind::Drawer, true);
  overlay->setDrawerWidth(width);
  QWidget* drawer = overlay->panel();
  drawer->setProperty("qpOverlay", QStringLiteral("drawer"));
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
