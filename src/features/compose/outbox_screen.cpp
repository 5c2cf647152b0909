/*
 * Shows the outbox as rows grouped by state, with buttons for what can still be done to an item.
 * The screen listens to the outbox, the expired ids and the accounts, and a change in one of them
 * requests a render. Rendering keeps the scroll area and reuses rows by item id, so an update does
 * not disturb the scroll position or a running command. A row rebuilds its own content when its
 * data changes and passes button presses to the outbox commands. Touch users can also pull the
 * list down to refresh it, which an application-wide event filter follows.
 */
#include "features/compose/outbox_screen.h"

#include "core/format/time_texts.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/outbox_controller.h"
#include "core/router/route_table.h"
#include "core/theme/breakpoints.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/settings_blocks.h"
#include "features/compose/outbox_commands.h"
#include "platform/os/clock_settings.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/messenger.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

namespace glyph {
// Makes an icon from a font code point, for glyphs named here rather than in ui::Icon.
constexpr ui::Icon of(char16_t codepoint) { return static_cast<ui::Icon>(codepoint); }
constexpr ui::Icon hourglassDisabled = of(0xef53);
constexpr ui::Icon scheduleSend = of(0xea0a);
constexpr ui::Icon send = of(0xe163);
constexpr ui::Icon checkCircle = of(0xe86c);
constexpr ui::Icon outbox = of(0xef5f);
}  // namespace glyph

// Rows narrower than this put their buttons on a line of their own.
constexpr int kWrapWidth = 560;
// How far the list is pulled down before letting go refreshes it.
constexpr int kPullTrigger = 80;

// An empty text means that the row has no status line at all.
struct StatusLine {
  ui::Icon icon = ui::Icon::None;
  QString text;
  ui::ThemeColor color;
};

// The expired flag matters for failed items only; the other states ignore it.
StatusLine statusOf(const OutboxItem& item, bool expired) {
  const QString locale = dateLocale();
  const bool use24Hour = clockSettings().use24Hour();
  switch (item.status) {
    case OutboxStatus::failed:
      if (expired)
        return {glyph::hourglassDisabled, QString::fromUtf16(kExpiredOutboxText),
                ui::ThemeColor(&ui::ColorScheme::error)};
      return {ui::Icon::ErrorOutline, sendErrorOf(item), ui::ThemeColor(&ui::ColorScheme::error)};
    case OutboxStatus::scheduled: {
      // A scheduled item can carry the error of an earlier try. It then reads "Sends <time> ·
      // retrying: <error>", while a blank error adds nothing.
      QString text = u"Sends "_s + formatFullDateTime(item.sendAt.toLocalDateTime(), locale, use24Hour);
      const QString error = item.error.value_or(QString()).trimmed();
      if (!error.isEmpty()) text += u" · retrying: "_s + error;
      return {glyph::scheduleSend, text, ui::ThemeColor(&ui::ColorScheme::primary)};
    }
    case OutboxStatus::sending:
      return {glyph::send, u"Sending…"_s, ui::ThemeColor(&ui::ColorScheme::primary)};
    // Without a sent time, the planned send time stands in for it.
    case OutboxStatus::sent:
      return {glyph::checkCircle,
              u"Sent "_s + formatListTime(item.sentAt.value_or(item.sendAt).toLocalDateTime(),
                                          locale, QDateTime::currentDateTime(), use24Hour),
              ui::ThemeColor(&ui::ColorScheme::tertiary)};
    default:
      return {};
  }
}

// To, Cc and Bcc are run together in that order without telling them apart: Ann in To and Bob in
// Bcc give "To Ann, Bob".
QString recipientsOf(const OutboxItem& item) {
  QStringList names;
  for (const auto* list : {&item.to, &item.cc, &item.bcc})
    for (const Address& a : *list) names << a.displayName();
  return names.isEmpty() ? u"No recipients"_s : u"To "_s + names.join(u", "_s);
}

}  // namespace

// ---- row

