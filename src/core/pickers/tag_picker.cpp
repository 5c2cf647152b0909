/*
 * Shows the user's tags as rows with three states, creates a new tag from the search text, and
 * answers with the ids chosen. The panel leaves the lists it was given untouched and records picks
 * in changed_ and changedOrder_, which stateOf lays over them. Handlers alter that state and
 * request a render; render() then replaces only the widgets whose look has changed. Apply may
 * first create a tag, then finished closes the dialog or sheet, and the future from the show
 * functions gives the result, or nullopt when nothing was applied.
 */
#include "core/pickers/tag_picker.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/pickers/picker_row.h"
#include "core/providers/tags_controller.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/settings_blocks.h"
#include "platform/async/settled.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// The closing result that counts as an answer. It has to differ from ui::kDismissed, which Cancel
// closes with; any result but this one becomes nullopt.
constexpr int kApply = 1;
// Counted in UTF-16 units, as QString does, so an emoji outside the basic plane takes two. The
// message in create() spells the number out and has to change with it.
constexpr int kMaxNameLength = 64;
const ui::Icon kSearch = ui::Icon::Search;
const ui::Icon kAdd = ui::Icon::Add;

// Sorted and without duplicates, so that results which compare equal also print alike: b, a, b
// gives {a, b}.
QString sortedText(QStringList ids) {
  ids.removeDuplicates();
  ids.sort();
  return u'{' + ids.join(u", "_s) + u'}';
}

// Empty when the user has no tags, but also while no list is at hand. Where the difference
// matters, as in render(), the provider's value is read directly.
QList<Tag> tagsOf(state::Scope* scope) {
  if (!scope) return {};
  const auto value = scope->read(tagsProvider);
  return value.current() ? *value.current() : QList<Tag>();
}

// One palette colour to choose for a new tag.
class Swatch final : public QAbstractButton {
 public:
  Swatch(const PaletteColor& color, bool selected, bool touch, QWidget* parent)
      : QAbstractButton(parent), color_(color.color), side_(touch ? 48 : 36) {
    setCheckable(true);
    setChecked(selected);
    setToolTip(ui::plainToolTip(color.name));
    setAccessibleName(color.name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side_, side_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle keeps its 28 pixels and only the clickable square grows: the margin is (48 - 28)
    // / 2 = 10 on touch layouts and (36 - 28) / 2 = 4 elsewhere.
    const QRectF circle(QPointF((side_ - 28) / 2.0, (side_ - 28) / 2.0), QSizeF(28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(circle);
    if (!isChecked()) return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::activeTheme().colors.onSurface, 2));
    // A 2 pixel pen is centred on its path, so moving the path in by 1 keeps the ring within the
    // filled circle.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    const QPixmap check = ui::Icons::pixmap(static_cast<ui::Icon>(0xe5ca), 16,
                                            QColor(0x1C, 0x1B, 0x1F), devicePixelRatioF());
    p.drawPixmap(QPointF((side_ - 16) / 2.0, (side_ - 16) / 2.0), check);
  }

 private:
  QColor color_;
  int side_;
};

ui::TextLabel* mutedText(const QString& text, const ui::TextStyle& style, QWidget* parent) {
  auto* label = new ui::TextLabel(text, style, parent);
  label->setColor(&ui::ColorScheme::onSurfaceVariant);
  return label;
}

}  // namespace

QString TagPickerResult::toString() const {
  return u"TagPickerResult(checked: "_s + sortedText(checked) + u", mixed: "_s +
         sortedText(mixed) + u')';
}

// Order and repeats do not count: checked [a, b] equals [b, a, a]. qHash has to follow the same
// rule.
bool operator==(const TagPickerResult& a, const TagPickerResult& b) {
  const auto set = [](const QStringList& ids) { return QSet<QString>(ids.cbegin(), ids.cend()); };
  return set(a.checked) == set(b.checked) && set(a.mixed) == set(b.mixed);
}

