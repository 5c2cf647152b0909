/*
 * Keeps the recipients of one row as a chosen list plus typed text, and draws them as wrapping
 * chips with an input at the end. Keystrokes go from the input into the controller, which holds
 * the state; its signals come back to refresh the input and to ask for a merged rebuild of the
 * chips. Typing also starts a delayed contact look-up, whose answer fills a card placed on the
 * window below the row. A round number ties each look-up to the text it was made for, so whatever
 * changes the text or picks a contact raises it first.
 */
#include "features/compose/recipient_field.h"

#include "core/models/compose_rules.h"
#include "core/providers/session_providers.h"
#include "core/widgets/components.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/icons.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

// ---- controller ------------------------------------------------------------------------------

QList<Address> RecipientsController::all() const {
  // The typed text is parsed afresh on each call and stays as it is, so asking for the recipients
  // commits nothing.
  return dedupeAddresses(chosen_ + parseAddresses(text_));
}

// The typed text is left alone, and listeners hear a change even when the new list equals the old
// one.
void RecipientsController::setAddresses(const QList<Address>& list) {
  chosen_ = dedupeAddresses(list);
  Q_EMIT changed();
}

// An entry whose email differs only in letter case counts as a duplicate: the first one stays with
// its name, and no signal goes out.
void RecipientsController::add(const Address& address) {
  const QString key = address.email.toLower();
  if (std::any_of(chosen_.cbegin(), chosen_.cend(),
                  [&](const Address& a) { return a.email.toLower() == key; }))
    return;
  chosen_.append(address);
  Q_EMIT changed();
}

// Matches by Address equality, not by the lower-cased email that add() compares, and signals even
// when nothing matched.
void RecipientsController::remove(const Address& address) {
  chosen_.removeAll(address);
  Q_EMIT changed();
}

void RecipientsController::commitText() {
  const QList<Address> typed = parseAddresses(text_);
  // Text without an address stays in the input, so the user can finish it.
  if (typed.isEmpty()) return;
  chosen_ = dedupeAddresses(chosen_ + typed);
  // The list is complete before the text goes, because setText() signals at once and its listeners
  // may already read the addresses.
  setText(QString());
  Q_EMIT changed();
}

void RecipientsController::setText(const QString& text, bool fromRow) {
  // Setting the same text again is silent. With fromRow the input already shows the text, so it is
  // not told to replace it, which would move the cursor while the user types.
  if (text_ == text) return;
  text_ = text;
  if (!fromRow) Q_EMIT textReplaced();
}

// A name of blanks counts as none. A local part "john.smith+news" gives the name "john smith
// news"; one made only of joiners, such as "__", leaves the name unset.
Address avatarAddress(const Address& address) {
  if (!address.name.value_or(QString()).trimmed().isEmpty()) return address;
  static const QRegularExpression joiners(u"[._+-]+"_s);
  QString local = address.email.section(u'@', 0, 0);
  local.replace(joiners, u" "_s);
  local = local.trimmed();
  Address shown{.email = address.email};
  if (!local.isEmpty()) shown.name = local;
  return shown;
}

// ---- layout ----------------------------------------------------------------------------------

