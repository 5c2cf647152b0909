/*
 * Shows the connected accounts as cards that can be reordered, and starts a new sign-in from a
 * card. A change of accountsProvider asks render_ for an update, which ends in render(); that
 * picks the empty, error, loading or card view from the provider's value. A card that would look
 * the same is kept and given the newer account, otherwise a new one is built for the same id.
 * Callbacks hold the account's id and look the card up when they run, so they work on the copy it
 * holds then.
 */
#include "features/accounts/accounts_screen.h"

#include "core/providers/accounts_controller.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "features/accounts/account_dialogs.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/oauth_flow.h"
#include "features/accounts/page_parts.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace qp {
namespace {

QString kindOf(MailProvider provider) {
  switch (provider) {
    case MailProvider::gmail:
      return QStringLiteral("Gmail");
    case MailProvider::outlook:
      return QStringLiteral("Outlook");
    case MailProvider::imap:
      break;
  }
  return QStringLiteral("IMAP");
}

// Two rows of status items that wrap: the chip and the progress text.
QWidget* statusRow(QWidget* chip, QWidget* progress) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(chip);
  // Without a progress text the trailing stretch takes the free width, which keeps the chip at the
  // left edge.
  if (progress) layout->addWidget(progress, 1);
  layout->addStretch(0);
  return row;
}

}  // namespace

// ---- AccountTile -----------------------------------------------------------------------------

AccountTile::AccountTile(const Account& a, std::function<void()> onReauth, QWidget* parent)
    : ReorderCard(a.id, parent), account_(a) {
  setObjectName(u"accountTile_" + a.id);
  setAccessibleName(u"Settings of " + a.label);
  const ui::Theme& t = ui::activeTheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 4, 12);
  row->setSpacing(16);
  row->addWidget(new AccountAvatar(a.label, parseHexColor(a.color), 40, this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  auto* label = new ui::TextLabel(a.label, t.text.titleMedium, this);
  label->setSingleLine(true);
  label->setColor(&ui::ColorScheme::onSurface);
  column->addWidget(label);
  auto* line = makeText(a.email + u" \u00b7 " + kindOf(a.provider), QStringLiteral("body"), this,
                        true);
  line->setSingleLine(true);
  column->addWidget(line);
  // A healthy account gets no status row at all, so the chip's own hidden state is not needed
  // here.
  if (a.status != AccountStatus::ok) {
    auto* chip = new AccountStatusChip(a, std::move(onReauth), this);
    chip->setObjectName(QStringLiteral("statusChip"));
    ui::TextLabel* progress = nullptr;
    if (a.status == AccountStatus::initialSync) {
      // No text comes back while the total is unknown, and the placeholder stands in for it.
      progress = makeText(describeSyncProgress(a.syncProgress).value_or(
                              QStringLiteral("Getting ready\u2026")),
                          QStringLiteral("small"), this, true);
      progress->setObjectName(QStringLiteral("syncProgressText"));
    }
    column->addWidget(statusRow(chip, progress));
  }
  if (a.status == AccountStatus::initialSync) {
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("syncProgressBar"));
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setAccessibleName(u"First sync of " + a.label);
    if (a.syncProgress && a.syncProgress->total > 0) {
      // The bar counts in thousandths: 1,204 of 5,000 messages gives 240.8, rounded to 241. A
      // total of 0 goes to the other branch, which avoids the division, and the clamp holds the
      // value at 1000 should done run past total.
      bar->setRange(0, 1000);
      bar->setValue(std::clamp(qRound(1000.0 * a.syncProgress->done / a.syncProgress->total), 0,
                               1000));
    } else {
      bar->setRange(0, 0);  // moves without a value
    }
    column->addWidget(spaced(bar, 8));
  }
  // An ok account can still carry a last error; it then appears in the muted colour instead of the
  // error colour. Other statuses leave it out.
  if ((a.status == AccountStatus::error || a.status == AccountStatus::ok) && a.lastError) {
    auto* error = makeText(*a.lastError, QStringLiteral("small"), this, true);
    error->setObjectName(QStringLiteral("lastError"));
    error->setColor(a.status == AccountStatus::error
                        ? ui::ThemeColor(&ui::ColorScheme::error)
                        : ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant));
    // A long server message is cut at three lines so that it cannot stretch the card.
    error->setMaximumHeight(error->textStyle().lineSpacing() * 3);
    column->addWidget(spaced(error, 6));
  }
  // Until this call the column belongs to no widget. Adding it to the tile's layout is what gives
  // parentless rows, such as the one from statusRow(), their parent.
  row->addLayout(column, 1);
  addHandle(row, a.label);
}

// Compares the fields the constructor draws from. A field that the card starts to show must be
// added here, or a kept card would go on showing its old value.
bool AccountTile::shows(const Account& a) const {
  const Account& b = account_;
  return a.label == b.label && a.email == b.email && a.provider == b.provider &&
         a.color == b.color && a.status == b.status && a.syncProgress == b.syncProgress &&
         a.lastError == b.lastError;
}