size_t qHash(const TagPickerResult& result, size_t seed) {
  // Hashed as sets, without regard to order.
  const auto hash = [](const QStringList& ids) {
    // Repeats go first: the commutative hash ignores order but would count a repeated id twice,
    // and equal results must hash alike.
    const QSet<QString> set(ids.cbegin(), ids.cend());
    return ::qHashRangeCommutative(set.cbegin(), set.cend());
  };
  return ::qHashMulti(seed, hash(result.checked), hash(result.mixed));
}

// Builds the fixed frame once: title, search field, scrolling list and footer. What stands in the
// list is left to render().
TagPickerPanel::TagPickerPanel(state::Scope& scope, QStringList initial, QStringList partial,
                               bool wide, QWidget* parent)
    : QWidget(parent),
      scope_(&scope),
      initial_(std::move(initial)),
      partial_(std::move(partial)),
      wide_(wide) {
  setObjectName(u"qpTagPicker"_s);
  const ui::Theme& theme = ui::activeTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, wide ? 24 : 0, 0, 12);
  column->setSpacing(8);
  auto* title = new ui::TextLabel(u"Tags"_s, theme.text.titleLarge, this);
  title->setContentsMargins(24, 0, 24, 0);
  column->addWidget(title);

  search_ = new QLineEdit(this);
  search_->setObjectName(u"qpTagSearch"_s);
  search_->setPlaceholderText(u"Search or create a tag"_s);
  search_->setAccessibleName(u"Search or create a tag"_s);  // the hint goes once text is typed
  search_->addAction(ui::Icons::icon(kSearch, 20, &ui::ColorScheme::onSurfaceVariant),
                     QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(false);
  search_->setProperty("qpFilled", true);
  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(24, 0, 24, 0);
  searchRow->addWidget(search_);
  column->addLayout(searchRow);
  connect(search_, &QLineEdit::textChanged, this, &TagPickerPanel::searchChanged);
  connect(search_, &QLineEdit::returnPressed, this, &TagPickerPanel::submit);

  body_ = new QScrollArea(this);
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setFocusPolicy(Qt::NoFocus);
  // The card's colour shows through the list.
  body_->setObjectName(u"qpTagList"_s);
  body_->setStyleSheet(
      u"#qpTagList, #qpTagList > QWidget, #qpTagListBody { background: transparent; }"_s);
  list_ = new QWidget;
  list_->setObjectName(u"qpTagListBody"_s);
  rows_layout_ = new QVBoxLayout(list_);
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  rows_layout_->setSpacing(0);
  // The stretch stays last, since render() inserts from index 0; it takes the spare height, so a
  // short list keeps to the top.
  rows_layout_->addStretch();
  body_->setWidget(list_);
  keeper_ = new ui::FocusKeeper(list_);
  column->addWidget(body_, 1);
  column->addWidget(pickerDivider(0, this));

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(24, 0, 16, 0);
  status_ = mutedText({}, theme.text.bodySmall, this);
  status_->setSingleLine(true);
  footer->addWidget(status_, 1);
  auto* cancel = new QPushButton(u"Cancel"_s, this);
  ui::setButtonVariant(cancel, ui::ButtonVariant::Text);
  connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT finished(false); });
  apply_ = new QPushButton(u"Apply"_s, this);
  apply_->setObjectName(u"qpTagApply"_s);
  ui::setButtonVariant(apply_, ui::ButtonVariant::Filled);
  connect(apply_, &QPushButton::clicked, this, [this] {
    // Colour and choice are both settled at the click and passed by value, so nothing typed or
    // picked during the wait alters them.
    applyChoice(colorForNewTag(), createsOnApply()).detach();
  });
  footer->addWidget(cancel);
  footer->addWidget(apply_);
  column->addLayout(footer);

  subs_ += scope.listen(tagsProvider, [this](const auto&) { render_.request(); });
  // The first fill runs directly and has to come after the widgets it touches exist; later ones
  // are requested through render_.
  render();
  // A sheet keeps the on-screen keyboard down: the panel, not the field, takes the focus first.
  if (!wide) setFocusPolicy(Qt::StrongFocus);
}

TagPickerPanel::~TagPickerPanel() = default;