namespace {

// Items left to right, wrapping onto further lines; the last item (the text input) takes the
// rest of its line, each line centred vertically.
class WrapLayout final : public QLayout {
 public:
  explicit WrapLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  // A layout owns its items but not the widgets in them, so only the items are deleted here.
  ~WrapLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  // Null past the end is what QLayout expects, and it is also what ends the destructor's loop.
  QLayoutItem* takeAt(int i) override {
    return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // Measures with the same code that places the items, so the height asked for and the height used
  // agree.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  // The widest single item sets the minimum width, since the others can wrap below it.
  QSize minimumSize() const override {
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  static constexpr int kGap = 6;

  // First breaks the items into lines, then places them; without apply it only measures. In a
  // width of 300, items 120, 120 and 160 wide and 40 high give two lines: the second item ends at
  // 246, the third would start at 252 and end at 412. The height is 40 + 6 + 40 = 86.
  int arrange(const QRect& rect, bool apply) const {
    QList<QList<QLayoutItem*>> lines{{}};
    int x = 0;
    for (QLayoutItem* item : items_) {
      // Hidden widgets count as empty and must not leave a gap.
      if (item->isEmpty()) continue;
      // rebuild() parks the input with a zero maximum width. As an ordinary item it could open a
      // line of its own: after a chip 296 wide in a row of 300, x is already 302.
      if (item->maximumSize().width() == 0) {  // parked: takes no room
        if (apply) item->setGeometry(QRect(rect.topLeft(), QSize(0, 0)));
        continue;
      }
      // An item wider than the row is cut to the row's width and gets a line to itself.
      const int w = std::min(item->sizeHint().width(), rect.width());
      // The test for x keeps the first item on the line already open, so no empty line comes
      // before it.
      if (x > 0 && x + w > rect.width()) {
        lines.append(QList<QLayoutItem*>());
        x = 0;
      }
      lines.last().append(item);
      x += w + kGap;
    }
    int y = rect.y();
    for (const auto& line : lines) {
      int height = 0;
      for (QLayoutItem* item : line) height = std::max(height, item->sizeHint().height());
      int lx = rect.x();
      for (QLayoutItem* item : line) {
        const QSize hint = item->sizeHint();
        int w = std::min(hint.width(), rect.width());
        // QRect::right() is one less than the true edge, hence the + 1. In a row 300 wide, a last
        // item starting at 126 becomes 299 + 1 - 126 = 174 wide.
        if (item == line.last() && item == items_.last()) w = std::max(w, rect.right() + 1 - lx);
        if (apply)
          item->setGeometry(QRect(lx, y + (height - hint.height()) / 2, w, hint.height()));
        lx += w + kGap;
      }
      y += height + kGap;
    }
    // The gap after the last line is taken off again, so a row without items has height 0.
    return std::max(0, y - rect.y() - kGap);
  }

  QList<QLayoutItem*> items_;
};

constexpr int kAvatarSize = 32;
constexpr int kCardPadding = 8;  // above the first suggestion and below the last
// Set only for contacts with a name; whether it is there decides between a row of one line and one
// of two.
constexpr int kSubtitleRole = Qt::UserRole + 1;

// Dense rows, a step tighter again where taps need no padding.
int suggestionRowHeight(bool twoLines) {
  // Gives 64 or 48 with padded tap targets, 56 or 40 without. The delegate and the card's height
  // both use it, so the card fits its rows.
  return (twoLines ? 64 : 48) - (wantsPaddedTapTargets() ? 0 : 8);
}

// The round avatar on a clear square: a grab would fill the square, the avatar being a window.
QPixmap avatarPixmap(const Contact& contact, qreal ratio) {
  SenderAvatar avatar(avatarAddress(Address{.name = contact.name, .email = contact.email}),
                      kAvatarSize);
  avatar.resize(kAvatarSize, kAvatarSize);
  // Sized in device pixels: at a ratio of 1.5 it holds 48 by 48 pixels and still draws 32 wide,
  // which keeps it sharp.
  QPixmap pixmap(QSize(kAvatarSize, kAvatarSize) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
  return pixmap;
}

// A contact: its avatar, its name (or address) and below a name the address; the highlighted
// row in the selection colour from edge to edge.
class SuggestionDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), suggestionRowHeight(index.data(kSubtitleRole).isValid())};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const ui::Theme& theme = ui::activeTheme();
    const ui::ColorScheme& c = theme.colors;
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    if (selected)
      p->fillRect(option.rect, c.secondaryContainer);
    else if (option.state & QStyle::State_MouseOver)
      p->fillRect(option.rect, ui::withAlpha(c.onSurface, 0.08));
    const QRect row = option.rect.adjusted(16, 0, -16, 0);
    const QPixmap avatar = index.data(Qt::DecorationRole).value<QPixmap>();
    p->drawPixmap(QPoint(row.left(), row.top() + (row.height() - kAvatarSize) / 2), avatar);
    const int left = row.left() + kAvatarSize + 16;
    // In a row 440 wide the text starts at 16 + 32 + 16 = 64 and has 424 - 64 = 360 left. A very
    // narrow row gives 0, not a negative width.
    const int width = std::max(0, row.right() + 1 - left);
    const ui::TextStyle& titleStyle = theme.text.bodyLarge;
    const ui::TextStyle& subtitleStyle = theme.text.bodyMedium;
    const QString subtitle = index.data(kSubtitleRole).toString();
    // The height of the lines really drawn, so that a lone title is centred on the avatar just as
    // a pair is.
    const int total =
        titleStyle.lineSpacing() + (subtitle.isEmpty() ? 0 : subtitleStyle.lineSpacing());
    int y = row.top() + (row.height() - total) / 2;
    // Each call moves y down by its own line, so the title has to be drawn before the subtitle.
    const auto line = [&](const QString& text, const ui::TextStyle& style, const QColor& color) {
      p->setFont(style.font);
      p->setPen(color);
      const QString shown = QFontMetrics(style.font).elidedText(text, Qt::ElideRight, width);
      p->drawText(QRect(left, y, width, style.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                  shown);
      y += style.lineSpacing();
    };
    line(index.data(Qt::DisplayRole).toString(), titleStyle,
         selected ? c.onSecondaryContainer : c.onSurface);
    if (!subtitle.isEmpty())
      line(subtitle, subtitleStyle, selected ? c.onSecondaryContainer : c.onSurfaceVariant);
    p->restore();
  }
};

// Enter on the numeric keypad carries the keypad modifier and still counts; with Ctrl, Shift or
// Alt held it does not.
bool isPlainEnter(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

// ---- chip ------------------------------------------------------------------------------------

RecipientChip::RecipientChip(const Address& address, QWidget* parent)
    : QWidget(parent), address_(address), valid_(isValidEmail(address.email)) {
  setObjectName(u"qpRecipientChip"_s);
  // The key depends on the address alone, so the new chip that rebuild() makes for the same
  // recipient carries the same one.
  setProperty("qpFocusKey", QString(u"chip:"_s + address.email.toLower()));
  setCursor(Qt::PointingHandCursor);
  // The same height as the input and the row's label, which keeps the first line level.
  setFixedHeight(wantsPaddedTapTargets() ? 48 : 40);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 4, 6);
  row->setSpacing(6);
  // An address that fails the check still becomes a chip, marked as an error, so the user sees
  // what to correct.
  if (valid_) {
    row->addWidget(new SenderAvatar(avatarAddress(address), 24, this));
  } else {
    row->addWidget(new ui::IconView(ui::Icon::ErrorOutline, 18, &ui::ColorScheme::error, this));
  }
  auto* name = new ui::TextLabel(address.displayName(), ui::activeTheme().text.labelLarge, this);
  // On the line of the avatar and the remove button, whose boxes are centred by the row.
  name->setSingleLine(true);
  name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  name->setColor(valid_ ? ui::ThemeColor(&ui::ColorScheme::onSurface)
                        : ui::ThemeColor(&ui::ColorScheme::onErrorContainer));
  row->addWidget(name);
  auto* remove = new QToolButton(this);
  remove->setAutoRaise(true);
  remove->setIcon(ui::Icons::icon(ui::Icon::Close, 16, &ui::ColorScheme::onSurfaceVariant));
  remove->setToolTip(ui::plainToolTip(u"Remove "_s + address.displayName()));
  remove->setAccessibleName(remove->toolTip());
  remove->setFixedSize(24, 24);
  connect(remove, &QToolButton::clicked, this, &RecipientChip::removeRequested);
  remove_ = remove;
  row->addWidget(remove);
  setToolTip(ui::plainToolTip(valid_ ? address.email : u"Not a valid address: "_s + address.email));
  setAccessibleName(address.displayName());
}

void RecipientChip::paintEvent(QPaintEvent*) {
  const auto& colors = ui::activeTheme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel puts the 1 px outline on whole pixels. A chip 40 high draws a box 32 high,
  // outline included, and the rest still takes clicks.
  const QRectF box = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
  p.setPen(valid_ ? QPen(colors.outlineVariant, 1) : QPen(colors.error, 1));
  p.setBrush(valid_ ? colors.surfaceContainerLow : colors.errorContainer);
  p.drawRoundedRect(box, 8, 8);
}

// A button let go outside the chip does nothing, and the remove button handles its own clicks.
void RecipientChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Q_EMIT editRequested();
}

