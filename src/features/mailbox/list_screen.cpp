/*
 * Builds the page of a message list: a title, a header with its actions, strips of notices, and
 * the rows. The route's query stays fixed, while a second, effective query is derived from it and
 * the inbox account filter; the title follows the first, the rows and bulk actions the second.
 * Provider listeners do not touch widgets themselves but request a render, which either swaps the
 * list, header and selection bar for new ones or just updates the empty text. The strips outlive
 * such a swap. Escape and Back clear a selection before they do anything else.
 */
#include "features/mailbox/list_screen.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/settings_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/navigation_drawer.h"
#include "core/widgets/shortcuts_help.h"
#include "features/mailbox/account_chips.h"
#include "features/mailbox/connection_banner.h"
#include "features/mailbox/context_menu.h"
#include "features/mailbox/list_queries.h"
#include "features/mailbox/list_view.h"
#include "features/mailbox/selection_bar.h"
#include "features/mailbox/trash.h"
#include "features/mailbox/trash_banner.h"
#include "platform/router/router.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

constexpr ui::Icon kDeleteSweep = static_cast<ui::Icon>(0xe16c);

// Room around a boxed strip, so its rounded box does not touch the window's edges; shown and
// hidden with the strip, which knows when it has something to say.
class StripSlot final : public QWidget {
 public:
  explicit StripSlot(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 4);
    // Fixed in height, so the column gives spare space to the rows and not to the slot.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  // `strip` is made with this slot as its parent, so it never shows as a window of its own.
  QWidget* hold(QWidget* strip) {
    strip_ = strip;
    layout()->addWidget(strip);
    // isHidden() tells whether the strip itself was hidden; isVisible() would also be false just
    // because the page is not on screen yet, and the slot would start closed.
    setVisible(!strip->isHidden());
    strip->installEventFilter(this);
    return strip;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == strip_) {
      // The ToParent events arrive even while the slot is hidden. A plain Show event would not, as
      // a child of a hidden parent is not shown, so a closed slot could never open again.
      if (event->type() == QEvent::ShowToParent) show();
      if (event->type() == QEvent::HideToParent) hide();
    }
    // Events are only observed here; the strip still receives them.
    return QWidget::eventFilter(watched, event);
  }

 private:
  QWidget* strip_ = nullptr;
};

QIcon menuIcon(ui::Icon icon) {
  return ui::Icons::icon(icon, 20, &ui::ColorScheme::onSurfaceVariant);
}

// The loaded items of a list, none while it has no value.
QStringList loadedIdsOf(state::Scope& scope, const MessageQuery& query) {
  QStringList ids;
  const auto value = scope.read(messageListProvider(query));  // kept: current() points into it
  if (const MessageListState* list = value.current())
    for (const MessageSummary& m : list->items) ids.append(m.id);
  return ids;
}

// The account whose name and colour may stand for the list: only for an inbox without a tag and
// with exactly one account id. An inbox of two accounts, or the unread view of one, gives none and
// keeps its general title.
std::optional<QString> singleAccountId(const MessageQuery& query) {
  if (query.tagId || query.view != MailView::inbox || query.accountIds.size() != 1)
    return std::nullopt;
  return *query.accountIds.cbegin();
}

}  // namespace

// The switch has no default, so compiler warnings can point out a view added to the enum without a
// title; a value outside the cases falls through to "Inbox".
QString viewTitle(MailView view) {
  switch (view) {
    case MailView::inbox:
      return u"Inbox"_s;
    case MailView::pinned:
      return u"Pinned"_s;
    case MailView::flagged:
      return u"Flagged"_s;
    case MailView::unread:
      return u"Unread"_s;
    case MailView::snoozed:
      return u"Snoozed"_s;
    case MailView::sent:
      return u"Sent"_s;
    case MailView::drafts:
      return u"Drafts"_s;
    case MailView::archive:
      return u"Archive"_s;
    case MailView::all:
      return u"All mail"_s;
    case MailView::junk:
      return u"Spam"_s;
    case MailView::trash:
      return u"Recently deleted"_s;
  }
  return u"Inbox"_s;
}

// ---------------------------------------------------------------------------------------------
// Title

