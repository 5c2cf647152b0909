#include "app/shell/app_shell.h"

#include "app/shell/mail_shortcuts.h"
#include "app/shell/reading_pane.h"
#include "app/shell/sidebar.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/local_state.h"
#include "core/router/routes.h"
#include "core/theme/breakpoints.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/mail_actions.h"
#include "platform/async/run_later.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/icons.h"
#include "platform/ui/messenger.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace qp {

namespace {

constexpr int kListPaneMin = 380;
constexpr int kListPaneMax = 480;
constexpr double kListPaneShare = 0.32;
constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;
constexpr int kDrawerEdgeWidth = 20;
constexpr qreal kDrawerDragDistance = 24;
constexpr int kDrawerActed = 0;  // the drawer's result when one of its rows closed it

// The theme's divider style is a horizontal line; this one stands between panes.
class VerticalDivider final : public QWidget {
 public:
  explicit VerticalDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paneDivider"));
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ui::activeTheme().colors.outlineVariant);
  }
};

QWidget* verticalDivider(QWidget* parent) {
  return new VerticalDivider(parent);
}

// The floating compose button of narrow windows: a rounded square in the primary container
// colour with the edit icon.
class ComposeFab final : public QAbstractButton {
 public:
  explicit ComposeFab(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("composeButton"));
    setToolTip(QStringLiteral("Compose"));
    setAccessibleName(QStringLiteral("Compose"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kFabSize, kFabSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ui::activeTheme().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    QColor fill = colors.primaryContainer;
    if (isDown())
      fill = fill.darker(112);
    else if (underMouse() || hasFocus())
      fill = fill.darker(106);
    painter.fillPath(shape, fill);
    const QPixmap icon =
        ui::Icons::pixmap(ui::Icon::Edit, 24, colors.onPrimaryContainer, devicePixelRatioF());
    painter.drawPixmap((width() - 24) / 2, (height() - 24) / 2, icon);
  }
};

}  // namespace

int AppShell::listPaneWidth(int windowWidth) {
  const int share = static_cast<int>(std::lround(windowWidth * kListPaneShare));
  return std::clamp(share, kListPaneMin, kListPaneMax);
}

AppShell::Layout AppShell::layoutFor(int windowWidth) {
  if (isThreePaneLayout(windowWidth)) return Layout::threePane;
  if (isWideLayout(windowWidth)) return Layout::wide;
  return Layout::narrow;
}

