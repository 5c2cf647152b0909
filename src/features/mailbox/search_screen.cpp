/*
 * Runs the search page around two texts: the one being typed in the field and the submitted one
 * from the route. submit() remembers a text and navigates; setRouteState() turns the route's text
 * into resultsQuery_, which decides whether renderBody() builds the result list or the recent
 * searches. Typing, focus changes and account or tag updates request suggestionsRender_, and
 * changes of the stored searches request recentRender_. The selection, shared through the scope,
 * decides in placeTop() between the header and the selection bar.
 */
#include "features/mailbox/search_screen.h"

#include "core/pickers/date_picker.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/local_state.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/widgets/components.h"
#include "core/widgets/navigation_drawer.h"
#include "features/mailbox/connection_banner.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/list_texts.h"
#include "features/mailbox/list_view.h"
#include "features/mailbox/recent_searches.h"
#include "features/mailbox/search_focus.h"
#include "features/mailbox/selection_bar.h"
#include "platform/router/router.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QAction>
#include <algorithm>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr ui::Icon kHistory = static_cast<ui::Icon>(0xe889);
constexpr ui::Icon kCalendar = static_cast<ui::Icon>(0xe935);
// A chip of 32 with the row's margins of 8 above and below makes 8 + 32 + 8 = 48, so these sizes
// change together.
constexpr int kStripHeight = 48;
constexpr int kStripAnimationMs = 150;
constexpr int kChipHeight = 32;
// The answers the date dialog closes with; pickDate() goes on only for kPickerOk.
constexpr int kPickerCancel = 0;
constexpr int kPickerOk = 1;
// The search page's icon buttons keep the style's size.
const ui::IconButtonLook kSearchButton{.size = 0, .pointing = true};

// Gives an empty T when the provider holds no current value, so the suggestions can be made
// without waiting for accounts or tags or handling their errors.
template <class T, class P>
T currentOr(state::Scope& scope, const P& provider) {
  const auto held = scope.read(provider);
  const T* value = held.current();
  return value ? *value : T{};
}

}  // namespace

RecentSearchRow::RecentSearchRow(const QString& text, QWidget* parent)
    : QAbstractButton(parent), search_(text) {
  setText(ui::literalMnemonic(text));
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  remove_ = ui::iconButton(ui::Icon::Close, u"Remove from recent searches"_s, this, kSearchButton);
  remove_->setObjectName(u"removeRecentSearch"_s);
}

QAbstractButton* RecentSearchRow::removeButton() const {
  return remove_;
}

QSize RecentSearchRow::sizeHint() const {
  return {240, 48};
}

// The row has no layout, so the button is placed by hand, 8 from the right edge and centred in the
// height. paintEvent() reads its left edge to know where the text must end.
void RecentSearchRow::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  const QSize size = remove_->sizeHint();
  remove_->setGeometry(width() - 8 - size.width(), (height() - size.height()) / 2, size.width(),
                       size.height());
}

void RecentSearchRow::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::activeTheme();
  QPainter p(this);
  if (isDown() || underMouse() || hasFocus())
    p.fillRect(rect(), ui::withAlpha(theme.colors.onSurface, isDown() ? 0.12 : 0.08));
  const int icon = 24;
  p.drawPixmap(
      QPoint(16, (height() - icon) / 2),
      ui::Icons::pixmap(kHistory, icon, theme.colors.onSurfaceVariant, devicePixelRatioF()));
  // The text starts at 16 + 24 + 16 = 56 and ends 8 before the button. The max() keeps the width
  // from going negative in a very narrow row.
  const int left = 16 + icon + 16;
  const QRect box(left, 0, std::max(0, remove_->geometry().left() - 8 - left), height());
  p.setFont(theme.text.bodyLarge.font);
  p.setPen(theme.colors.onSurface);
  // Plain text: a stored search is never markup.
  p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             p.fontMetrics().elidedText(search_, Qt::ElideRight, box.width()));
}

