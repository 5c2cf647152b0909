/*
 * Drives the sign-in page as a small state machine whose whole look follows from a few members:
 * serverInfo_, mode_, busy_, error_, obscure_ and expired_. The constructor builds both steps
 * once, and handlers then change the members and call render(), which shows the server step while
 * serverInfo_ is null and the account step otherwise. checkServer() ends in serverChecked() or
 * checkFailed(), while submit() hands the checked server, the user name and the password to the
 * session controller and comes back only through submitFailed(). busy_ is set before each of these
 * calls and locks the fields and buttons until the result arrives. Width is handled apart from
 * that state: updateLayoutForWidth() switches between the wide and the narrow arrangement.
 */
#include "features/auth/login_screen.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/session_providers.h"
#include "core/widgets/page_frame.h"
#include "core/widgets/settings_blocks.h"
#include "features/auth/login_parts.h"
#include "features/auth/server_check.h"
#include "platform/async/run_later.h"
#include "platform/ui/fade.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/theme.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qp {

namespace {

using auth::LoginField;

// The steps cross-fade into each other.
constexpr std::chrono::milliseconds kStepFade{220};

// Looked up anew on each call, so a notice built later takes its text style from the theme active
// at that moment.
const ui::Theme& theme() {
  return ui::activeTheme();
}

// Wraps content so that it follows the width of the viewport and scrolls only vertically. The
// scroll area takes ownership of content, so callers may create it without a parent.
QScrollArea* plainScroll(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // Only the controls inside take the focus: no invisible Tab stop, no focus lost to a click
  // on the background.
  scroll->setFocusPolicy(Qt::NoFocus);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

// The caller still has to add the button to a layout. submit_ is made with an empty text, because
// its label depends on the mode and is filled in by renderAccountTexts().
QPushButton* filledButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(ui::literalMnemonic(text), parent);
  button->setObjectName(name);
  button->setProperty("qpVariant", QStringLiteral("filled"));
  button->setMinimumHeight(48);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The wording that changes with the mode, kept together so that heading, subtitle and button
// cannot disagree.
struct ModeTexts {
  QString heading;
  QString subtitle;
  QString submit;
};

// The switch has no default branch, so a compiler can warn when a new mode is added without its
// texts.
ModeTexts textsOf(LoginMode mode) {
  switch (mode) {
    case LoginMode::setup:
      return {QStringLiteral("Create your Quillpost user"),
              QStringLiteral("This server is new. Choose the username and password you will use "
                             "to sign in to Quillpost on all your devices."),
              QStringLiteral("Create user")};
    case LoginMode::login:
      return {QStringLiteral("Sign in"),
              QStringLiteral("Sign in with your Quillpost username and password."),
              QStringLiteral("Sign in")};
    case LoginMode::register_:
      return {QStringLiteral("Create a user"),
              QStringLiteral("Choose a username and password for Quillpost on this server."),
              QStringLiteral("Create user")};
  }
  // Reached only by a value outside the cases above; all three texts are then empty.
  return {};
}

}  // namespace

// Both steps must exist before render() runs, since it writes to widgets of either one. The event
// filter likewise goes in only after brand_ and brandScroll_ are set, because eventFilter() uses
// both.
LoginScreen::LoginScreen(state::Scope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  brand_ = new auth::BrandPanel;
  brandScroll_ = plainScroll(brand_, this);
  // The viewport is watched, not the scroll area, because its size is the room the panel really
  // has.
  brandScroll_->viewport()->installEventFilter(this);
  row->addWidget(brandScroll_, 5);

  auto* form = new QWidget;
  formLayout_ = new QVBoxLayout(form);
  column_ = new QWidget(form);
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* columnLayout = new QVBoxLayout(column_);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  welcome_ = new auth::Welcome(column_);
  // The wrapper is kept as a member so that hiding it takes the 32 pixels below the header away
  // together with the header.
  welcomeGap_ = spaced(welcome_, 0);
  welcomeGap_->layout()->setContentsMargins(0, 0, 0, 32);
  columnLayout->addWidget(welcomeGap_);
  serverStep_ = buildServerStep();
  accountStep_ = buildAccountStep();
  columnLayout->addWidget(serverStep_);
  columnLayout->addWidget(accountStep_);
  // The column takes the width up to its maximum; the side stretches take the rest.
  auto* centre = new QHBoxLayout;
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  // With a window 1100 wide, the stretches 5 and 6 give the form pane 600. Its margins of 40 on
  // both sides leave 520, the column stops at 420, and the side stretches share the remaining 100,
  // 50 each.
  centre->addWidget(column_, 1000);
  centre->addStretch(1);
  // This stretch must stay the first item of formLayout_: updateLayoutForWidth() addresses it by
  // index 0 to centre the form or move it to the top.
  formLayout_->addStretch(1);
  formLayout_->addLayout(centre);
  formLayout_->addStretch(1);
  formScroll_ = plainScroll(form, this);
  row->addWidget(formScroll_, 6);

  // The session is read once, here. Both the remembered address and expired_ come from its
  // logged-out state; in any other state the field stays empty and no expiry is shown.
  const SessionState session = scope_.read(sessionProvider);
  std::optional<QUrl> lastServer;
  if (const auto* out = session.loggedOut()) {
    lastServer = out->lastServerUrl;
    expired_ = out->expired;
  }
  if (lastServer) server_->edit()->setText(displayServer(*lastServer));
  render();
  updateLayoutForWidth();
  server_->edit()->setFocus();
  if (lastServer) {
    // A returning user lands on the account step without pressing anything.
    QPointer<LoginScreen> self(this);
    // The call runs on a later turn, when the page may already be deleted. The QPointer reads null
    // then and the check is skipped.
    runLater([self] {
      if (self) self->checkServer();
    });
  }
}

// Enter in the address field and the Continue button lead to the same slot, and busy_ there keeps
// a second check from starting.
QWidget* LoginScreen::buildServerStep() {
  auto* step = new QWidget(column_);
  auto* layout = new QVBoxLayout(step);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(
      new ui::TextLabel(QStringLiteral("Connect to your server"), theme().text.titleLarge, step));
  layout->addSpacing(8);
  auto* hint = new ui::TextLabel(
      u"Enter the address of the Quillpost server you set up, for "
      u"example " +
          kExampleServer + u".",
      theme().text.bodyMedium, step);
  hint->setObjectName(QStringLiteral("mutedText"));
  hint->setColor(auth::mutedColor());
  layout->addWidget(hint);
  layout->addSpacing(20);
  server_ = new LoginField(QStringLiteral("Server"), auth::glyph::dns, step);
  server_->setObjectName(QStringLiteral("serverField"));
  server_->edit()->setPlaceholderText(kExampleServer);
  server_->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  connect(server_->edit(), &QLineEdit::returnPressed, this, &LoginScreen::checkServer);
  layout->addWidget(server_);
  // An empty slot: setNotice() puts a notice into it or hides it, so the space above disappears
  // along with the message.
  serverNotice_ = spaced(nullptr, 16);
  layout->addWidget(serverNotice_);
  layout->addSpacing(24);
  continue_ = filledButton(QStringLiteral("Continue"), QStringLiteral("continueButton"), step);
  connect(continue_, &QPushButton::clicked, this, &LoginScreen::checkServer);
  layout->addWidget(continue_);
  return step;
}

// Builds the step for all modes at once. Headings, helper lines, the repeat field and the switch
// button are adapted later by renderAccountTexts(), so changing the mode keeps the widgets and
// what was typed.
QWidget* LoginScreen::buildAccountStep() {
  auto* step = new QWidget(column_);
  auto* layout = new QVBoxLayout(step);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  chip_ = new auth::ServerChip(step);
  connect(chip_->changeButton(), &QPushButton::clicked, this, &LoginScreen::changeServer);
  layout->addWidget(chip_);
  layout->addSpacing(20);
  heading_ = new ui::TextLabel(QString(), theme().text.headlineSmall, step);
  heading_->setObjectName(QStringLiteral("heading"));
  layout->addWidget(heading_);
  layout->addSpacing(8);
  subtitle_ = new ui::TextLabel(QString(), theme().text.bodyMedium, step);
  subtitle_->setColor(auth::mutedColor());
  layout->addWidget(subtitle_);
  infoNotice_ = spaced(nullptr, 16);
  layout->addWidget(infoNotice_);
  expiredNotice_ = spaced(nullptr, 12);
  expiredNotice_->setObjectName(QStringLiteral("expiredNotice"));
  layout->addWidget(expiredNotice_);

  username_ = new LoginField(QStringLiteral("Username"), auth::glyph::person, step);
  username_->setObjectName(QStringLiteral("usernameField"));
  username_->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
  layout->addWidget(spaced(username_, 20));
  password_ = new LoginField(QStringLiteral("Password"), auth::glyph::lock, step);
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                         Qt::ImhNoPredictiveText);
  eye_ = password_->addTrailingButton();
  eye_->setObjectName(QStringLiteral("showPasswordButton"));
  connect(eye_, &QToolButton::clicked, this, &LoginScreen::toggleObscure);
  layout->addWidget(spaced(password_, 16));
  repeat_ = new LoginField(QStringLiteral("Repeat password"), auth::glyph::lock, step);
  repeat_->setObjectName(QStringLiteral("repeatField"));
  repeat_->edit()->setInputMethodHints(password_->edit()->inputMethodHints());
  // The wrapper is shown and hidden instead of the field, so the gap above it goes too when
  // signing in.
  repeatGap_ = spaced(repeat_, 16);
  layout->addWidget(repeatGap_);
  accountNotice_ = spaced(nullptr, 16);
  layout->addWidget(accountNotice_);
  layout->addSpacing(24);
  submit_ = filledButton(QString(), QStringLiteral("submitButton"), step);
  connect(submit_, &QPushButton::clicked, this, &LoginScreen::submit);
  layout->addWidget(submit_);
  switchMode_ = new QPushButton(step);
  switchMode_->setObjectName(QStringLiteral("switchModeButton"));
  switchMode_->setProperty("qpVariant", QStringLiteral("text"));
  switchMode_->setCursor(Qt::PointingHandCursor);
  // mode_ is read at the click, not at the time of connecting, so one button serves both
  // directions.
  connect(switchMode_, &QPushButton::clicked, this, [this] {
    switchMode(mode_ == LoginMode::login ? LoginMode::register_ : LoginMode::login);
  });
  switchGap_ = spaced(switchMode_, 8);
  layout->addWidget(switchGap_);

