/*
 * Builds and paints the pieces of a sign-in page: a text field with helper and error text, a chip
 * with a server's name, and a welcome header and brand panel. LoginField keeps its error as the
 * one state from which both the line under the field and the colours are derived. BrandPanel shows
 * a made-up inbox only while the height allows it: fitTo decides that from the layout's needs, and
 * painting follows by dropping the inbox's shadow when it is hidden.
 */
#include "features/auth/login_parts.h"

#include "core/theme/colors.h"
#include "core/widgets/quillpost_mark.h"
#include "core/widgets/sample_mail_row.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/surface.h"
#include "platform/ui/theme.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

namespace qp::auth {

namespace {

// Asked for at each use instead of being kept, so a repaint takes its colours from the theme
// active at that moment.
const ui::Theme& theme() {
  return ui::activeTheme();
}

// Looks a colour up by its exact name; a name the palette lacks gives slate grey, so a misspelt
// one shows as grey and not as an error.
QColor paletteColor(const QString& name) {
  for (const auto& entry : palette())
    if (entry.name == name) return entry.color;
  return QColor::fromRgba(kSlateGrey);
}

// A rounded tile in a palette colour holding an icon.
class PointTile final : public QWidget {
 public:
  PointTile(QString colorName, ui::Icon icon, QWidget* parent)
      : QWidget(parent), colorName_(std::move(colorName)), icon_(icon) {
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = theme().isDark() ? 0.35 : 0.55;
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(paletteColor(colorName_), opacity));
    p.drawRoundedRect(rect(), 12, 12);
    // The pixmap is made for the screen's pixel ratio and then drawn into 22 logical pixels, which
    // keeps it sharp on dense screens. Margins of 9 on both sides centre it: 9 + 22 + 9 = 40, the
    // tile's fixed size.
    const QPixmap glyph =
        ui::Icons::pixmap(icon_, 22, theme().colors.onSurface, devicePixelRatioF());
    p.drawPixmap(QRect(9, 9, 22, 22), glyph);
  }

 private:
  QString colorName_;
  ui::Icon icon_;
};

QWidget* sellingPoint(const QString& colorName, ui::Icon icon, const QString& text,
                      QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  // The gap between points is this bottom margin, because the panel's column has no spacing of its
  // own.
  layout->setContentsMargins(0, 0, 0, 16);
  layout->setSpacing(16);
  layout->addWidget(new PointTile(colorName, icon, row), 0, Qt::AlignTop);
  auto* label = new ui::TextLabel(text, theme().text.bodyLarge, row);
  label->setColor(&ui::ColorScheme::onSurface);
  layout->addWidget(label, 1, Qt::AlignVCenter);
  return row;
}

}  // namespace

ui::ThemeColor mutedColor() {
  return &ui::ColorScheme::onSurfaceVariant;
}

// ---- LoginField -----------------------------------------------------------------------------

LoginField::LoginField(const QString& label, ui::Icon icon, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  caption_ = new ui::TextLabel(label, theme().text.labelLarge, this);
  edit_ = new QLineEdit(this);
  edit_->setMinimumHeight(48);
  edit_->setAccessibleName(label);
  // Typed text in the body-large style, as the type scale has it for fields.
  edit_->setFont(theme().text.bodyLarge.font);
  // The leading icon sits in the field's start padding; the text begins after it.
  icon_ = new ui::IconView(icon, kIconSize, QColor(), edit_);
  edit_->setTextMargins(kIconSize + 8, 0, 0, 0);
  supporting_ = new ui::TextLabel(QString(), theme().text.bodySmall, this);
  // A hidden widget takes no room in the layout, so a field without helper or error stays compact.
  supporting_->hide();
  column->addWidget(caption_);
  column->addWidget(edit_);
  column->addWidget(supporting_);
  // The leading icon is a child of the edit and in no layout, so it has to be placed by hand
  // whenever the edit changes size. The filter is how this widget hears of that.
  edit_->installEventFilter(this);
  // The icon was made with an invalid colour; this first call gives it and the labels their role.
  showState();
}

