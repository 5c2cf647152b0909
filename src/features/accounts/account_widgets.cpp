/*
 * Paints an account's round avatar and its coloured status chip, both by hand without child
 * widgets. The chip reads its account once, in the constructor: the status becomes a text, an icon
 * and a tone, and the tone becomes theme colours at paint time. A status with nothing to say
 * leaves text_ empty, which turns measuring and painting off. The avatar takes its letter colour
 * from the luminance of its fill, so light and dark account colours both stay readable.
 */
#include "features/accounts/account_widgets.h"

#include "core/theme/colors.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

namespace qp {
namespace {

// Unscoped so that a value converts to the plain int tone_ that the class stores; neutral is 0,
// the default of that field.
enum Tone { neutral, busy, warning, error };

struct ChipLook {
  QString text;
  ui::Icon icon;
  Tone tone;
};

// No value means that no chip is wanted: ok leaves the switch and ends at nullopt.
std::optional<ChipLook> lookOf(AccountStatus status) {
  switch (status) {
    case AccountStatus::initialSync:
      return ChipLook{QStringLiteral("First sync"), glyph::downloading, busy};
    case AccountStatus::syncing:
      return ChipLook{QStringLiteral("Syncing"), glyph::sync, busy};
    case AccountStatus::paused:
      return ChipLook{QStringLiteral("Paused"), glyph::pauseCircle, neutral};
    case AccountStatus::error:
      return ChipLook{QStringLiteral("Error"), glyph::error, error};
    case AccountStatus::reauthRequired:
      return ChipLook{QStringLiteral("Sign in again"), glyph::key, warning};
    case AccountStatus::unknown:
      return ChipLook{QStringLiteral("Unknown"), glyph::help, neutral};
    case AccountStatus::ok:
      break;
  }
  return std::nullopt;
}

std::pair<QColor, QColor> toneColors(int tone, const ui::Theme& t) {
  const ui::ColorScheme& c = t.colors;
  switch (tone) {
    case busy:
      return {c.secondaryContainer, c.onSecondaryContainer};
    case warning:
      // The palette colour is mixed into the surface, more strongly in a light theme (0.45) than
      // in a dark one (0.30), so onSurface still fits as the text colour.
      return {ui::blend(ui::withAlpha(palette()[7].color, t.isDark() ? 0.30 : 0.45), c.surface),
              c.onSurface};
    case error:
      return {c.errorContainer, c.onErrorContainer};
    default:
      return {c.surfaceContainerHighest, c.onSurfaceVariant};
  }
}

// Undoes the sRGB gamma of one channel given as 0 to 1: 0.5 becomes about 0.214, while very dark
// values use the linear part of the curve.
double channel(double v) {
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored.
double relativeLuminance(const QColor& color) {
  const QRgba64 c = color.rgba64();
  return 0.2126 * channel(c.red() / 65535.0) + 0.7152 * channel(c.green() / 65535.0) +
         0.0722 * channel(c.blue() / 65535.0);
}

// ---- AccountAvatar ---------------------------------------------------------------------------

AccountAvatar::AccountAvatar(const QString& name, const QColor& color, int size, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), size_(size) {
  setFixedSize(size, size);
  // Only decoration: the name is always written beside it.
  setAccessibleName(QString());
  ui::setAccessibleRole(this, QAccessible::NoRole);
}

void AccountAvatar::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  update();
}

void AccountAvatar::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

// Cuts at a grapheme boundary, so a letter with a combining accent or a joined emoji stays whole
// instead of being split between code units.
QString AccountAvatar::initial(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
  const qsizetype end = finder.toNextBoundary();
  return (end > 0 ? trimmed.left(end) : trimmed.left(1)).toUpper();
}

// Mid grey #808080 has a luminance of about 0.22 and gets white text; #C0C0C0 has about 0.53 and
// gets dark text.
QColor AccountAvatar::textColorOn(const QColor& color) {
  return relativeLuminance(color) > 0.4 ? ui::withAlpha(Qt::black, 0.87) : QColor(Qt::white);
}

void AccountAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QRectF(0, 0, size_, size_));
  QFont font = ui::activeTheme().font;
  // A 40 pixel avatar gets a 17 pixel letter, a 24 pixel one gets 10. The lower bound of 1 is
  // there because Qt refuses a pixel size of 0.
  font.setPixelSize(std::max(1, qRound(size_ * 0.42)));
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  // The pen was switched off for the circle and has to come back, or the letter would not be
  // drawn.
  p.setPen(textColorOn(color_));
  p.drawText(QRect(0, 0, size_, size_), Qt::AlignCenter, initial(name_));
}

// ---- AccountStatusChip -----------------------------------------------------------------------

AccountStatusChip::AccountStatusChip(const Account& account, std::function<void()> onReauth,
                                     QWidget* parent)
    : QWidget(parent) {
  const auto look = lookOf(account.status);
  if (!look) {
    setFixedSize(0, 0);
    hide();
    return;
  }
  text_ = look->text;
  icon_ = look->icon;
  tone_ = look->tone;
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Only this status keeps the callback. The mouse and key handlers take a set onReauth_ as the
  // sign that the chip is a button.
  if (account.status == AccountStatus::reauthRequired) {
    onReauth_ = std::move(onReauth);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ui::setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(u"Sign in to " + account.label + u" again");
  } else {
    ui::setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(u"Status: " + text_);
  }
}

QSize AccountStatusChip::sizeHint() const {
  if (text_.isEmpty()) return {0, 0};
  const QFontMetrics metrics(ui::activeTheme().text.labelMedium.font);
  // Left margin 8, icon 14, gap 4, text, right margin 10: a text 50 wide gives 86. paintEvent
  // repeats these numbers, so change both together.
  return {8 + 14 + 4 + metrics.horizontalAdvance(text_) + 10,
          3 + std::max(14, ui::activeTheme().text.labelMedium.lineSpacing()) + 3};
}

void AccountStatusChip::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  const ui::Theme& t = ui::activeTheme();
  const auto [background, foreground] = toneColors(tone_, t);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  const int iconTop = (height() - 14) / 2;
  p.drawPixmap(QRect(8, iconTop, 14, 14),
               ui::Icons::pixmap(icon_, 14, foreground, devicePixelRatioF()));
  p.setFont(t.text.labelMedium.font);
  p.setPen(foreground);
  p.drawText(QRect(8 + 14 + 4, 0, width() - 26, height()), Qt::AlignLeft | Qt::AlignVCenter,
             text_);
}

// A release outside the chip does nothing, so a press can still be called off by dragging away.
void AccountStatusChip::mouseReleaseEvent(QMouseEvent* event) {
  if (onReauth_ && rect().contains(event->position().toPoint())) {
    event->accept();
    onReauth_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void AccountStatusChip::keyPressEvent(QKeyEvent* event) {
  if (onReauth_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
    onReauth_();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qp