// The user's own pick comes first, then the checked list, then the mixed one. An id given in both
// lists therefore starts as checked.
TagPickState TagPickerPanel::stateOf(const QString& id) const {
  if (const auto it = changed_.constFind(id); it != changed_.constEnd()) return *it;
  if (initial_.contains(id)) return TagPickState::checked;
  if (partial_.contains(id)) return TagPickState::mixed;
  return TagPickState::unchecked;
}

void TagPickerPanel::toggle(const QString& id) {
  // Picking a row while text is typed shows that the text served as a filter, so Apply will not
  // make a tag of it.
  if (!search_->text().trimmed().isEmpty()) pickedWhileSearching_ = true;
  TagPickState next = TagPickState::checked;
  switch (stateOf(id)) {
    case TagPickState::mixed:
      next = TagPickState::checked;
      break;
    case TagPickState::checked:
      next = TagPickState::unchecked;
      break;
    case TagPickState::unchecked:
      // Only a tag that was given as partial can return to mixed, which lets the user undo a pick
      // on it: mixed, checked, unchecked, mixed. Other tags just alternate between checked and
      // unchecked.
      next = partial_.contains(id) ? TagPickState::mixed : TagPickState::checked;
      break;
  }
  // A tag picked again goes to the end: the answer follows the order picked.
  if (next == TagPickState::checked) changedOrder_.removeAll(id);
  // Checking moves a tag to the end; the other two states leave it where it stands. Checking a,
  // then b, then unchecking and checking a again leaves b, a.
  if (!changedOrder_.contains(id)) changedOrder_.append(id);
  changed_.insert(id, next);
  render_.request();
}

// Gives the order of the answer: initial ids, then partial ones, then the newly picked in the
// order picked. An id from the first two groups keeps its place however often it is toggled:
// initial [a], partial [b] and a picked c give [a, b, c]. The ids do not come from the loaded
// tags, so one without a row is kept too.
QList<QString> TagPickerPanel::knownIds() const {
  QStringList ids = initial_;
  for (const QString& id : partial_)
    if (!initial_.contains(id)) ids.append(id);
  for (const QString& id : changedOrder_)
    if (!initial_.contains(id) && !partial_.contains(id)) ids.append(id);
  ids.removeDuplicates();
  return ids;
}

QStringList TagPickerPanel::where(TagPickState state, const QList<QString>& ids) const {
  QStringList found;
  for (const QString& id : ids)
    if (stateOf(id) == state) found.append(id);
  return found;
}

// An unchecked id is in neither list: initial [a, b] with b unchecked and c picked gives checked
// [a, c] and nothing mixed. The search text has no influence, so tags it hides still count.
TagPickerResult TagPickerPanel::result() const {
  const QList<QString> ids = knownIds();
  return {where(TagPickState::checked, ids), where(TagPickState::mixed, ids)};
}

// Until a swatch is picked, the suggestion depends on the colours already in use, so it may change
// when the tag list does.
QColor TagPickerPanel::colorForNewTag() const {
  if (chosenColor_) return *chosenColor_;
  QStringList used;
  for (const Tag& tag : tagsOf(scope_)) used.append(tag.color);
  return nextPaletteColor(used).color;
}

// Compares trimmed text without regard to case, so " work " offers nothing when "Work" exists.
// With no list at hand there is no name to match, which is why render() also asks for a loaded
// value before showing the tile.
bool TagPickerPanel::createOffered() const {
  const QString query = search_->text().trimmed().toLower();
  if (query.isEmpty()) return false;
  const QList<Tag> tags = tagsOf(scope_);
  return std::none_of(tags.cbegin(), tags.cend(),
                      [&](const Tag& t) { return t.name.toLower() == query; });
}

// With a tag "Work", typing "wor" and pressing Apply creates "wor" first; typing "wor", ticking
// the "Work" row and pressing Apply creates nothing.
bool TagPickerPanel::createsOnApply() const {
  return createOffered() && !pickedWhileSearching_;
}

