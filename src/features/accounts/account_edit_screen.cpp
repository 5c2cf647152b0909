/*
 * Shows the settings of one account and sends the user's edits to the accounts notifier. The
 * widgets are built once; render() then reads the account from the providers and updates them,
 * both when the providers change and while the user types. current_ is the account last read,
 * loaded_ the one the fields are compared with, and chosen_ the picked colour; from these follows
 * whether there are unsaved changes and the save bar is shown. Saving, syncing and signing in run
 * asynchronously, and flags such as saving_ and syncing_ keep a second request from starting
 * meanwhile. Much of the remaining care goes into keyboard focus, which must not wander off when a
 * button is disabled or hidden.
 */
#include "features/accounts/account_edit_screen.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/derived_providers.h"
#include "core/router/route_table.h"
#include "core/theme/colors.h"
#include "core/widgets/components.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/accounts/account_dialogs.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/account_widgets.h"
#include "core/widgets/color_picker.h"
#include "features/accounts/oauth_flow.h"
#include "features/accounts/page_parts.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/surface.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace qp {
namespace {

// Cuts white space at the end only, because indentation at the start of a signature may be wanted:
// "  Hi\n\n" becomes "  Hi". The dirty check and save() both use it, so they agree on what counts
// as a change.
QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

QString providerName(MailProvider provider) {
  switch (provider) {
    case MailProvider::gmail:
      return QStringLiteral("Gmail");
    case MailProvider::outlook:
      return QStringLiteral("Outlook");
    case MailProvider::imap:
      break;
  }
  // Reached for imap and for a value without a case of its own.
  return QStringLiteral("IMAP");
}

bool isOAuth(const Account& a) {
  return a.authType == AuthType::oauth2;
}

// What the status section shows for a status. The colour is a role of the colour scheme, not a
// fixed colour.
struct StatusLook {
  ui::Icon icon;
  ui::ThemeColor::Role color;
  QString text;
};

// Two texts depend on more than the status: the first sync adds its progress when that can be
// described, and a needed sign-in is worded by the way the account authenticates.
StatusLook statusLook(const Account& a) {
  switch (a.status) {
    case AccountStatus::initialSync: {
      const auto progress = describeSyncProgress(a.syncProgress);
      return {glyph::downloading, &ui::ColorScheme::primary,
              progress ? u"First sync \u00b7 " + *progress : QStringLiteral("First sync")};
    }
    case AccountStatus::ok:
      return {glyph::checkCircle, &ui::ColorScheme::primary, QStringLiteral("Up to date")};
    case AccountStatus::syncing:
      return {glyph::sync, &ui::ColorScheme::primary, QStringLiteral("Syncing")};
    case AccountStatus::error:
      return {glyph::error, &ui::ColorScheme::error, QStringLiteral("Sync problem")};
    case AccountStatus::reauthRequired:
      return {glyph::key, &ui::ColorScheme::error,
              isOAuth(a) ? QStringLiteral("Needs you to sign in again")
                         : QStringLiteral("Needs the new password")};
    case AccountStatus::paused:
      return {glyph::pauseCircle, &ui::ColorScheme::onSurfaceVariant, QStringLiteral("Paused")};
    case AccountStatus::unknown:
      break;
  }
  return {glyph::help, &ui::ColorScheme::onSurfaceVariant, QStringLiteral("Unknown status")};
}

// Swaps what a slot shows. The slot needs a layout, as slotWidget gives it. The new content is
// added after the loop, or it would be hidden and deleted along with the old.
void replaceContent(QWidget* slot, QWidget* content) {
  for (QObject* child : slot->children())
    if (auto* w = qobject_cast<QWidget*>(child)) {
      // Deletion waits for the event loop, since this can run inside a signal of a widget on the
      // page. Hiding takes the old content off the screen and out of the layout until then.
      w->hide();
      w->deleteLater();
    }
  content->setParent(slot);
  slot->layout()->addWidget(content);
  content->show();
}

// An empty holder without margins whose content replaceContent exchanges, so its place in the
// surrounding layout stays the same.
QWidget* slotWidget(QWidget* parent) {
  auto* slot = new QWidget(parent);
  auto* layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  return slot;
}

// A row with an icon and a text that reacts to a tap.
class ActionRow final : public QWidget {
 public:
  ActionRow(ui::Icon icon, const QString& text, std::function<void()> onTap)
      : onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Makes the row reachable with Tab as well as by a click; the key handler below depends on it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);
    row->addWidget(new ui::IconView(icon, 22, &ui::ColorScheme::error, this));
    auto* label = makeText(text, QStringLiteral("body"), this);
    label->setColor(&ui::ColorScheme::error);
    row->addWidget(label, 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing outside the row calls the tap off, as with an ordinary button.
    if (rect().contains(e->position().toPoint())) onTap_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return)
      onTap_();
    else
      QWidget::keyPressEvent(e);
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

AccountEditScreen::AccountEditScreen(state::Scope& scope, QString id, QWidget* parent)
    : QWidget(parent), scope_(scope), id_(std::move(id)), frame_(new PageFrame) {
  setObjectName(QStringLiteral("accountEditScreen"));
  // The widgets must exist before the first render. Listeners merely request a render, while the
  // direct call at the end fills the page before the constructor returns.
  build();
  subs_ += scope_.listen(accountByIdProvider(id_), [this](const auto&) { render_.request(); });
  // The whole list matters too: it tells loading from a missing account, and the colour picker
  // shows the labels of the other accounts.
  subs_ += scope_.listen(accountsProvider, [this](const auto&) { render_.request(); });
  render();
}

AccountEditScreen::~AccountEditScreen() {
  disconnect(qApp, nullptr, this, nullptr);  // the focus moves while the children go
  // Listeners go before the frame, so that a provider change cannot reach a page that is half
  // taken down.
  subs_.clear();
  delete frame_;
}

QLineEdit* AccountEditScreen::labelEdit() const {
  return label_->edit();
}

QLineEdit* AccountEditScreen::nameEdit() const {
  return name_->edit();
}

// Runs once, from the constructor. Fields and buttons made here live as long as the page, which
// keeps their focus and cursor across renders; the header and status texts sit in slots and are
// replaced.
void AccountEditScreen::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* page = new QWidget(this);
  *frame_ = buildPageFrame(page, QString(), ui::Icon::ArrowBack, QStringLiteral("Back"), 640, 16);
  connect(frame_->leading, &QToolButton::clicked, this, [this] {
    auto router = scope_.read(routerProvider);
    if (!canLeave()) {
      // The question pops the page itself after a yes, so the handler must not go on to the pop
      // below.
      leaveRefused();
      return;
    }
    if (router->canPop()) router->pop();
  });
  outer->addWidget(page, 1);
  QVBoxLayout* col = frame_->column;
  missing_ = slotWidget(frame_->content);
  col->addWidget(missing_);
  form_ = new QWidget(frame_->content);
  auto* formColumn = new QVBoxLayout(form_);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(16);
  headerSlot_ = slotWidget(form_);
  formColumn->addWidget(headerSlot_);
  buildStatus(formColumn);

