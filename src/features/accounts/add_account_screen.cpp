/*
 * Connects a new mail account in two steps: an address is looked up, then a form chosen by the
 * answer collects the rest. The visible part is rebuilt by render() from a few state fields
 * (result_, busy_, useAppPassword_, serverOpen_ and the two errors), so an action changes the
 * state, renders, and sets the focus last. The editors are made once and move between the hidden
 * stash_ and the current part, which keeps what was typed. Browser sign-in and password form both
 * end in done(), which reports the result and leaves the page; a failure clears busy_ and renders
 * again with its message.
 */
#include "features/accounts/add_account_screen.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/session_providers.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/accounts/account_widgets.h"
#include "core/widgets/color_picker.h"
#include "features/accounts/oauth_flow.h"
#include "features/accounts/page_parts.h"
#include "platform/async/run_later.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/messenger.h"
#include "platform/ui/surface.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QToolButton>

#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {
namespace {

// Serves both as the placeholder of the address field and as the example in its error message.
constexpr auto kExampleAddress = u"jane@example.org";

QString kindLine(MailProvider provider) {
  switch (provider) {
    case MailProvider::gmail:
      return QStringLiteral("Gmail");
    case MailProvider::outlook:
      return QStringLiteral("Outlook.com / Microsoft 365");
    case MailProvider::imap:
      break;
  }
  return QStringLiteral("IMAP / SMTP");
}

// Null entries are skipped, so callers can write an optional part inline as "condition ? widget :
// nullptr". The box has no parent until the caller places it.
QWidget* column(std::initializer_list<QWidget*> parts, int spacing = 0) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* w : parts)
    if (w) layout->addWidget(w);
  return box;
}

// The cast is unchecked: pass only boxes whose layout is a QVBoxLayout, such as those from
// column().
QVBoxLayout* columnOf(QWidget* box) {
  return static_cast<QVBoxLayout*>(box->layout());
}

// The small text lines of the page.
ui::TextLabel* caption(const QString& text, bool centred) {
  auto* label = makeText(text, QStringLiteral("small"), nullptr, true);
  label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  return label;
}

ui::TextLabel* fieldTitle(const QString& text) {
  return makeText(text, QStringLiteral("titleSmall"), nullptr);
}

// A row that reacts to taps as a whole.
class TapRow final : public QWidget {
 public:
  explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap may rebuild the page and put this row up for deletion, so nothing touches the row
    // after the call.
    if (rect().contains(event->position().toPoint())) onTap_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
      onTap_();
    else
      QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::activeTheme().colors.outlineVariant, 1));
    // The half-pixel inset puts the 1 pixel line on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

 private:
  std::function<void()> onTap_;
};

// What a refusal of the account's test says of the server and the step that failed.
QString detailOf(const ApiException& e, const char* key) {
  // Missing details, a missing key and a value that is not a string all give an empty string, so
  // callers can compare the result without checks of their own.
  const auto& d = e.details();
  if (!d || !d->is_object()) return {};
  const auto it = d->find(key);
  return it != d->end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : QString();
}
QString failedSide(const ApiException& e) {
  return detailOf(e, "provider");
}
QString failedStage(const ApiException& e) {
  return detailOf(e, "stage");
}

FormField* serverField(const QString& label, const QString& name) {
  auto* field = new FormField(label, std::nullopt);
  field->setObjectName(name);
  field->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  return field;
}

// Makes one server's editors, once per page. The side names them: "imap" gives the label "IMAP
// server", the object name "imapHost" and the placeholder "imap.example.org".
void makeServerFields(ServerFields& fields, const QString& side, QWidget* stash) {
  fields.host = serverField(side.toUpper() + u" server", side + u"Host");
  fields.host->edit()->setPlaceholderText(side + u".example.org");
  // Replaces the hints from serverField() instead of adding to them, which is why the ban on
  // capitals is repeated.
  fields.host->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  fields.port = serverField(QStringLiteral("Port"), side + u"Port");
  fields.port->setFixedWidth(104);
  // Keeps out anything but digits while typing. The range is not covered: 99999 passes here and is
  // refused by isValidPort().
  fields.port->edit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), fields.port));
  fields.port->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
  fields.username = serverField(QStringLiteral("Username"), side + u"Username");
  fields.security = new QComboBox;
  fields.security->setObjectName(side + u"Security");
  fields.security->setAccessibleName(QStringLiteral("Security"));
  fields.security->setMinimumHeight(48);
  // The item data carries the enum value, so reading and selecting do not depend on the order.
  // Only the constructor does: it picks index 0 as the starting choice.
  fields.security->addItem(QStringLiteral("SSL/TLS"), int(Security::tls));
  fields.security->addItem(QStringLiteral("STARTTLS"), int(Security::starttls));
  fields.security->addItem(QStringLiteral("None"), int(Security::none));
  // The stash owns the editors until a form shows them.
  for (QWidget* w : std::initializer_list<QWidget*>{fields.host, fields.port, fields.username,
                                                    fields.security})
    w->setParent(stash);
}

}  // namespace

// ---- ServerFields ----------------------------------------------------------------------------

