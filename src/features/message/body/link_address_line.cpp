/*
 * Shows a link's address in a small child widget of the view around the body. Each call finds that
 * host again and looks for its line by object name, so bodies with the same host share one line,
 * made on the first address and afterwards only hidden and shown. The line remembers the body it
 * speaks for, so that another body's empty address cannot hide it. The host owns the line as its
 * parent. copiedLinkAddress() stands apart and works on text alone.
 */
#include "features/message/body/link_address_line.h"

#include "platform/ui/theme.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cmath>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kAddressPadding = 8;
constexpr qreal kAddressRadius = 6;
// Room the pointer keeps from the line before it moves aside.
constexpr int kAddressPointerRoom = 24;

// Has no meta-object of its own, so addressLineOf() would match any direct child widget by type;
// the object name is what tells the line apart and must be the same in both places.
class AddressLine final : public QWidget {
 public:
  explicit AddressLine(QWidget* host) : QWidget(host) {
    setObjectName(u"qpLinkAddress"_s);
    // The line lies over the body's text: the pointer must reach what is beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(this);
    hide();
  }

  void show(QWidget* owner, const QString& address) {
    if (owner_ != owner) {
      // Drops the tie to the former body, whose later destruction would otherwise hide the new
      // body's address.
      if (owner_) disconnect(owner_, nullptr, this, nullptr);
      owner_ = owner;
      // A body that goes takes its address with it.
      connect(owner, &QObject::destroyed, this, &QWidget::hide);
    }
    address_ = address;
    setAccessibleName(address);
    // Comes after the address is stored, since the width is measured from it.
    place();
    raise();
    QWidget::show();
    update();
  }
  const QString& address() const { return address_; }
  const QWidget* owner() const { return owner_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Keeps the line at the bottom edge as the host changes size; returning false lets the host
    // handle the event itself.
    if (event->type() == QEvent::Resize && isVisible()) place();
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::activeTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half pixel inset centres the 1 px outline on whole pixels, so it is drawn crisp and not
    // cut off.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kAddressRadius, kAddressRadius);
    p.fillPath(box, theme.colors.surfaceContainerHigh);
    p.setPen(QPen(theme.colors.outlineVariant, 1));
    p.drawPath(box);
    p.setFont(theme.text.bodySmall.font);
    p.setPen(theme.colors.onSurfaceVariant);
    const QRect text = rect().adjusted(kAddressPadding, 0, -kAddressPadding, 0);
    const QString shown =
        QFontMetricsF(theme.text.bodySmall.font).elidedText(address_, Qt::ElideMiddle, text.width());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  }

 private:
  // The bottom edge of what the host shows: its viewport when it scrolls.
  QRect area() const {
    // The viewport's geometry is in the scroll area's coordinates, which are also the line's, and
    // leaves out the scroll bars. As a child of the scroll area, the line does not move with the
    // content.
    auto* host = parentWidget();
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(host))
      return scroll->viewport()->geometry();
    return host->rect();
  }

  void place() {
    const QFont& font = ui::activeTheme().text.bodySmall.font;
    const QFontMetricsF metrics(font);
    const QRect room = area();
    const int height = int(std::ceil(metrics.height())) + kAddressPadding;
    // In a room 900 wide, an address of 250.4 px gives 251 + 16 + 1 = 268; one of 1000 px is held
    // to 600, and painting elides its middle.
    const int width = std::min(int(std::ceil(metrics.horizontalAdvance(address_))) + 2 * kAddressPadding + 1,
                               std::max(room.width() * 2 / 3, 1));
    // QRect::bottom() is the last row inside, hence the + 1: the line's last row is then the
    // room's last row.
    QRect box(room.left(), room.bottom() + 1 - height, width, height);
    // The pointer near the line's corner: the other corner.
    const QPoint pointer = parentWidget()->mapFromGlobal(QCursor::pos());
    // The pointer's position is read only when this runs: on show() and when a visible line's host
    // is resized.
    if (box.adjusted(-kAddressPointerRoom, -kAddressPointerRoom, kAddressPointerRoom, kAddressPointerRoom).contains(pointer))
      box.moveRight(room.right());
    setGeometry(box);
  }

  QString address_;
  QPointer<QWidget> owner_;
};

// Takes the nearest enclosing scroll area whose viewport holds the body, else the window, else the
// body itself when it has no parent.
QWidget* addressHostOf(const QWidget* body) {
  // The view the body scrolls in (never the body itself, which may scroll its own text).
  for (QWidget* w = body->parentWidget(); w; w = w->parentWidget()) {
    auto* scroll = qobject_cast<QAbstractScrollArea*>(w);
    if (scroll && scroll->viewport()->isAncestorOf(body)) return scroll;
    if (w->isWindow()) return w;
  }
  return const_cast<QWidget*>(body);
}

AddressLine* addressLineOf(const QWidget* host) {
  return host->findChild<AddressLine*>(u"qpLinkAddress"_s, Qt::FindDirectChildrenOnly);
}

}  // namespace

void showLinkAddress(QWidget* body, const QString& address) {
  if (!body) return;
  QWidget* host = addressHostOf(body);
  AddressLine* line = addressLineOf(host);
  if (address.isEmpty()) {
    // Another body's address stays.
    if (line && line->owner() == body) line->hide();
    return;
  }
  if (!line) line = new AddressLine(host);
  line->show(body, address);
}

QWidget* linkAddressLine(const QWidget* body) {
  if (!body) return nullptr;
  return addressLineOf(addressHostOf(body));
}

QString copiedLinkAddress(const QString& address) {
  const QString trimmed = address.trimmed();
  if (!trimmed.startsWith(u"mailto:"_s, Qt::CaseInsensitive)) return trimmed;
  // Skips the 7 characters of the scheme. The query is cut before decoding, so an encoded question
  // mark (%3F) within the address does not end it.
  QString to = trimmed.mid(7);
  if (const qsizetype query = to.indexOf(u'?'); query >= 0) to.truncate(query);
  return QUrl::fromPercentEncoding(to.toUtf8()).trimmed();
}

}  // namespace qp