AppShell::AppShell(state::Scope& scope, QWidget* parent) : ShellWidget(parent), scope_(scope) {
  setObjectName(QStringLiteral("appShell"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  shortcuts_ = new MailShortcuts(scope_, this);
  outer->addWidget(shortcuts_);

  auto* frame = new QWidget(shortcuts_);
  frame->setObjectName(QStringLiteral("shellFrame"));
  row_ = new QHBoxLayout(frame);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  sidebar_ = new Sidebar(scope_, frame);
  sidebar_->setFixedWidth(kSidebarWidth);
  sidebar_->setWide(true);
  row_->addWidget(sidebar_);
  sidebarDivider_ = verticalDivider(frame);
  row_->addWidget(sidebarDivider_);
  listPane_ = new QWidget(frame);
  listPane_->setObjectName(QStringLiteral("listPane"));
  listPane_->setAccessibleName(QStringLiteral("Message list"));
  listLayout_ = new QVBoxLayout(listPane_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  row_->addWidget(listPane_, 1);
  paneDivider_ = verticalDivider(frame);
  row_->addWidget(paneDivider_);
  shortcuts_->setContent(frame);

  // Presses near the start edge still reach what lies there; only a drag inward opens the
  // drawer, as on touch screens.
  qApp->installEventFilter(this);
  compose_ = new ComposeFab(this);
  compose_->setProperty(ui::kKeepClearOfSnacks, true);
  connect(compose_, &QAbstractButton::clicked, this,
          [this] { openCompose(MailContext(scope_, this)); });

  subs_ += scope_.listen(
      selectionProvider,
      [this](const QStringList& ids) {
        if (ids.isEmpty() == selectionEmpty_) return;
        selectionEmpty_ = ids.isEmpty();
        updateComposeButton();
      },
      true);
  relayout();
}

AppShell::~AppShell() {
  qApp->removeEventFilter(this);
}

Sidebar* AppShell::sidebar() const {
  return sidebar_;
}

ReadingPane* AppShell::readingPane() const {
  return readingPane_;
}

QAbstractButton* AppShell::composeButton() const {
  return compose_;
}

AppShell* AppShell::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* shell = qobject_cast<AppShell*>(const_cast<QWidget*>(w))) return shell;
  return nullptr;
}

void AppShell::setContent(QWidget* page) {
  if (!page) return;
  const QWidget* focus = QApplication::focusWidget();
  refocus_ = focus && listPane_->isAncestorOf(focus);
  listLayout_->addWidget(page);
}

void AppShell::setLocation(const QUrl& location) {
  const bool changed = hasLocation_ && location != location_;
  const bool first = !hasLocation_;
  hasLocation_ = true;
  location_ = location;
  shortcuts_->setLocation(location);
  sidebar_->setLocation(location);
  if (drawerSidebar_) drawerSidebar_->setLocation(location);
  updatePaneQuery();
  // Hiding the old page hands its focus to whatever comes next, even a banner outside the
  // shell, where the keys would no longer reach the shortcuts.
  const QWidget* focus = QApplication::focusWidget();
  if (std::exchange(refocus_, false) && !(focus && shortcuts_->isAncestorOf(focus)))
    shortcuts_->setFocus(Qt::OtherFocusReason);
  if (first || changed) onLocation(changed);
}

void AppShell::focusInEvent(QFocusEvent* event) {
  nav::ShellWidget::focusInEvent(event);
  shortcuts_->setFocus(Qt::OtherFocusReason);
}

// After the frame that shows the location, and only while the shell is there.
void AppShell::onLocation(bool changed) {
  const QString path = location_.path();
  runLater(this, [this, path, changed] {
    if (Routes::isList(path)) {
      scope_.notifier(prefsProvider)->update([path](const AppPrefs& prefs) {
        AppPrefs next = prefs;
        next.lastLocation = path;
        return next;
      });
    }
    if (changed) {
      scope_.notifier(selectionProvider)->clear();
      scope_.notifier(selectedMessageIdProvider)->select(std::nullopt);
    }
  });
}

std::optional<MessageQuery> AppShell::paneQuery() const {
  const auto query = listQueryForLocation(location_.toString());
  if (!query) return std::nullopt;
  return readEffectiveQuery(scope_, *query);
}

void AppShell::updatePaneQuery() {
  if (readingPane_ && hasLocation_) readingPane_->setQuery(paneQuery());
}

void AppShell::resizeEvent(QResizeEvent* event) {
  ShellWidget::resizeEvent(event);
  relayout();
  placeComposeButton();
}

void AppShell::showEvent(QShowEvent* event) {
  ShellWidget::showEvent(event);
  relayout();
  placeComposeButton();
}

QSize AppShell::minimumSizeHint() const {
  return {0, ShellWidget::minimumSizeHint().height()};
}

// Every layout reads the window's width anew.
void AppShell::relayout() {
  const int windowWidth = window()->width();
  const Layout next = layoutFor(windowWidth);
  const bool wide = next != Layout::narrow;
  const bool three = next == Layout::threePane;
  const bool changed = !laidOut_ || next != layout_;
  // The pages read the layout when the pane below resizes them: it must be the new one by then.
  laidOut_ = true;
  layout_ = next;
  if (three) {
    listPane_->setFixedWidth(listPaneWidth(windowWidth));
  } else {
    listPane_->setMinimumWidth(0);
    listPane_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  if (!changed) return;
  sidebar_->setVisible(wide);
  sidebarDivider_->setVisible(wide);
  paneDivider_->setVisible(three);
  row_->setStretchFactor(listPane_, three ? 0 : 1);
  if (three && !readingPane_) {
    readingPane_ = new ReadingPane(scope_, hasLocation_ ? paneQuery() : std::nullopt,
                                   listPane_->parentWidget());
    row_->addWidget(readingPane_, 1);
    // The pane's list is the route's, narrowed by the inbox's account filter as it changes.
    paneSubs_ +=
        scope_.listen(inboxAccountFilterProvider, [this](const auto&) { updatePaneQuery(); });
    paneSubs_ += scope_.listen(accountsProvider, [this](const auto&) { updatePaneQuery(); });
  } else if (!three && readingPane_) {
    paneSubs_.clear();
    row_->removeWidget(readingPane_);
    readingPane_->deleteLater();
    readingPane_ = nullptr;
  }
  if (wide && drawer_.panel()) drawer_.close();
  // The pane keeps its width from one layout to the next on some changes: its page may never hear
  // of the change.
  fitNavigationButtons(this);
  ui::setAccessibleRole(listPane_, three ? QAccessible::Grouping : QAccessible::Client);
  updateComposeButton();
}

void AppShell::updateComposeButton() {
  compose_->setVisible(layout_ == Layout::narrow && selectionEmpty_);
  if (compose_->isVisible()) compose_->raise();
}

void AppShell::placeComposeButton() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int x = rtl ? kFabMargin : width() - kFabMargin - kFabSize;
  compose_->move(x, height() - kFabMargin - kFabSize);
}

void AppShell::openDrawer(QWidget* opener) {
  if (layout_ != Layout::narrow || isDrawerOpen()) return;
  auto* sidebar = new Sidebar(scope_);
  sidebar->setWide(false);
  if (hasLocation_) sidebar->setLocation(location_);
  drawerSidebar_ = sidebar;
  drawer_ = ui::showDrawer(this, sidebar);
  connect(sidebar, &Sidebar::actionTaken, this, [this] {
    drawer_.close(kDrawerActed);
    // What the row chose happens in the shell: the mail keys work there at once.
    shortcuts_->setFocus(Qt::OtherFocusReason);
  });
  // The keyboard starts on the row of the current place.
  if (SidebarTile* current = sidebar->selectedTile()) current->setFocus(Qt::OtherFocusReason);
  QPointer<QWidget> back(opener);
  drawer_.closed()
      .then(this,
            [back](int result) {
              if (result == ui::kDismissed && back && back->isVisible())
                back->setFocus(Qt::OtherFocusReason);
            })
      .detach();
}

// Also sees the presses of the widgets near the edge, before they do; it never takes a press.
bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (swallowMouse_) {
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
      swallowMouse_ = false;
    return type != QEvent::MouseButtonPress;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal x = mapFromGlobal(mouse->globalPosition()).x();
  const qreal fromEdge = rtl ? width() - x : x;
  switch (type) {
    case QEvent::MouseButtonPress:
      // A press bubbles up through the parents: the first widget to see it is the one it is for.
      if (!edgeDrag_ && mouse->button() == Qt::LeftButton && layout_ == Layout::narrow &&
          isVisible() && (widget == this || isAncestorOf(widget)) && fromEdge >= 0 &&
          fromEdge < kDrawerEdgeWidth && !isDrawerOpen())
        edgeDrag_ = EdgeDrag{widget, x};
      return false;
    case QEvent::MouseMove: {
      if (!edgeDrag_ || widget != edgeDrag_->pressed) return false;
      const qreal inward = (x - edgeDrag_->startX) * (rtl ? -1 : 1);
      if (inward < kDrawerDragDistance) return false;
      // The drag was for the drawer: what took the press lets go without a click.
      const QPointer<QWidget> pressed = edgeDrag_->pressed;
      edgeDrag_.reset();
      if (pressed) {
        const QPointF away(-10000, -10000);
        QMouseEvent cancel(QEvent::MouseButtonRelease, away, pressed->mapToGlobal(away),
                           Qt::LeftButton, Qt::NoButton, mouse->modifiers());
        swallowMouse_ = false;
        QCoreApplication::sendEvent(pressed, &cancel);
      }
      swallowMouse_ = mouse->buttons() != Qt::NoButton;
      openDrawer();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (edgeDrag_ && widget == edgeDrag_->pressed) edgeDrag_.reset();
      return false;
    default:
      return false;
  }
}

bool AppShell::isDrawerOpen() const {
  return drawerSidebar_ && drawer_.panel() != nullptr;
}

}  // namespace qp