QString TagPickerPanel::statusText() const {
  int checked = 0;
  int mixed = 0;
  // Goes through the loaded tags, not knownIds(), so an id without a tag in the list is not
  // counted.
  for (const Tag& tag : tagsOf(scope_)) {
    const TagPickState state = stateOf(tag.id);
    if (state == TagPickState::checked) ++checked;
    if (state == TagPickState::mixed) ++mixed;
  }
  QString text = checked == 0   ? u"No tags selected"_s
                 : checked == 1 ? u"1 tag selected"_s
                                : QString::number(checked) + u" tags selected"_s;
  if (mixed > 0) text += u" \u00b7 "_s + QString::number(mixed) + u" unchanged"_s;
  return text;
}

void TagPickerPanel::searchChanged(const QString& text) {
  if (text == lastSearch_) return;
  lastSearch_ = text;
  // The error and the flag below belong to the text they arose with, so a new text drops both.
  createError_.clear();
  pickedWhileSearching_ = false;
  render_.request();
}

// Gives true only once the tag exists and is picked in this panel. An empty or too long name, a
// creation already under way, a failed request or a panel closed meanwhile all give false; a long
// name and a failed request also leave a message for the tile.
Future<bool> TagPickerPanel::create(QColor color) {
  QPointer<TagPickerPanel> self(this);
  const QString name = search_->text().trimmed();
  if (name.isEmpty() || creating_ || !scope_) co_return false;
  if (name.size() > kMaxNameLength) {
    createError_ = u"Tag names can have up to 64 characters."_s;
    render_.request();
    co_return false;
  }
  // Set before the wait, so that a second call is turned away at the top; the render also shows
  // the button busy and disables Apply.
  creating_ = true;
  render_.request();
  auto creating = scope_->notifier(tagsProvider)->create(name, toHex(color));
  // A failure comes back as a value instead of being thrown here, so the code that resets
  // creating_ runs for both outcomes.
  const auto [tag, error] = co_await settled(creating);
  // The panel may have been deleted during the wait, so no member may be touched before this
  // check.
  if (!self) co_return false;
  creating_ = false;
  if (error) {
    bool conflict = false;
    // The type of a stored exception can be seen only by throwing it again. The last handler
    // swallows other types, which describeError then puts into words.
    try {
      std::rethrow_exception(error);
    } catch (const ApiException& e) {
      conflict = e.code() == u"conflict";
    } catch (...) {
    }
    createError_ = conflict ? u"A tag with this name already exists."_s : describeError(error);
    render_.request();
    co_return false;
  }
  // changed_ and changedOrder_ hold the same ids. The check keeps one that is already recorded
  // from entering the order twice.
  if (!changed_.contains(tag->id)) changedOrder_.append(tag->id);
  changed_.insert(tag->id, TagPickState::checked);
  search_->clear();  // also clears the error and the picked-while-searching flag
  chosenColor_.reset();
  render_.request();
  co_return true;
}

// Enter creates a tag when no name equals the text, even if some contain it. When one does, it is
// toggled only if no other name contains the text: "work" toggles "Work" when it stands alone, but
// does nothing when "Homework" exists too.
void TagPickerPanel::submit() {
  const QString query = search_->text().trimmed().toLower();
  if (query.isEmpty()) return;
  const QList<Tag> tags = tagsOf(scope_);
  const bool exact = std::any_of(tags.cbegin(), tags.cend(),
                                 [&](const Tag& t) { return t.name.toLower() == query; });
  if (!exact) {
    create(colorForNewTag()).detach();
    return;
  }
  QStringList containing;
  for (const Tag& t : tags)
    if (t.name.toLower().contains(query)) containing.append(t.id);
  if (containing.size() != 1) return;
  toggle(containing.first());
  // Clearing the text also resets the flag that toggle() has just set.
  search_->clear();
}

// Emits finished(true) only after a wanted tag has been created. If that fails, the panel stays
// open with the choices made so far.
Future<void> TagPickerPanel::applyChoice(QColor color, bool createFirst) {
  QPointer<TagPickerPanel> self(this);
  if (createFirst) {
    auto creating = create(color);
    const bool created = co_await creating;
    if (!created) co_return;
  }
  // The panel may have gone during the wait, and no signal can be sent from it then.
  if (self) Q_EMIT self->finished(true);
}