  connect(username_->edit(), &QLineEdit::returnPressed, this,
          [this] { password_->edit()->setFocus(); });
  // Enter moves on to the repeat field only in the modes that show it; when signing in, the
  // password is the last field and Enter submits.
  connect(password_->edit(), &QLineEdit::returnPressed, this, [this] {
    if (isCreating(mode_))
      repeat_->edit()->setFocus();
    else
      submit();
  });
  connect(repeat_->edit(), &QLineEdit::returnPressed, this, &LoginScreen::submit);
  // Before the first failed submit, typing raises no errors. After it, a change in any of the
  // three fields checks them all again, so editing the password also updates the verdict on its
  // repetition.
  for (auto* field : {username_, password_, repeat_}) {
    connect(field->edit(), &QLineEdit::textChanged, this, [this] {
      if (validateOnInput_) validate();
    });
  }
  return step;
}

// ---- steps ------------------------------------------------------------------------------------

void LoginScreen::checkServer() {
  // Enter, the button and the automatic check at the start can all arrive here; only one check
  // runs at a time.
  if (busy_) return;
  busy_ = true;
  error_.reset();
  render();
  // The factory is copied into the lambda, so the check can go on using it after this function has
  // returned.
  const ApiFactory factory = scope_.read(apiFactoryProvider);
  ApiForServer apiFor = [factory](const QUrl& url) { return factory(url, {}); };
  // The qp:: is needed: inside the class the plain name would find this member function instead of
  // the free one.
  auto check = qp::checkServer(std::move(apiFor), server_->text());
  // Both continuations have to clear busy_, otherwise the page would stay locked.
  check.then(this, [this](const ServerInfo& info) { serverChecked(info); })
      .onError(this, [this](std::exception_ptr error) { checkFailed(error); })
      .detach();
}