SearchScreen::SearchScreen(state::Scope& scope, std::optional<QString> q, QWidget* parent)
    : QWidget(parent), scope_(scope), q_(std::move(q)) {
  setObjectName(u"searchScreen"_s);
  const QString submittedText = submitted();
  // Set before renderBody() runs below, which chooses the body by it.
  if (!submittedText.isEmpty()) resultsQuery_ = searchQueryFor(submittedText);

  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);

  auto* header = header_ = new QWidget(this);
  header->setObjectName(u"searchHeader"_s);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 8, 16, 8);
  row->setSpacing(8);
  navigation_ = qp::navigationButton(header);
  row->addWidget(navigation_);
  back_ = ui::iconButton(ui::Icon::ArrowBack, u"Back"_s, header, kSearchButton);
  back_->setObjectName(u"searchBack"_s);
  row->addWidget(back_);
  field_ = new QLineEdit(q_.value_or(QString()), header);
  field_->setObjectName(u"searchField"_s);
  field_->setPlaceholderText(u"Search all mail"_s);
  field_->setAccessibleName(u"Search all mail"_s);
  field_->addAction(ui::Icons::icon(ui::Icon::Search, 20, &ui::ColorScheme::onSurfaceVariant),
                    QLineEdit::LeadingPosition);
  field_->setMinimumHeight(40);
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  clear_ = ui::iconButton(ui::Icon::Close, u"Clear search"_s, header, kSearchButton);
  clear_->setObjectName(u"searchClear"_s);
  // The field got its text before textChanged is connected further down, so the first visibility
  // is set by hand.
  clear_->setVisible(!field_->text().isEmpty());
  row->addWidget(clear_);
  column_->addWidget(header);

  column_->addWidget(new ConnectionBanner(scope_, this));

  strip_ = new QWidget(this);
  strip_->setObjectName(u"suggestionStrip"_s);
  auto* stripColumn = new QVBoxLayout(strip_);
  stripColumn->setContentsMargins(0, 0, 0, 0);
  stripScroll_ = new QScrollArea(strip_);
  stripScroll_->setFrameShape(QFrame::NoFrame);
  stripScroll_->setFocusPolicy(Qt::NoFocus);
  stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row is only 48 high: no scroll bar; the wheel moves it sideways instead.
  stripScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stripScroll_->viewport()->installEventFilter(this);
  stripScroll_->setWidgetResizable(true);
  stripScroll_->viewport()->setAutoFillBackground(false);
  stripColumn->addWidget(stripScroll_);
  // Starts closed; renderSuggestions() gives the strip its height when there are chips.
  strip_->setFixedHeight(0);
  stripHeight_ = new QVariantAnimation(this);
  stripHeight_->setDuration(kStripAnimationMs);
  stripHeight_->setEasingCurve(QEasingCurve::OutCubic);
  connect(stripHeight_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { strip_->setFixedHeight(value.toInt()); });
  column_->addWidget(strip_);

  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    suggestionsRender_.request();
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] { submit(field_->text()); });
  // Empties the field only. The route is untouched, so the results shown stay until something else
  // is submitted.
  connect(clear_, &QToolButton::clicked, this, [this] {
    field_->clear();
    field_->setFocus(Qt::OtherFocusReason);
  });
  // A later turn: going back removes this page.
  connect(
      back_, &QToolButton::clicked, this, [this] { back(); }, Qt::QueuedConnection);

  // A failed load asks for the chips again too, so they follow whatever value the provider still
  // holds.
  const auto suggest = [this](const auto&) { suggestionsRender_.request(); };
  const auto failed = [this](std::exception_ptr) { suggestionsRender_.request(); };
  subs_ += scope_.listen(accountsProvider, suggest, false, failed);
  subs_ += scope_.listen(tagsProvider, suggest, false, failed);
  subs_ += scope_.listen(recentSearchesProvider, [this](const auto&) { recentRender_.request(); });
  // The value at opening is no request; each change is one.
  subs_ += scope_.listen(searchFocusRequestProvider, [this](const auto&) {
    // Under the selection bar the field is hidden: what is typed there would go unseen.
    if (!field_->isVisibleTo(this)) return;
    field_->setFocus(Qt::ShortcutFocusReason);
    placeCursorAtEnd();
  });

  subs_ += scope_.listen(selectionProvider, [this](const auto&) { placeTop(); });

  renderSuggestions();
  renderBody();
  placeTop();
}