  label_ = new FormField(QStringLiteral("Label"), std::nullopt);
  label_->setObjectName(QStringLiteral("labelField"));
  label_->setHelper(QStringLiteral("Shown in the sidebar and the filter."));
  label_->edit()->setInputMethodHints(Qt::ImhPreferUppercase);
  name_ = new FormField(QStringLiteral("Your name"), std::nullopt);
  name_->setObjectName(QStringLiteral("nameField"));
  name_->setHelper(QStringLiteral("Shown to the people you write to."));
  // The picker reports a choice through the callback; the render it requests then passes the
  // colour on to picker, preview and avatar. The grey is a stand-by until an account has been
  // read.
  picker_ = new SoftColorPicker(QColor::fromRgba(kSlateGrey), [this](const QColor& c) {
    chosen_ = c;
    changed();
  }, 36, {});
  preview_ = new AccountRowPreview(QColor::fromRgba(kSlateGrey));
  previewCaption_ = makeText(QString(), QStringLiteral("small"), nullptr, true);
  previewCaption_->setObjectName(QStringLiteral("previewCaption"));
  auto* appearance = new QWidget;
  auto* a = new QVBoxLayout(appearance);
  a->setContentsMargins(0, 0, 0, 0);
  a->setSpacing(12);
  for (QWidget* w : std::initializer_list<QWidget*>{
           label_, name_,
           makeText(QStringLiteral("Color"), QStringLiteral("titleSmall"), nullptr), picker_,
           preview_, previewCaption_})
    a->addWidget(w);
  formColumn->addWidget(
      new SettingsSection(QStringLiteral("Appearance"), {new SectionPadding(appearance)}));