// Brings the widgets in line with the state. The message, the tile and each row have something to
// compare with what is already shown, and only what differs is rebuilt; this keeps the focus and
// avoids needless work on each keystroke.
void TagPickerPanel::render() {
  if (!scope_) return;
  const ui::Theme& theme = ui::activeTheme();
  const auto value = scope_->read(tagsProvider);
  const QList<Tag> tags = value.current() ? *value.current() : QList<Tag>();
  const QString query = search_->text().trimmed().toLower();
  keeper_->hold();
  // Widgets no longer wanted are gathered here, not deleted on the spot, and handed over together
  // once the new ones stand in the layout.
  QList<QWidget*> leaving;
  const auto drop = [&leaving](auto& widget) {
    if (widget) leaving << widget;
    widget = nullptr;
  };

  // Whatever stands in place of the rows: an error, a progress indicator, the first-tag hint.
  QString message;  // its kind, and an error's own text: another error is shown anew
  // An error or the progress indicator shows only when there is no list; if one is at hand, its
  // rows stay.
  if (!value.current() && value.hasError())
    message = u"error\n"_s + describeError(value.error);
  else if (!value.current())
    message = u"loading"_s;
  else if (tags.isEmpty() && !createOffered())
    message = u"empty"_s;
  if (message != messageLook_) {
    drop(message_);
    messageLook_ = message;
    if (message.startsWith(u"error\n")) {
      // The first 6 characters are the mark "error" and its line break; the rest is the text to
      // show.
      auto* error = new ui::TextLabel(message.sliced(6), theme.text.bodyMedium, list_);
      error->setColor(&ui::ColorScheme::error);
      error->setContentsMargins(24, 8, 24, 8);
      message_ = error;
    } else if (message == u"loading") {
      message_ = new LoadingView(list_);
    } else if (message == u"empty") {
      auto* empty = mutedText(
          u"No tags yet. Type a name above to create your first one. Tags work across all your "
          u"accounts."_s,
          theme.text.bodyMedium, list_);
      empty->setContentsMargins(24, 8, 24, 8);
      message_ = empty;
    }
  }

  // The "New tag" row, made anew only when what it shows changes.
  const QColor newColor = colorForNewTag();
  // Joins all that the tile shows into one text to compare; an empty one means no tile. The text
  // "wor" in #ff0000, with no error and nothing under way, gives the lines "wor", "#ff0000", an
  // empty one and "0". Anything more the tile is to show has to be added here, or it would go
  // stale.
  const QString tileLook = value.current() && createOffered()
                               ? search_->text().trimmed() + u'\n' + newColor.name() + u'\n' +
                                     createError_ + (creating_ ? u"\n1"_s : u"\n0"_s)
                               : QString();
  if (tileLook != tileLook_) {
    drop(createTile_);
    tileLook_ = tileLook;
    if (!tileLook.isEmpty()) createTile_ = createTile(newColor);
  }

  // One row per tag, kept by its id: a toggle changes its row in place, with its focus.
  QHash<QString, QPointer<PickerRow>> kept;
  QList<QWidget*> order;
  if (createTile_) order << createTile_;
  if (value.current())
    for (const Tag& tag : tags) {
      // A tag that is filtered out loses its row but not its state, which is held in changed_ and
      // shown again on the row made later.
      if (!query.isEmpty() && !tag.name.toLower().contains(query)) continue;
      // Taken out of rows_, so that what remains there after the loop is just the rows to drop.
      QPointer<PickerRow> row = rows_.take(tag.id);
      // Name and dot colour are set when a row is built, so a renamed or recoloured tag needs a
      // new one. Dropping sets row to null, and the next line makes its replacement.
      if (row && (row->title() != tag.name || row->property("qpTagColor") != tag.color)) drop(row);
      if (!row) row = tagRow(tag);
      showState(row, tag.id);
      kept.insert(tag.id, row);
      order << row;
    }
  for (QPointer<PickerRow>& gone : rows_) drop(gone);
  rows_ = std::move(kept);
  if (message_) order << message_;
  for (int i = 0; i < order.size(); ++i) {
    rows_layout_->removeWidget(order[i]);
    rows_layout_->insertWidget(i, order[i]);
    // A widget made under a parent that is already visible starts out hidden.
    order[i]->show();
  }
  ui::orderTabsByLayout(this);
  keeper_->replace(leaving);  // one may hold the button whose click led here

  status_->setText(statusText());
  // Set as literal text because the "&" would otherwise be taken as the mark of an Alt key.
  ui::setLiteralText(apply_, createsOnApply() ? u"Create & apply"_s : u"Apply"_s);
  apply_->setEnabled(!creating_);
}