SearchScreen::~SearchScreen() = default;

// A route with an empty "q" gives an empty string, not none; submitted() treats both as no search.
std::optional<QString> SearchScreen::qOf(const nav::RouteState& state) {
  const auto found = state.query.constFind(u"q"_s);
  if (found == state.query.cend()) return std::nullopt;
  return *found;
}

QAbstractButton* SearchScreen::backButton() const {
  return back_;
}

QAbstractButton* SearchScreen::navigationButton() const {
  return navigation_;
}

MessageListView* SearchScreen::results() const {
  return results_;
}

QAbstractButton* SearchScreen::clearButton() const {
  return clear_;
}

QList<QAbstractButton*> SearchScreen::suggestionChips() const {
  QList<QAbstractButton*> out;
  // The guarded pointers turn null when their widget is deleted; those are left out.
  for (const auto& chip : chips_)
    if (chip) out.append(chip);
  return out;
}

QList<RecentSearchRow*> SearchScreen::recentRows() const {
  QList<RecentSearchRow*> out;
  for (const auto& row : recent_)
    if (row) out.append(row);
  return out;
}

void SearchScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitNavigationButton(navigation_);
}

void SearchScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown many times, but only the first time may it take the focus. Opened with a
  // submitted search, it leaves the focus alone.
  if (focusedOnce_) return;
  focusedOnce_ = true;
  if (submitted().isEmpty()) field_->setFocus(Qt::OtherFocusReason);
}

bool SearchScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == stripScroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // The axis with the larger movement wins, so sideways gestures work as well as a plain wheel.
    // A usual wheel notch is 120, which moves the strip by 60: a delta of +120 takes a bar at 100
    // back to 40. Returning true keeps the scroll area from handling the event again.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = stripScroll_->horizontalScrollBar();
    bar->setValue(bar->value() - step / 2);
    return true;
  }
  // Focus that leaves a chip may have left the strip and the field altogether, so whether the
  // chips still show is decided anew.
  if (event->type() == QEvent::FocusOut && watched != field_ &&
      watched->objectName() == u"suggestionChip")
    suggestionsRender_.request();
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape gives up the focus but keeps the typed text; returning true ends the key's handling
      // here.
      field_->clearFocus();
      return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      suggestionsRender_.request();
  }
  return QWidget::eventFilter(watched, event);
}

void SearchScreen::setRouteState(const nav::RouteState& state) {
  const std::optional<QString> previous = q_;
  q_ = qOf(state);
  const QString text = q_.value_or(QString());
  // Needs both a changed route and a different text, so a repeated route does not wipe what is
  // being typed. After submitting "ada " the route holds "ada", and the field is rewritten to
  // match.
  if (q_ != previous && text != field_->text()) {
    field_->setText(text);
    placeCursorAtEnd();
  }
  const QString submittedText = submitted();
  const std::optional<MessageQuery> next =
      submittedText.isEmpty() ? std::nullopt : std::optional(searchQueryFor(submittedText));
  // Compares the queries made from trimmed texts: going from "ada" to " ada" keeps the list that
  // is already built.
  if (next != resultsQuery_) {
    resultsQuery_ = next;
    renderBody();
    // The bar belongs to the results it was made for.
    if (bar_) {
      // deleteLater() leaves the bar alive until control is back in the event loop, so it is
      // hidden first. Clearing bar_ keeps placeTop() from passing on the old one.
      bar_->hide();
      bar_->deleteLater();
      bar_ = nullptr;
    }
    placeTop();
  }
  suggestionsRender_.request();
}