  signature_ = new QPlainTextEdit;
  signature_->setObjectName(QStringLiteral("signatureEdit"));
  signature_->setAccessibleName(QStringLiteral("Signature"));
  signature_->setPlaceholderText(QStringLiteral("Best regards\nQuenlo"));
  const int line = signature_->fontMetrics().lineSpacing();
  // Between 3 and 8 lines high, plus 16 px: with a line spacing of 20 that is 76 to 176 px. Longer
  // signatures scroll inside the field.
  signature_->setMinimumHeight(line * 3 + 16);
  signature_->setMaximumHeight(line * 8 + 16);
  auto* signatureBox = new QWidget;
  auto* s = new QVBoxLayout(signatureBox);
  s->setContentsMargins(0, 0, 0, 0);
  s->setSpacing(4);
  s->addWidget(makeText(QStringLiteral("Signature"), QStringLiteral("titleSmall"), nullptr, true));
  s->addWidget(signature_);
  auto* signatureFooter = new ui::TextLabel(
      QStringLiteral("Added below new messages, replies and forwards from this account. You can "
                     "still edit it in each mail."),
      ui::activeTheme().text.bodySmall);
  formColumn->addWidget(new SettingsSection(QStringLiteral("Signature"),
                                            {new SectionPadding(signatureBox)}, false,
                                            signatureFooter));

  auto* syncRow = new QWidget;
  auto* sr = new QHBoxLayout(syncRow);
  sr->setContentsMargins(16, 12, 16, 12);
  sr->setSpacing(16);
  sr->addWidget(new ui::IconView(glyph::pause, 22, &ui::ColorScheme::onSurfaceVariant, syncRow));
  auto* syncTexts = new QVBoxLayout();
  syncTexts->setSpacing(2);
  syncTexts->addWidget(makeText(QStringLiteral("Pause sync"), QStringLiteral("titleMedium"),
                                syncRow));
  syncTexts->addWidget(makeText(QStringLiteral("No new mail is fetched for this account until you "
                                               "resume. Its mail stays visible."),
                                QStringLiteral("body"), syncRow, true));
  sr->addLayout(syncTexts, 1);
  pause_ = new ui::Switch(syncRow);
  pause_->setObjectName(QStringLiteral("pauseSwitch"));
  pause_->setCheckable(true);
  pause_->setAccessibleName(QStringLiteral("Pause sync"));
  // The switch shows the account's status only; a tap asks for the change.
  connect(pause_, &QAbstractButton::clicked, this, [this](bool on) {
    // The click has already flipped the switch, so it is first set back to the known status. It
    // moves once the changed account arrives and render() runs. Setting it from code emits no
    // clicked signal, so this does not call itself.
    if (current_) pause_->setChecked(current_->status == AccountStatus::paused);
    setPaused(on);
  });
  sr->addWidget(pause_, 0, Qt::AlignVCenter);
  formColumn->addWidget(new SettingsSection(QStringLiteral("Sync"), {syncRow}));

  auto* removeRow = new ActionRow(glyph::linkOff, QStringLiteral("Remove from Quillpost"), [this] {
    // Before an account is read, or after it has vanished, there is nothing to remove.
    if (current_) removeAccount(this, scope_, *current_).detach();
  });
  removeRow->setObjectName(QStringLiteral("removeRow"));
  formColumn->addWidget(new SettingsSection(
      QString(), {removeRow}, false,
      new ui::TextLabel(QStringLiteral("Removing never deletes mail at the provider."),
                       ui::activeTheme().text.bodySmall)));
  col->addWidget(form_);
  col->addStretch(1);