// Built for one state of text, colour, error and progress, and not updated afterwards: render()
// puts a new tile in its place when one of them changes.
QWidget* TagPickerPanel::createTile(const QColor& newColor) {
  const ui::Theme& theme = ui::activeTheme();
  auto* tile = new QWidget(list_);
  tile->setObjectName(u"qpCreateTag"_s);
  auto* tileColumn = new QVBoxLayout(tile);
  tileColumn->setContentsMargins(24, 8, 24, 8);
  tileColumn->setSpacing(6);
  auto* line = new QHBoxLayout;
  line->setSpacing(12);
  line->addWidget(new AccountDot(newColor, 14, tile));
  auto* name = new ui::TextLabel(u"New tag \u201c"_s + search_->text().trimmed() + u"\u201d"_s,
                                 theme.text.bodyLarge.withWeight(QFont::DemiBold), tile);
  line->addWidget(name, 1);
  auto* createButton = new QPushButton(
      ui::Icons::icon(kAdd, 18, &ui::ColorScheme::onSecondaryContainer), u"Create"_s, tile);
  createButton->setObjectName(u"qpCreateTagButton"_s);
  ui::setButtonVariant(createButton, ui::ButtonVariant::Tonal);
  setButtonBusy(createButton, creating_);
  // Uses the colour this tile shows. The returned answer is not needed, since a failure reaches
  // the user through createError_ and the next tile.
  connect(createButton, &QPushButton::clicked, this,
          [this, newColor] { create(newColor).detach(); });
  line->addWidget(createButton);
  tileColumn->addLayout(line);
  auto* swatches = new QHBoxLayout;
  swatches->setSpacing(0);
  const bool touch = !wide_;  // narrow windows are touch layouts
  for (const PaletteColor& colour : qp::palette()) {
    auto* swatch = new Swatch(colour, colour.color == newColor, touch, tile);
    swatch->setObjectName(u"qpSwatch_"_s + colour.name);  // its focus stays on the new tile
    connect(swatch, &QAbstractButton::clicked, this, [this, c = colour.color] {
      // Picking another colour changes the text render() compares, so a new tile appears with that
      // swatch checked.
      chosenColor_ = c;
      render_.request();
    });
    swatches->addWidget(swatch);
  }
  swatches->addStretch();
  tileColumn->addLayout(swatches);
  if (!createError_.isEmpty()) {
    auto* error = new ui::TextLabel(createError_, theme.text.bodySmall, tile);
    error->setObjectName(u"qpCreateTagError"_s);
    error->setColor(&ui::ColorScheme::error);
    tileColumn->addWidget(error);
  }
  return tile;
}

PickerRow* TagPickerPanel::tagRow(const Tag& tag) {
  // The dot is made without a parent; the row's layout gives it one.
  auto* row = new PickerRow(new AccountDot(parseHexColor(tag.color), 14), tag.name, QString(),
                            list_);
  row->setProperty("qpTagId", tag.id);
  // Read back by render() to notice that a tag's colour has changed.
  row->setProperty("qpTagColor", tag.color);
  row->setProperty("qpFocusKey", QString(u"tag_"_s + tag.id));
  // Reached with Tab, but a click leaves the focus in the search field, to go on typing.
  row->setFocusPolicy(Qt::TabFocus);
  auto* box = new QCheckBox(row);
  box->setTristate(partial_.contains(tag.id));
  box->setFocusPolicy(Qt::NoFocus);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);  // the row toggles
  row->setTrailing(box);
  connect(row, &QAbstractButton::clicked, this, [this, row, id = tag.id] {
    // A tap leaves the focus with the search field (the overlay took it on the press), a key
    // with the row.
    if (!row->hasFocus()) search_->setFocus(Qt::MouseFocusReason);
    toggle(id);
  });
  return row;
}

