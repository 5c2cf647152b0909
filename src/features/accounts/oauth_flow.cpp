/*
 * Signs a mailbox in at its provider through the browser, to add an account or reconnect one.
 * runOAuthFlow() asks the server for a sign-in address, lays the waiting page over the caller's
 * window and awaits its closed() future, which gives the account, or nothing on cancel. The page
 * can learn of success from a server event, a deep link or a change of the accounts list; these
 * meet in finish(), which stores the account and calls close(). The flags error_, timedOut_,
 * browserFailed_ and restarting_ hold the page's state: handlers change them first, then call
 * render() to show the result.
 */
#include "features/accounts/oauth_flow.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/providers/events_providers.h"
#include "core/providers/local_state.h"
#include "core/providers/session_providers.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/page_parts.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QDebug>
#include <QHostAddress>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QUrlQuery>

namespace qp {
namespace {

// The round badge with the page's symbol, in a ring while it waits.
class Badge final : public QWidget {
 public:
  // The sizes keep everything centred: the disc takes 12 + 64 + 12 = 88 and the symbol 28 + 32 +
  // 28 = 88. The 12 pixels around the disc leave room for the ring that build() lays over this
  // widget.
  explicit Badge(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }
  void set(ui::Icon icon, bool error) {
    icon_ = icon;
    error_ = error;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::ColorScheme& c = ui::activeTheme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(error_ ? c.errorContainer : c.primaryContainer);
    p.drawEllipse(QRectF(12, 12, 64, 64));
    p.drawPixmap(QRect(28, 28, 32, 32),
                 ui::Icons::pixmap(icon_, 32, error_ ? c.onErrorContainer : c.onPrimaryContainer,
                                   devicePixelRatioF()));
  }