void LoginField::setHelper(const QString& helper) {
  helper_ = helper;
  updateSupporting();
}

void LoginField::setError(const std::optional<QString>& error) {
  // An unchanged error stops here, which spares the edit a needless restyling when the same check
  // runs again.
  if (error == error_) return;
  error_ = error;
  updateSupporting();
  showState();
}

// An error takes the helper's place, and the helper returns once the error is cleared. An error
// holding an empty string hides the line but still counts as an error for the colours.
void LoginField::updateSupporting() {
  const QString text = error_.value_or(helper_);
  supporting_->setText(text);
  supporting_->setVisible(!text.isEmpty());
}

QToolButton* LoginField::addTrailingButton() {
  trailing_ = new QToolButton(this);
  trailing_->setAutoRaise(true);
  trailing_->setCursor(Qt::PointingHandCursor);
  trailing_->setFixedSize(36, 36);
  trailing_->setIconSize(QSize(kIconSize, kIconSize));
  // The right margin equals the button's width, so typed text ends before it instead of running
  // underneath.
  edit_->setTextMargins(kIconSize + 8, 0, 36, 0);
  trailing_->raise();
  return trailing_;
}

// Colours are roles of the theme, resolved when painting; the state only picks the role.
void LoginField::showState() {
  const ui::ThemeColor::Role role =
      error_ ? &ui::ColorScheme::error : &ui::ColorScheme::onSurfaceVariant;
  icon_->setColor(role);
  caption_->setColor(role);
  supporting_->setColor(role);
  // The border comes from the application's style sheet, which reads this property.
  edit_->setProperty("qpError", error_.has_value());
  // Qt doesn't evaluate style sheet property selectors again when a property changes; without
  // unpolish and polish the border would keep its former look.
  edit_->style()->unpolish(edit_);
  edit_->style()->polish(edit_);
  edit_->update();
}

// Only watches: the edit still gets its resize event, since the base class doesn't consume it.
bool LoginField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::Resize) placeIcons();
  return QWidget::eventFilter(watched, event);
}

void LoginField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The layout has already given the edit its new geometry by now, and the button's place is
  // worked out from that.
  placeTrailing();
}

void LoginField::placeIcons() {
  icon_->move(12, (edit_->height() - kIconSize) / 2);
}

// The button is the edit's sibling, so both use this widget's coordinates. QRect::right() is the
// last pixel inside: for an edit at x 0 and 300 wide it is 299, so a 36 px button goes to 299 - 36
// - 6 = 257.
void LoginField::placeTrailing() {
  if (!trailing_) return;
  const QRect field = edit_->geometry();
  trailing_->move(field.right() - trailing_->width() - 6,
                  field.top() + (field.height() - trailing_->height()) / 2);
  trailing_->raise();
}

// ---- ServerChip -----------------------------------------------------------------------------

ServerChip::ServerChip(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 6, 6, 6);
  row->setSpacing(10);
  icon_ = new ui::IconView(glyph::checkCircle, 20, &ui::ColorScheme::primary, this);
  name_ = new ui::TextLabel(QString(), theme().text.bodyLarge, this);
  name_->setSingleLine(true);
  change_ = new QPushButton(QStringLiteral("Change"), this);
  change_->setProperty("qpVariant", QStringLiteral("text"));
  change_->setObjectName(QStringLiteral("changeServerButton"));
  change_->setCursor(Qt::PointingHandCursor);
  row->addWidget(icon_);
  row->addWidget(name_, 1, Qt::AlignVCenter);
  row->addWidget(change_);
}

void ServerChip::setServer(const QString& name) {
  name_->setText(name);
  // The label stays on one line, so the tooltip offers the whole name when the chip is too narrow
  // for it.
  name_->setToolTip(ui::plainToolTip(name));
}

void ServerChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = theme().colors;
  p.setPen(QPen(colors.outlineVariant, 1));
  p.setBrush(colors.surfaceContainerHigh);
  // A 1 px pen is centred on its path, so the half-pixel inset puts the outline on whole pixels
  // and inside the widget. A radius of half the height makes round ends: a chip 48 high has a box
  // of 47 and a radius of 23.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- Welcome --------------------------------------------------------------------------------