  saveBar_ = new ui::Surface(&ui::ColorScheme::surfaceContainer, 0, this);
  saveBar_->setObjectName(QStringLiteral("saveBar"));
  auto* bar = new QHBoxLayout(saveBar_);
  bar->setContentsMargins(16, 10, 16, 10);
  bar->addStretch(1);
  auto* barContent = new QWidget(saveBar_);
  barContent->setMaximumWidth(640);
  auto* bc = new QHBoxLayout(barContent);
  bc->setContentsMargins(0, 0, 0, 0);
  auto* unsaved = makeText(QStringLiteral("Unsaved changes"), QStringLiteral("body"), barContent);
  unsaved->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  bc->addWidget(unsaved, 1);
  discard_ = makeButton(QStringLiteral("Discard"), QStringLiteral("text"), barContent, std::nullopt,
                        QStringLiteral("discardButton"));
  connect(discard_, &QPushButton::clicked, this, &AccountEditScreen::discard);
  bc->addWidget(discard_);
  saveButton_ = makeButton(QStringLiteral("Save changes"), QStringLiteral("filled"), barContent,
                           std::nullopt, QStringLiteral("saveChangesButton"));
  connect(saveButton_, &QPushButton::clicked, this, &AccountEditScreen::save);
  bc->addWidget(saveButton_);
  // Against the stretch of 1 on both sides, 1000 gives the content nearly all the width until it
  // reaches its 640 px limit. The sides then share the rest and centre it: a bar 1000 px wide has
  // 968 inside its margins, which leaves 164 per side.
  bar->addWidget(barContent, 1000);
  bar->addStretch(1);
  outer->addWidget(saveBar_);
  // While a save runs its buttons are off: the focus waits on the bar, not on Back.
  barKeeper_ = new ui::FocusKeeper(saveBar_);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Remembers where the user last was in the form, so that focusBackFromBar can return there. A
    // null widget, as when the application loses focus, leaves the memory untouched.
    if (now && form_->isAncestorOf(now)) lastInForm_ = now;
  });
  // Hidden and without height, the bar matches barShown_ being false, and the first showing can
  // grow it from zero.
  saveBar_->hide();
  saveBar_->setMaximumHeight(0);
  barSize_ = new QPropertyAnimation(saveBar_, "maximumHeight", this);
  barSize_->setDuration(180);
  connect(barSize_, &QPropertyAnimation::finished, this, [this] {
    // The animation also finishes after growing, so the flag decides. Hiding waits for the end
    // because the shrinking would otherwise not be seen.
    if (!barShown_) saveBar_->hide();
  });

  // These signals also fire when fill() sets the fields; changed() ignores them then.
  connect(label_->edit(), &QLineEdit::textChanged, this, &AccountEditScreen::changed);
  connect(name_->edit(), &QLineEdit::textChanged, this, &AccountEditScreen::changed);
  connect(signature_, &QPlainTextEdit::textChanged, this, &AccountEditScreen::changed);
}

// Compares in the form that save() would send, so white space around the label is no change: "Work
// " equals "Work". A missing name or signature equals an empty field.
bool AccountEditScreen::dirtyAgainst(const Account& a) const {
  if (label_->text().trimmed() != a.label) return true;
  if (name_->text().trimmed() != a.displayName.value_or(QString())) return true;
  if (trimmedEnd(signature_->toPlainText()) != a.signature.value_or(QString())) return true;
  // Colours are compared as parsed values, so two spellings of one colour are equal. No chosen
  // colour counts as a change, but fill() sets one before render() asks.
  return !chosen_ || chosen_->rgba() != parseHexColor(a.color).rgba();
}

bool AccountEditScreen::isDirty() const {
  // Before the first account has been loaded there is nothing to lose, so the page counts as
  // unchanged.
  return loaded_ && dirtyAgainst(*loaded_);
}

QColor AccountEditScreen::shownColor() const {
  // The user's pick comes first, then the account's own colour, then grey while there is no
  // account.
  if (chosen_) return *chosen_;
  return current_ ? parseHexColor(current_->color) : QColor::fromRgba(kSlateGrey);
}