bool SearchScreen::canLeave() const {
  return scope_.read(selectionProvider).isEmpty();
}

// Clearing the selection makes canLeave() true, so the next attempt can leave; the selection
// listener then runs placeTop().
void SearchScreen::leaveRefused() {
  scope_.notifier(selectionProvider)->clear();
}

void SearchScreen::placeTop() {
  // The selection lives in the scope, not in this page, so it may hold messages while no results
  // are shown. Without a query this stays false, and the empty MessageQuery below is only a
  // filler.
  const bool selecting = resultsQuery_ && !scope_.read(selectionProvider).isEmpty();
  placeSelectionBar(bar_, scope_, resultsQuery_.value_or(MessageQuery{}), column_, header_,
                    selecting);
}

void SearchScreen::placeCursorAtEnd() {
  field_->setCursorPosition(int(field_->text().size()));
}

// Does not build the results itself: they come when the new route reaches setRouteState(). A text
// such as " from:ada " is stored and routed as "from:ada". A blank one is not stored and goes to
// the search route without a text, which brings the recent searches back.
void SearchScreen::submit(const QString& text) {
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty()) scope_.notifier(recentSearchesProvider)->add(trimmed);
  field_->clearFocus();
  scope_.read(routerProvider)
      ->go(Routes::search(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed)));
}

// An operator that needs a date asks for it first and leaves the field as it is until a day is
// confirmed. Of the others, a complete suggestion is submitted at once, while an incomplete one
// waits in the focused field for the rest.
void SearchScreen::choose(const SearchSuggestion& suggestion) {
  if (suggestion.dateKey) {
    pickDate(suggestion).detach();
    return;
  }
  field_->setText(suggestion.text);
  placeCursorAtEnd();
  if (suggestion.complete)
    submit(suggestion.text);
  else
    field_->setFocus(Qt::OtherFocusReason);
}

// The suggestion is taken by value because the coroutine outlives the call: a reference to the
// caller's object could dangle once co_await suspends.
Future<void> SearchScreen::pickDate(SearchSuggestion suggestion) {
  const QDate today = QDate::currentDate();
  auto* calendar = new DatePicker(today);
  calendar->setObjectName(u"searchDatePicker"_s);
  // The range follows the current year: in 2030 it runs from the first day of 2000 to the last day
  // of 2031.
  calendar->setMinimumDate(QDate(today.year() - 30, 1, 1));
  calendar->setMaximumDate(QDate(today.year() + 1, 12, 31));
  calendar->setSelectedDate(today);
  // The calendar may be gone by the time the answer arrives, so the chosen day is kept outside it.
  // It starts as today, because confirming without touching the calendar sends no
  // selectionChanged.
  auto picked = std::make_shared<QDate>(calendar->selectedDate());
  connect(calendar, &QCalendarWidget::selectionChanged, calendar,
          [calendar, picked] { *picked = calendar->selectedDate(); });
  ui::DialogSpec spec;
  spec.title = *suggestion.dateKey == u"before" ? u"Mail before"_s : u"Mail after"_s;
  spec.content = calendar;
  spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kPickerCancel},
                  {u"OK"_s, ui::ButtonVariant::Text, kPickerOk, true}};
  const ui::OverlayHandle dialog = ui::showDialog(this, std::move(spec));
  // Return (or a double click) on a day takes it, as OK does.
  connect(calendar, &QCalendarWidget::activated, calendar, [dialog] { dialog.close(kPickerOk); });
  auto closing = dialog.closed();
  const int answer = co_await guarded(this, closing);
  // The lines below use the field and the router, so they must not run for a page that is no
  // longer mounted, even if the answer was OK.
  if (answer != kPickerOk || !nav::isMounted(this)) co_return;
  const QString text = suggestion.text + searchDate(*picked) + u' ';
  field_->setText(text);
  placeCursorAtEnd();
  submit(text);
}