// Setting serverInfo_ is what moves the page to the account step at the next render(). The info is
// copied, because it is needed for as long as that step is shown.
void LoginScreen::serverChecked(const ServerInfo& info) {
  serverInfo_ = std::make_shared<const ServerInfo>(info);
  busy_ = false;
  // A server without a user gets the setup form; otherwise the page starts with signing in, also
  // when registration is open.
  mode_ = info.status.setupRequired ? LoginMode::setup : LoginMode::login;
  validateOnInput_ = false;
  // Errors may be left from an earlier visit: changeServer() empties the password fields, and with
  // validateOnInput_ set that alone runs validate().
  for (auto* field : {username_, password_, repeat_}) field->setError(std::nullopt);
  // Called before render(), while the column still holds the old step.
  ui::crossFade(column_, kStepFade);
  render();
  username_->edit()->setFocus();
}

// Rethrowing is the way to learn the type behind the exception_ptr. A ServerCheckException brings
// its own message for the user, other exceptions are worded by describeError(). The page stays on
// the server step, since serverInfo_ is still null.
void LoginScreen::checkFailed(std::exception_ptr error) {
  busy_ = false;
  try {
    std::rethrow_exception(error);
  } catch (const ServerCheckException& e) {
    qDebug().noquote() << u"Quillpost: server check failed (" + e.toString() + u")";
    error_ = e.message();
  } catch (const std::exception& e) {
    qDebug().noquote() << u"Quillpost: server check failed (" + QString::fromUtf8(e.what()) + u")";
    error_ = describeError(error);
  }
  render();
  // The address stays for correcting, with the keyboard on it.
  server_->edit()->setFocus(Qt::OtherFocusReason);
}