// Overwrites the fields and the chosen colour with the account's values and makes it the one edits
// are measured against. Whatever the user had typed is lost, so callers must be sure of that. It
// does not render; callers do so afterwards.
void AccountEditScreen::fill(const Account& a) {
  // Setting the fields one by one fires their change signals while some still hold old values; the
  // flag keeps those from requesting a render.
  filling_ = true;
  label_->edit()->setText(a.label);
  name_->edit()->setText(a.displayName.value_or(QString()));
  signature_->setPlainText(a.signature.value_or(QString()));
  chosen_ = parseHexColor(a.color);
  loaded_ = a;
  filling_ = false;
}

void AccountEditScreen::changed() {
  if (filling_) return;
  render_.request();
}

// Brings the page in line with the providers and the fields, and may be called at any time after
// build(). Without an account it shows a loading or "not found" view in place of the form and
// stops early.
void AccountEditScreen::render() {
  const std::optional<Account> account = scope_.read(accountByIdProvider(id_));
  if (!account) {
    // Actions such as save() and syncNow() check current_, so clearing it turns them off while the
    // account is missing.
    current_.reset();
    form_->hide();
    showSaveBar(false);
    frame_->bar->setTitle(QString());
    // An account that is absent while the list has no value yet may still come; once the list has
    // a value, it does not exist.
    const bool loading = !scope_.read(accountsProvider).hasValue();
    missing_->show();
    // The property records which view is up, 1 for loading and 2 for not found. Unset it reads as
    // 0, so the first pass builds a view; later passes with the same state leave the view alone.
    if (missing_->property("qpLoading").toInt() != (loading ? 1 : 2)) {
      missing_->setProperty("qpLoading", loading ? 1 : 2);
      QWidget* view = loading ? static_cast<QWidget*>(new LoadingView)
                              : new EmptyState(glyph::personOff, QStringLiteral("Account not found"),
                                               QStringLiteral("It may have been removed on another "
                                                              "device."));
      view->setMinimumHeight(320);
      replaceContent(missing_, view);
    }
    return;
  }
  missing_->hide();
  form_->show();
  const Account& a = *account;
  // Decides whether a changed account may replace the fields. Say "Work" was loaded and "Job"
  // arrives: an untouched field changes to "Job", but if the user had typed "Office", that stays
  // and only the account it is compared with moves on. The check must use the old loaded_, as
  // against the new account an untouched field would look edited.
  if (!loaded_ || (!(*loaded_ == a) && !dirtyAgainst(*loaded_)))
    fill(a);
  else
    loaded_ = a;
  // Set before the colour, header and status are drawn below, since those read it.
  current_ = a;
  frame_->bar->setTitle(a.label);
  QList<Account> others;
  const auto accounts = scope_.read(accountsProvider);  // held: current() points into it
  if (const auto* list = accounts.current())
    for (const Account& other : *list)
      if (other.id != a.id) others << other;
  picker_->setLabelsByColor(accountLabelsByColor(others));
  picker_->setSelected(shownColor());
  preview_->setColor(shownColor());
  const QString typed = label_->text().trimmed();
  previewCaption_->setText(u"Preview: mail of " +
                           (typed.isEmpty() ? QStringLiteral("this account") : typed) +
                           u" in the combined inbox.");
  // A change from code emits no clicked signal, so this sends no pause request.
  pause_->setChecked(a.status == AccountStatus::paused);
  renderHeader();
  renderStatus();
  const bool dirty = dirtyAgainst(a);
  showSaveBar(dirty);
  // Both bar buttons are off during a save. For the save button the enabled state is set last,
  // after setButtonBusy has changed it.
  discard_->setEnabled(!saving_);
  setButtonBusy(saveButton_, saving_);
  saveButton_->setEnabled(!saving_);
}