ListTitle::ListTitle(state::Scope& scope, MessageQuery query, QWidget* parent)
    : QWidget(parent), scope_(scope), query_(std::move(query)) {
  setObjectName(u"listTitle"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(10);
  // Tag and account names come from the server: plain text only.
  label_ = new ui::TextLabel(QString(), ui::activeTheme().text.titleLarge, this);
  label_->setObjectName(u"listTitleText"_s);
  label_->setSingleLine(true);
  label_->setColor(&ui::ColorScheme::onSurface);
  // Ignored width lets a long tag or account name shrink with the bar instead of forcing a minimum
  // width on the page.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  ui::setAccessibleRole(label_, QAccessible::Heading);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  // Listens to the same source render() reads, tag first and then account. A general view title is
  // constant and needs no listener. subs_ is the last member declared, so it is destroyed first
  // and no callback can reach a render_ that is already gone.
  if (query_.tagId)
    subs_ += scope_.listen(tagByIdProvider(*query_.tagId), [this](const auto&) {
      render_.request();
    });
  else if (const auto account = singleAccountId(query_))
    subs_ += scope_.listen(accountByIdProvider(*account), [this](const auto&) {
      render_.request();
    });
  // Called directly, so text() and dotColor() have their answers as soon as the constructor
  // returns.
  render();
}

// Fills in the name and the dot from the current tag or account. While that record cannot be
// found, a generic word stands in and there is no dot.
void ListTitle::render() {
  QString text;
  std::optional<QColor> dot;
  if (query_.tagId) {
    const std::optional<Tag> tag = scope_.read(tagByIdProvider(*query_.tagId));
    text = tag ? tag->name : u"Tag"_s;
    if (tag) dot = parseHexColor(tag->color);
  } else if (const auto id = singleAccountId(query_)) {
    const std::optional<Account> account = scope_.read(accountByIdProvider(*id));
    text = account ? account->label : u"Account"_s;
    if (account) dot = parseHexColor(account->color);
  } else {
    text = viewTitle(query_.view);
  }
  label_->setText(text);
  label_->setAccessibleName(text);
  // The dot is replaced only when its colour changed, appeared or went away; a mere rename leaves
  // the widget alone.
  if (dotColor() != dot) {
    delete dot_;
    // Cleared at once, because without a new colour nothing else is assigned and dotColor() would
    // read a deleted widget.
    dot_ = nullptr;
    if (dot) {
      dot_ = new AccountDot(*dot, 12, this);
      dot_->setFixedSize(12, 12);
      static_cast<QHBoxLayout*>(layout())->insertWidget(0, dot_, 0, Qt::AlignVCenter);
    }
  }
}

QString ListTitle::text() const {
  return label_->text();
}

std::optional<QColor> ListTitle::dotColor() const {
  if (!dot_) return std::nullopt;
  // The cast holds because render() is the one place that sets dot_, and it makes an AccountDot.
  return static_cast<AccountDot*>(dot_)->color();
}

// ---------------------------------------------------------------------------------------------
// Header

ListHeader::ListHeader(state::Scope& scope, MessageQuery query, MessageQuery effectiveQuery,
                       std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      query_(std::move(query)),
      effective_(std::move(effectiveQuery)),
      onRefresh_(std::move(onRefresh)) {
  setObjectName(u"listHeader"_s);
  setFixedHeight(64);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(0);
  navigation_ = qp::navigationButton(this);
  row->addWidget(navigation_);
  // Takes the route's query, not the effective one: a unified inbox filtered down to one account
  // still reads "Inbox", where the effective query would turn the title into that account's name.
  title_ = new ListTitle(scope_, query_, this);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);

  // Made for the trash view alone; elsewhere emptyTrash_ stays null, which render() checks and
  // callers of emptyTrashButton() must expect.
  if (query_.view == MailView::trash) {
    emptyTrash_ = ui::iconButton(kDeleteSweep, u"Empty Recently deleted"_s, this);
    emptyTrash_->setObjectName(u"emptyTrash"_s);
    connect(emptyTrash_, &QToolButton::clicked, this,
            [this] { confirmEmptyTrash(this, scope_).detach(); });
    row->addWidget(emptyTrash_);
    // A failed load asks for a render too, so the button's state is worked out again after an
    // error as well as after a value.
    subs_ += scope_.listen(
        countsProvider, [this](const auto&) { render_.request(); }, false,
        [this](std::exception_ptr) { render_.request(); });
  }
  search_ = ui::iconButton(ui::Icon::Search, u"Search"_s, this);
  search_->setObjectName(u"search"_s);
  // A new location, not a page on top of the list.
  connect(search_, &QToolButton::clicked, this,
          [this] { scope_.read(routerProvider)->go(Routes::search()); });
  row->addWidget(search_);
  refresh_ = ui::iconButton(ui::Icon::Refresh, u"Refresh"_s, this);
  refresh_->setObjectName(u"refresh"_s);
  connect(refresh_, &QToolButton::clicked, this, [this] { onRefresh_(); });
  row->addWidget(refresh_);
  more_ = ui::iconButton(ui::Icon::MoreVert, u"More options"_s, this);
  more_->setObjectName(u"moreOptions"_s);
  menu_ = new QMenu(more_);
  menu_->setObjectName(u"headerMenu"_s);
  selectAll_ = menu_->addAction(menuIcon(ui::Icon::SelectAll), u"Select all"_s);
  connect(selectAll_, &QAction::triggered, this, [this] {
    // The loaded items only: the kept message is not among them.
    scope_.notifier(selectionProvider)->selectAll(loadedIds());
  });
  refreshEntry_ = menu_->addAction(menuIcon(ui::Icon::Refresh), u"Refresh"_s);
  connect(refreshEntry_, &QAction::triggered, this, [this] { onRefresh_(); });
  shortcutsEntry_ = menu_->addAction(menuIcon(ui::Icon::Keyboard), u"Keyboard shortcuts"_s);
  connect(shortcutsEntry_, &QAction::triggered, this, [this] { showShortcutsHelp(this).detach(); });
  // A tool button's own menu runs a loop of its own: the menu pops up instead.
  connect(more_, &QToolButton::clicked, this,
          [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
  row->addWidget(more_);

  // Whether anything is loaded decides if "Select all" is enabled, so the header watches the same
  // effective query that loadedIds() reads.
  subs_ += scope_.listen(
      messageListProvider(effective_), [this](const auto&) { render_.request(); }, false,
      [this](std::exception_ptr) { render_.request(); });
  // Both calls need every button and menu entry to exist, so they come last.
  render();
  fitLayout();
}

QStringList ListHeader::loadedIds() const {
  return loadedIdsOf(scope_, effective_);
}

void ListHeader::render() {
  const bool anyLoaded = !loadedIds().isEmpty();
  selectAll_->setEnabled(anyLoaded);
  if (emptyTrash_) {
    const auto counts = scope_.read(countsProvider);
    // Unknown counts are taken as 0, but loaded rows enable the button on their own. With no
    // counts and 3 loaded rows it is enabled; with a count of 5 and no rows yet, too; with
    // neither, it is disabled.
    const int trashed = counts.current() ? counts.current()->views.trash : 0;
    emptyTrash_->setEnabled(trashed != 0 || anyLoaded);
  }
}

// Refresh shows in exactly one place: as a button in wide layouts, as a menu entry in narrow ones.
// The two visibilities must stay opposite.
void ListHeader::fitLayout() {
  const bool wide = isWideLayout(this);
  fitNavigationButton(navigation_);
  refresh_->setVisible(wide);
  refreshEntry_->setVisible(!wide);
  shortcutsEntry_->setVisible(wide);
}

void ListHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::activeTheme().colors.surface);
}

// ---------------------------------------------------------------------------------------------
// The page

MessageListScreen::MessageListScreen(state::Scope& scope, MessageQuery query, QWidget* parent)
    : QWidget(parent), scope_(scope), query_(std::move(query)) {
  setObjectName(u"messageListScreen"_s);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // Must be set before rebuildList(), which builds the list and the header from it.
  effective_ = readEffectiveQuery(scope_, query_);
  connection_ = new ConnectionBanner(scope_, this);
  column_->addWidget(connection_);

  // The chips bring their own margins; the boxed strips get a slot around them.
  if (isUnifiedInbox(query_)) {
    strips_ << new AccountFilterChips(scope_, this);
    banners_ << strips_.last();
  }
  if (query_.view == MailView::inbox && !query_.tagId) {
    auto* slot = new StripSlot(this);
    // An inbox without account ids passes none instead of an empty set.
    strips_ << slot->hold(new AccountIssuesBanner(
        scope_, query_.accountIds.isEmpty() ? std::nullopt : std::optional(query_.accountIds),
        slot));
    banners_ << slot;
  }
  if (query_.view == MailView::trash) {
    auto* slot = new StripSlot(this);
    strips_ << slot->hold(new TrashBanner(scope_, slot));
    banners_ << slot;
  }

  // Shared by the listeners below: whichever source changes, render() reads all of them afresh, so
  // the value passed in is not needed.
  const auto request = [this](const auto&) { render_.request(); };
  const auto failed = [this](std::exception_ptr) { render_.request(); };
  subs_ += scope_.listen(inboxAccountFilterProvider, request);
  subs_ += scope_.listen(accountsProvider, request, false, failed);
  subs_ += scope_.listen(selectionProvider, request);
  subs_ += scope_.listen(settingsProvider, request, false, failed);
  if (query_.tagId) subs_ += scope_.listen(tagByIdProvider(*query_.tagId), request);
  if (const auto account = singleAccountId(query_))
    subs_ += scope_.listen(accountByIdProvider(*account), request);

  // The order matters: render() uses list_ and header_ without a null check, and rebuildList()
  // creates them.
  rebuildList();
  render();
}

MessageListScreen::~MessageListScreen() = default;

ListHeader* MessageListScreen::header() const {
  return header_;
}

SelectionBar* MessageListScreen::selectionBar() const {
  return bar_;
}

MessageListView* MessageListScreen::listView() const {
  return list_;
}

QList<QWidget*> MessageListScreen::banners() const {
  QList<QWidget*> out;
  for (const auto& b : strips_)
    if (b) out << b;
  return out;
}

// Replaces the list, the header and an existing selection bar, all built for one effective query.
// Expects effective_ to be up to date and leaves welcome_ matching the list just made.
void MessageListScreen::rebuildList() {
  // The strips live on across lists: the filter chips keep their place as the filter changes.
  QList<QWidget*> strips;
  QList<bool> hidden;
  for (const auto& b : banners_) {
    if (!b) continue;
    // Read before setParent(), which hides a widget as it moves it and would make every strip look
    // hidden.
    hidden << b->isHidden();
    // Taken back from the old list first, since deleting a widget deletes its children and the
    // strips would go with it.
    b->setParent(this);
    strips << b;
  }
  delete list_;
  welcome_ = showsWelcome();
  QWidget* action = nullptr;
  addAccount_ = nullptr;
  if (welcome_) {
    auto* add = new QPushButton(u"Add account"_s);
    add->setObjectName(u"addAccount"_s);
    ui::setButtonVariant(add, ui::ButtonVariant::Filled);
    ui::setButtonIcon(add, ui::Icon::Add, 18, &ui::ColorScheme::onPrimary);
    connect(add, &QPushButton::clicked, this,
            [this] { scope_.read(routerProvider)->push(u"/settings/accounts/add"_s).detach(); });
    action = add;
    addAccount_ = add;
  }
  // The strips and the button are handed to the view here; the button has had no parent until now.
  list_ = new MessageListView(scope_, effective_, emptyText(), strips, action, this);
  // The view shows every strip; those that have nothing to say stay hidden.
  for (qsizetype i = 0; i < strips.size(); ++i)
    if (hidden[i]) strips[i]->hide();
  connect(list_, &MessageListView::contextMenuRequested, this,
          [this](const MessageSummary& message, const QPoint& at) {
            showMessageContextMenu(this, scope_, message, at, effective_).detach();
          });
  column_->addWidget(list_, 1);
  // A layout shows a new child of a shown page only on a later turn: one frame without rows.
  list_->show();

  // The header keeps its effective query as a constant, so a new query needs a new header.
  delete header_;
  header_ = new ListHeader(scope_, query_, effective_, [this] { refresh().detach(); }, this);
  column_->insertWidget(0, header_);
  header_->show();
  // A bar is remade only if there was one, as it too was built for the former query. placeTop()
  // then settles what stands at the top.
  if (bar_) {
    delete bar_;
    bar_ = new SelectionBar(scope_, effective_, this);
    column_->insertWidget(0, bar_);
  }
  placeTop(!scope_.read(selectionProvider).isEmpty());
}

void MessageListScreen::placeTop(bool selecting) {
  placeSelectionBar(bar_, scope_, effective_, column_, header_, selecting);
}

// True only once the accounts are known and there are none. While they load, or without a value
// after a failure, the page does not greet a user who may have accounts.
bool MessageListScreen::showsWelcome() const {
  if (!isUnifiedInbox(query_)) return false;
  const auto accounts = scope_.read(accountsProvider);
  return accounts.current() && accounts.current()->isEmpty();
}

EmptyListText MessageListScreen::emptyText() const {
  if (showsWelcome())
    return {ui::Icon::Mail, u"Welcome to Quillpost"_s,
            u"Add your Gmail, Outlook or any IMAP account to see all your mail in one calm "
            u"inbox."_s};
  EmptyListOptions options;
  if (query_.tagId)
    if (const std::optional<Tag> tag = scope_.read(tagByIdProvider(*query_.tagId)))
      options.tagName = tag->name;
  if (const auto id = singleAccountId(query_))
    if (const std::optional<Account> account = scope_.read(accountByIdProvider(*id)))
      options.accountLabel = account->label;
  // Read from effective_, because the inbox account filter is not part of the route's query.
  options.filtered = !effective_.accountIds.isEmpty();
  const auto settings = scope_.read(settingsProvider);
  options.trashRetentionDays =
      settings.current() ? settings.current()->trashRetentionDays : kDefaultTrashRetentionDays;
  return emptyListText(query_, options);
}

// Runs after any watched source changed and does the least that suffices: a new query or a switch
// to or from the welcome rebuilds, anything else only renews the empty text. effective_ is
// assigned before rebuildList() so the new widgets get the new query.
void MessageListScreen::render() {
  const MessageQuery effective = readEffectiveQuery(scope_, query_);
  if (effective != effective_) {
    effective_ = effective;
    rebuildList();
  } else if (showsWelcome() != welcome_) {
    rebuildList();
  } else {
    // The welcome's existing button is passed again, since it was made together with the list;
    // other empty texts carry no action.
    list_->setEmptyText(emptyText(), welcome_ ? addAccount_.data() : nullptr);
  }
  placeTop(!scope_.read(selectionProvider).isEmpty());
  header_->fitLayout();
}

Future<void> MessageListScreen::refresh() {
  if (!list_) return ready();
  return list_->refresh();
}

// The result lets callers tell whether the key or click was used up by the selection.
bool MessageListScreen::clearSelection() {
  if (scope_.read(selectionProvider).isEmpty()) return false;
  scope_.notifier(selectionProvider)->clear();
  return true;
}

bool MessageListScreen::canLeave() const {
  return scope_.read(selectionProvider).isEmpty();
}

// With canLeave() this makes going back two steps: the first attempt is refused and clears the
// selection, the next one finds it empty and may leave.
void MessageListScreen::leaveRefused() {
  clearSelection();
}

void MessageListScreen::keyPressEvent(QKeyEvent* event) {
  // clearSelection() stands last in the condition, so other keys never clear anything. With 3
  // messages selected, Back clears them and stops here; pressed again, it goes on to maybePop().
  // Escape without a selection passes to the base class.
  if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) &&
      event->modifiers() == Qt::NoModifier && clearSelection()) {
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Back) {
    scope_.read(routerProvider)->maybePop();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MessageListScreen::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    // The mouse's back button acts like the Back key: one press either clears the selection or
    // tries to leave, never both.
    if (!clearSelection()) scope_.read(routerProvider)->maybePop();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void MessageListScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (header_) header_->fitLayout();
}

}  // namespace qp