OutboxTile::OutboxTile(state::Scope& scope, OutboxItem item, bool expired, QWidget* parent)
    : QWidget(parent), scope_(scope), item_(std::move(item)), expired_(expired) {
  setObjectName(u"outbox_"_s + item_.id);
  ui::setAccessibleRole(this, QAccessible::ListItem);
  // This layout must exist before render(), which casts layout() to QVBoxLayout to put the content
  // in.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  render();
}

// Does nothing when item, flag and account are all unchanged. This spares the rebuild, which would
// replace the buttons and with them the focus.
void OutboxTile::setItem(OutboxItem item, bool expired) {
  // The account list may load after the outbox: its dot joins then.
  if (item == item_ && expired == expired_ &&
      scope_.read(accountByIdProvider(item_.accountId)) == account_)
    return;
  item_ = std::move(item);
  expired_ = expired;
  render();
}

// Finds a button of the present content by its label without mnemonic marks, or gives nullptr. The
// pointer is good only until the next render().
QPushButton* OutboxTile::button(const QString& text) const {
  for (QPushButton* b : content_->findChildren<QPushButton*>())
    if (ui::literalText(b) == text) return b;
  return nullptr;
}

void OutboxTile::render() {
  // The old content is hidden at once but deleted later from the event loop, since one of its
  // widgets may still be handling an event.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  const ui::Theme& t = ui::activeTheme();
  content_ = new QWidget(this);
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, content_);
  row_->setContentsMargins(16, 12, 16, 12);
  row_->setSpacing(12);
  auto* column = new QVBoxLayout();
  column->setSpacing(4);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  // The account is kept as a member because setItem() compares it with the current one to see
  // whether the dot must be redrawn.
  account_ = scope_.read(accountByIdProvider(item_.accountId));
  if (account_) {
    auto* dot = new AccountDot(parseHexColor(account_->color), 10, content_);
    dot->setObjectName(u"accountDot"_s);
    dot->setAccessibleName(u"From "_s + account_->label);
    header->addWidget(dot, 0, Qt::AlignVCenter);
  }
  auto* subject = new ui::TextLabel(outboxSubject(item_), t.text.titleSmall, content_);
  subject->setObjectName(u"outboxSubject"_s);
  subject->setMaxLines(1);
  subject->setColor(&ui::ColorScheme::onSurface);
  // With an Ignored width the label can shrink below its text, so a long subject cannot force the
  // row wider than the list. The recipients and the status text do the same.
  subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(subject, 1);
  column->addLayout(header);

  auto* recipients = new ui::TextLabel(recipientsOf(item_), t.text.bodyMedium, content_);
  recipients->setObjectName(u"outboxRecipients"_s);
  recipients->setMaxLines(1);
  recipients->setColor(&ui::ColorScheme::onSurfaceVariant);
  recipients->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(recipients);

  const StatusLine status = statusOf(item_, expired_);
  if (!status.text.isEmpty()) {
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    line->addWidget(new ui::IconView(status.icon, 16, status.color, content_), 0, Qt::AlignTop);
    auto* text = new ui::TextLabel(status.text, t.text.bodySmall, content_);
    text->setObjectName(u"outboxStatus"_s);
    text->setColor(status.color);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(text, 1);
    column->addLayout(line);
  }

  // The notice has two separate sources. A failed send that broke off warns that it may have
  // arrived, and a sent item shows any error text it still carries. Expired items get no such
  // warning, as they cannot be retried.
  const bool failed = item_.status == OutboxStatus::failed;
  QString notice;
  if (failed && !expired_ && mayHaveBeenDelivered(item_))
    notice = QString::fromUtf16(kMayHaveArrivedText);
  else if (item_.status == OutboxStatus::sent)
    notice = item_.error.value_or(QString()).trimmed();
  if (!notice.isEmpty()) {
    auto* box = Notice::text(notice, NoticeTone::warning, QString(), content_);
    box->setObjectName(u"outboxNotice"_s);
    column->addSpacing(4);
    column->addWidget(box);
  }
  row_->addLayout(column, 1);

  buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons_->setSpacing(8);
  buttons_->addStretch(1);
  const int text = int(ui::ButtonVariant::Text);
  const int outlined = int(ui::ButtonVariant::Outlined);
  const int tonal = int(ui::ButtonVariant::Tonal);
  // Expired items can only be discarded. Items being sent or already sent match no branch and get
  // no buttons.
  if (failed && expired_) {
    addButton(u"Discard"_s, tonal, Command::discard);
  } else if (failed) {
    addButton(u"Discard"_s, text, Command::discard);
    addButton(u"Edit"_s, outlined, Command::edit);
    addButton(u"Retry"_s, tonal, Command::retry);
  } else if (item_.status == OutboxStatus::scheduled) {
    addButton(u"Don’t send"_s, text, Command::discard);
    addButton(u"Edit"_s, outlined, Command::edit);
  }
  row_->addLayout(buttons_);
  static_cast<QVBoxLayout*>(layout())->addWidget(content_);
  placeButtons();
  ui::mergeAccessibleTexts(this);
  content_->show();
}