// The last location is used only if it names a list; with none stored, or another kind of page,
// the way back ends in the inbox.
void SearchScreen::back() {
  const std::optional<QString> last = scope_.read(prefsProvider).lastLocation;
  scope_.read(routerProvider)->go(last && Routes::isList(*last) ? *last : Routes::inbox);
}

QList<SearchSuggestion> SearchScreen::currentSuggestions() const {
  // Tab from the field onto a chip keeps the chips: they are reachable by keyboard.
  QWidget* focus = QApplication::focusWidget();
  const bool onChip = focus && std::any_of(chips_.cbegin(), chips_.cend(),
                                           [focus](const auto& chip) { return chip == focus; });
  // Before a search the suggestions show wherever the focus is. Once a text is submitted, they
  // show only while the field or one of the chips has the focus.
  if (!field_->hasFocus() && !onChip && !submitted().isEmpty()) return {};
  return searchSuggestions(field_->text(), currentOr<QList<Account>>(scope_, accountsProvider),
                           currentOr<QList<Tag>>(scope_, tagsProvider));
}

void SearchScreen::renderSuggestions() {
  const QList<SearchSuggestion> next = currentSuggestions();
  // Keeping the widgets when nothing changed also keeps the strip's scroll position and the focus
  // of a chip. The second test makes sure that chips_ agrees with the list on being empty.
  if (next == shownSuggestions_ && !chips_.isEmpty() == !next.isEmpty()) return;
  shownSuggestions_ = next;
  // Emptied before setWidget() below deletes the old row with its chips. The focus test in
  // currentSuggestions() needed the old chips, so it had to come first.
  chips_.clear();
  auto* row = new QWidget;
  row->setAutoFillBackground(false);
  auto* chips = new QHBoxLayout(row);
  chips->setContentsMargins(16, 8, 16, 8);
  chips->setSpacing(8);
  for (const SearchSuggestion& suggestion : next) {
    auto* chip = new QPushButton(ui::literalMnemonic(suggestion.label), row);
    chip->setProperty("qpVariant", u"outlined"_s);
    chip->setObjectName(u"suggestionChip"_s);
    chip->setCursor(Qt::PointingHandCursor);
    // The buttons' own rule asks for 40: a chip is smaller, so the row stays 48 high.
    chip->setStyleSheet(
        u"QPushButton { min-height: %1px; max-height: %1px; border-radius: %2px;"
        u" padding: 0 12px; }"_s.arg(kChipHeight)
            .arg(kChipHeight / 2));
    // A click leaves the focus in the field, where the user goes on typing.
    chip->setFocusPolicy(Qt::TabFocus);
    chip->installEventFilter(this);
    if (suggestion.dateKey) {
      ui::setButtonIcon(chip, kCalendar, 18, &ui::ColorScheme::primary);
    }
    // A later turn: choosing rebuilds this strip.
    connect(
        chip, &QPushButton::clicked, this, [this, suggestion] { choose(suggestion); },
        Qt::QueuedConnection);
    chips->addWidget(chip);
    chips_.append(chip);
  }
  chips->addStretch(1);
  stripScroll_->setWidget(row);  // deletes the row before
  stripScroll_->horizontalScrollBar()->setValue(0);
  // Made after the results, the chips would join the end of the Tab order, and Tab from the
  // field would reach the results first and hide the chips of a submitted search on its way.
  QWidget* before = field_;
  for (const auto& chip : std::as_const(chips_)) {
    QWidget::setTabOrder(before, chip);
    before = chip;
  }

  const int target = next.isEmpty() ? 0 : kStripHeight;
  // Stopped so that a running animation cannot go on towards the old height. The next one starts
  // from the height reached so far: a strip caught at 20 while opening closes from 20 to 0 without
  // a jump.
  stripHeight_->stop();
  if (strip_->height() == target) return;
  stripHeight_->setStartValue(strip_->height());
  stripHeight_->setEndValue(target);
  // On a page that is not visible, as in the constructor, the strip takes its height without
  // moving.
  if (isVisible())
    stripHeight_->start();
  else
    strip_->setFixedHeight(target);
}

