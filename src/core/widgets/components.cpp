/*
 * Draws the small shared pieces of the mail screens: full-page error, empty and loading views,
 * account dots, tag chips, sender avatars and list times. The error and empty pages are built on
 * one scrolling, centred column and differ in what they stack into it. A tag chip is a themed chip
 * that, when it can be tapped or removed and the theme asks for it, sits inside a padding widget
 * which passes mouse events on to it. Avatars derive both colour and initials from the address, so
 * the same sender looks the same wherever it is painted.
 */
#include "core/widgets/components.h"

#include "core/theme/colors.h"
#include "core/format/describe_error.h"
#include "core/format/time_texts.h"
#include "platform/os/clock_settings.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/overlays.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace qp {
namespace {

const ui::Theme& theme() {
  return ui::activeTheme();
}

ui::TextLabel* centredText(const QString& text, const ui::TextStyle& style,
                           const ui::ThemeColor& color, QWidget* parent) {
  auto* label = new ui::TextLabel(text, style, parent);
  label->setColor(color);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

// A scroll area whose content column sits in the middle with 32 px around it.
QVBoxLayout* centredColumn(QScrollArea* area) {
  // Lets the page grow to the full viewport; without it the stretches below would have no spare
  // height to share and the content would not be centred.
  area->setWidgetResizable(true);
  // Only its button takes the focus: the area itself is no Tab stop.
  area->setFocusPolicy(Qt::NoFocus);
  area->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(area);
  page->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(32, 32, 32, 32);
  // This stretch and its equal below the column split the spare height, which centres the content.
  // When the content is taller than the viewport both shrink to nothing and the area scrolls.
  outer->addStretch(1);
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  outer->addLayout(column);
  outer->addStretch(1);
  // The area takes ownership of the page here, and from now on its widget() returns that page. The
  // constructors rely on this when they create their children.
  area->setWidget(page);
  area->viewport()->setAutoFillBackground(false);
  return column;
}

// The size a child takes when left to itself, within its own limits.
QSize naturalSize(const QWidget* w) {
  // The maximum is applied last and so wins over the minimum: a hint of 30 with minimum 40 and
  // maximum 36 gives 36. A widget without a hint reports -1, which the minimum lifts.
  return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

// Takes a whole grapheme rather than one UTF-16 unit, so an emoji or a letter with a combining
// accent is not cut in half. On empty text the finder reports no boundary and the result is empty.
QString firstCharacter(const QString& piece) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
  const qsizetype end = finder.toNextBoundary();
  return end > 0 ? piece.left(end) : piece.left(1);
}

}  // namespace

ErrorView::ErrorView(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent)
    : QScrollArea(parent) {
  const ui::Theme& t = theme();
  // Must come before the children are made, because they take widget() as parent and it is null
  // until the column's page is installed.
  QVBoxLayout* column = centredColumn(this);
  column->addWidget(new ui::IconView(ui::Icon::CloudOff, 48, &ui::ColorScheme::error, widget()), 0,
                    Qt::AlignHCenter);
  column->addSpacing(16);
  message_ =
      centredText(describeError(error), t.text.bodyLarge, &ui::ColorScheme::onSurface, widget());
  column->addWidget(message_);
  column->addSpacing(24);
  retry_ = new QPushButton(ui::Icons::icon(ui::Icon::Refresh, 18,
                                           ui::ThemeColor(&ui::ColorScheme::onSecondaryContainer)),
                           QStringLiteral("Try again"), widget());
  ui::setButtonVariant(retry_, ui::ButtonVariant::Tonal);
  // The callback moves into the connection and lives as long as it does. An empty callback leaves
  // the button in place, but a click then does nothing.
  connect(retry_, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
    if (onRetry) onRetry();
  });
  column->addWidget(retry_, 0, Qt::AlignHCenter);
}