// ---- row -------------------------------------------------------------------------------------

RecipientField::RecipientField(state::Scope& scope, const QString& label,
                               RecipientsController* controller, TimerService& timers,
                               QWidget* parent)
    : QWidget(parent), scope_(scope), controller_(controller), timers_(timers) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 8, 4);
  row->setSpacing(0);
  const int lineHeight = wantsPaddedTapTargets() ? 48 : 40;
  auto* caption = new ui::TextLabel(label, ui::activeTheme().text.bodyLarge, this);
  caption->setColor(&ui::ColorScheme::onSurfaceVariant);
  // As high as the first line of chips and centred in it, so the label reads on the text line.
  caption->setFixedSize(64, lineHeight);
  caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Presses on the label fall through to the row, which puts the focus into the input.
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* captionBox = new QVBoxLayout;
  captionBox->setContentsMargins(0, 0, 0, 0);
  captionBox->addWidget(caption);
  captionBox->addStretch();
  row->addLayout(captionBox);
  flow_ = new QWidget(this);
  keeper_ = new ui::FocusKeeper(flow_);
  // The constructor installs the layout on its parent, so rebuild() finds it again through
  // flow_->layout().
  new WrapLayout(flow_);
  flow_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(flow_, 1);
  trailingSlot_ = new QWidget(this);
  auto* trailingBox = new QHBoxLayout(trailingSlot_);
  trailingBox->setContentsMargins(0, 0, 0, 0);
  trailingSlot_->hide();
  row->addWidget(trailingSlot_, 0, Qt::AlignTop);

  input_ = new QLineEdit(flow_);
  input_->setFrame(false);
  input_->setStyleSheet(u"border: none; background: transparent;"_s);
  input_->setMinimumWidth(160);
  input_->setFixedHeight(lineHeight);
  // Screen readers announce the row's label with the input; nothing extra shows.
  input_->setAccessibleName(label);
  input_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                              Qt::ImhNoAutoUppercase);
  input_->setObjectName(u"qpRecipientInput"_s);
  input_->installEventFilter(this);
  // Giving the focus to the row gives it to the input.
  setFocusProxy(input_);
  // textEdited comes from the user's edits only, not from setText(), so text put in by the
  // controller does not run back into onEdited().
  connect(input_, &QLineEdit::textEdited, this, &RecipientField::onEdited);
  connect(controller_, &RecipientsController::changed, this, [this] { rebuild_.request(); });
  connect(controller_, &RecipientsController::textReplaced, this, [this] {
    // Suggestions were for the text that went (a send commits it): Return must not choose one.
    ++lookUpRound_;
    debounce_ = {};
    hideSuggestions();
    // The round raised above also covers a search already under way: its answer no longer matches
    // and is dropped.
    input_->setText(controller_->text());
    input_->setCursorPosition(int(input_->text().size()));
    rebuild_.request();
  });
  // The controller may have been filled before this row existed, so its state is read once without
  // waiting for a signal.
  input_->setText(controller_->text());
  rebuild();
}