void ServerFields::fill(const std::optional<ServerSettings>& settings, int defaultPort,
                        const QString& address) {
  // Without settings the host stays empty for the user to type, while port and username still get
  // a usable start.
  host->edit()->setText(settings ? settings->host : QString());
  // A port of 0 counts as not given and is replaced by the default.
  port->edit()->setText(QString::number(settings && settings->port ? settings->port : defaultPort));
  username->edit()->setText(settings && !settings->username.isEmpty() ? settings->username
                                                                      : address);
  // The block decides an unknown security, not the port the server suggested.
  Security s = settings ? settings->security : Security::unknown;
  // The default port tells which block this is: 587 is the SMTP block and gets STARTTLS, 993 is
  // the IMAP block and gets TLS.
  if (s == Security::unknown) s = defaultPort == 587 ? Security::starttls : Security::tls;
  security->setCurrentIndex(security->findData(int(s)));
}

Security ServerFields::securityValue() const {
  const int index = security->currentIndex();
  // The index is -1 when fill() looked for a value the list does not have; TLS is then used.
  return index < 0 ? Security::tls : static_cast<Security>(security->itemData(index).toInt());
}

// Call only after isValid(): a port that is not a number would come out as 0.
ServerSettings ServerFields::value() const {
  return {host->text().trimmed(), port->text().trimmed().toInt(), securityValue(),
          username->text().trimmed()};
}

// Security is not checked because securityValue() has an answer for any selection. This is also
// called while the block is closed, since the editors keep their text in the stash.
bool ServerFields::isValid() const {
  return !host->text().trimmed().isEmpty() && isValidPort(port->text()) &&
         !username->text().trimmed().isEmpty();
}

// ---- the page --------------------------------------------------------------------------------

AddAccountScreen::AddAccountScreen(state::Scope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), frame_(new PageFrame) {
  setObjectName(QStringLiteral("addAccountScreen"));
  *frame_ = buildPageFrame(this, QStringLiteral("Add account"), ui::Icon::ArrowBack,
                           QStringLiteral("Back"), 560, 24);
  // Falls back to the start page when there is no earlier page to pop.
  connect(frame_->leading, &QToolButton::clicked, this, [this] {
    auto router = scope_.read(routerProvider);
    if (router->canPop())
      router->maybePop();
    else
      router->go(QStringLiteral("/"));
  });
  // A hidden parent for editors that the current part does not show. An editor in here reports
  // isVisible() as false, which lookUp() and showEvent() use to tell whether the password form is
  // showing.
  stash_ = new QWidget(this);
  stash_->hide();
  keeper_ = new ui::FocusKeeper(frame_->content);

  address_ = new FormField(QStringLiteral("Email address"), glyph::alternateEmail, stash_);
  address_->setObjectName(QStringLiteral("addressField"));
  address_->edit()->setPlaceholderText(QString::fromUtf16(kExampleAddress));
  address_->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                        Qt::ImhNoPredictiveText);
  // Return does the same as the Continue button; lookUp() itself guards against a second start.
  connect(address_->edit(), &QLineEdit::returnPressed, this, &AddAccountScreen::lookUp);

  password_ = new FormField(QStringLiteral("Password"), glyph::lock, stash_);
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->edit()->setEchoMode(QLineEdit::Password);
  password_->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                         Qt::ImhNoPredictiveText);
  // Lives as long as the password field. Its icon, tooltip and accessible name follow
  // passwordHidden_ in render().
  eye_ = new QToolButton;
  eye_->setObjectName(QStringLiteral("eyeButton"));
  eye_->setAutoRaise(true);
  eye_->setFixedSize(36, 36);
  eye_->setCursor(Qt::PointingHandCursor);
  password_->setTrailing(eye_);
  connect(eye_, &QToolButton::clicked, this, [this] {
    passwordHidden_ = !passwordHidden_;
    render();
  });
  connect(password_->edit(), &QLineEdit::returnPressed, this, &AddAccountScreen::save);

  name_ = new FormField(QStringLiteral("Your name"), glyph::badge, stash_);
  name_->setObjectName(QStringLiteral("nameField"));
  name_->setHelper(QStringLiteral("Shown to the people you write to."));
  name_->edit()->setInputMethodHints(Qt::ImhPreferUppercase);

  label_ = new FormField(QStringLiteral("Label"), glyph::label, stash_);
  label_->setObjectName(QStringLiteral("labelField"));
  label_->setHelper(QStringLiteral("Shown in the sidebar. Leave empty to use the address."));
  label_->edit()->setPlaceholderText(QStringLiteral("e.g. Private or Work"));
  label_->edit()->setMaxLength(64);
  labelAvatar_ = new AccountAvatar(QString(), QColor(), 24);
  auto* avatarPad = new QWidget;
  avatarPad->setFixedSize(48, 48);
  labelAvatar_->setParent(avatarPad);
  // Centres the 24 pixel avatar in the 48 pixel pad: (48 - 24) / 2 = 12.
  labelAvatar_->move(12, 12);
  label_->setTrailing(avatarPad);
  connect(label_->edit(), &QLineEdit::textChanged, this, &AddAccountScreen::labelChanged);

  makeServerFields(imap_, QStringLiteral("imap"), stash_);
  makeServerFields(smtp_, QStringLiteral("smtp"), stash_);
  // Index 0 is SSL/TLS. The real choice comes from fill() once a lookup has answered.
  imap_.security->setCurrentIndex(0);
  smtp_.security->setCurrentIndex(0);

  // The first colour and the sender name follow the accounts there are.
  const auto accounts = scope_.read(accountsProvider);
  QStringList colors;
  QString displayName;
  // Null while the accounts are not loaded; then no colour counts as taken and the name field
  // starts empty.
  if (const auto* list = accounts.current()) {
    for (const Account& a : *list) {
      colors << a.color;
      // The first account with a sender name wins; later ones do not replace it.
      if (displayName.isEmpty() && a.displayName && !a.displayName->isEmpty())
        displayName = *a.displayName;
    }
  }
  color_ = nextPaletteColor(colors).color;
  name_->edit()->setText(displayName);
  // The picker marks the colours other accounts use, also as the list changes.
  scope_.listen(accountsProvider, this, [this](const state::AsyncValue<QList<Account>>& v) {
    // There is no picker until a form with appearance() has been built.
    if (!picker_) return;
    picker_->setLabelsByColor(accountLabelsByColor(v.current() ? *v.current() : QList<Account>{}));
  });
  render();
  labelChanged();
  address_->edit()->setFocus();
}