Welcome::Welcome(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // With no spacing between items, the explicit addSpacing calls are the only gaps: 16 under the
  // mark and 4 under the name.
  column->setSpacing(0);
  column->addWidget(new QuillpostMark(64, this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* name = new ui::TextLabel(QStringLiteral("Quillpost"),
                                 theme().text.headlineMedium.withWeight(QFont::DemiBold), this);
  name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(name);
  column->addSpacing(4);
  auto* tagline = new ui::TextLabel(QStringLiteral("One calm inbox for all your mail."),
                                    theme().text.bodyLarge, this);
  tagline->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  tagline->setColor(mutedColor());
  column->addWidget(tagline);
}

// ---- SampleInbox ----------------------------------------------------------------------------

SampleInbox::SampleInbox(QWidget* parent) : QWidget(parent) {
  // sizeHint reads this limit too, so it is both the widest and the preferred width.
  setMaximumWidth(400);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The rows keep square corners: a cover of the corners would show one colour over the
  // panel's gradient.
  auto* card = new ui::Surface(&ui::ColorScheme::surface, 16, this);
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  struct Row {
    const char* color;
    bool unread;
    SampleMailRow::Texts texts;
  };
  const Row samples[] = {
      {"Sky", true,
       {QStringLiteral("Marta Lindqvist"), QStringLiteral("10:24"),
        QStringLiteral("Dinner on Saturday?"),
        QStringLiteral("Great, see you at 7! I will bring dessert.")}},
      {"Peach", true,
       {QStringLiteral("Jonas Weber"), QStringLiteral("9:41"), QStringLiteral("Q4 roadmap review"),
        QStringLiteral("Please review the attached roadmap before Thursday.")}},
      {"Mint", false,
       {QStringLiteral("Fernhill Outfitters"), QStringLiteral("Yesterday"),
        QStringLiteral("Your order has shipped"),
        QStringLiteral("Good news: your package is on its way.")}},
  };
  // The 3 here and the 2 that tells the last row apart both follow the length of samples; adding
  // or removing a row means changing them together.
  for (int i = 0; i < 3; ++i) {
    const Row& r = samples[i];
    rows->addWidget(new SampleMailRow(paletteColor(QString::fromLatin1(r.color)), r.unread,
                                      r.texts, i == 2, card));
  }
  outer->addWidget(card);
  // A picture of the product, not content: screen readers pass over it.
  ui::setAccessibleRole(this, QAccessible::Graphic);
  ui::mergeAccessibleTexts(this);
}

// BrandPanel adds this widget with a horizontal alignment, and a layout gives an aligned item its
// hinted width instead of the whole cell. Hinting the maximum lets it reach 400 px where there is
// room. The height comes from the rows, and fitTo counts on it as well.
QSize SampleInbox::sizeHint() const {
  return {maximumWidth(), QWidget::sizeHint().height()};
}

namespace {

void paintCardShadow(QPainter& p, const QRectF& card) {
  // 8 px below the card, blurred over 24 px: rings of falling strength that add up to 8 % black
  // under the card.
  constexpr int kRings = 12;
  // The spread runs from 24 * 12 / 12 / 2 = 12 px for the outermost ring down to 1 px for the
  // innermost. All twelve overlap under the card and only one reaches the edge, which makes the
  // fade. The radius starts from the card's own 16 and grows with the spread to keep the corners
  // parallel.
  constexpr qreal kBlur = 24;
  p.setPen(Qt::NoPen);
  const QRectF below = card.translated(0, 8);
  for (int i = kRings; i >= 1; --i) {
    const qreal spread = kBlur * i / kRings / 2;
    p.setBrush(ui::withAlpha(Qt::black, 0.08 / kRings));
    p.drawRoundedRect(below.adjusted(-spread, -spread, spread, spread), 16 + spread, 16 + spread);
  }
}

}  // namespace

// ---- BrandPanel -----------------------------------------------------------------------------

BrandPanel::BrandPanel(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  // The card sits 16 px inside the pane; its padding is inside that.
  column->setContentsMargins(16 + 48, 16 + 48, 16 + 48, 16 + 40);
  column->setSpacing(0);
  column->addWidget(new QuillpostMark(72, this), 0, Qt::AlignLeft);
  column->addSpacing(24);
  auto* name = new ui::TextLabel(QStringLiteral("Quillpost"),
                                 theme().text.displaySmall.withWeight(QFont::DemiBold), this);
  column->addWidget(name);
  column->addSpacing(8);
  name->setColor(&ui::ColorScheme::onSurface);
  auto* tagline = new ui::TextLabel(QStringLiteral("One calm inbox for all your mail."),
                                    theme().text.titleMedium.withWeight(QFont::Normal), this);
  tagline->setColor(mutedColor());
  column->addWidget(tagline);
  column->addSpacing(32);
  // This stretch and the one after the inbox share spare height equally, which centres the inbox
  // between tagline and points. With the inbox hidden they still push the points to the bottom.
  column->addStretch(1);
  inbox_ = new SampleInbox(this);
  column->addWidget(inbox_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  column->addSpacing(32);
  column->addWidget(sellingPoint(QStringLiteral("Sky"), ui::Icon::Inbox,
                                 QStringLiteral("Gmail, Outlook, GMX and more in one inbox \u2014 "
                                                "each account gently tinted in its own color"),
                                 this));
  column->addWidget(sellingPoint(QStringLiteral("Mint"), glyph::label,
                                 QStringLiteral("Tags instead of folders, shared by all your "
                                                "accounts"),
                                 this));
  column->addWidget(sellingPoint(QStringLiteral("Peach"), glyph::restore,
                                 QStringLiteral("Deleted mail stays recoverable for as long as you "
                                                "choose"),
                                 this));
  column->addSpacing(8);
}

// Shows the sample inbox only if the whole column fits into area. The width matters because
// wrapped texts grow taller as it shrinks; it is kept at 1 or more for the height query.
void BrandPanel::fitTo(QSize area) {
  QLayout* column = layout();
  const int w = std::max(1, area.width());
  int needed = column->hasHeightForWidth() ? column->totalHeightForWidth(w)
                                           : column->totalSizeHint().height();
  // The layout leaves a hidden inbox out, so its height is added back and the question stays the
  // same in both states. If the column needs 900 with an inbox of 300, a hidden one gives 600 +
  // 300 = 900; without this it would come back at 600, not fit, and flip on every call.
  if (inbox_->isHidden()) needed += inbox_->sizeHint().height();
  const bool fits = needed <= area.height();
  if (fits == !inbox_->isHidden()) return;  // not isVisible(): the panel may not be shown yet
  inbox_->setVisible(fits);
  // The shadow is painted by the panel and not by the inbox, so the panel itself must repaint.
  update();
}

// Reads the inbox's own hidden flag, so the answer also holds before the panel is on screen.
bool BrandPanel::showsSampleInbox() const {
  return inbox_ && !inbox_->isHidden();
}

void BrandPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = theme().colors;
  const bool dark = theme().isDark();
  // The same 16 px that the column's margins start with; the two must change together or the
  // contents shift against the card.
  const QRectF card = QRectF(rect()).adjusted(16, 16, -16, -16);
  QLinearGradient gradient(card.topLeft(), card.bottomRight());
  gradient.setColorAt(
      0, ui::blend(ui::withAlpha(paletteColor(QStringLiteral("Sky")), dark ? 0.14 : 0.28),
                   colors.surface));
  gradient.setColorAt(
      1, ui::blend(ui::withAlpha(paletteColor(QStringLiteral("Lavender")), dark ? 0.14 : 0.30),
                   colors.surface));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawRoundedRect(card, 28, 28);
  // The sample inbox's shadow falls on the panel around it.
  if (inbox_ && inbox_->isVisible()) paintCardShadow(p, QRectF(inbox_->geometry()));
}

}  // namespace qp::auth
