/*
 * Fills and draws a drop-down of accounts. setAccounts stores each account in the item data: the
 * id under the default user role, the colour, label and address under roles of their own, and the
 * plain text for display. Both the delegate, for entries of the open list, and paintEvent, for the
 * closed field, let the style draw the background and then hand the same item to paintOption, so
 * the two places share one drawing of the account.
 */
#include "features/compose/account_option.h"

#include "core/models/account.h"
#include "core/theme/colors.h"
#include "platform/ui/quillpost_style.h"
#include "platform/ui/theme.h"

#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QStyledItemDelegate>
#include <QStylePainter>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Counting starts at UserRole + 1 because UserRole itself holds the account id, which addItem
// stores there.
constexpr int kColorRole = Qt::UserRole + 1;
constexpr int kLabelRole = Qt::UserRole + 2;
constexpr int kEmailRole = Qt::UserRole + 3;
constexpr int kDot = 10;
constexpr int kDotGap = 10;
const QString kBlanks = u"  "_s;

QFont labelFont(QFont font) {
  font.setWeight(QFont::Medium);
  return font;
}

// Adds up what paintOption draws, each part measured in its own font. A label 40 pixels wide and
// an address of 120 with its blanks need 10 + 10 + 40 + 120 + 1 = 181. A change to the drawing's
// spacing must be made here too, or entries get cut.
int optionWidth(const QModelIndex& index, const QFont& font) {
  const QFontMetrics strong(labelFont(font));
  const QFontMetrics plain(font);
  // A pixel to spare: text widths are fractional and must not be cut by their rounding.
  return kDot + kDotGap + strong.horizontalAdvance(index.data(kLabelRole).toString()) +
         plain.horizontalAdvance(kBlanks + index.data(kEmailRole).toString()) + 1;
}

void paintOption(QPainter& p, const QRect& box, const QModelIndex& index, const QFont& font,
                 const QColor& text, const QColor& secondary) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(parseHexColor(index.data(kColorRole).toString()));
  // Dividing by 2.0 keeps the half pixel: in a box 33 high the dot starts 11.5 below the top.
  p.drawEllipse(QRectF(box.x(), box.y() + (box.height() - kDot) / 2.0, kDot, kDot));
  int x = box.x() + kDot + kDotGap;
  // QRect::right() is the last column inside the box, so one more gives the edge that widths are
  // measured to.
  const int right = box.right() + 1;
  // Draws one piece at x, moves x past it and tells whether the text fitted uncut.
  const auto draw = [&](const QString& what, const QFont& f, const QColor& color) {
    const QFontMetrics fm(f);
    const QString shown = fm.elidedText(what, Qt::ElideRight, std::max(0, right - x));
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(x, box.y(), std::max(0, right - x), box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, shown);
    x += fm.horizontalAdvance(shown);
    return shown == what;
  };
  // A label that had to be cut has used up the line, so the address is left out. If only the
  // address is too long, it gets the ellipsis.
  if (draw(index.data(kLabelRole).toString(), labelFont(font), text))
    draw(kBlanks + index.data(kEmailRole).toString(), font, secondary);
  p.restore();
}

// The open list's entries: the menu look of every drop-down, with the account drawn on it.
class AccountOptionDelegate final : public QStyledItemDelegate {
 public:
  explicit AccountOptionDelegate(QComboBox* box) : QStyledItemDelegate(box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The item is given no text: the style supplies the entry's background and state, and
    // paintOption then draws the account over it.
    QStyleOptionMenuItem item;
    item.initFrom(box_);
    item.rect = option.rect;
    item.state = option.state & (QStyle::State_Enabled | QStyle::State_Selected |
                                 QStyle::State_Sunken);
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.checkType = QStyleOptionMenuItem::NonExclusive;
    // Checked marks the box's current account, which can differ from the entry highlighted under
    // the pointer.
    item.checked = box_->currentIndex() == index.row();
    item.font = option.font;
    box_->style()->drawControl(QStyle::CE_MenuItem, &item, painter, box_);
    const ui::ColorScheme& c = ui::activeTheme().colors;
    const bool enabled = option.state & QStyle::State_Enabled;
    const QColor disabled = ui::withAlpha(c.onSurface, 0.38);
    const QColor text = !enabled      ? disabled
                        : item.checked ? c.onSecondaryContainer
                                       : c.onSurface;
    constexpr int pad = ui::QuillpostStyle::kMenuPadding;
    paintOption(*painter, option.rect.adjusted(pad, 0, -pad, 0), index, option.font, text,
                enabled ? c.onSurfaceVariant : disabled);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The padding counts twice because paint() takes it off both sides before drawing.
    return {2 * ui::QuillpostStyle::kMenuPadding + optionWidth(index, option.font),
            ui::QuillpostStyle::kMenuRow};
  }

 private:
  QComboBox* box_;
};

}  // namespace

AccountOptionBox::AccountOptionBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new AccountOptionDelegate(this));
}

void AccountOptionBox::setAccounts(const QList<Account>& accounts) {
  QStringList shown;
  for (int i = 0; i < count(); ++i) shown.append(itemData(i).toString());
  QStringList ids;
  for (const Account& a : accounts) ids.append(a.id);
  // Only a change in the ids or their order rebuilds the list, since clear() also drops the
  // current selection. A renamed account keeps its item and is updated below.
  if (shown != ids) {
    clear();
    for (const Account& a : accounts) addItem(QString(), a.id);
  }
  for (int i = 0; i < accounts.size(); ++i) {
    const Account& a = accounts[i];
    const QString text = a.label + kBlanks + a.email;
    // The text covers label and address, so comparing it and the colour covers everything drawn. A
    // newly added item has an empty text, which never equals one containing the blanks, so its
    // roles are filled in here.
    if (itemText(i) == text && itemData(i, kColorRole) == a.color) continue;
    setItemText(i, text);
    setItemData(i, a.color, kColorRole);
    setItemData(i, a.label, kLabelRole);
    setItemData(i, a.email, kEmailRole);
  }
}

void AccountOptionBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Draws the frame and arrow only. The style's own label step is left out, as it would put the
  // plain text under the account.
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  // The index is -1 when the box is empty or nothing is chosen, and then there is no item to draw.
  if (currentIndex() < 0) return;
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const ui::ColorScheme& c = ui::activeTheme().colors;
  const QColor disabled = ui::withAlpha(c.onSurface, 0.38);
  paintOption(p, field, model()->index(currentIndex(), modelColumn(), rootModelIndex()), font(),
              isEnabled() ? c.onSurface : disabled, isEnabled() ? c.onSurfaceVariant : disabled);
}

}  // namespace qp