// A page made before it joins the window loses the focus it asked for on the way in: it takes
// it when it first shows, so the address can be typed at once.
void AddAccountScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show moves the focus. Coming back to the page later leaves it where it was.
  if (std::exchange(shownOnce_, true)) return;
  QWidget* start = result_ && password_->isVisible() ? password_->edit() : address_->edit();
  start->setFocus(Qt::OtherFocusReason);
}

AddAccountScreen::~AddAccountScreen() {
  // The frame is a plain value object made with new in the constructor, so no Qt parent frees it.
  delete frame_;
}

QString AddAccountScreen::address() const {
  return address_->text().trimmed();
}

// Blank text counts as no label: requests then carry none, and the avatars fall back to the
// address.
std::optional<QString> AddAccountScreen::typedLabel() const {
  const QString label = label_->text().trimmed();
  return label.isEmpty() ? std::nullopt : std::optional(label);
}

QString AddAccountScreen::labelOrAddress() const {
  return typedLabel().value_or(address());
}

// ---- building --------------------------------------------------------------------------------

void AddAccountScreen::render() {
  // The focus waits on the page's column while its part is made anew and while a request runs,
  // never on Back, where the next Return would leave the page and what was typed.
  keeper_->park();
  // The editors outlive the parts that show them.
  for (QWidget* w : std::initializer_list<QWidget*>{
           address_, password_, name_, label_, imap_.host, imap_.port, imap_.username,
           imap_.security, smtp_.host, smtp_.port, smtp_.username, smtp_.security})
    w->setParent(stash_);
  // result_ alone decides the step: empty means the address step, set means one of the forms.
  QWidget* next = result_ ? configure() : emailStep();
  showPart(next);
  // Also covers editors that wait in the stash, so none comes back enabled while a request runs.
  for (FormField* w : {address_, label_, name_, password_})
    w->edit()->setEnabled(!busy_);
  for (ServerFields* f : {&imap_, &smtp_})
    for (QWidget* w : std::initializer_list<QWidget*>{f->host, f->port, f->username, f->security})
      w->setEnabled(!busy_);
  password_->edit()->setEchoMode(passwordHidden_ ? QLineEdit::Password : QLineEdit::Normal);
  eye_->setToolTip(passwordHidden_ ? QStringLiteral("Show password")
                                   : QStringLiteral("Hide password"));
  eye_->setAccessibleName(eye_->toolTip());
  eye_->setIcon(ui::Icons::icon(passwordHidden_ ? glyph::visibility : glyph::visibilityOff, 20,
                                ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)));
  // Has to follow the enabling above, because a disabled widget cannot take the focus. While busy
  // the focus stays parked.
  if (!busy_) keeper_->restore();
  labelChanged();
}

// By now the editors sit in the new part or in the stash, so deleting the old part does not take
// them along.
void AddAccountScreen::showPart(QWidget* part) {
  if (part_) {
    part_->hide();
    // Deleted later, not at once: render() often runs from a click on a control inside the old
    // part, and that control's handler is still on the call stack.
    part_->deleteLater();
  }
  part_ = part;
  part_->setParent(frame_->content);
  frame_->column->addWidget(part_);
  part_->show();
}

QWidget* AddAccountScreen::errorNotice(const QString& text) {
  return spaced(Notice::text(text, NoticeTone::error), 16);
}

// Built anew by each render(), so the button's busy state and the error notice are read from the
// fields here and need no later update.
QWidget* AddAccountScreen::emailStep() {
  auto* title = makeText(QStringLiteral("Add a mail account"), QStringLiteral("headline"), nullptr);
  auto* intro = makeText(QStringLiteral("Enter your e-mail address. Quillpost finds the right "
                                        "settings for Gmail, Outlook, GMX, Fastmail, iCloud and "
                                        "most other providers."),
                         QStringLiteral("body"), nullptr, true);
  auto* continueButton = makeButton(QStringLiteral("Continue"), QStringLiteral("filled"), nullptr,
                                    std::nullopt, QStringLiteral("continueButton"));
  continueButton->setMinimumHeight(48);
  connect(continueButton, &QPushButton::clicked, this, &AddAccountScreen::lookUp);
  setButtonBusy(continueButton, busy_);
  auto* lockRow = new QWidget;
  auto* lockLayout = new QHBoxLayout(lockRow);
  lockLayout->setContentsMargins(0, 0, 0, 0);
  lockLayout->setSpacing(8);
  lockLayout->addWidget(new ui::IconView(glyph::lockOutline, 16,
                                         &ui::ColorScheme::onSurfaceVariant, lockRow),
                        0, Qt::AlignTop);
  lockLayout->addWidget(caption(QStringLiteral("Your mail stays at your provider. Your Quillpost "
                                               "server keeps the sign-in encrypted and never "
                                               "deletes mail unless you do."),
                                false),
                        1);
  return column({title, spaced(intro, 8), spaced(address_, 24),
                 error_ ? errorNotice(*error_) : nullptr, spaced(continueButton, 24),
                 spaced(lockRow, 20)});
}