EmptyState::EmptyState(ui::Icon icon, const QString& title, const QString& message, QWidget* action,
                       QWidget* parent)
    : QScrollArea(parent) {
  const ui::Theme& t = theme();
  QVBoxLayout* column = centredColumn(this);
  column->addWidget(new ui::IconView(icon, 48, &ui::ColorScheme::outline, widget()), 0,
                    Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(centredText(title, t.text.titleMedium, &ui::ColorScheme::onSurface, widget()));
  column->addSpacing(8);
  column->addWidget(
      centredText(message, t.text.bodyMedium, &ui::ColorScheme::onSurfaceVariant, widget()));
  // The gap belongs to the action, so a page without one ends right after the message. The page
  // becomes the action's parent and deletes it with itself.
  if (action) {
    column->addSpacing(24);
    action->setParent(widget());
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
}

LoadingView::LoadingView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  indicator_ = new ui::CircularProgress(40, 4, this);
  layout->addWidget(indicator_, 0, Qt::AlignCenter);
}

AccountDot::AccountDot(const QColor& color, int size, QWidget* parent)
    : QWidget(parent), color_(color), size_(size) {
  setFixedSize(size, size);
}

void AccountDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QRectF(0, 0, size_, size_));
}

TapTargetPadding::TapTargetPadding(QWidget* child, QSize minSize, QWidget* parent)
    : QWidget(parent), child_(child), minSize_(minSize) {
  // Takes ownership of the child; a null child is allowed, and the methods below check for it.
  if (child_) child_->setParent(this);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Grows each side separately: a 90 by 24 child with a 48 by 48 minimum asks for 90 by 48. Without
// a child the hint is empty, whatever the minimum.
QSize TapTargetPadding::sizeHint() const {
  if (!child_) return {0, 0};
  return naturalSize(child_).expandedTo(minSize_);
}

void TapTargetPadding::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!child_) return;
  // The child keeps its natural size and is centred rather than stretched; it shrinks only when
  // this widget is smaller than that.
  const QSize s = naturalSize(child_).boundedTo(size());
  child_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                      s.height());
}

// Needs a child. With a 24 by 24 child at (12, 12), a tap at (20, 5) keeps its column and lands on
// (8, 12), while one at (4, 30) lies left of the child and goes to its centre (12, 12).
QPoint TapTargetPadding::forwardedPoint(const QPoint& pos) const {
  const QRect g = child_->geometry();
  const int relX = pos.x() - g.x();
  const int x = (relX >= 0 && relX < g.width()) ? relX : g.width() / 2;
  return {x, g.height() / 2};
}

void TapTargetPadding::forward(QMouseEvent* event) {
  // This check also protects forwardedPoint, which uses the child unchecked. An ignored event goes
  // on to the parent widget.
  if (!child_ || !child_->isVisible()) return event->ignore();
  const QPoint local = forwardedPoint(event->position().toPoint());
  QMouseEvent forwarded(event->type(), QPointF(local), child_->mapToGlobal(QPointF(local)),
                        event->button(), event->buttons(), event->modifiers(),
                        event->pointingDevice());
  QCoreApplication::sendEvent(child_, &forwarded);
  // Carries the child's answer back, so Qt passes the event further up when the child did not want
  // it.
  event->setAccepted(forwarded.isAccepted());
}

void TapTargetPadding::mousePressEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return event->ignore();
  forward(event);
}

void TapTargetPadding::mouseReleaseEvent(QMouseEvent* event) {
  forward(event);
}

void TapTargetPadding::mouseMoveEvent(QMouseEvent* event) {
  forward(event);
}

bool wantsPaddedTapTargets() {
  return ui::activeTheme().paddedTapTargets;
}

QColor TagChip::fillColor(const QString& tagColor) {
  return fillIn(parseHexColor(tagColor), theme());
}

// A dark theme gets slightly less of the tag colour, 0.3 against 0.35.
QColor TagChip::fillIn(const QColor& tagColor, const ui::Theme& t) {
  return ui::blend(ui::withAlpha(tagColor, t.isDark() ? 0.3 : 0.35), t.colors.surface);
}