// The card is a child of the window, not of the row, so it would outlive the row. If the window
// went first, the QPointer is null and the delete does nothing.
RecipientField::~RecipientField() { delete card_.data(); }

void RecipientField::setTrailing(QWidget* trailing) {
  trailingSlot_->layout()->addWidget(trailing);
  trailingSlot_->show();
}

// Replaced chips remain children of flow_ until their deferred deletion, so they are left out by
// their mark.
QList<RecipientChip*> RecipientField::chips() const {
  QList<RecipientChip*> shown = flow_->findChildren<RecipientChip*>(Qt::FindDirectChildrenOnly);
  shown.removeIf([](const RecipientChip* c) { return c->property("qpRetired").toBool(); });
  return shown;
}

QListWidget* RecipientField::suggestions() const { return suggestionsShown() ? list_ : nullptr; }

// False also while the card is merely scrolled out of sight, so the arrows and Return do not act
// on a list nobody sees.
bool RecipientField::suggestionsShown() const { return card_ && card_->isVisible(); }

// Makes all chips anew from the controller's list and swaps them for the old ones. The focus is
// held before the first change and restored once the new chips are in place.
void RecipientField::rebuild() {
  auto* layout = flow_->layout();
  keeper_->hold();
  // Taken out and added again after the chips, because WrapLayout stretches only its last item.
  layout->removeWidget(input_);
  const QList<RecipientChip*> old = chips();
  for (RecipientChip* chip : old) {
    layout->removeWidget(chip);
    // Its own signal may be running: it goes on a later turn, out of the row at once.
    chip->setProperty("qpRetired", true);
  }
  for (const Address& address : controller_->addresses()) {
    auto* chip = new RecipientChip(address, flow_);
    connect(chip, &RecipientChip::removeRequested, this,
            [this, address] { controller_->remove(address); });
    // Editing takes the address out of the list and puts it, formatted, into the input by way of
    // textReplaced. The handler has its own copy of the address, as the controller's list changes
    // under it.
    connect(chip, &RecipientChip::editRequested, this, [this, address] {
      controller_->remove(address);
      controller_->setText(formatAddress(address));
      input_->setFocus(Qt::MouseFocusReason);
    });
    layout->addWidget(chip);
    // A child made after its parent is on screen stays hidden until it is shown.
    chip->show();
  }
  // The chips' remove buttons, made later, come within the recipients in the Tab order, and the
  // focus of a removed chip's button passes to the next chip's, or to the text.
  layout->addWidget(input_);
  ui::orderTabsByLayout(flow_);
  keeper_->restore({old.begin(), old.end()});
  // Hidden only after the focus is restored: hiding a widget that has the focus makes Qt pass it
  // on by itself.
  for (RecipientChip* chip : old) {
    chip->hide();
    chip->deleteLater();
  }
  // The input gives up its room only when chips fill the row and it has neither focus nor text; an
  // empty row keeps it in view.
  const bool parked = !input_->hasFocus() && !controller_->addresses().isEmpty() &&
                      controller_->text().isEmpty();
  // Parked rather than hidden, so Tab still reaches it.
  if (parked) {
    // The minimum goes to 0 as well, since in Qt a minimum wins over a smaller maximum.
    input_->setMinimumWidth(0);
    input_->setMaximumWidth(0);
  } else {
    input_->setMaximumWidth(QWIDGETSIZE_MAX);
    input_->setMinimumWidth(160);
  }
  // The number of lines may have changed, and with it the height that the surrounding layout has
  // to give.
  layout->invalidate();
  updateGeometry();
}