QWidget* AddAccountScreen::configure() {
  // Valid only while result_ is set; render() checks that before it calls here.
  const AutoconfigResult& r = *result_;
  const bool withOAuth = r.oauthAvailable && r.provider != MailProvider::imap;
  QWidget* body = nullptr;
  // The order matters. Outlook without OAuth has no password route, so it must be caught before
  // the general password case. Gmail reaches the password form when OAuth is missing or the user
  // chose an app password, and any IMAP provider lands there too. What remains is a provider with
  // browser sign-in.
  if (r.provider == MailProvider::outlook && !withOAuth)
    body = outlookWithoutOAuth();
  else if (!withOAuth || useAppPassword_)
    body = passwordForm();
  else
    body = oauthSection(r.provider);
  return column({addressHeader(), spaced(body, 24)});
}

QWidget* AddAccountScreen::addressHeader() {
  auto* box = new ui::Surface(&ui::ColorScheme::surfaceContainerLow, 16);
  box->setObjectName(QStringLiteral("addressHeader"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 12, 8, 12);
  row->setSpacing(12);
  // Kept in a member so that typing a label or picking a colour can update it in place, without a
  // render.
  headerAvatar_ = new AccountAvatar(labelOrAddress(), color_, 40, box);
  row->addWidget(headerAvatar_);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  auto* addr = makeText(address(), QStringLiteral("titleMedium"), box);
  addr->setSingleLine(true);
  texts->addWidget(addr);
  texts->addWidget(makeText(kindLine(result_->provider), QStringLiteral("body"), box, true));
  row->addLayout(texts, 1);
  auto* change = makeButton(QStringLiteral("Change"), QStringLiteral("text"), box, std::nullopt,
                            QStringLiteral("changeButton"));
  // changeAddress() does not look at busy_ itself; the disabled button is what keeps it from
  // clearing result_ under a running request.
  change->setEnabled(!busy_);
  connect(change, &QPushButton::clicked, this, &AddAccountScreen::changeAddress);
  row->addWidget(change);
  return box;
}

// A dead end on purpose: it offers no password field, just the setup guide or the way back to
// another address.
QWidget* AddAccountScreen::outlookWithoutOAuth() {
  auto* open = makeButton(QStringLiteral("Open the setup guide"), QStringLiteral("text"), nullptr,
                          glyph::book, QStringLiteral("setupGuideButton"));
  connect(open, &QPushButton::clicked, this,
          [this] { openLink(this, scope_, QuillpostLinks::microsoftSetup()).detach(); });
  auto* notice = new Notice(
      new ui::TextLabel(QStringLiteral("Outlook.com and Microsoft 365 no longer accept passwords "
                                       "from other apps, so Quillpost connects with \u201cSign in "
                                       "with Microsoft\u201d. The administrator of your Quillpost "
                                       "server can turn it on in about ten minutes \u2014 see the "
                                       "setup guide, section 6 (docs/SETUP.md)."),
                        ui::activeTheme().text.bodyMedium),
      NoticeTone::warning, glyph::keyOff, QStringLiteral("Microsoft sign-in is not set up"),
      {open});
  notice->setObjectName(QStringLiteral("outlookWarning"));
  auto* other = makeButton(QStringLiteral("Use a different address"), QStringLiteral("outlined"),
                           nullptr, std::nullopt, QStringLiteral("differentAddressButton"));
  other->setMinimumHeight(48);
  connect(other, &QPushButton::clicked, this, &AddAccountScreen::changeAddress);
  return column({notice, spaced(other, 16)});
}

// Used by the browser sign-in and the password form alike. Label text and colour live outside the
// part, so they survive a switch between the two.
QWidget* AddAccountScreen::appearance() {
  const auto accounts = scope_.read(accountsProvider);
  // Made anew with each form but started from color_, so an earlier pick is kept. colorPicked()
  // later updates the picker and the preview through these members.
  picker_ = new SoftColorPicker(
      color_, [this](const QColor& c) { colorPicked(c); }, 36,
      accountLabelsByColor(accounts.current() ? *accounts.current() : QList<Account>{}));
  preview_ = new AccountRowPreview(color_);
  return column({label_, spaced(fieldTitle(QStringLiteral("Color")), 20), spaced(picker_, 8),
                 spaced(preview_, 12),
                 spaced(caption(QStringLiteral("This is how mail of this account looks in the "
                                               "combined inbox."),
                                false),
                        8)});
}

QWidget* AddAccountScreen::oauthSection(MailProvider provider) {
  const QString p = oauthProviderName(provider);
  auto* signInButton = makeButton(u"Sign in with " + p, QStringLiteral("filled"), nullptr, glyph::login,
                            QStringLiteral("signInButton"));
  signInButton->setMinimumHeight(48);
  connect(signInButton, &QPushButton::clicked, this, [this, provider] { signIn(provider); });
  // The button is not disabled here; a second click ends at the busy_ check in signIn().
  if (busy_) showProgressForIcon(signInButton);
  auto* box = column({appearance(), error_ ? errorNotice(*error_) : nullptr,
                      spaced(signInButton, 24),
                      spaced(caption(u"You sign in on " + p + u"'s own page in your browser. "
                                     u"Quillpost never sees your " + p + u" password.",
                                     true),
                             8)});
  // Of the providers with browser sign-in, Gmail alone also gets a password route.
  if (provider == MailProvider::gmail) {
    auto* appPassword = makeButton(QStringLiteral("Use an app password instead"),
                                   QStringLiteral("text"), nullptr, std::nullopt,
                                   QStringLiteral("appPasswordButton"));
    appPassword->setEnabled(!busy_);
    connect(appPassword, &QPushButton::clicked, this, [this] {
      // State, render, focus, in this order: the password editor waits in the hidden stash until
      // render() has built the form around it.
      useAppPassword_ = true;
      render();
      focusShown(password_->edit());  // the form asks for it first
    });
    columnOf(box)->addWidget(spaced(appPassword, 8), 0, Qt::AlignHCenter);
  }
  return box;
}

QWidget* AddAccountScreen::appPasswordGuide() {
  auto* content = column({}, 0);
  // Explains why the browser route is missing. A user who chose the app password although OAuth is
  // available does not see this sentence.
  if (!result_->oauthAvailable)
    columnOf(content)->addWidget(new ui::TextLabel(
        QStringLiteral("\u201cSign in with Google\u201d is not set up on your Quillpost server, "
                       "but an app password works too:"),
        ui::activeTheme().text.bodyMedium));
  // The step shows host and path without the scheme, while the button below opens the full address
  // from the same source.
  const QUrl page = QuillpostLinks::googleAppPasswords();
  columnOf(content)->addWidget(
      GuideStep::text(1, QStringLiteral("Turn on 2-Step Verification for your Google account.")));
  columnOf(content)->addWidget(GuideStep::text(
      2, u"Create an app password at " + page.host() + page.path() + u"."));
  columnOf(content)->addWidget(
      GuideStep::text(3, QStringLiteral("Enter the 16-character password below.")));
  auto* open = makeButton(QStringLiteral("Open app passwords"), QStringLiteral("text"), nullptr,
                          glyph::openInNew, QStringLiteral("appPasswordsButton"));
  connect(open, &QPushButton::clicked, this,
          [this] { openLink(this, scope_, QuillpostLinks::googleAppPasswords()).detach(); });
  auto* notice = new Notice(content, NoticeTone::info, glyph::password,
                            QStringLiteral("Connect with an app password"), {open});
  notice->setObjectName(QStringLiteral("appPasswordGuide"));
  return notice;
}

QWidget* AddAccountScreen::passwordForm() {
  const AutoconfigResult& r = *result_;
  const bool gmail = r.provider == MailProvider::gmail;
  // At most one block stands on top. The Gmail guide wins over a failed lookup, and the provider's
  // notes appear only when settings were found.
  QWidget* top = nullptr;
  if (gmail) {
    top = appPasswordGuide();
  } else if (!r.found) {
    const QString domain = address().section(u'@', -1);
    top = new Notice(new ui::TextLabel(u"We couldn't find the settings for " + domain +
                                           u". Enter them from your provider\u2019s help pages "
                                           u"under Server settings.",
                                       ui::activeTheme().text.bodyMedium),
                     NoticeTone::warning, glyph::travelExplore);
    top->setObjectName(QStringLiteral("notFoundNotice"));
  } else if (r.notes && !r.notes->trimmed().isEmpty()) {
    top = new Notice(new ui::TextLabel(*r.notes, ui::activeTheme().text.bodyMedium),
                     NoticeTone::info, glyph::tips);
    top->setObjectName(QStringLiteral("notesNotice"));
  }
  // The one password field serves every lookup, so label and helper are set in both cases.
  // Otherwise "App password" would remain after changing from a Gmail address to another.
  password_->setLabel(gmail ? u"App password"_s : u"Password"_s);
  password_->setHelper(gmail ? QString()
                             : QStringLiteral("With two-step verification, most providers need "
                                              "an app password."));
  auto* box = column({top ? spaced(top, 0) : nullptr, spaced(password_, top ? 20 : 0),
                      spaced(name_, 16), spaced(appearance(), 16), spaced(advancedSection(), 16)});
  if (saveError_) {
    auto* content = column({new ui::TextLabel(saveError_->message,
                                              ui::activeTheme().text.bodyMedium)});
    if (saveError_->details) {
      auto* details = new ui::TextLabel(*saveError_->details, ui::activeTheme().text.bodySmall);
      details->setObjectName(QStringLiteral("saveErrorDetails"));
      // Derived from the theme instead of fixed, so the details follow a theme change; they are a
      // little fainter than the message above them.
      details->setColor(ui::ThemeColor::derived([](const ui::Theme& t) {
        return ui::withAlpha(Notice::colorsFor(NoticeTone::error, t).foreground, 0.8);
      }));
      columnOf(content)->addWidget(spaced(details, 6));
    }
    // Kept in a member because scrollToSaveError() needs its position after the render.
    saveNotice_ = new Notice(content, NoticeTone::error, std::nullopt, saveError_->title);
    saveNotice_->setObjectName(QStringLiteral("saveErrorNotice"));
    columnOf(box)->addWidget(spaced(saveNotice_, 16));
  }
  auto* test = makeButton(busy_ ? QStringLiteral("Testing the connection\u2026")
                                : QStringLiteral("Test & save"),
                          QStringLiteral("filled"), nullptr, glyph::check,
                          QStringLiteral("saveButton"));
  test->setMinimumHeight(48);
  // Text and spinner both mirror busy_. As with the sign-in button, save() itself turns down a
  // second click.
  if (busy_) showProgressForIcon(test);
  connect(test, &QPushButton::clicked, this, &AddAccountScreen::save);
  columnOf(box)->addWidget(spaced(test, 24));
  columnOf(box)->addWidget(spaced(caption(QStringLiteral("Quillpost signs in to IMAP and SMTP "
                                                         "once to check everything before "
                                                         "saving."),
                                          true),
                                  8));
  // Without OAuth the app password is the sole route for Gmail, so there is nothing to go back to.
  if (gmail && r.oauthAvailable) {
    auto* back = makeButton(QStringLiteral("Sign in with Google instead"), QStringLiteral("text"),
                            nullptr, std::nullopt, QStringLiteral("oauthInsteadButton"));
    back->setEnabled(!busy_);
    connect(back, &QPushButton::clicked, this, [this] {
      useAppPassword_ = false;
      render();
      // render() has just made a new sign-in button, so it is found by name in the new part.
      // focusShown() accepts null if it is not there.
      focusShown(part_ ? part_->findChild<QWidget*>(QStringLiteral("signInButton")) : nullptr);
    });
    columnOf(box)->addWidget(spaced(back, 8), 0, Qt::AlignHCenter);
  }
  return box;
}

// While closed it shows just the two host names. The editors then stay in the stash with their
// values, and save() still reads and sends them.
QWidget* AddAccountScreen::advancedSection() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The tap rebuilds the whole part, including this row; showPart() delays the deletion, so the
  // handler can finish.
  auto* row = new TapRow([this] {
    serverOpen_ = !serverOpen_;
    render();
  });
  row->setObjectName(QStringLiteral("serverSettingsRow"));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(16, 12, 12, 12);
  rowLayout->setSpacing(12);
  rowLayout->addWidget(new ui::IconView(ui::Icon::Settings, 20,
                                        &ui::ColorScheme::onSurfaceVariant, row));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(0);
  texts->addWidget(makeText(QStringLiteral("Server settings"), QStringLiteral("titleMedium"), row));
  // An empty host becomes a dash, as in "imap.example.org · —", so a gap in the settings shows
  // even while the block is closed.
  const auto hostOr = [](const FormField* f) {
    return f->text().isEmpty() ? QStringLiteral("\u2014") : f->text();
  };
  auto* second = makeText(serverOpen_ ? QStringLiteral("IMAP and SMTP")
                                      : hostOr(imap_.host) + u" \u00b7 " + hostOr(smtp_.host),
                          QStringLiteral("body"), row, true);
  second->setObjectName(QStringLiteral("serverSummary"));
  second->setSingleLine(true);
  texts->addWidget(second);
  rowLayout->addLayout(texts, 1);
  rowLayout->addWidget(new ui::IconView(serverOpen_ ? glyph::expandLess : glyph::expandMore, 24,
                                        &ui::ColorScheme::onSurfaceVariant, row));
  row->setAccessibleName(QStringLiteral("Server settings"));
  layout->addWidget(row);
  if (serverOpen_) {
    layout->addWidget(spaced(serverForm(QStringLiteral("Incoming mail (IMAP)"), imap_), 16));
    layout->addWidget(spaced(serverForm(QStringLiteral("Outgoing mail (SMTP)"), smtp_), 20));
  }
  return box;
}