// Needs current_ to be set. The avatar follows the typed label and the picked colour before they
// are saved; an empty label falls back to the account's.
void AccountEditScreen::renderHeader() {
  const Account& a = *current_;
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(16);
  const QString typed = label_->text().trimmed();
  row->addWidget(new AccountAvatar(typed.isEmpty() ? a.label : typed, shownColor(), 56, box));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* address = makeText(a.email, QStringLiteral("titleMedium"), box);
  address->setSingleLine(true);
  texts->addWidget(address);
  const QString kind = isOAuth(a) ? u"Signed in with " + oauthProviderName(a.provider)
                                  : QStringLiteral("Password");
  auto* kindLine = makeText(providerName(a.provider) + u" \u00b7 " + kind, QStringLiteral("body"),
                            box, true);
  kindLine->setObjectName(QStringLiteral("kindLine"));
  texts->addWidget(kindLine);
  row->addLayout(texts, 1);
  replaceContent(headerSlot_, box);
}

// Makes the sign-in button twice, filled before "Sync now" and outlined after it. renderStatus
// shows one of the two, so the button can change place and style without being rebuilt.
void AccountEditScreen::buildStatus(QVBoxLayout* formColumn) {
  statusBox_ = new QWidget;
  auto* column = new QVBoxLayout(statusBox_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  statusInfo_ = slotWidget(statusBox_);
  column->addWidget(statusInfo_);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  const auto signIn = [this](const QString& variant) {
    auto* b = makeButton(QString(), variant, statusBox_);
    connect(b, &QPushButton::clicked, this, [this] {
      if (!current_) return;
      // Chosen at the click rather than when the button is made, because no account has been read
      // at that time.
      if (isOAuth(*current_))
        reauth_();
      else
        changePassword();
    });
    return b;
  };
  signInFirst_ = signIn(QStringLiteral("filled"));
  buttons->addWidget(signInFirst_);
  syncNow_ = makeButton(QStringLiteral("Sync now"), QStringLiteral("outlined"), statusBox_,
                        glyph::sync, QStringLiteral("syncNowButton"));
  connect(syncNow_, &QPushButton::clicked, this, &AccountEditScreen::syncNow);
  buttons->addWidget(syncNow_);
  signInLast_ = signIn(QStringLiteral("outlined"));
  buttons->addWidget(signInLast_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  formColumn->addWidget(
      new SettingsSection(QStringLiteral("Status"), {new SectionPadding(statusBox_)}));
}

// Needs current_ to be set. The texts are rebuilt on each call, but the buttons are kept and
// adjusted, since they can hold the focus.
void AccountEditScreen::renderStatus() {
  const Account& a = *current_;
  const StatusLook look = statusLook(a);
  // Nothing here takes the focus: it is made anew.
  auto* info = new QWidget;
  auto* column = new QVBoxLayout(info);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* first = new QHBoxLayout();
  first->setSpacing(16);
  first->addWidget(new ui::IconView(look.icon, 24, look.color, info), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* status = makeText(look.text, QStringLiteral("titleMedium"), info);
  status->setObjectName(QStringLiteral("statusText"));
  texts->addWidget(status);
  texts->addWidget(makeText(describeLastSync(a.lastSyncedAt), QStringLiteral("body"), info, true));
  first->addLayout(texts, 1);
  column->addLayout(first);
  if (a.status == AccountStatus::initialSync) {
    auto* bar = new QProgressBar(info);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // A total of zero would divide by zero, so it is treated like unknown progress. Otherwise the
    // share is scaled to thousandths: 30 of 120 gives 250, and more done than the total stops at
    // 1000.
    if (a.syncProgress && a.syncProgress->total > 0) {
      bar->setRange(0, 1000);
      bar->setValue(std::clamp(qRound(1000.0 * a.syncProgress->done / a.syncProgress->total), 0,
                               1000));
    } else {
      // An empty range makes Qt show a moving busy bar without a value.
      bar->setRange(0, 0);
    }
    column->addWidget(bar);
  }
  if (a.lastError) {
    // The same message weighs differently by status: an error when the account is stuck, a warning
    // when it works otherwise. In the remaining statuses it is not shown.
    if (a.status == AccountStatus::error || a.status == AccountStatus::reauthRequired)
      column->addWidget(Notice::text(*a.lastError, NoticeTone::error));
    else if (a.status == AccountStatus::ok)
      column->addWidget(Notice::text(*a.lastError, NoticeTone::warning));
  }
  replaceContent(statusInfo_, info);

  const bool reauth = a.status == AccountStatus::reauthRequired;
  const bool oauth = isOAuth(a);
  for (QPushButton* b : {signInFirst_, signInLast_}) {
    b->setObjectName(oauth ? QStringLiteral("signInAgainButton")
                           : QStringLiteral("passwordButton"));
    b->setText(oauth    ? QStringLiteral("Sign in again")
               : reauth ? QStringLiteral("Enter new password")
                        : QStringLiteral("Change password"));
    // The icon is set again only when the kind of sign-in changes. On the first pass the property
    // is unset, which differs from both true and false, so the icon is set then too.
    if (b->property("qpOAuth") != QVariant(oauth)) {
      b->setProperty("qpOAuth", oauth);
      ui::setButtonIcon(b, oauth ? glyph::login : glyph::password, 18,
                        b == signInFirst_ ? ui::ThemeColor(&ui::ColorScheme::onPrimary)
                                          : ui::ThemeColor(&ui::ColorScheme::primary));
    }
  }
  // The filled one comes first while the account needs it; a focused one hands over to it.
  QPushButton* shown = reauth ? signInFirst_ : signInLast_;
  QPushButton* hidden = reauth ? signInLast_ : signInFirst_;
  // The order matters: the new button must be visible to take the focus, and the focus must move
  // before the old one is hidden, or Qt would pass it to some other widget.
  shown->show();
  if (window()->focusWidget() == hidden) shown->setFocus(Qt::OtherFocusReason);
  hidden->hide();

  // Syncing makes no sense for a paused account or one that needs a sign-in, and a running request
  // must end before the next.
  const bool canSync = a.status != AccountStatus::paused && !reauth && !syncing_;
  // A focused button that is disabled would hand the focus down the page, where the next key
  // acts on another control: the section holds it until the button is back.
  if (!canSync && window()->focusWidget() == syncNow_) statusBox_->setFocus(Qt::OtherFocusReason);
  setProgressForIcon(syncNow_, syncing_, glyph::sync, ui::ThemeColor(&ui::ColorScheme::primary));
  // Has to come before the focus returns, because a disabled button cannot take it.
  syncNow_->setEnabled(canSync);
  // Only the line above gives the section the focus.
  if (canSync && window()->focusWidget() == statusBox_) syncNow_->setFocus(Qt::OtherFocusReason);
}

void AccountEditScreen::showSaveBar(bool shown) {
  // render() calls this each time; without the check, every keystroke would restart the animation.
  if (shown == barShown_) return;
  barShown_ = shown;
  // The bar grows out of the bottom edge and shrinks back into it.
  barSize_->stop();
  // Starts from the present height, so a change of direction midway does not jump: a bar at 30 px
  // shrinks from 30.
  barSize_->setStartValue(saveBar_->isVisible() ? saveBar_->height() : 0);
  barSize_->setEndValue(shown ? saveBar_->layout()->sizeHint().height() : 0);
  if (shown) saveBar_->show();
  barSize_->start();
}

void AccountEditScreen::discard() {
  // Goes back to the latest account read, which may be newer than the one the user started
  // editing.
  if (current_) fill(*current_);
  render();
  focusBackFromBar();
}

void AccountEditScreen::focusBackFromBar() {
  QWidget* now = window()->focusWidget();
  // Leaves the focus alone unless it is on the bar, so a user who has moved on is not pulled back.
  if (!now || (now != saveBar_ && !saveBar_->isAncestorOf(now))) return;
  QWidget* back = lastInForm_;
  // The remembered widget may be gone, hidden or disabled by now; the label field takes its place.
  if (!back || !back->isVisible() || !back->isEnabled()) back = label_->edit();
  back->setFocus(Qt::OtherFocusReason);
}

// Sends the changed fields and keeps the page usable in both outcomes. Nothing happens without an
// account or while an earlier save runs.
void AccountEditScreen::save() {
  if (!current_ || saving_) return;
  // A copy, because the render below assigns current_ anew.
  const Account a = *current_;
  const QString label = label_->text().trimmed();
  // Checked before saving_ is set, so a refused save leaves the buttons as they were.
  if (label.isEmpty()) {
    showSnack(this, QStringLiteral("Give the account a label."));
    return;
  }
  saving_ = true;
  render();
  const QString name = name_->text().trimmed();
  const QString signature = trimmedEnd(signature_->toPlainText());
  const QString color = toHex(chosen_.value_or(parseHexColor(a.color)));
  // Fields left unset are not part of the edit. A name the user has cleared differs from the old
  // one and is therefore set, to an empty string.
  AccountEdit edit;
  if (label != a.label) edit.label = label;
  if (name != a.displayName.value_or(QString())) edit.displayName = name;
  if (color != a.color.toUpper()) edit.color = color;
  if (signature != a.signature.value_or(QString())) edit.signature = signature;
  scope_.notifier(accountsProvider)
      ->updateAccount(a.id, edit)
      .then(this,
            [this](const Account& answer) {
              saving_ = false;
              // The answer becomes the account that later edits are compared with.
              fill(answer);
              render();
              focusBackFromBar();
              showSnack(this, QStringLiteral("Saved"));
            })
      .onError(this,
               [this](std::exception_ptr e) {
                 // The fields are not refilled, so the user's changes survive a failed save and
                 // can be sent again.
                 saving_ = false;
                 render();
                 // Comes after render(), which has enabled the button again; before that it could
                 // not take the focus.
                 barKeeper_->restore();  // Save again
                 showErrorSnack(this, e);
               })
      .detach();
}

// Asks whether to drop the changes and, on yes, leaves the page. A no keeps both page and edits.
void AccountEditScreen::leaveRefused() {
  if (!current_) return;
  const Account a = *current_;
  QPointer<AccountEditScreen> self(this);
  confirm(this, QStringLiteral("Discard changes?"),
          u"Your changes to " + a.label + u" are not saved yet.", QStringLiteral("Discard"))
      .then([self, a](bool yes) {
        if (!yes || !isShown(self)) return;
        // Resets the form before leaving, so the page no longer counts as changed when the router
        // pops it.
        self->fill(a);
        self->render();
        auto router = self->scope_.read(routerProvider);
        if (router->canPop()) router->pop();
      })
      .detach();
}

void AccountEditScreen::syncNow() {
  if (!current_ || syncing_) return;
  const Account a = *current_;
  // Set before render(), which shows the progress on the button and disables it.
  syncing_ = true;
  render();
  QPointer<AccountEditScreen> self(this);
  scope_.notifier(accountsProvider)
      ->syncNow(a.id)
      .then([self, a] {
        if (isShown(self)) showSnack(self, u"Checking " + a.label + u" for new mail\u2026");
      })
      .onError([self](std::exception_ptr e) {
        if (isShown(self)) showErrorSnack(self, e);
      })
      .finally([self] {
        // Runs after success and failure alike. It asks only whether the page exists, not whether
        // it is shown: a page hidden for the moment must lose its busy state too.
        if (!self) return;
        self->syncing_ = false;
        self->render();
      })
      .detach();
}

// Signs in again for the same account, which is passed along as the one to reconnect. A flow that
// ends without an account shows no message.
void AccountEditScreen::reauth_() {
  if (!current_) return;
  const Account a = *current_;
  QPointer<AccountEditScreen> self(this);
  runOAuthFlow(this, scope_, a.provider, {.reconnect = a})
      .then([self, a](const std::optional<Account>& account) {
        if (account && isShown(self)) showSnack(self, a.label + u" is connected again.");
      })
      .onError([self](std::exception_ptr e) {
        if (isShown(self)) showErrorSnack(self, e);
      })
      .detach();
}

void AccountEditScreen::changePassword() {
  if (current_) showAccountPasswordDialog(this, scope_, *current_).detach();
}

// Does not touch the switch: it already shows the old status again, so after a failure the message
// is all that is needed.
void AccountEditScreen::setPaused(bool paused) {
  if (!current_) return;
  QPointer<AccountEditScreen> self(this);
  scope_.notifier(accountsProvider)
      ->updateAccount(current_->id, AccountEdit{.paused = paused})
      .onError([self](std::exception_ptr e) {
        if (isShown(self)) showErrorSnack(self, e);
        // The chain carries an Account, so the handler has to supply one; nobody reads it.
        return Account{};
      })
      .detach();
}

}  // namespace qp