// The button behind this is disabled while busy_, so serverInfo_ is not dropped under a running
// sign-in. The address and the user name stay, while the passwords typed for the old server are
// cleared.
void LoginScreen::changeServer() {
  serverInfo_.reset();
  error_.reset();
  password_->edit()->clear();
  repeat_->edit()->clear();
  ui::crossFade(column_, kStepFade);
  render();
  server_->edit()->setFocus();
}

void LoginScreen::switchMode(LoginMode mode) {
  mode_ = mode;
  error_.reset();
  // Clearing may fire textChanged and with it validate(), so the errors are reset only after this
  // line.
  repeat_->edit()->clear();
  validateOnInput_ = false;
  for (auto* field : {username_, password_, repeat_}) field->setError(std::nullopt);
  render();
}

// All three checks run before the result is formed, so every wrong field shows its own message at
// once. The repeat field is judged only when a user is being created; otherwise its error is
// cleared, as a hidden field must not block signing in.
bool LoginScreen::validate() {
  username_->setError(checkUsername(username_->text(), mode_));
  password_->setError(checkPassword(password_->text(), mode_));
  repeat_->setError(isCreating(mode_) ? checkRepeat(repeat_->text(), password_->text())
                                      : std::nullopt);
  return !username_->error() && !password_->error() && !repeat_->error();
}