void RecipientField::onEdited(const QString& text) {
  controller_->setText(text, true);
  const QList<qsizetype> separators = addressSeparators(text);
  if (!separators.isEmpty()) {
    // What stands before the last separator becomes chips and the rest stays typed. With
    // separators at 5 and 11, the first 11 characters are parsed and the text from 12 on is kept.
    const qsizetype last = separators.last();
    for (const Address& address : parseAddresses(text.first(last))) controller_->add(address);
    QString rest = text.mid(last + 1);
    // Only leading blanks go; one just typed after a word stays.
    qsizetype lead = 0;
    while (lead < rest.size() && rest.at(lead).isSpace()) ++lead;
    controller_->setText(rest.mid(lead));
  }
  // Comes after the text is replaced, because that handler hides the card and would drop a look-up
  // begun earlier.
  lookUp(controller_->text());
}

void RecipientField::lookUp(const QString& typed) {
  const QString query = typed.trimmed();
  // Raised before the checks below, so clearing the text also makes a search under way out of
  // date.
  ++lookUpRound_;
  debounce_ = {};
  static const QRegularExpression listLike(u"[,;<>]"_s);
  // Text with these characters is a list or an address in brackets, not the start of one contact's
  // name.
  if (query.isEmpty() || query.contains(listLike)) {
    hideSuggestions();
    return;
  }
  const quint64 round = lookUpRound_;
  // Waits for a pause in typing: keys at 0, 100 and 200 ms lead to one search at about 450 ms.
  debounce_ = timers_.singleShot(250ms, this, [this, query, round] {
    if (round != lookUpRound_ || controller_->text().trimmed() != query) return;
    search(query, round).detach();
  });
}