QColor AccountTile::cardColor() const {
  const ui::Theme& t = ui::activeTheme();
  QColor c = accountRowTint(parseHexColor(account_.color),
                            t.isDark() ? Brightness::Dark : Brightness::Light,
                            t.colors.surfaceContainerLow);
  // Forces the tint opaque, whatever alpha the mixing left.
  c.setAlpha(255);
  return c;
}

// ---- AccountsScreen --------------------------------------------------------------------------

AccountsScreen::AccountsScreen(state::Scope& scope, QWidget* parent)
    : CardListPage(parent), scope_(scope) {
  setObjectName(QStringLiteral("accountsScreen"));
  setFrame(buildPageFrame(this, QStringLiteral("Accounts"), ui::Icon::ArrowBack,
                          QStringLiteral("Back"), 720, 16));
  // When there is no earlier page to return to, Back goes to the start page instead of doing
  // nothing.
  connect(frame().leading, &QToolButton::clicked, this, [this] {
    auto router = scope_.read(routerProvider);
    if (router->canPop())
      router->maybePop();
    else
      router->go(QStringLiteral("/"));
  });
  auto* fab = makeButton(QStringLiteral("Add account"), QStringLiteral("filled"), this,
                         ui::Icon::Add, QStringLiteral("addAccountFab"));
  connect(fab, &QPushButton::clicked, this, &AccountsScreen::addAccount);
  setFloatingButton(fab);
  // Goes through the merger instead of calling render() directly; the call below it fills the page
  // at once for the first time.
  subs_ += scope_.listen(accountsProvider, [this](const auto&) { render_.request(); });
  render();
}

// Ends the listening before the members go, so no late change can reach a page that is being taken
// down.
AccountsScreen::~AccountsScreen() {
  subs_.clear();
}

void AccountsScreen::render() {
  if (dragging()) return;  // the list follows the drop, not the reverse
  const auto value = scope_.read(accountsProvider);
  const QList<Account>* accounts = value.current();
  // The list holds plain pointers to cards that the new body may replace, so it is emptied first
  // and refilled only in the branch that shows cards.
  tiles_.clear();
  // The empty state brings its own button, and without a list there is nothing to add to yet, so
  // the floating one shows only beside cards.
  floatingButton()->setVisible(accounts && !accounts->isEmpty());
  if (accounts && accounts->isEmpty()) {
    auto* add = makeButton(QStringLiteral("Add account"), QStringLiteral("filled"), nullptr,
                           ui::Icon::Add, QStringLiteral("emptyAddButton"));
    connect(add, &QPushButton::clicked, this, &AccountsScreen::addAccount);
    showBody(new EmptyState(glyph::alternateEmail, QStringLiteral("No accounts yet"),
                            QStringLiteral("Connect Gmail, Outlook, GMX or any other mail "
                                           "account. Your mail stays at your provider; Quillpost "
                                           "shows it all in one inbox."),
                            add));
  } else if (!accounts && value.hasError()) {
    // Reached only when there is no list: accounts that are known stay on screen even if the value
    // also carries an error. Trying again invalidates the provider.
    showBody(new ErrorView(value.error, [this] { scope_.invalidate(accountsProvider); }));
  } else if (!accounts) {
    showBody(new LoadingView);
  } else {
    QList<ReorderCard*> cards;
    for (const Account& account : *accounts) {
      AccountTile* tile = shownCard<AccountTile>(account.id);
      if (tile && tile->shows(account)) {
        tile->setAccount(account);
      } else {
        // Captures the id, not the account, because setAccount() may swap the copy inside a kept
        // card later.
        tile = new AccountTile(account, [this, id = account.id] { reauth(id); });
        connect(tile, &AccountTile::opened, this, [this, id = account.id] {
          scope_.read(routerProvider)->push(Routes::editAccount(id)).detach();
        });
      }
      cards.append(tile);
      tiles_.append(tile);
    }
    showCards(QStringLiteral("The order here is the order in the sidebar and the account filter. "
                             "Drag the handle to change it."),
              cards);
  }
  placeFloatingButton();
}

void AccountsScreen::addAccount() {
  scope_.read(routerProvider)->push(QStringLiteral("/settings/accounts/add")).detach();
}

void AccountsScreen::reauth(const QString& id) {
  const AccountTile* tile = shownCard<AccountTile>(id);
  // The account may have left the list since the card was built; then there is nothing to sign in
  // to.
  if (!tile) return;
  // A copy, since the tile may be replaced while the dialog or the browser sign-in is still
  // running.
  const Account account = tile->account();
  if (account.authType != AuthType::oauth2) {
    showAccountPasswordDialog(this, scope_, account).detach();
    return;
  }
  QPointer<AccountsScreen> self(this);
  runOAuthFlow(this, scope_, account.provider, {.reconnect = account})
      .onError([self](std::exception_ptr e) {
        // The sign-in can outlast the page, so the error appears only while the page is still
        // shown. The empty result just satisfies the future's type.
        if (isShown(self)) showErrorSnack(self, e);
        return std::optional<Account>();
      })
      .detach();
}

Future<void> AccountsScreen::sendOrder(int from, int to) {
  return scope_.notifier(accountsProvider)->reorder(from, to);
}

}  // namespace qp