// Run for each row shown on each render. The check box is only an indicator: it takes neither
// mouse nor focus, and its mark comes from stateOf().
void TagPickerPanel::showState(PickerRow* row, const QString& id) const {
  const TagPickState state = stateOf(id);
  row->setSubtitle(state == TagPickState::mixed ? u"On some of the selected messages"_s
                                                : QString());
  row->setAccessibleDescription(state == TagPickState::checked ? u"Checked"_s
                                : state == TagPickState::mixed ? u"Mixed"_s
                                                               : u"Not checked"_s);
  if (auto* box = row->findChild<QCheckBox*>())
    box->setCheckState(state == TagPickState::checked  ? Qt::Checked
                       : state == TagPickState::mixed ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
}

// Opens a dialog in wide layouts and a bottom sheet in the others. The future gives nullopt when
// the user cancels or dismisses it, and otherwise both lists, even if nothing was changed.
Future<std::optional<TagPickerResult>> showBulkTagPicker(QWidget* context, state::Scope& scope,
                                                         const QStringList& initial,
                                                         const QStringList& partial) {
  const bool wide = isWideLayout(context);
  auto* panel = new TagPickerPanel(scope, initial, partial, wide);
  // Shared by the two callbacks: the first stores the answer while the panel is there, the second
  // reads it after closing, without needing the panel.
  auto answer = std::make_shared<std::optional<TagPickerResult>>();
  // Empty until the overlay is shown below. The handler is connected before that, so it holds the
  // shared pointer, not a copy of the handle.
  auto handle = std::make_shared<ui::OverlayHandle>();
  QObject::connect(panel, &TagPickerPanel::finished, panel, [panel, answer, handle](bool applied) {
    // Taken before close(), since the panel may not outlive its overlay.
    if (applied) *answer = panel->result();
    handle->close(applied ? kApply : ui::kDismissed);
  });
  if (wide) {
    panel->setMaximumSize(420, 560);
    // Asks for the full size but leaves 48 pixels of the window free: a window 500 high gives a
    // minimum height of 452, one of 608 or more gives 560.
    panel->setMinimumWidth(std::min(420, context ? context->window()->width() - 48 : 420));
    panel->setMinimumHeight(std::min(560, context ? context->window()->height() - 48 : 560));
    ui::DialogSpec spec;
    spec.content = panel;
    spec.maxMessageWidth = 420;
    *handle = ui::showDialog(context, std::move(spec));
  } else {
    const int windowHeight = context ? context->window()->height() : 600;
    // At most 85 percent of the window: 680 of 800 pixels, or 510 when there is no context to
    // measure.
    panel->setMaximumHeight(windowHeight * 85 / 100);
    *handle = ui::showBottomSheet(context, panel);
  }
  if (wide) panel->searchField()->setFocus();
  return handle->closed().then([answer, handle](int result) -> std::optional<TagPickerResult> {
    if (result != kApply) return std::nullopt;
    return *answer;
  });
}

// With no partial ids no tag can become mixed, so the checked list is the whole answer. An empty
// list means that no tag was left checked on Apply, while nullopt means that nothing was applied.
Future<std::optional<QStringList>> showTagPicker(QWidget* context, state::Scope& scope,
                                                 const QStringList& selected) {
  auto asking = showBulkTagPicker(context, scope, selected, {});
  return asking.then([](const std::optional<TagPickerResult>& result) -> std::optional<QStringList> {
    if (!result) return std::nullopt;
    return result->checked;
  });
}

Future<std::optional<QSet<QString>>> showTagPicker(QWidget* context, state::Scope& scope,
                                                   const QSet<QString>& selected) {
  QStringList ids(selected.cbegin(), selected.cend());
  // A QSet has no fixed order; sorting hands the panel the same list for the same set.
  ids.sort();
  auto asking = showTagPicker(context, scope, ids);
  return asking.then([](const std::optional<QStringList>& chosen) -> std::optional<QSet<QString>> {
    if (!chosen) return std::nullopt;
    return QSet<QString>(chosen->cbegin(), chosen->cend());
  });
}

}  // namespace qp
