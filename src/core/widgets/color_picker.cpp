/*
 * Offers the palette as round swatches with one more for a custom colour, a dialog that reads a
 * hex colour, and a preview of tinted rows. SoftColorPicker holds the selected colour and the
 * labels, and changes to either go through rebuild, which makes the swatches once and afterwards
 * hands the same ones their new state. A click just reports the colour through onPicked_; the ring
 * moves when the owner calls setSelected. The custom swatch opens the dialog, whose future carries
 * a colour if it was confirmed and nothing otherwise.
 */
#include "core/widgets/color_picker.h"

#include "core/theme/colors.h"
#include "core/widgets/form_field.h"
#include "core/widgets/sample_mail_row.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVariantAnimation>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace qp {
namespace {

constexpr auto kCheckGlyph = static_cast<ui::Icon>(0xe5ca);
constexpr auto kPlusGlyph = static_cast<ui::Icon>(0xe145);

// The first character as the reader sees it, in upper case.
QString initialOf(const QString& name) {
  const QString trimmed = name.trimmed();
  // A blank name has no first character, so it gets a question mark, which firstGrapheme turns
  // into a bullet.
  if (trimmed.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
  // The boundary keeps a letter together with its combining accent, and a surrogate pair whole,
  // where left(1) would cut them apart.
  const qsizetype end = finder.toNextBoundary();
  return (end > 0 ? trimmed.left(end) : trimmed.left(1)).toUpper();
}

using ui::kCancel;
constexpr int kUse = 1;

bool same(const QColor& a, const QColor& b) {
  // QColor's own comparison also looks at the colour model and at 16-bit channels, so two colours
  // that look the same could differ; rgba() compares the 8-bit values.
  return a.rgba() == b.rgba();
}

bool inPalette(const QColor& color) {
  for (const PaletteColor& p : palette())
    if (same(p.color, color)) return true;
  return false;
}

double channel(double v) {
  // Turns an sRGB channel from 0 to 1 into linear light, with a straight line near black and a
  // power curve above it: 0.5 becomes about 0.21.
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance of an opaque colour.
double luminance(const QColor& color) {
  const QRgba64 c = color.rgba64();
  // The 16-bit channels are scaled to 0..1 first. The weights add up to 1, so black gives 0 and
  // white gives 1.
  return 0.2126 * channel(c.red() / 65535.0) + 0.7152 * channel(c.green() / 65535.0) +
         0.0722 * channel(c.blue() / 65535.0);
}

// "#8AB4F8", "8ab4f8" or " #8AB4F8 ": exactly six digits after one optional "#".
std::optional<QColor> readHex(const QString& text) {
  QString t = text.trimmed();
  if (t.startsWith(u'#')) t.remove(0, 1);
  if (t.size() != 6) return std::nullopt;
  bool ok = false;
  const uint value = t.toUInt(&ok, 16);
  // In base 16 toUInt also takes a prefix, so "0x12AB" would pass as six characters; checking each
  // character refuses it.
  for (const QChar c : t)
    if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return std::nullopt;
  if (!ok) return std::nullopt;
  // The opacity bits are put in by hand: "8AB4F8" becomes 0xFF8AB4F8.
  return QColor::fromRgba(0xFF000000u | value);
}

QString firstGrapheme(const QString& label) {
  const QString initial = initialOf(label);
  // A label that itself begins with a question mark gets the bullet too, as the two cases look
  // alike here.
  return initial == u"?" ? QStringLiteral("\u2022") : initial;
}

// One round swatch: the colour, a ring when selected, a check mark, a badge of its first user.
class Swatch final : public QAbstractButton {
 public:
  Swatch(std::optional<QColor> color, QString name, QStringList users, int size, bool selected,
         QWidget* parent)
      : QAbstractButton(parent), color_(color), size_(size), selected_(selected) {
    // Leaves 6 px on each side of the circle for the ring and the badge.
    setFixedSize(size + 12, size + 12);
    setCursor(Qt::PointingHandCursor);
    setCheckable(true);
    change_ = new QVariantAnimation(this);
    change_->setObjectName(QStringLiteral("swatchChange"));
    change_->setDuration(kChangeMs);
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    connect(change_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // color_ and selected_ already hold these values, so setState sees no change of looks and the
    // first state appears without animation.
    setState(color, std::move(name), std::move(users), selected);
  }
  // Kept across a change of the picker, so the ring and the colour move to their new look.
  void setState(std::optional<QColor> color, const QString& name, QStringList users,
                bool selected) {
    const bool looks = selected != selected_ || color.has_value() != color_.has_value() ||
                       (color && color_ && !same(*color, *color_));
    if (looks) {
      // The ring and fill on screen are read before the fields change and before stop(), as both
      // depend on them. A change that interrupts another thus starts from what is shown: a ring at
      // 0.6 fades from 0.6, not from 1.
      fromRing_ = shownRing();
      fromFill_ = shownFill();
      color_ = color;
      selected_ = selected;
      // start() does nothing on a running animation, so it is stopped first.
      change_->stop();
      change_->start();
    }
    users_ = std::move(users);
    setChecked(selected);
    setToolTip(users_.isEmpty() ? name : name + u" \u00b7 Used by " + joinNames(users_));
    setAccessibleName(users_.isEmpty() ? name : name + u", used by " + joinNames(users_));
    update();
  }
  bool isSelected() const { return selected_; }
  std::optional<QColor> swatchColor() const { return color_; }
  const QStringList& users() const { return users_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& t = ui::activeTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double ring = shownRing();
    if (ring > 0) {
      p.setPen(QPen(ui::withAlpha(t.colors.onSurface, ring), 2));
      p.setBrush(Qt::NoBrush);
      // For a 32 px swatch the radius is 18, and the 2 px pen covers 17 to 19, just outside the
      // circle's 16 and inside the widget's 22.
      const double r = (size_ + 6) / 2.0 - 1;
      p.drawEllipse(c, r, r);
    }
    const double r = size_ / 2.0;
    if (color_) {
      p.setBrush(shownFill());
    } else {
      QConicalGradient rainbow(c, 90);
      const char* stops[] = {"#F4A7B9", "#FCAD70", "#E6C86E", "#81C995",
                             "#78D9EC", "#8AB4F8", "#C5B3F6", "#F4A7B9"};
      // Eight stops run from 0 to 1 in sevenths; the first and last colours are equal, so the
      // circle closes without a seam.
      for (int i = 0; i < 8; ++i) rainbow.setColorAt(i / 7.0, QColor(QLatin1StringView(stops[i])));
      p.setBrush(rainbow);
    }
    p.setPen(QPen(ui::withAlpha(t.colors.outlineVariant, 0.6), 1));
    p.drawEllipse(c, r, r);
    const int glyphSize = size_ / 2;
    const QRectF glyphBox(c.x() - glyphSize / 2.0, c.y() - glyphSize / 2.0, glyphSize, glyphSize);
    if (selected_) {
      QColor on = color_ ? onColor(*color_) : onColor(Qt::white);
      // The check mark fades in with the ring. On deselection it goes at once, since selected_ is
      // already false, while the ring fades out.
      on.setAlphaF(ring);
      p.drawPixmap(glyphBox.toRect(), ui::Icons::pixmap(kCheckGlyph, glyphSize, on,
                                                        devicePixelRatioF()));
    } else if (!color_) {
      p.drawPixmap(glyphBox.toRect(), ui::Icons::pixmap(kPlusGlyph, glyphSize,
                                                        QColor(0x1F, 0x1F, 0x1F),
                                                        devicePixelRatioF()));
    }
    if (!users_.isEmpty()) {
      // A 32 px swatch gives 14.4, rounded to 14, and anything from 40 px up gets 18.
      const int badge = std::clamp(qRound(size_ * 0.45), 14, 18);
      // Three quarters of the badge reach back over the circle's lower right. For 32 px it ends
      // 19.5 px from the centre, within the widget's 22.
      const QRectF box(c.x() + r - badge * 0.75, c.y() + r - badge * 0.75, badge, badge);
      p.setPen(QPen(t.colors.outline, 0.8));
      p.setBrush(t.colors.surfaceContainerHighest);
      p.drawEllipse(box);
      QFont font = t.font;
      font.setPixelSize(std::max(1, qRound(badge * 0.6)));
      font.setWeight(QFont::Bold);
      p.setFont(font);
      p.setPen(t.colors.onSurface);
      p.drawText(box, Qt::AlignCenter, firstGrapheme(users_.first()));
    }
  }

 private:
  static constexpr int kChangeMs = 150;

  double progress() const {
    // At rest the answer is 1, so a swatch that has never animated shows its final look.
    return change_->state() == QAbstractAnimation::Running ? change_->currentValue().toDouble()
                                                           : 1.0;
  }
  double shownRing() const {
    const double to = selected_ ? 1.0 : 0.0;
    return fromRing_ + (to - fromRing_) * progress();
  }
  QColor shownFill() const {
    if (!color_) return QColor();
    // There is no old colour to mix from when the swatch showed the rainbow before, so the new
    // colour appears at once.
    if (!fromFill_.isValid()) return *color_;
    return ui::mix(fromFill_, *color_, progress());
  }

  std::optional<QColor> color_;
  QStringList users_;
  int size_;
  bool selected_;
  double fromRing_ = 0;
  QColor fromFill_;
  QVariantAnimation* change_;
};

// A row of items that wraps onto further lines, 4 px apart.
class Flow final : public QWidget {
 public:
  using QWidget::QWidget;
  // Shows `items` and answers the ones they replace, still shown, for the caller to drop.
  QList<QWidget*> setItems(QList<QWidget*> items) {
    QList<QWidget*> old = std::exchange(items_, std::move(items));
    for (QWidget* w : items_) {
      // setParent leaves a widget hidden, so show() has to follow it.
      w->setParent(this);
      w->show();
    }
    // Resizing may not follow, as the width can stay the same, so the new items are placed here.
    arrange(width());
    updateGeometry();
    return old;
  }
  const QList<QWidget*>& items() const { return items_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override {
    int w = 0;
    for (QWidget* i : items_) w += i->width();
    // The row asks for at most 480 px, and the height is measured at that width.
    return {std::min(w, 480), place(480, false)};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { arrange(width()); }

 private:
  void arrange(int w) { place(w, true); }
  // One pass both measures and places, so the height answered to the layout matches where the
  // items go. Three 44 px items in 100 px put two on the first line and one on the second, 88 px
  // high in all.
  int place(int w, bool apply) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* i : items_) {
      // The x > 0 test keeps an item wider than the row on the line it starts, instead of leaving
      // an empty line above it.
      if (x > 0 && x + i->width() > w) {
        x = 0;
        y += line;
        line = 0;
      }
      if (apply) i->move(x, y);
      x += i->width();
      line = std::max(line, i->height());
    }
    return y + line;
  }
  QList<QWidget*> items_;
};

}  // namespace

QColor onColor(const QColor& color) {
  // White has luminance 1 and gets the dark text colour; mid grey #808080 has about 0.22 and gets
  // white.
  return luminance(color) > 0.4 ? QColor(0x1F, 0x1F, 0x1F) : QColor(Qt::white);
}

LabelsByColor accountLabelsByColor(const QList<Account>& accounts) {
  LabelsByColor result;
  for (const Account& account : accounts) {
    // Texts are compared as parsed colours, so "#4A6FA5" and "4a6fa5" share an entry, and
    // unreadable ones fall together under Slate's grey.
    const QColor color = parseHexColor(account.color);
    // A linear search keeps the entries in the order the colours first appear, and uses the same
    // comparison as the swatches.
    auto it = std::find_if(result.begin(), result.end(),
                           [&](const auto& entry) { return same(entry.first, color); });
    if (it == result.end())
      result.append({color, QStringList{account.label}});
    else
      it->second.append(account.label);
  }
  return result;
}

QString colorName(const QColor& color) {
  for (const PaletteColor& p : palette())
    if (same(p.color, color)) return p.name;
  return toHex(color);
}

QString joinNames(const QStringList& names) {
  // value(0) gives an empty string for an empty list, where first() would not be allowed. One name
  // stays as it is, and three become "A, B and C".
  if (names.size() <= 1) return names.value(0);
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + u" and " + names.last();
}

// ---- custom colour dialog --------------------------------------------------------------------

namespace {

// The hex field's text is the one source of truth: each edit runs refresh, which sets the error,
// the preview, the advice and the button from it. color() reads the text anew, so there is no
// stored colour to keep in step.
class CustomColorContent final : public QWidget {
 public:
  CustomColorContent(const QColor& start, QWidget* parent = nullptr) : QWidget(parent) {
    const ui::Theme& t = ui::activeTheme();
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    preview_ = new ui::Surface(&ui::ColorScheme::surfaceContainerHighest, 24, this);
    preview_->setObjectName(QStringLiteral("colorPreview"));
    preview_->setFixedSize(48, 48);
    previewChange_ = new QVariantAnimation(this);
    previewChange_->setObjectName(QStringLiteral("previewChange"));
    previewChange_->setDuration(150);
    connect(previewChange_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { preview_->setFill(value.value<QColor>()); });
    // At the end it takes the role again, so an empty preview follows a change of theme.
    connect(previewChange_, &QVariantAnimation::finished, this,
            [this] { preview_->setFill(previewFill_); });
    row->addWidget(preview_, 0, Qt::AlignTop);
    field_ = new FormField(QStringLiteral("Hex color"), std::nullopt, this);
    field_->setObjectName(QStringLiteral("hexField"));
    auto* hash = new ui::TextLabel(QStringLiteral("#"), t.text.bodyLarge, field_->edit());
    hash->setColor(&ui::ColorScheme::onSurfaceVariant);
    hash->move(12, 12);
    // Keeps the typed digits clear of the "#" label, which lies over the field as its child.
    field_->edit()->setTextMargins(24, 0, 0, 0);
    // Seven characters let a pasted "#8AB4F8" in whole; readHex drops the "#".
    field_->edit()->setMaxLength(7);
    // The pattern limits the characters but not their count, so a half-typed colour is accepted
    // here and judged by readHex.
    field_->edit()->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[#0-9a-fA-F]*")), field_->edit()));
    field_->edit()->setText(toHex(start).mid(1));
    row->addWidget(field_, 1);
    column->addLayout(row);
    advice_ = new ui::TextLabel(QString(), t.text.bodySmall, this);
    advice_->setObjectName(QStringLiteral("colorAdvice"));
    column->addWidget(advice_);
    // Connected after the first text is set and advice_ exists, as refresh uses both; the call
    // below does the first pass.
    connect(field_->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
  }
  std::optional<QColor> color() const { return readHex(field_->text()); }
  QLineEdit* edit() const { return field_->edit(); }
  void setUseButton(QPushButton* button) {
    use_ = button;
    // The dialog makes its buttons after this content, so the new button has to catch up with the
    // text already in the field.
    refresh();
  }

 private:
  void refresh() {
    const auto c = color();
    // An empty field shows no error, yet it is no colour either, so the button below is disabled
    // for it.
    field_->setError(!field_->text().isEmpty() && !c
                         ? std::optional(QStringLiteral("Six hex digits, e.g. 8AB4F8"))
                         : std::nullopt);
    showPreview(c ? ui::ThemeColor(*c) : ui::ThemeColor(&ui::ColorScheme::surfaceContainerHighest));
    // Advice alone, the colour can still be used: #4A6FA5 has a luminance of about 0.16 and gets
    // this text, #8AB4F8 has about 0.45 and does not.
    if (c && luminance(*c) < 0.3) {
      advice_->setText(QStringLiteral("This color is quite dark. Light, soft colors keep the "
                                      "tinted rows easy to read."));
      advice_->setColor(&ui::ColorScheme::error);
    } else {
      advice_->setText(QStringLiteral(
          "Light, soft colors work best: rows are tinted with a faint wash of it."));
      advice_->setColor(&ui::ColorScheme::onSurfaceVariant);
    }
    if (use_) use_->setEnabled(c.has_value());
  }

  // The preview moves to its new colour over 150 ms; the first one shows at once.
  void showPreview(const ui::ThemeColor& fill) {
    // Read before previewFill_ is replaced and the animation stopped, so that quick typing
    // continues from the colour on screen.
    const QColor from = previewFill_.isValid() ? previewShown() : QColor();
    previewFill_ = fill;
    previewChange_->stop();
    if (!from.isValid() || from == fill.resolve()) {
      preview_->setFill(fill);
      return;
    }
    previewChange_->setStartValue(from);
    // The animation runs between fixed colours, so a theme role is resolved to its present colour
    // for the way there.
    previewChange_->setEndValue(fill.resolve());
    previewChange_->start();
  }
  QColor previewShown() const {
    return previewChange_->state() == QAbstractAnimation::Running
               ? previewChange_->currentValue().value<QColor>()
               : previewFill_.resolve();
  }

  ui::Surface* preview_;
  QVariantAnimation* previewChange_;
  ui::ThemeColor previewFill_;
  FormField* field_;
  ui::TextLabel* advice_;
  QPointer<QPushButton> use_;
};

}  // namespace

Future<std::optional<QColor>> showCustomColorDialog(QWidget* context, const QColor& start) {
  auto* content = new CustomColorContent(start);
  QPointer<CustomColorContent> watch(content);
  // Shared by the field's handler and the continuation below, so the last colour outlives the
  // dialog's widgets.
  auto chosen = std::make_shared<std::optional<QColor>>();
  ui::DialogSpec spec;
  spec.title = QStringLiteral("Custom color");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ui::ButtonVariant::Text, kCancel},
                  {QStringLiteral("Use color"), ui::ButtonVariant::Filled, kUse}};
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  if (QWidget* panel = dialog.panel()) {
    // The dialog builds its buttons from the spec, so the button is found by its text, which must
    // stay equal to the label given above.
    for (auto* button : panel->findChildren<QPushButton*>())
      if (ui::literalText(button) == u"Use color") content->setUseButton(button);
  }
  QObject::connect(content->edit(), &QLineEdit::returnPressed, content, [dialog, watch] {
    // The field's validator lets incomplete text through, so Enter has to check for a whole colour
    // itself; otherwise it would confirm nothing.
    if (watch && watch->color()) dialog.close(kUse);
  });
  // The colour is read before the dialog and its field go.
  QObject::connect(content->edit(), &QLineEdit::textChanged, content,
                   [chosen, watch] { *chosen = watch ? watch->color() : std::nullopt; });
  *chosen = content->color();
  content->edit()->setFocus();
  // Any result but kUse gives no colour, whatever was typed. Confirming without an edit gives the
  // colour read at the start.
  return dialog.closed().then([chosen](int result) -> std::optional<QColor> {
    return result == kUse ? *chosen : std::nullopt;
  });
}

// ---- SoftColorPicker -------------------------------------------------------------------------

SoftColorPicker::SoftColorPicker(const QColor& selected,
                                 std::function<void(const QColor&)> onPicked, int swatchSize,
                                 LabelsByColor labelsByColor, QWidget* parent)
    : QWidget(parent), selected_(selected), onPicked_(std::move(onPicked)), size_(swatchSize),
      labels_(std::move(labelsByColor)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  swatches_ = new Flow(this);
  swatches_->setObjectName(QStringLiteral("swatches"));
  keeper_ = new ui::FocusKeeper(swatches_);
  column->addWidget(swatches_);
  usedLine_ = new ui::TextLabel(QString(), ui::activeTheme().text.bodySmall, this);
  usedLine_->setObjectName(QStringLiteral("usedLine"));
  usedLine_->setColor(&ui::ColorScheme::onSurfaceVariant);
  column->addWidget(usedLine_);
  // Comes last, since it uses the flow, the focus keeper and the line of users made above.
  rebuild();
}

void SoftColorPicker::setSelected(const QColor& selected) {
  // An unchanged colour needs no new state, so an owner may set the picked colour again at no
  // cost.
  if (same(selected, selected_)) return;
  selected_ = selected;
  rebuild();
}

void SoftColorPicker::setLabelsByColor(LabelsByColor labelsByColor) {
  labels_ = std::move(labelsByColor);
  rebuild();
}

QStringList SoftColorPicker::usersOf(const QColor& color) const {
  QStringList users;
  for (const auto& [c, labels] : labels_)
    if (same(c, color)) users += labels;
  return users;
}

void SoftColorPicker::rebuild() {
  auto* flow = static_cast<Flow*>(swatches_);
  // A selection outside the palette belongs to the last swatch, which then shows that colour
  // instead of the rainbow.
  const bool custom = !inPalette(selected_);
  const QString customName =
      custom ? u"Custom color " + toHex(selected_) : QStringLiteral("Custom color");
  // The flow is empty on the first call, so that one builds the swatches; later calls find the
  // palette's count plus the custom one and return early.
  if (flow->items().size() == qp::palette().size() + 1) {
    // The same swatches take their new state, so they can animate to it.
    for (qsizetype i = 0; i < qp::palette().size(); ++i) {
      const PaletteColor& p = qp::palette()[i];
      static_cast<Swatch*>(flow->items()[i])
          ->setState(p.color, p.name, usersOf(p.color), same(p.color, selected_));
    }
    static_cast<Swatch*>(flow->items().last())
        ->setState(custom ? std::optional(selected_) : std::nullopt, customName, {}, custom);
    refreshUsedLine();
    return;
  }
  QList<QWidget*> items;
  for (const PaletteColor& p : qp::palette()) {
    auto* swatch = new Swatch(p.color, p.name, usersOf(p.color), size_, same(p.color, selected_),
                              nullptr);
    swatch->setObjectName(u"swatch_" + p.name);  // the new one of its colour takes its focus
    connect(swatch, &QAbstractButton::clicked, this, [this, color = p.color] {
      if (onPicked_) onPicked_(color);
    });
    items.append(swatch);
  }
  auto* swatch = new Swatch(custom ? std::optional(selected_) : std::nullopt, customName, {},
                            size_, custom, nullptr);
  swatch->setObjectName(QStringLiteral("customSwatch"));
  connect(swatch, &QAbstractButton::clicked, this, [this] {
    // The picker may be gone by the time the dialog is answered, so the answer is dropped then.
    QPointer<SoftColorPicker> self(this);
    showCustomColorDialog(this, selected_)
        .then([self](const std::optional<QColor>& color) {
          // A palette colour typed in the dialog is reported like any other; once the owner
          // selects it, rebuild marks its palette swatch and the custom one returns to the
          // rainbow.
          if (self && color && self->onPicked_) self->onPicked_(*color);
        })
        .detach();
  });
  items.append(swatch);
  keeper_->hold();
  const QList<QWidget*> old = flow->setItems(std::move(items));
  // Made after the controls below them, they still come first in the Tab order.
  ui::orderTabsByLayout(swatches_);
  keeper_->replace(old);  // one of them may be the swatch whose click led here
  refreshUsedLine();
}

void SoftColorPicker::refreshUsedLine() {
  const QStringList users = usersOf(selected_);
  // Without users the line is hidden and takes no room in the layout.
  usedLine_->setVisible(!users.isEmpty());
  // One label gives "Work uses this color too.", two give "Work and Home use this color too."
  usedLine_->setText(users.isEmpty() ? QString()
                                     : joinNames(users) + (users.size() == 1 ? u" uses" : u" use") +
                                           u" this color too.");
}

// ---- AccountRowPreview -----------------------------------------------------------------------

AccountRowPreview::AccountRowPreview(const QColor& color, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  auto* clip = new QWidget(this);
  // The frame drawn in paintEvent has a radius of 12 and the rows stand 1 px inside it, so 11
  // makes the curves run parallel.
  new ui::RoundedClip(11, clip);
  auto* rows = new QVBoxLayout(clip);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows_.append(new SampleMailRow(
      color, true,
      {QStringLiteral("Velna Dorsk"), QStringLiteral("10:24"), QStringLiteral("Dinner on Saturday?"),
       QStringLiteral("Would you like to come over at 7?")},
      false, clip));
  rows_.append(new SampleMailRow(
      color, false,
      {QStringLiteral("Travel Desk"), QStringLiteral("Yesterday"),
       QStringLiteral("Your booking is confirmed"),
       QStringLiteral("Check-in opens 24 hours before departure.")},
      true, clip));
  for (auto* row : rows_) rows->addWidget(row);
  column->addWidget(clip);
  ui::setAccessibleRole(this, QAccessible::Graphic);
  ui::mergeAccessibleTexts(this);
  setAccessibleName(u"Preview of rows tinted with " + colorName(color));
}

void AccountRowPreview::setColor(const QColor& color) {
  for (auto* row : rows_) row->setColor(color);
  // The name holds the colour in words, so it has to be set again along with the rows.
  setAccessibleName(u"Preview of rows tinted with " + colorName(color));
}

void AccountRowPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ui::activeTheme().colors.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel inwards puts the 1 px line wholly inside the widget, on the margin the layout
  // leaves around the rows.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace qp