// Moves the given editors from the stash into a new form. They go back at the start of the next
// render, before this form is deleted.
QWidget* AddAccountScreen::serverForm(const QString& title, ServerFields& fields) {
  auto* portRow = new QWidget;
  auto* row = new QHBoxLayout(portRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(fields.port, 0, Qt::AlignTop);
  auto* security = new QWidget;
  auto* securityColumn = new QVBoxLayout(security);
  securityColumn->setContentsMargins(0, 0, 0, 0);
  securityColumn->setSpacing(4);
  securityColumn->addWidget(
      makeText(QStringLiteral("Security"), QStringLiteral("titleSmall"), security, true));
  securityColumn->addWidget(fields.security);
  securityColumn->addStretch(1);
  row->addWidget(security, 1);
  return column({fieldTitle(title), fields.host, portRow, fields.username}, 12);
}

// ---- actions ---------------------------------------------------------------------------------

void AddAccountScreen::lookUp() {
  // Return in the address field gets here without the button, so the check cannot be left to the
  // button's busy look.
  if (busy_) return;
  if (!isEmailAddress(address_->text())) {
    address_->setError(u"Enter an e-mail address like " + QString::fromUtf16(kExampleAddress));
    focusShown(address_->edit());
    return;
  }
  address_->setError(std::nullopt);
  // Set before render(), which reads it to disable the editors and show the button as busy. Old
  // errors go at the same time, or they would stand beside the new attempt.
  busy_ = true;
  error_.reset();
  saveError_.reset();
  render();
  QPointer<AddAccountScreen> self(this);
  // The answer is applied to the address that was asked for, so it is kept as a value and not read
  // from the field again.
  const QString typed = address();
  auto api = scope_.read(apiProvider);
  api->autoconfig(typed)
      .then(this,
            [this, typed](const AutoconfigResult& r) {
              // The default ports also select the default security in fill(). The typed address
              // becomes the username when the lookup names none.
              imap_.fill(r.imap, 993, typed);
              smtp_.fill(r.smtp, 587, typed);
              result_ = r;
              useAppPassword_ = false;
              // Opens the server block when the user has to fill it in: nothing was found, or the
              // answer has no IMAP settings. With both present it starts closed.
              serverOpen_ = !(r.found && r.imap);
              busy_ = false;
              render();
              // True only when render() chose the password form; for browser sign-in the field is
              // still in the stash and hidden.
              if (password_->isVisible()) keeper_->focus(password_->edit());
            })
      .onError(this,
               [this](std::exception_ptr e) {
                 // result_ is still empty here, so the render returns to the address step, now
                 // with the error under the field.
                 busy_ = false;
                 error_ = describeError(e);
                 render();
               })
      .detach();
}

void AddAccountScreen::changeAddress() {
  result_.reset();
  error_.reset();
  saveError_.reset();
  // A password typed for one address must not be sent for the next. Name, label and colour are
  // kept, and the server fields are overwritten by the next lookup.
  password_->edit()->clear();
  render();
  keeper_->focus(address_->edit());
}

void AddAccountScreen::signIn(MailProvider provider) {
  if (busy_) return;
  busy_ = true;
  error_.reset();
  render();
  const QString typed = address();
  // The chosen colour and label travel with the flow, and the typed address goes along as the
  // login hint.
  auto flow = runOAuthFlow(this, scope_, provider,
                           {.color = toHex(color_), .label = typedLabel(), .loginHint = typed});
  flow.then(this,
            [this, typed](const std::optional<Account>& account) {
              busy_ = false;
              if (!account) {
                // Given up in the waiting page: the sign-in is what the user tries again.
                render();
                focusShown(part_ ? part_->findChild<QWidget*>(QStringLiteral("signInButton"))
                                 : nullptr);
                return;
              }
              if (account->email.toLower() == typed.toLower()) {
                done(*account, std::nullopt);
                return;
              }
              // The user picked another account in the browser. It is connected already, so this
              // still counts as success, and the message says which address was added and how to
              // add the typed one.
              const QString& a = account->email;
              done(*account, u"You signed in as " + a + u", not " + typed + u", so " + a +
                                 u" was connected. To add " + typed +
                                 u", add it again and sign in with that address.");
            })
      .onError(this,
               [this](std::exception_ptr e) {
                 busy_ = false;
                 error_ = describeError(e);
                 render();
               })
      .detach();
}

// Sets or clears the messages of the form and tells whether the fields it checked are in order.
// With the server block closed that is the password alone, so save() must test both server sides
// itself.
bool AddAccountScreen::validatePasswordForm() {
  password_->setError(password_->text().isEmpty()
                          ? std::optional(QStringLiteral("Enter the password"))
                          : std::nullopt);
  bool ok = !password_->error();
  for (ServerFields* f : {&imap_, &smtp_}) {
    if (!serverOpen_) {
      // Clears old messages, which nobody could see in a closed block.
      for (FormField* field : {f->host, f->port, f->username}) field->setError(std::nullopt);
      continue;
    }
    f->host->setError(f->host->text().trimmed().isEmpty()
                          ? std::optional(QStringLiteral("Enter the server name"))
                          : std::nullopt);
    f->port->setError(isValidPort(f->port->text()) ? std::nullopt
                                                   : std::optional(QStringLiteral("1\u201365535")));
    f->username->setError(f->username->text().trimmed().isEmpty()
                              ? std::optional(QStringLiteral("Enter the username"))
                              : std::nullopt);
    // The messages above are set before this test, so the user sees the faults of both servers at
    // once and not just the first.
    ok = ok && f->isValid();
  }
  return ok;
}

void AddAccountScreen::save() {
  // Return in the password field can call this at any time, also while a save is running.
  if (!result_ || busy_) return;
  const bool formValid = validatePasswordForm();
  if (!formValid || !imap_.isValid() || !smtp_.isValid()) {
    // A closed block may hide the faulty field. With an empty SMTP host, for example, validation
    // passes and this test opens the block, so that the field exists on screen before it gets the
    // focus.
    if (!imap_.isValid() || !smtp_.isValid()) {
      serverOpen_ = true;
      render();
    }
    // The first field to mend, its message shown or not yet.
    const auto mend = [](FormField* field, bool ok) { return ok ? nullptr : field->edit(); };
    // Listed from top to bottom as on the page; valid fields give null, and the first one that is
    // not null gets the focus.
    for (QWidget* field :
         {mend(password_, !password_->error()),
          mend(imap_.host, !imap_.host->text().trimmed().isEmpty()),
          mend(imap_.port, isValidPort(imap_.port->text())),
          mend(imap_.username, !imap_.username->text().trimmed().isEmpty()),
          mend(smtp_.host, !smtp_.host->text().trimmed().isEmpty()),
          mend(smtp_.port, isValidPort(smtp_.port->text())),
          mend(smtp_.username, !smtp_.username->text().trimmed().isEmpty())})
      if (field) {
        focusShown(field);
        break;
      }
    return;
  }
  busy_ = true;
  saveError_.reset();
  render();
  const QString name = name_->text().trimmed();
  // Name, host and username are trimmed, but the password goes out exactly as typed, since blanks
  // may belong to it. An empty name is sent as none.
  ImapAccountInput input{.provider = result_->provider,
                         .email = address(),
                         .displayName = name.isEmpty() ? std::nullopt : std::optional(name),
                         .label = typedLabel(),
                         .color = toHex(color_),
                         .imap = imap_.value(),
                         .smtp = smtp_.value(),
                         .password = password_->text()};
  auto api = scope_.read(apiProvider);
  api->createAccount(std::move(input))
      .then(this,
            [this](const Account& account) {
              // The account enters the shared list before the page closes. busy_ stays set on
              // success, so no second save can start on the way out.
              scope_.notifier(accountsProvider)->upsert(account);
              done(account, std::nullopt);
            })
      .onError(this,
               [this](std::exception_ptr e) {
                 busy_ = false;
                 saveError_ = SaveError::from(e);
                 QWidget* named = nullptr;  // the field the refusal is about
                 // Rethrown to learn its type. An error that is not an ApiException names no field
                 // and just shows the notice.
                 try {
                   std::rethrow_exception(e);
                 } catch (const ApiException& api) {
                   // Only "smtp" selects the outgoing server; a missing or different value falls
                   // to IMAP.
                   const ServerFields& side = failedSide(api) == u"smtp" ? smtp_ : imap_;
                   if (api.code() == u"connection_failed") {
                     // The field to be named sits in this block, so it has to be open before the
                     // render.
                     serverOpen_ = true;
                     // A failure in the TLS stage points to the security choice, any other stage
                     // to the host name.
                     named = failedStage(api) == u"tls" ? static_cast<QWidget*>(side.security)
                                                         : side.host->edit();
                   } else if (api.code() == u"auth_failed") {
                     named = password_->edit();
                   }
                 } catch (...) {
                 }
                 // The render enables the editors again, and only then can the named one take the
                 // focus. Scrolling comes last and brings the notice into view.
                 render();
                 if (named) keeper_->focus(named);
                 scrollToSaveError();
               })
      .detach();
}

// Focuses a control and scrolls to it. Null is allowed and does nothing, which lets callers pass
// the result of a search directly.
void AddAccountScreen::focusShown(QWidget* control) {
  if (!control) return;
  keeper_->focus(control);
  // After the next frame, when a message just set under the field has its place.
  QPointer<QWidget> target = control;
  // Climbs from the editor to the FormField around it, so that the message under the editor is
  // scrolled into view too. A control outside any FormField is its own target.
  for (QWidget* w = control; w && w != frame_->scroll; w = w->parentWidget())
    if (qobject_cast<FormField*>(w)) {
      target = w;
      break;
    }
  QPointer<AddAccountScreen> self(this);
  // Another render may have replaced or hidden the target before this runs, hence the guarded
  // pointers and the visibility check.
  runLater(this, [self, target] {
    if (self && target && target->isVisible()) self->frame_->scroll->ensureWidgetVisible(target);
  });
}

void AddAccountScreen::scrollToSaveError() {
  QPointer<AddAccountScreen> self(this);
  // After the next frame: the notice has its place then.
  runLater([self] {
    // By the next frame the page may be closed or a new render may have removed the notice.
    if (!self || !self->saveNotice_ || !self->saveNotice_->isVisible()) return;
    QScrollArea* scroll = self->frame_->scroll;
    QWidget* inner = scroll->widget();
    const QPoint at = self->saveNotice_->mapTo(inner, QPoint(0, self->saveNotice_->height() / 2));
    // Puts the middle of the notice at the middle of the viewport: at y 900 with a viewport 600
    // high the target is 900 - 300 = 600. The clamp stops it at either end of the scroll range.
    const int target = std::clamp(at.y() - scroll->viewport()->height() / 2, 0,
                                  scroll->verticalScrollBar()->maximum());
    // Starts from the bar's current value, as no start value is set, and deletes itself when it
    // stops.
    auto* animation = new QPropertyAnimation(scroll->verticalScrollBar(), "value", scroll);
    animation->setDuration(250);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// The message goes out before the router pops, because both ways of showing it start from this
// page.
void AddAccountScreen::done(const Account& account, const std::optional<QString>& message) {
  if (!message) {
    showSnack(this, account.label + u" is connected. The first sync is running.");
  } else if (ui::Messenger* messenger = ui::Messenger::of(this)) {
    // The explanation of a different address is longer than the usual line, so it stays for 12
    // seconds.
    messenger->replaceSnack(ui::SnackSpec{.text = *message, .duration = 12s});
  }
  auto router = scope_.read(routerProvider);
  if (router->canPop())
    router->pop();
  else
    router->go(QStringLiteral("/"));
}

// Runs at each keystroke in the label and updates the avatars in place; a render here would
// rebuild the form under the typing user. The header avatar does not exist in the address step.
void AddAccountScreen::labelChanged() {
  const QString shown = labelOrAddress();
  labelAvatar_->setName(shown);
  labelAvatar_->setColor(color_);
  if (headerAvatar_) headerAvatar_->setName(shown);
}

// Updates the parts that show the colour without a render, so the picker is not replaced in the
// middle of its own callback. color_ is what later renders and the requests read.
void AddAccountScreen::colorPicked(const QColor& color) {
  color_ = color;
  if (picker_) picker_->setSelected(color);
  if (preview_) preview_->setColor(color);
  if (headerAvatar_) headerAvatar_->setColor(color);
  labelAvatar_->setColor(color);
}

}  // namespace qp