QPushButton* OutboxTile::addButton(const QString& text, int variant, Command command) {
  auto* button = new QPushButton(ui::literalMnemonic(text), content_);
  // Known by what it does: the focus of a row that goes passes to the same button of the next.
  button->setObjectName(command == Command::retry  ? u"retryButton"_s
                        : command == Command::edit ? u"editButton"_s
                                                   : u"discardButton"_s);
  ui::setButtonVariant(button, ui::ButtonVariant(variant));
  // An update may rebuild the row while its command is running. The new buttons must then start
  // disabled too.
  button->setEnabled(!busy_);
  button->setCursor(Qt::PointingHandCursor);
  connect(button, &QPushButton::clicked, this, [this, command] { run(command); });
  buttons_->addWidget(button);
  return button;
}

void OutboxTile::placeButtons() {
  if (!row_) return;
  // The content stacks below 560 pixels: at 559 the buttons go under the text, at 560 they stay
  // beside it. Called after each rebuild as well as on resize, because a new row_ starts out left
  // to right.
  row_->setDirection(width() < kWrapWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void OutboxTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
}

void OutboxTile::run(Command command) {
  // One command at a time for a row. Disabled buttons already prevent a second click, and this
  // guards the same rule in the code.
  if (busy_) return;
  runCommand(command).detach();
}

Future<void> OutboxTile::runCommand(Command command) {
  busy_ = true;
  for (QPushButton* b : content_->findChildren<QPushButton*>()) b->setEnabled(false);
  // A copy, because setItem() may replace item_ while the dialog or the command is awaited. The
  // command must act on the item the user chose.
  const OutboxItem item = item_;
  ui::Messenger* messenger = ui::Messenger::of(this);
  // Stands for "nothing was done", so that the wait at the end also works when the user keeps the
  // message.
  Future<bool> running = ready(false);
  if (command == Command::retry) {
    running = retryOutboxItem(scope_, messenger, item);
  } else if (command == Command::edit) {
    running = editOutboxItem(scope_, messenger, item);
  } else if (expired_) {
    // An expired item is discarded without asking, because its content is gone and there is
    // nothing left to keep.
    running = discardOutboxItem(scope_, messenger, item);
  } else {
    const bool isFailed = item.status == OutboxStatus::failed;
    ui::DialogSpec spec;
    spec.title = isFailed ? u"Discard this message?"_s : u"Don’t send this message?"_s;
    spec.message = u"“"_s + outboxSubject(item) +
                   u"” leaves the outbox and is not saved as a draft. To keep it, choose Edit "
                   u"instead."_s;
    spec.maxMessageWidth = 420;
    spec.buttons = {{u"Keep"_s, ui::ButtonVariant::Text, 0},
                    {isFailed ? u"Discard"_s : u"Don’t send"_s, ui::ButtonVariant::Destructive, 1}};
    auto asking = ui::showDialog(this, std::move(spec)).closed();
    const int answer = co_await guarded(this, asking);
    // Only the second button answers 1. Every other answer leaves the message in the outbox.
    if (answer == 1) running = discardOutboxItem(scope_, messenger, item);
  }
  co_await guarded(this, running);
  busy_ = false;
  // The buttons are looked up again instead of being remembered, as a render during the wait may
  // have replaced them.
  for (QPushButton* b : content_->findChildren<QPushButton*>()) b->setEnabled(true);
  // The row stays (kept, or refused): its button takes back the focus that waited meanwhile.
  if (ui::FocusKeeper* keeper = ui::FocusKeeper::of(this)) keeper->restore();
}

// ---- screen

OutboxScreen::OutboxScreen(state::Scope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  setObjectName(u"outboxScreen"_s);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new ui::AppBar(u"Outbox"_s, this);
  const ui::IconButtonLook onBar{.color = &ui::ColorScheme::onSurface};
  auto* back = ui::iconButton(ui::Icon::ArrowBack, u"Back"_s, bar_, onBar);
  back->setObjectName(u"backButton"_s);
  connect(back, &QToolButton::clicked, this, [this] {
    auto router = scope_.read(routerProvider);
    // The outbox may be the first page, with nothing to go back to. Back then leads to the start
    // page.
    if (router->canPop())
      router->maybePop();
    else
      router->go(u"/"_s);
  });
  bar_->addLeading(back);
  auto* refreshButton = ui::iconButton(ui::Icon::Refresh, u"Refresh"_s, bar_, onBar);
  refreshButton->setObjectName(u"refreshOutbox"_s);
  connect(refreshButton, &QToolButton::clicked, this,
          [this] { scope_.notifier(outboxProvider)->refreshQuietly(); });
  bar_->addAction(refreshButton);
  outer->addWidget(bar_);
  // What is rebuilt under the bar; the focus waits here, not on Back or a banner.
  stage_ = new QWidget(this);
  column_ = new QVBoxLayout(stage_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  outer->addWidget(stage_, 1);
  keeper_ = new ui::FocusKeeper(stage_);
  // Accounts are listened to as well because the rows show an account dot, which can change
  // without any change in the outbox.
  subs_ += scope_.listen(outboxProvider, [this](const auto&) { render_.request(); });
  subs_ += scope_.listen(expiredOutboxItemsProvider, [this](const auto&) { render_.request(); });
  subs_ += scope_.listen(accountsProvider, [this](const auto&) { render_.request(); });
  render();
  // Mouse events go to the row, label or button under the pointer, not to this screen. Filtering
  // at the application lets a pull begin on any of them, but it also brings in events from
  // elsewhere, which eventFilter() must sort out.
  qApp->installEventFilter(this);
}

OutboxScreen::~OutboxScreen() {
  // The filter and the subscriptions end here, before the members that their callbacks use are
  // destroyed.
  qApp->removeEventFilter(this);
  subs_.clear();
}

// A pull has three stages. A press at the top of the list sets pressAt_, a move beyond the drag
// distance brings pull_ from -1 to zero or more, and the release ends both. Events are swallowed
// only while pull_ is active, so ordinary clicks and scrolling pass through.
bool OutboxScreen::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (!scroll_ || !target || !scroll_->viewport()->isAncestorOf(target)) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // Positions are measured in the viewport, since each target has coordinates of its own and the
  // distance would otherwise depend on the widget hit.
  const QPoint at = scroll_->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
  if (type == QEvent::MouseButtonPress) {
    // A pull can only begin with the list scrolled to its top and no pull refresh still running.
    // Anywhere else, dragging down is meant to scroll.
    if (mouse->button() == Qt::LeftButton && usesTouchInteraction(this) && !refreshing_ &&
        scroll_->verticalScrollBar()->value() == 0)
      pressAt_ = at;
    return false;
  }
  if (type == QEvent::MouseButtonRelease) {
    pressAt_.reset();
    if (pull_ < 0) return false;
    releasePull();
    return true;  // a pull is no tap on the row it started on
  }
  if (!pressAt_ || !(mouse->buttons() & Qt::LeftButton)) return false;
  const int dy = at.y() - pressAt_->y();
  // The drag distance counts only for starting. Once a pull has begun, moving back up shrinks it,
  // down to zero, and it still counts as a pull until the release.
  if (pull_ < 0 && dy < QApplication::startDragDistance()) return false;
  pull_ = std::max(0, dy);
  if (!pullIndicator_) {
    auto* indicator = new ui::CircularProgress(28, 3, scroll_->viewport());
    indicator->setObjectName(u"pullIndicator"_s);
    pullIndicator_ = indicator;
  }
  // The ring fills in step with the pull: 40 pixels show half, 80 or more show it full.
  static_cast<ui::CircularProgress*>(pullIndicator_.data())
      ->setValue(std::min(1.0, double(pull_) / kPullTrigger));
  // The ring follows at half the speed and stays within 4 to 52 pixels from the top. A pull of 40
  // gives 20 - 28 = -8, raised to 4; one of 80 gives 12; from 160 on it stays at 80 - 28 = 52.
  pullIndicator_->setGeometry(scroll_->viewport()->width() / 2 - 14,
                              std::max(4, std::min(pull_ / 2, kPullTrigger) - 28), 28, 28);
  pullIndicator_->show();
  pullIndicator_->raise();
  return true;
}

// Ends the pull and refreshes when it reached 80 pixels; at 79 the ring just disappears.
void OutboxScreen::releasePull() {
  const bool trigger = pull_ >= kPullTrigger;
  pull_ = -1;
  if (!trigger) {
    if (pullIndicator_) pullIndicator_->hide();
    return;
  }
  refreshing_ = true;
  if (pullIndicator_) {
    // With no value the ring no longer shows a share of the pull. It waits 12 pixels from the top,
    // the place that a pull of exactly 80 gives it.
    static_cast<ui::CircularProgress*>(pullIndicator_.data())->setValue(std::nullopt);
    pullIndicator_->move(pullIndicator_->x(), 12);
  }
  // The refresh may outlive the screen, so the clean-up holds a weak pointer and does nothing once
  // the screen is gone.
  refresh()
      .finally([self = QPointer<OutboxScreen>(this)] {
        if (!self) return;
        self->refreshing_ = false;
        if (self->pullIndicator_) self->pullIndicator_->hide();
      })
      .detach();
}

Future<void> OutboxScreen::refresh() {
  auto refreshing = scope_.notifier(outboxProvider)->refresh();
  try {
    co_await refreshing;
  } catch (...) {
    // The list stays; a first load that failed shows its error.
  }
}

void OutboxScreen::render() {
  // Must come before anything is rebuilt, so that the keeper knows of the focus while the focused
  // widget is still in place. The calls to replace() below complete it.
  keeper_->hold();
  const auto value = scope_.read(outboxProvider);
  const QList<OutboxItem>* items = value.current();
  QWidget* next = nullptr;
  // Items come first: a list in hand is shown even if the value also has an error. The error and
  // loading views appear only when there is no list.
  if (items && !items->isEmpty()) {
    const QSet<QString> expired = scope_.read(expiredOutboxItemsProvider);
    QWidget* list = buildList(*items, expired);
    // The scroll area is built once and kept as long as there are items. Later renders exchange
    // only the list inside it.
    if (!scroll_) {
      scroll_ = new QScrollArea;
      scroll_->setObjectName(u"outboxList"_s);
      scroll_->setFrameShape(QFrame::NoFrame);
      scroll_->setWidgetResizable(true);
      scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll_->setFocusPolicy(Qt::NoFocus);
      scroll_->viewport()->setAutoFillBackground(false);
      auto* holder = new QWidget;
      holder->setAutoFillBackground(false);
      auto* centre = new QHBoxLayout(holder);
      centre->setContentsMargins(16, 16, 16, 16);
      centre->addStretch(1);
      listColumn_ = new QWidget(holder);
      listColumn_->setMaximumWidth(720);
      listColumn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      auto* column = new QVBoxLayout(listColumn_);
      column->setContentsMargins(0, 0, 0, 0);
      // The list takes nearly all the width up to its maximum of 720 pixels. Beyond that, the two
      // equal stretches share the rest and keep it centred.
      centre->addWidget(listColumn_, 100);
      centre->addStretch(1);
      scroll_->setWidget(holder);
      bar_->followScrolling(scroll_);
      next = scroll_;
    }
    // The new list goes in before the old one leaves, so the scroll position stays; a row that
    // left hands its focus to the row now in its place first.
    listColumn_->layout()->addWidget(list);
    list->show();
    if (!next) keeper_->replace({list_});  // a new scroll area comes with no list before it
    list_ = list;
    // The body is still the same scroll area, so there is nothing to exchange under the bar.
    if (!next) return;
  } else {
    // The rows and the scroll area belong to the body that is about to leave. Forgetting them
    // makes the next filled outbox build new ones, and a null scroll_ also stops the pull
    // handling.
    tiles_.clear();
    scroll_ = nullptr;
    listColumn_ = nullptr;
    list_ = nullptr;
    if (items) {
      next = new EmptyState(glyph::outbox, u"Nothing on its way out"_s,
                            u"Scheduled messages and messages that could not be sent show up here."_s);
    } else if (value.hasError()) {
      next = new ErrorView(value.error, [this] { scope_.invalidate(outboxProvider); });
    } else {
      next = new LoadingView;
    }
  }
  // On the first render there is no old body, so old is null. The new body is in the layout and
  // visible before the old one is given up.
  QWidget* old = std::exchange(body_, next);
  body_->setParent(stage_);
  column_->addWidget(body_, 1);
  body_->show();
  keeper_->replace({old});
}

// Sorts the items into three sections, keeping their given order within each, and returns the list
// without a parent for render() to place. It also updates tiles_, so its result must be used.
QWidget* OutboxScreen::buildList(const QList<OutboxItem>& items, const QSet<QString>& expired) {
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<QWidget*> failed, waiting, sent;
  QHash<QString, QPointer<OutboxTile>> kept;
  for (const OutboxItem& item : items) {
    std::vector<QWidget*>* section = nullptr;
    switch (item.status) {
      case OutboxStatus::failed:
        section = &failed;
        break;
      case OutboxStatus::sending:
      case OutboxStatus::scheduled:
        section = &waiting;
        break;
      case OutboxStatus::sent:
        section = &sent;
        break;
      default:
        continue;  // cancelled and unknown items are not shown
    }
    // A row already known by its id is updated rather than rebuilt, so its busy state and a
    // running command live on when the item moves to another section.
    OutboxTile* tile = tiles_.value(item.id);
    if (tile)
      tile->setItem(item, expired.contains(item.id));
    else
      tile = new OutboxTile(scope_, item, expired.contains(item.id));
    kept.insert(item.id, tile);
    section->push_back(tile);
  }
  // Rows that left the outbox go with the old list; the others move to the new one.
  tiles_ = std::move(kept);
  auto add = [&](const QString& name, const QString& title, std::vector<QWidget*> rows,
                 QWidget* footer) {
    // A section without rows is left out, title included. Its footer was created before this call
    // and has no parent yet, so it must be deleted here.
    if (rows.empty()) {
      delete footer;
      return;
    }
    auto* section = new SettingsSection(title, std::move(rows), true, footer, list);
    section->setObjectName(name);
    column->addWidget(section);
  };
  add(u"notSentSection"_s, u"Not sent"_s, std::move(failed),
      new ui::TextLabel(u"Try again, or edit the message and send it anew. Discarded messages are "
                        u"not kept anywhere."_s,
                        ui::activeTheme().text.bodySmall));
  add(u"waitingSection"_s, u"Waiting to be sent"_s, std::move(waiting), nullptr);
  add(u"sentSection"_s, u"Sent in the last 24 hours"_s, std::move(sent), nullptr);
  // Takes up the spare height, so that a short list stays at the top.
  column->addStretch(1);
  return list;
}

}  // namespace qp