 private:
  ui::Icon icon_ = glyph::browser;
  bool error_ = false;
};

bool isLoopback(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isOpenableAuthUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  return url.scheme() == u"http" && isLoopback(url.host());
}

// Gives nullopt when the user cancels or has left the calling page. A failure to get the first
// address is not caught here, so it is the caller's to handle; later failures, after "Try again",
// are shown on the waiting page.
Future<std::optional<Account>> runOAuthFlow(QWidget* caller, state::Scope& scope,
                                            MailProvider provider, OAuthFlowOptions options) {
  // The caller can be destroyed while the server answers. QPointer then turns null, where a plain
  // pointer would dangle.
  QPointer<QWidget> page(caller);
  std::shared_ptr<QuillpostApi> api = scope.read(apiProvider);
  // A reconnect names its account by id and sends no login hint; a new sign-in does the reverse.
  OAuthOptions sent{.label = options.label,
                    .color = options.color,
                    .accountId = options.reconnect ? std::optional(options.reconnect->id)
                                                   : std::nullopt,
                    .loginHint = options.reconnect ? std::nullopt : options.loginHint};
  // Kept as a function because "Try again" runs it once more for a new address. It holds its own
  // copies of the API pointer and the options, and the address check inside it covers the later
  // addresses as well as the first.
  std::function<Future<QUrl>()> start = [api, provider, sent]() {
    return api->startOAuth(provider, sent).then([](const OAuthStart& answer) {
      const QUrl url(answer.authUrl, QUrl::StrictMode);
      // The server's answer goes to the browser: nothing but a web page may open.
      if (!isOpenableAuthUrl(url))
        throw ApiException(200, QStringLiteral("invalid_response"),
                           QStringLiteral("The server answered a sign-in address that cannot be "
                                          "opened safely."));
      return url;
    });
  };
  auto first = start();
  const QUrl url = co_await first;
  // If the user left the page during the request, the flow ends before a browser opens or a page
  // covers something else.
  if (!isShown(page)) co_return std::nullopt;
  OAuthWaitingScreen::Inputs inputs{
      .provider = provider,
      .authUrl = url,
      .mailbox = options.reconnect ? std::optional(options.reconnect->email) : options.loginHint,
      .reconnect = options.reconnect,
      .start = start,
      .timeout = std::chrono::minutes(5)};
  // The parent is the whole window and not the calling page, so the page can cover all of it. The
  // page deletes itself after closing, so this pointer must not be used once the await below has
  // returned.
  auto* screen = new OAuthWaitingScreen(scope, std::move(inputs), page->window());
  auto closed = screen->closed();
  std::optional<Account> account = co_await closed;
  co_return account;
}

// ---- the waiting page ------------------------------------------------------------------------

OAuthWaitingScreen::OAuthWaitingScreen(state::Scope& scope, Inputs inputs, QWidget* window)
    : QWidget(window), scope_(scope), in_(std::move(inputs)), authUrl_(in_.authUrl),
      window_(window) {
  setObjectName(QStringLiteral("oauthWaitingScreen"));
  build();
  if (window_) {
    setGeometry(window_->rect());
    window_->installEventFilter(this);
  }
  // The page covers the window: the keyboard stays on it too.
  qApp->installEventFilter(this);
  // Remembers which accounts existed, and their status, before the listeners below are set up.
  // onAccounts() and finishWithId() take an id outside this snapshot as new, and isReconnected()
  // compares with the old status.
  const auto accounts = scope_.read(accountsProvider);
  if (const auto* list = accounts.current())
    for (const Account& a : *list) before_.insert(a.id, a.status);
  // Without an event stream the sign-in can still end through the deep link or the accounts list,
  // so a failure here is only logged.
  try {
    auto events = scope_.read(eventsClientProvider);
    connect(events.get(), &EventsClient::eventReceived, this,
            [this](const ServerEventPtr& event) { onEvent(event); });
  } catch (const std::exception& e) {
    qDebug().noquote() << u"Quillpost: no event stream for the sign-in (" +
                              QString::fromUtf8(e.what()) + u")";
  }
  auto links = scope_.read(deepLinksProvider);
  connect(links.get(), &DeepLinkStream::linkReceived, this,
          [this](const QUrl& link) { onLink(link); });
  subs_ += scope_.listen(accountsProvider, [this](const state::AsyncValue<QList<Account>>& v) {
    if (const auto* list = v.current()) onAccounts(*list);
  });
  startTimer();
  render();
  raise();
  show();
  openAgain_->setFocus(Qt::OtherFocusReason);
  // Comes after show(), because openBrowser() drops its outcome when the page is not shown. It is
  // detached because a constructor cannot await.
  openBrowser().detach();
}

OAuthWaitingScreen::~OAuthWaitingScreen() {
  subs_.clear();
  // The page may be destroyed without close(), for instance together with its window. Resolving
  // here keeps runOAuthFlow() from waiting forever, and closedOnce_ prevents a second resolve.
  if (!closedOnce_) closed_.resolve(std::nullopt);
}

void OAuthWaitingScreen::build() {
  const bool reconnecting = in_.reconnect.has_value();
  const QString p = oauthProviderName(in_.provider);
  PageFrame frame = buildPageFrame(
      this, reconnecting ? QString(u"Reconnect " + in_.reconnect->label) : QString(u"Sign in with " + p),
      static_cast<ui::Icon>(0xe5cd), QStringLiteral("Cancel"), 440, 24);
  bar_ = frame.bar;
  connect(frame.leading, &QToolButton::clicked, this, [this] { close(std::nullopt); });
  QVBoxLayout* col = frame.column;
  // This box has no layout, so the badge and the ring both sit at its top left corner and overlap.
  // The ring is created second and therefore lies on top.
  auto* badgeBox = new QWidget(frame.content);
  badgeBox->setFixedSize(88, 88);
  badge_ = new Badge(badgeBox);
  ring_ = new ui::CircularProgress(88, 3, badgeBox);
  ring_->setColor(ui::ThemeColor(&ui::ColorScheme::primary, 0.6));
  col->addWidget(badgeBox, 0, Qt::AlignHCenter);
  title_ = new ui::TextLabel(QString(), ui::activeTheme().text.headlineSmall, frame.content);
  title_->setObjectName(QStringLiteral("waitingTitle"));
  title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  ui::setAccessibleRole(title_, QAccessible::Heading);
  col->addWidget(spaced(title_, 24));
  text_ = makeText(QString(), QStringLiteral("body"), frame.content, true);
  text_->setObjectName(QStringLiteral("waitingText"));
  text_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  col->addWidget(spaced(text_, 12));
  const QString mailbox = in_.mailbox.value_or(QStringLiteral("this mailbox"));
  const QString question = reconnecting ? QString(u"Reconnect " + mailbox + u" for Quillpost?")
                                        : QString(u"Connect " + mailbox + u" to Quillpost?");
  const QString button = reconnecting ? QStringLiteral("Reconnect") : QStringLiteral("Connect");
  consent_ = spaced(new Notice(new ui::TextLabel(u"At the end your Quillpost server asks \u201c" +
                                                     question + u"\u201d in the browser. Choose " +
                                                     button + u" \u2014 nothing is connected "
                                                              u"before you do.",
                                                 ui::activeTheme().text.bodyMedium),
                               NoticeTone::info, glyph::checkCircle),
                    20);
  col->addWidget(consent_);
  unverified_ = spaced(Notice::text(QStringLiteral("Google may say that it hasn\u2019t verified "
                                                   "the app. That is expected for your own "
                                                   "server: choose \u201cAdvanced\u201d and "
                                                   "continue."),
                                    NoticeTone::info),
                       20);
  col->addWidget(unverified_);
  browserWarningText_ = new ui::TextLabel(QString(), ui::activeTheme().text.bodyMedium);
  browserWarningText_->setObjectName(QStringLiteral("browserWarningText"));
  browserWarningText_->setSelectable(true);  // the address is copied by hand
  browserWarning_ = spaced(new Notice(browserWarningText_, NoticeTone::warning), 16);
  browserWarning_->setObjectName(QStringLiteral("browserWarning"));
  col->addWidget(browserWarning_);
  auto* buttons = new QWidget(frame.content);
  auto* buttonColumn = new QVBoxLayout(buttons);
  buttonColumn->setContentsMargins(0, 28, 0, 0);
  buttonColumn->setSpacing(8);
  openAgain_ = makeButton(QStringLiteral("Open the browser again"), QStringLiteral("outlined"),
                          buttons, glyph::openInNew, QStringLiteral("openAgainButton"));
  connect(openAgain_, &QPushButton::clicked, this, [this] { openBrowser().detach(); });
  tryAgain_ = makeButton(QStringLiteral("Try again"), QStringLiteral("filled"), buttons,
                         ui::Icon::Refresh, QStringLiteral("tryAgainButton"));
  connect(tryAgain_, &QPushButton::clicked, this, [this] { tryAgain().detach(); });
  keepWaiting_ = makeButton(QStringLiteral("Keep waiting"), QStringLiteral("outlined"), buttons,
                            std::nullopt, QStringLiteral("keepWaitingButton"));
  connect(keepWaiting_, &QPushButton::clicked, this, [this] { keepWaiting(); });
  cancel_ = makeButton(QStringLiteral("Cancel"), QStringLiteral("text"), buttons, std::nullopt,
                       QStringLiteral("cancelButton"));
  connect(cancel_, &QPushButton::clicked, this, [this] { close(std::nullopt); });
  // All four buttons are created once and render() shows those that fit the state. The layout
  // gives hidden ones no room. Cancel is never hidden, and eventFilter() relies on that.
  for (auto* b : {openAgain_, tryAgain_, keepWaiting_, cancel_}) {
    b->setMinimumHeight(40);
    buttonColumn->addWidget(b);
  }
  col->addWidget(buttons);
  col->addStretch(1);
}

QString OAuthWaitingScreen::title() const {
  return title_->text();
}

// Derives the whole page from the flags, so it can be called after any change. When several are
// set, an error wins over a timeout, and a timeout over a browser that failed to open.
void OAuthWaitingScreen::render() {
  const QString p = oauthProviderName(in_.provider);
  const bool waiting = isWaiting();
  if (error_) {
    title_->setText(QStringLiteral("Signing in did not work"));
    text_->setText(*error_);
  } else if (timedOut_) {
    title_->setText(QStringLiteral("Didn\u2019t hear back from your browser"));
    // The 5 minutes are fixed text, while the real limit is the timeout set in runOAuthFlow();
    // change both together.
    text_->setText(u"Signing in with " + p + u" has not finished after 5 minutes. If you "
                   u"completed it, your account appears in a moment. If the browser showed an "
                   u"error, or you closed it, try again.");
  } else if (browserFailed_) {
    // Saying the page was opened would leave the user waiting for a browser that never came.
    title_->setText(QStringLiteral("Finish signing in in your browser\u2026"));
    text_->setText(u"Quillpost couldn\u2019t open " + p + u"'s sign-in page in your browser. "
                   u"Open the address below yourself, sign in and allow Quillpost to access "
                   u"your mail \u2014 this screen continues by itself when you are done.");
  } else {
    title_->setText(QStringLiteral("Finish signing in in your browser\u2026"));
    text_->setText(u"We opened " + p + u"'s sign-in page in your browser. Sign in and allow "
                   u"Quillpost to access your mail \u2014 this screen continues by itself when "
                   u"you are done.");
  }
  // The cast holds because build() puts nothing but a Badge into badge_.
  static_cast<Badge*>(badge_)->set(error_     ? glyph::error
                                   : timedOut_ ? glyph::hourglass
                                               : glyph::browser,
                                   error_.has_value());
  ring_->setVisible(waiting || restarting_);
  consent_->setVisible(waiting);
  unverified_->setVisible(waiting && in_.provider == MailProvider::gmail);
  // Depends on browserFailed_ alone, so the address stays there to copy after a timeout too.
  browserWarning_->setVisible(browserFailed_);
  browserWarningText_->setText(
      u"The browser could not be opened. Open this address yourself:\n" + authUrl_.toString());
  openAgain_->setVisible(waiting);
  tryAgain_->setVisible(!waiting);
  tryAgain_->setEnabled(!restarting_);
  keepWaiting_->setVisible(timedOut_);
  // A change of outcome is news; the first words of waiting are not.
  if (!waiting && title_->text() != spokenTitle_) ui::announce(title_);
  // Cleared while waiting, so that a second timeout after "Keep waiting" is announced again
  // although its title is the same. Repeated renders of one outcome stay silent.
  spokenTitle_ = waiting ? QString() : title_->text();
}

// When adding, an update counts only for an account of this provider that needed a new sign-in or
// was in error when the page opened. Updates of an account that was already working must not close
// the page.
bool OAuthWaitingScreen::isReconnected(const Account& account) const {
  if (account.status == AccountStatus::reauthRequired) return false;
  if (in_.reconnect) return account.id == in_.reconnect->id;
  const auto before = before_.find(account.id);
  return account.provider == in_.provider && before != before_.end() &&
         (*before == AccountStatus::reauthRequired || *before == AccountStatus::error);
}

void OAuthWaitingScreen::onEvent(const ServerEventPtr& event) {
  if (closedOnce_) return;
  if (const auto* created = event->as<AccountCreatedEvent>()) {
    if (!in_.reconnect) finish(created->account);
  } else if (const auto* updated = event->as<AccountUpdatedEvent>()) {
    if (isReconnected(updated->account)) finish(updated->account);
  }
}

void OAuthWaitingScreen::onLink(const QUrl& link) {
  if (closedOnce_) return;
  if (link.scheme() != u"quillpost" || link.host() != u"oauth-complete") return;
  const QUrlQuery query(link);
  if (query.hasQueryItem(QStringLiteral("error"))) {
    timer_.cancel();
    timedOut_ = false;
    error_ = describeOAuthError(query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded),
                                in_.provider);
    render();
    return;
  }
  std::optional<QString> id;
  if (query.hasQueryItem(QStringLiteral("accountId")))
    id = query.queryItemValue(QStringLiteral("accountId"), QUrl::FullyDecoded);
  // Without an accountId the id stays empty: the refresh still runs, and a new account in the list
  // can then end the wait through onAccounts().
  finishWithId(id).detach();
}

// A reconnect adds no new id to the list, so it is left to the events and the deep link.
void OAuthWaitingScreen::onAccounts(const QList<Account>& accounts) {
  if (in_.reconnect) return;
  for (const Account& a : accounts) {
    if (!before_.contains(a.id) && a.provider == in_.provider) {
      finish(a);
      return;
    }
  }
}

Future<void> OAuthWaitingScreen::finishWithId(std::optional<QString> id) {
  auto refreshing = scope_.notifier(accountsProvider)->refresh();
  try {
    co_await qp::guarded(this, refreshing);
  } catch (...) {
    // A failed refresh only means waiting on; an event or the list can still end it.
    if (!isShown(this)) co_return;
  }
  // The refresh may have changed the list and so closed the page through onAccounts() already;
  // hence the check after the await.
  if (!isShown(this) || !id) co_return;
  const std::optional<Account> account = scope_.read(accountByIdProvider(*id));
  if (!account) co_return;
  // Only the account this sign-in is about: a new one, or the one being reconnected.
  const bool ours = in_.reconnect ? account->id == in_.reconnect->id : !before_.contains(*id);
  if (ours) finish(*account);
}

// The same account can be reported by several sources, and the first one wins. finished_ is set
// before upsert() because that changes the very list this page listens to, and could lead back
// here.
void OAuthWaitingScreen::finish(const Account& account) {
  if (finished_ || closedOnce_) return;
  finished_ = true;
  scope_.notifier(accountsProvider)->upsert(account);
  close(account);
}

// Every way out ends here, and only the first call has an effect. The page is hidden before the
// future resolves, so the awaiting code goes on with the page out of sight. deleteLater() is
// needed because this runs inside the page's own click and key handlers.
void OAuthWaitingScreen::close(std::optional<Account> result) {
  if (closedOnce_) return;
  closedOnce_ = true;
  timer_.cancel();
  subs_.clear();
  qApp->removeEventFilter(this);
  hide();
  closed_.resolve(std::move(result));
  deleteLater();
}

void OAuthWaitingScreen::startTimer() {
  timer_ = scope_.timers().singleShot(in_.timeout, this, [this] {
    // An expiry that comes late must not mark a finished page, or one showing an error, as timed
    // out.
    if (!isShown(this) || finished_ || error_) return;
    timedOut_ = true;
    render();
  });
}

// Starts the full timeout again, so another 5 minutes; the sign-in address stays the same and no
// browser is opened.
void OAuthWaitingScreen::keepWaiting() {
  timedOut_ = false;
  startTimer();
  render();
}

Future<void> OAuthWaitingScreen::tryAgain() {
  // Ignores a second call while the server is still answering. Until then the old outcome stays on
  // the page, with the ring turning and the button disabled.
  if (restarting_) co_return;
  restarting_ = true;
  render();
  auto starting = in_.start();
  QUrl url;
  try {
    url = co_await qp::guarded(this, starting);
  } catch (...) {
    if (!isShown(this)) co_return;
    restarting_ = false;
    error_ = u"Signing in could not be started. " + describeError(std::current_exception());
    render();
    co_return;
  }
  if (!isShown(this)) co_return;
  // The new address must be in place before openBrowser() reads it. The flags of the last attempt
  // are cleared together, so that render() goes back to plain waiting.
  authUrl_ = url;
  error_.reset();
  timedOut_ = false;
  restarting_ = false;
  browserFailed_ = false;
  startTimer();
  render();
  auto opening = openBrowser();
  co_await opening;
}

Future<void> OAuthWaitingScreen::openBrowser() {
  const OpenExternalLink open = scope_.read(openExternalLinkProvider);
  // Starts as "not opened", which remains the answer when there is no opener or when it throws at
  // once. A failure that arrives later is turned into false as well, so the user gets the address
  // to open by hand.
  Future<bool> launched = ready(false);
  try {
    if (open) launched = open(authUrl_).onError([](std::exception_ptr) { return false; });
  } catch (...) {
  }
  const bool opened = co_await qp::guarded(this, launched);
  if (!isShown(this)) co_return;
  // Set anew by each attempt, so a successful "Open the browser again" removes the earlier
  // warning.
  browserFailed_ = !opened;
  render();
}

// Sees the events of the whole application, through qApp, as well as those of the window. It only
// watches and lets each event go on to its target.
bool OAuthWaitingScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) setGeometry(window_->rect());
  if (event->type() == QEvent::FocusIn && !closedOnce_ && isVisible()) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A control of the page behind it, reached by Tab or a shortcut, hands the focus back.
    if (widget && widget != this && widget->window() == window() && !isAncestorOf(widget) &&
        !ui::overlayOf(widget).panel())
      QMetaObject::invokeMethod(this, [this] { cancel_->setFocus(Qt::TabFocusReason); },
                                Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// A plain child widget paints no background of its own, so without this fill the covered page
// would show through.
void OAuthWaitingScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::activeTheme().colors.surface);
}

void OAuthWaitingScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qp