// The query is taken by value, as the coroutine runs on after the caller's string is gone.
Future<void> RecipientField::search(QString query, quint64 round) {
  QList<Contact> found;
  try {
    auto api = scope_.read(apiProvider);
    auto asking = api->searchContacts(query, 8);
    found = co_await guarded(this, asking);
  } catch (...) {
    // No suggestions is all a failed look-up means.
    co_return;
  }
  // Answers can arrive out of order; a late one for "an" must not replace the list for "ann".
  if (round != lookUpRound_) co_return;
  QSet<QString> chosen;
  for (const Address& a : controller_->addresses()) chosen.insert(a.email.toLower());
  // Filtered after the server's limit of eight, so fewer rows may show, and none at all hides the
  // card.
  found.removeIf([&](const Contact& c) { return chosen.contains(c.email.toLower()); });
  showSuggestions(found);
}

void RecipientField::showSuggestions(const QList<Contact>& contacts) {
  // Row n of the list is contact n here, which chooseSuggestion() relies on.
  shownContacts_ = contacts;
  if (contacts.isEmpty() || !input_->hasFocus()) {
    hideSuggestions();
    return;
  }
  if (!card_) {
    // A raised card: rounded, with a soft shadow, the page showing at its corners.
    card_ = new ui::Surface(ui::ThemeColor(&ui::ColorScheme::surfaceContainer), 12, window());
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(ui::withAlpha(ui::activeTheme().colors.shadow, 0.3));
    card_->setGraphicsEffect(shadow);
    card_->setObjectName(u"qpRecipientSuggestions"_s);
    list_ = new QListWidget(card_);
    list_->setObjectName(u"qpRecipientSuggestionList"_s);
    // A click must not take the focus from the input: losing it commits the text and hides the
    // card before the choice is made.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    // The card shows through; the rows paint themselves.
    list_->viewport()->setAutoFillBackground(false);
    list_->setItemDelegate(new SuggestionDelegate(list_));
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseSuggestion(list_->row(item)); });
  }
  list_->clear();
  int rows = 0;
  for (const Contact& c : contacts) {
    const bool named = !c.name.value_or(QString()).trimmed().isEmpty();
    auto* item = new QListWidgetItem(named ? *c.name : c.email, list_);
    if (named) item->setData(kSubtitleRole, c.email);
    item->setData(Qt::AccessibleTextRole, named ? *c.name + u", "_s + c.email : c.email);
    item->setData(Qt::DecorationRole, avatarPixmap(c, list_->devicePixelRatioF()));
    // Three named contacts with padded tap targets make 3 * 64 + 16 = 208; six would make 400, so
    // the card stops at 320 and the list scrolls.
    rows += suggestionRowHeight(named);
  }
  // Return takes the first contact unless the arrows have moved on.
  list_->setCurrentRow(0);
  // As high as its rows, so no strip stays empty below the last one.
  suggestionsHeight_ = std::min(320, rows + 2 * kCardPadding);
  // The card lives on the window: a scrolling page moves the field's ancestors, not the field.
  for (QWidget* w = parentWidget(); w && w != window(); w = w->parentWidget()) {
    if (watchedAncestors_.contains(w)) continue;
    w->installEventFilter(this);
    watchedAncestors_ << w;
  }
  // Set before placing, as placeSuggestions() hides the card when this is false.
  suggestionsOpen_ = true;
  placeSuggestions();
}