void LoginScreen::submit() {
  // Past this line serverInfo_ is set, which the access to serverUrl below relies on.
  if (busy_ || !serverInfo_) return;
  if (!validate()) {
    validateOnInput_ = true;
    // The order of the list is the order on the page: if password and repetition are both wrong,
    // the password gets the focus.
    for (auto* field : {username_, password_, repeat_}) {
      if (field->error()) {
        field->edit()->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
    return;
  }
  busy_ = true;
  error_.reset();
  render();
  auto controller = scope_.notifier(sessionProvider);
  // The address comes from the finished check, not from the text in the server field.
  const QUrl url = serverInfo_->serverUrl;
  // Spaces around the user name are dropped, so " anna " is sent as "anna". The password goes out
  // exactly as typed, because spaces in it count.
  const QString username = username_->text().trimmed();
  const QString password = password_->text();
  // Kept for the error handler, so that a failure is worded for the kind of call that was made.
  const LoginMode mode = mode_;
  Future<void> call = mode == LoginMode::setup ? controller->setup(url, username, password)
                      : mode == LoginMode::login
                          ? controller->login(url, username, password)
                          : controller->registerUser(url, username, password);
  // On success the router leaves this page; the button keeps its progress until then.
  call.onError(this, [this, mode](std::exception_ptr error) { submitFailed(error, mode); })
      .detach();
}

// The message is worded with the mode of the call, before mode_ may change below. Errors that are
// not an ApiException fall through the last catch and leave the focus on the password.
void LoginScreen::submitFailed(std::exception_ptr error, LoginMode mode) {
  busy_ = false;
  error_ = describeAuthError(error, mode);
  // Most refusals are about the password; a taken name is about the username.
  LoginField* toCorrect = password_;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    // The server has a user by now: the form turns into the sign-in form, keeping the message
    // and what was typed.
    if (e.code() == u"forbidden" && mode == LoginMode::setup) {
      mode_ = LoginMode::login;
      repeat_->setError(std::nullopt);
    }
    if (e.code() == u"conflict") toCorrect = username_;
  } catch (...) {
  }
  render();
  // The fields were disabled while busy, which took the focus away: give it back where the
  // user can retype at once.
  toCorrect->edit()->setFocus(Qt::OtherFocusReason);
  // With the whole text selected, the next key typed replaces the refused value.
  toCorrect->edit()->selectAll();
}

// One flag covers both password fields, so they are always shown or hidden together.
void LoginScreen::toggleObscure() {
  obscure_ = !obscure_;
  render();
}

// ---- rendering --------------------------------------------------------------------------------

void LoginScreen::render() {
  // Step visibility is set first, because setNotice() further down compares a slot's visibility,
  // which depends on the step around it.
  const bool account = serverInfo_ != nullptr;
  serverStep_->setVisible(!account);
  accountStep_->setVisible(account);

  server_->edit()->setEnabled(!busy_);
  // During a sign-in busy_ is set as well, but the progress then belongs to submit_, so this
  // button is only disabled.
  setButtonBusy(continue_, busy_ && !account);
  continue_->setEnabled(!busy_);
  // error_ is shared by both steps. It appears here only without a checked server; in the account
  // step accountNotice_ shows it.
  setNotice(serverNotice_, account ? std::nullopt : error_, NoticeTone::error);
  if (account) renderAccountTexts();
}

// Needs a checked server, as it reads serverInfo_ without a test; render() calls it only then.
void LoginScreen::renderAccountTexts() {
  const bool creating = isCreating(mode_);
  const ModeTexts texts = textsOf(mode_);
  chip_->setServer(serverInfo_->displayName());
  chip_->changeButton()->setEnabled(!busy_);
  heading_->setText(texts.heading);
  subtitle_->setText(texts.subtitle);
  setNotice(infoNotice_,
            creating ? QStringLiteral("This user is only for Quillpost \u2014 it is not an e-mail "
                                      "account. You connect Gmail, Outlook, GMX and others right "
                                      "after.")
                     : QStringLiteral("Your Quillpost user is not an e-mail account: use the "
                                      "password you chose for Quillpost."),
            NoticeTone::info, auth::glyph::lightbulb);
  // Tied to signing in: switching to registration hides the notice and switching back shows it
  // again.
  setNotice(expiredNotice_,
            expired_ && mode_ == LoginMode::login
                ? std::optional(QStringLiteral("Your session has ended. Please sign in again."))
                : std::nullopt,
            NoticeTone::warning, auth::glyph::lockClock);
  username_->setHelper(creating ? QStringLiteral("Letters, digits, . _ or -") : QString());
  password_->setHelper(creating ? QStringLiteral("At least 10 characters") : QString());
  repeatGap_->setVisible(creating);
  const auto echo = obscure_ ? QLineEdit::Password : QLineEdit::Normal;
  password_->edit()->setEchoMode(echo);
  repeat_->edit()->setEchoMode(echo);
  eye_->setToolTip(obscure_ ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
  eye_->setAccessibleName(eye_->toolTip());
  // Icon and tooltip name what a click will do, not the present state: the open eye while the
  // password is hidden.
  eye_->setIcon(ui::Icons::icon(obscure_ ? auth::glyph::visibility : auth::glyph::visibilityOff,
                                LoginField::kIconSize,
                                ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)));
  for (auto* field : {username_, password_, repeat_}) field->edit()->setEnabled(!busy_);
  setNotice(accountNotice_, error_, NoticeTone::error);
  setButtonBusy(submit_, busy_);
  // The label of the mode, also when the mode changed while the button was busy.
  if (busy_)
    submit_->setProperty("qpIdleLabel", texts.submit);
  else
    submit_->setText(texts.submit);
  submit_->setEnabled(!busy_);
  // Switching needs open registration and is never offered during setup, where the server has no
  // user who could sign in.
  const bool canSwitch = serverInfo_->status.registrationOpen && mode_ != LoginMode::setup;
  switchGap_->setVisible(canSwitch);
  switchMode_->setText(mode_ == LoginMode::login ? QStringLiteral("New here? Create a user")
                                                 : QStringLiteral("Already have a user? Sign in"));
  switchMode_->setEnabled(!busy_);
}

// Replaces the notice in a slot, or empties and hides the slot when there is no text. render()
// runs after every change, so an unchanged notice is left alone instead of being rebuilt.
void LoginScreen::setNotice(QWidget* slot, const std::optional<QString>& text, NoticeTone tone,
                            std::optional<ui::Icon> icon) {
  // Tone and text form the key, so the same sentence in another tone counts as a new notice. No
  // text gives an empty key, which is also what a slot never used before reports.
  const QString key = text ? QString::number(static_cast<int>(tone)) + u'|' + *text : QString();
  // The key alone is not enough: a fresh slot without text already matches but still has to be
  // hidden. isVisibleTo(this) gives a useful answer even before the page itself is on screen.
  if (slot->property("qpNoticeKey").toString() == key &&
      (text.has_value() == slot->isVisibleTo(this)))
    return;
  slot->setProperty("qpNoticeKey", key);
  // Deleted at once, not later, so the old and the new notice never stand in the layout together.
  for (auto* old : slot->findChildren<Notice*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
  slot->setVisible(text.has_value());
  if (!text) return;
  auto* notice = new Notice(new ui::TextLabel(*text, theme().text.bodyMedium), tone, icon,
                            QString(), {}, slot);
  slot->layout()->addWidget(notice);
}

// isHidden() reflects what was set on the panel itself, so the answer holds even before the window
// is shown, when isVisible() would still be false.
bool LoginScreen::showsBrandPanel() const {
  return !brandScroll_->isHidden();
}

// Switches at the threshold only: 880 is wide, 879 is narrow. Resizing within one arrangement
// changes nothing.
void LoginScreen::updateLayoutForWidth() {
  const bool wide = width() >= kBrandPanelWidth;
  // layoutChosen_ forces the first call through, as margins and maximum width have not been set by
  // then even if the panel's visibility already fits.
  if (layoutChosen_ && wide == !brandScroll_->isHidden()) return;
  layoutChosen_ = true;
  brandScroll_->setVisible(wide);
  welcomeGap_->setVisible(!wide);
  column_->setMaximumWidth(wide ? 420 : 440);
  if (wide)
    formLayout_->setContentsMargins(40, 40, 40, 40);
  else
    formLayout_->setContentsMargins(24, 32, 24, 24);
  // Narrow windows start at the top; the wide form is centred in its pane.
  formLayout_->setStretch(0, wide ? 1 : 0);
}

void LoginScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Made before it joined the window, the page lost the focus it asked for on the way in.
  if (!std::exchange(shownOnce_, true)) {
    // The field may be disabled by a check already under way; serverChecked() or checkFailed()
    // then sets the focus when it ends.
    auth::LoginField* start = serverInfo_ ? username_ : server_;
    if (start->edit()->isEnabled()) start->edit()->setFocus(Qt::OtherFocusReason);
  }
  // A scroll area shows or hides its bars on a later turn after its range changes; before the
  // first frame they would still be those of its size at construction.
  for (QScrollArea* scroll : {brandScroll_, formScroll_}) {
    // sendEvent() delivers before it returns, which is why the event can live on the stack and the
    // bars are settled before painting.
    QEvent settle(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll, &settle);
  }
}

// Only observes: the event is passed on to the base class, so the viewport still handles its
// resize.
bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == brandScroll_->viewport() && event->type() == QEvent::Resize)
    brand_->fitTo(static_cast<QResizeEvent*>(event)->size());
  return QWidget::eventFilter(watched, event);
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
  // The layout of the new width is chosen before anything is painted at it: the row is laid
  // out again at once, not on a later turn after a frame of the other layout. (The first resize
  // comes while the window is being shown, before its first frame.)
  const bool wasWide = !brandScroll_->isHidden();
  // The visibility is compared before and after, so the layouts are forced only when the
  // arrangement really changed. The outer row goes first, as it decides the width the form has to
  // work with.
  updateLayoutForWidth();
  if (wasWide != !brandScroll_->isHidden()) {
    layout()->activate();
    formLayout_->activate();
  }
  QWidget::resizeEvent(event);
}

}  // namespace qp