TagChip::TagChip(const Tag& tag, bool dense, std::function<void()> onTap,
                 std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
  const ui::Theme& t = theme();
  // Created without a parent; one of the two branches at the end gives it its owner.
  chip_ = new ui::Chip();
  chip_->setText(tag.name);
  chip_->setTextStyle(dense ? t.text.labelSmall : t.text.labelMedium);
  ui::Chip::Metrics m;
  m.horizontalPadding = dense ? 6 : 10;
  m.verticalPadding = dense ? 1 : 4;
  m.closeIconSize = dense ? 12 : 16;
  chip_->setMetrics(m);
  // Captures the parsed tag colour, not a finished fill, so the blend is worked out from whichever
  // theme is handed in.
  chip_->setBackground(
      ui::ThemeColor::derived([color = parseHexColor(tag.color)](const ui::Theme& theme) {
        return fillIn(color, theme);
      }),
      false);
  chip_->setForeground(&ui::ColorScheme::onSurface);
  chip_->setTappable(static_cast<bool>(onTap));
  if (onTap) connect(chip_, &ui::Chip::tapped, this, [onTap] { onTap(); });
  const bool padded = wantsPaddedTapTargets();
  if (onRemove) {
    chip_->setRemovable(true);
    chip_->setRemoveLabel(QStringLiteral("Remove tag ") + tag.name);
    if (padded) chip_->setRemoveAreaWidth(48);
    connect(chip_, &ui::Chip::removeTapped, this, [onRemove] { onRemove(); });
  }
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A chip that only shows a tag keeps its compact height even when the theme wants padded
  // targets.
  if (padded && (onTap || onRemove)) {
    // The padded chip is as tall as its tap target, so the remove area spans 48 px too.
    chip_->setMinimumHeight(48);
    root_ = new TapTargetPadding(chip_, {48, 48}, this);
  } else {
    chip_->setParent(this);
    root_ = chip_;
  }
  layout->addWidget(root_);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Asks the outer widget, so the padding is counted when there is one.
QSize TagChip::sizeHint() const {
  return root_->sizeHint();
}

SenderAvatar::SenderAvatar(std::optional<Address> address, int size, QWidget* parent)
    : QWidget(parent), address_(std::move(address)), size_(size) {
  setFixedSize(size, size);
  setAccessibleName(initials(address_));
  ui::setAccessibleRole(this, QAccessible::Graphic);
}

// Multiplies by 31 and adds each UTF-16 unit: "ab" gives 97, then 97 * 31 + 98 = 3105. The mask
// keeps 31 bits, so the int is never negative and its remainder can serve as an index.
int SenderAvatar::hash(const QString& text) {
  quint64 h = 0;
  for (const QChar c : text) h = (h * 31 + c.unicode()) & 0x7FFFFFFF;
  return static_cast<int>(h);
}

QColor SenderAvatar::colorFor(const std::optional<Address>& address) {
  if (!address) return QColor::fromRgba(kSlateGrey);
  // Lower case first, so the spelling of an address does not change its colour. The palette must
  // hold at least ten entries: a hash of 3105 picks index 5.
  return qp::palette()[hash(address->email.toLower()) % 10].color;
}

QString SenderAvatar::initials(const std::optional<Address>& address) {
  if (!address) return QStringLiteral("?");
  // Unicode white space too: a no-break, thin or ideographic space separates words.
  static const QRegularExpression separators(QStringLiteral("[\\s@._\\-]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  const QStringList pieces = address->displayName().split(separators, Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return QStringLiteral("?");
  // Uses the first and last pieces and skips those between: "Ann Marie Lee" gives "AL", "ann"
  // gives "A".
  QString result = firstCharacter(pieces.first());
  if (pieces.size() >= 2) result += firstCharacter(pieces.last());
  return result.toUpper();
}

void SenderAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colorFor(address_));
  p.drawEllipse(QRectF(0, 0, size_, size_));
  QFont font = QWidget::font();
  // Text is 40% of the diameter, so 40 gives 16 px. The lower bound matters for tiny sizes, as Qt
  // rejects a pixel size of zero.
  font.setPixelSize(std::max(1, qRound(size_ * 0.4)));
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(ui::withAlpha(Qt::black, 0.87));
  p.drawText(QRect(0, 0, size_, size_), Qt::AlignCenter, initials(address_));
}

ListTime::ListTime(const QDateTime& time, std::optional<ui::TextStyle> style, QWidget* parent)
    : ui::TextLabel(parent) {
  if (style) setTextStyle(*style);
  setSingleLine(true);
  // The current time, locale and 12 or 24 hour setting are read once here, and the label keeps the
  // resulting text.
  setText(formatListTime(time, dateLocale(), QDateTime::currentDateTime(),
                         clockSettings().use24Hour()));
}

}  // namespace qp