void RecipientField::placeSuggestions() {
  if (!card_ || !suggestionsOpen_ || !input_->hasFocus()) return hideSuggestions();
  // Scrolled out of the page's view, the field takes its card with it.
  if (visibleRegion().isEmpty()) {
    // Only the card is hidden and suggestionsOpen_ stays true, so scrolling back shows it again.
    card_->hide();
    return;
  }
  // The 80 is the left margin of 16 plus the label's 64, which lines the card up with the chips.
  const QPoint at = mapTo(window(), QPoint(80, height()));
  // A row 600 wide gives 440, one of 400 gives 304 and one of 200 gives the least, 160.
  const int width = std::min(440, std::max(160, this->width() - 96));
  card_->setGeometry(at.x(), at.y(), width, suggestionsHeight_);
  list_->setGeometry(0, kCardPadding, width, suggestionsHeight_ - 2 * kCardPadding);
  card_->show();
  card_->raise();
}

void RecipientField::hideSuggestions() {
  // Cleared so that a later scroll or resize does not bring the card back.
  suggestionsOpen_ = false;
  if (card_) card_->hide();
}

void RecipientField::chooseSuggestion(int row) {
  // A list without a current row reports -1.
  if (row < 0 || row >= shownContacts_.size()) return;
  const Contact contact = shownContacts_.at(row);
  hideSuggestions();
  // A search still under way must not open the card again after the choice.
  ++lookUpRound_;
  controller_->add(Address{.name = contact.name, .email = contact.email});
  // The contact replaces the text typed to find it, even when it was chosen already.
  controller_->setText(QString());
}

bool RecipientField::eventFilter(QObject* watched, QEvent* event) {
  // Other watched objects are the row's ancestors: when one moves or changes size, the open card
  // has to follow.
  if (watched != input_) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && suggestionsOpen_)
      placeSuggestions();
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Escape is used up only while the card shows; otherwise it goes on to the page.
      if (key->key() == Qt::Key_Escape && suggestionsShown()) {
        hideSuggestions();
        return true;
      }
      // With no text left to delete, Backspace takes away the last chip.
      if (key->key() == Qt::Key_Backspace && controller_->text().isEmpty() &&
          !controller_->addresses().isEmpty()) {
        controller_->remove(controller_->addresses().last());
        return true;
      }
      if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && suggestionsShown()) {
        const int step = key->key() == Qt::Key_Down ? 1 : -1;
        // Stops at the first and last row instead of wrapping round.
        list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, list_->count() - 1));
        return true;
      }
      if (isPlainEnter(key)) {
        // A choice empties the text, so the commit below then finds nothing; without a card it
        // commits what was typed.
        if (suggestionsShown()) chooseSuggestion(list_->currentRow());
        controller_->commitText();
        return true;
      }
      break;
    }
    case QEvent::FocusOut:
      controller_->commitText();
      hideSuggestions();
      // Asked for even when nothing was committed, because parking the input depends on the focus.
      rebuild_.request();
      break;
    case QEvent::FocusIn:
      // A parked input needs its width back before the user can see what they type.
      rebuild_.request();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void RecipientField::mousePressEvent(QMouseEvent* event) {
  input_->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

}  // namespace qp