void SearchScreen::renderBody() {
  // Deleted at once, which also takes the old body out of column_, so the new one can be added in
  // its place at the end. On the first call body_ is null and this does nothing.
  delete body_;
  results_ = nullptr;
  recent_.clear();
  clearRecent_ = nullptr;
  if (resultsQuery_) {
    auto* list = new MessageListView(scope_, *resultsQuery_, emptyListText(*resultsQuery_), {},
                                     nullptr, this);
    list->setObjectName(u"searchResults"_s);
    results_ = list;
    body_ = list;
  } else {
    auto* recent = new QWidget(this);
    recent->setObjectName(u"recentSearches"_s);
    auto* column = new QVBoxLayout(recent);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = recent;
    // body_ and its layout must exist by now: renderRecent() fills that layout and returns early
    // when body_ is null.
    renderRecent();
  }
  column_->addWidget(body_, 1);
}

void SearchScreen::renderRecent() {
  // A render requested before a search may run after the results have replaced the list. The body
  // is then a MessageListView, and the cast below would be wrong for it.
  if (resultsQuery_ || !body_) return;
  auto* column = static_cast<QVBoxLayout*>(body_->layout());
  // takeAt() hands over the item without deleting anything, and deleting a layout item does not
  // delete its widget, so both are deleted here.
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  recent_.clear();
  clearRecent_ = nullptr;
  const QStringList searches = scope_.read(recentSearchesProvider);
  if (searches.isEmpty()) {
    column->addWidget(new EmptyState(
        ui::Icon::Search, u"Search all accounts"_s,
        u"Find mail by sender, subject or text. Operators like from:, has:attachment or tag: "
        u"narrow it down."_s,
        nullptr, body_));
    return;
  }
  const ui::Theme& theme = ui::activeTheme();
  auto* list = new QScrollArea(body_);
  list->setFrameShape(QFrame::NoFrame);
  list->setFocusPolicy(Qt::NoFocus);
  list->setWidgetResizable(true);
  list->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 8, 0, 8);
  rows->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setContentsMargins(16, 0, 8, 0);
  auto* title = new ui::TextLabel(u"Recent searches"_s, theme.text.titleSmall, content);
  title->setSingleLine(true);
  title->setColor(&ui::ColorScheme::onSurfaceVariant);
  title->setAccessibleName(u"Recent searches"_s);
  ui::setAccessibleRole(title, QAccessible::Heading);
  head->addWidget(title, 1, Qt::AlignVCenter);
  auto* clearAll = new QPushButton(u"Clear"_s, content);
  clearAll->setObjectName(u"clearRecentSearches"_s);
  clearAll->setProperty("qpVariant", u"text"_s);
  clearAll->setCursor(Qt::PointingHandCursor);
  connect(clearAll, &QPushButton::clicked, this,
          [this] { scope_.notifier(recentSearchesProvider)->clear(); });
  head->addWidget(clearAll);
  rows->addLayout(head);
  clearRecent_ = clearAll;

  for (const QString& search : searches) {
    auto* line = new RecentSearchRow(search, content);
    // Queued, as is the remove button's connection below: both change the stored searches, which
    // leads to renderRecent() deleting the rows, and a row must not be deleted while its own click
    // is still being handled.
    connect(
        line, &QAbstractButton::clicked, this,
        [this, search] {
          field_->setText(search);
          submit(search);
        },
        Qt::QueuedConnection);
    connect(
        line->removeButton(), &QAbstractButton::clicked, this,
        [this, search] { scope_.notifier(recentSearchesProvider)->remove(search); },
        Qt::QueuedConnection);
    rows->addWidget(line);
    recent_.append(line);
  }
  // Takes up the spare height, so that a few rows stay together at the top.
  rows->addStretch(1);
  // `content` had no parent until now; from here the scroll area owns it and deletes it with the
  // rows.
  list->setWidget(content);
  column->addWidget(list);
}

}  // namespace qp
