/*
 * Runs the dialogs that change an account's password and remove an account, as coroutines that
 * wait for a dialog's result and then act on it. The password dialog stays open while
 * PasswordContent sends the new password, and closes with kSubmit once the update has succeeded.
 * Removal goes from the confirmation in removeAccount to deleteAccount, which may ask about
 * backup-only mail and then call itself once more with force. The page is held in a QPointer and
 * checked after a wait, because it can disappear while a dialog or request is pending.
 */
#include "features/accounts/account_dialogs.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/providers/accounts_controller.h"
#include "core/router/route_table.h"
#include "core/widgets/feedback.h"
#include "core/widgets/settings_blocks.h"
#include "features/accounts/account_texts.h"
#include "features/accounts/account_widgets.h"
#include "features/accounts/page_parts.h"
#include "platform/async/settled.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qp {
namespace {

using ui::kCancel;
// Results the dialogs close with. They must differ from one another and from kCancel, since the
// code after the wait tells the user's choice by the number.
constexpr int kSubmit = 1;
constexpr int kRemoveAnyway = 2;
constexpr int kOpenRecentlyDeleted = 3;

// The body of the password dialog. Its state is obscured_, submitting_ and error_; handlers change
// these and call render(), which brings the widgets in line with them.
class PasswordContent final : public QWidget {
 public:
  PasswordContent(state::Scope& scope, Account account)
      : scope_(scope), account_(std::move(account)) {
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(makeText(u"Enter the new password of " + account_.email +
                                   u". Quillpost tests it before saving.",
                               QStringLiteral("body"), this, true));
    field_ = new FormField(QStringLiteral("New password"), std::nullopt, this);
    field_->setObjectName(QStringLiteral("newPasswordField"));
    field_->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                        Qt::ImhNoPredictiveText);
    eye_ = new QToolButton;
    eye_->setObjectName(QStringLiteral("eyeButton"));
    eye_->setAutoRaise(true);
    eye_->setFixedSize(36, 36);
    field_->setTrailing(eye_);
    connect(eye_, &QToolButton::clicked, this, [this] {
      obscured_ = !obscured_;
      render();
    });
    column->addWidget(field_);
    noticeSlot_ = new QWidget(this);
    new QVBoxLayout(noticeSlot_);
    noticeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(noticeSlot_);
    // Typing renders again because the submit button is enabled only while the field has text.
    connect(field_->edit(), &QLineEdit::textChanged, this, [this] { render(); });
    connect(field_->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
  }
  // Must be called after showDialog, as the buttons it looks up belong to the dialog's panel. It
  // also does the first render and puts the cursor into the field.
  void attach(ui::OverlayHandle dialog) {
    dialog_ = dialog;
    if (QWidget* panel = dialog.panel()) {
      for (auto* b : panel->findChildren<QPushButton*>()) {
        // The buttons are found by their text, so these strings must match the ones in
        // showAccountPasswordDialog. Qt reads an ampersand in a button's text as a mnemonic mark,
        // hence the comparison through literalText.
        if (ui::literalText(b) == u"Test & save") submitButton_ = b;
        if (ui::literalText(b) == u"Cancel") cancelButton_ = b;
      }
    }
    // The dialog's own button would close it at once: it submits instead.
    if (submitButton_) {
      // Null for receiver and slot cuts all connections of clicked. The connect has to come after
      // it, or it would be cut as well.
      QObject::disconnect(submitButton_, &QPushButton::clicked, nullptr, nullptr);
      connect(submitButton_, &QPushButton::clicked, this, [this] { submit(); });
    }
    render();
    field_->edit()->setFocus();
  }

 private:
  // The two dialog buttons can be null, so they are checked before use; the other widgets exist
  // from the constructor on.
  void render() {
    field_->edit()->setEchoMode(obscured_ ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setToolTip(obscured_ ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    eye_->setAccessibleName(eye_->toolTip());
    eye_->setIcon(ui::Icons::icon(obscured_ ? glyph::visibility : glyph::visibilityOff, 20,
                                  ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)));
    field_->edit()->setEnabled(!submitting_);
    if (cancelButton_) cancelButton_->setEnabled(!submitting_);
    if (submitButton_) {
      setButtonBusy(submitButton_, submitting_);
      // Comes after setButtonBusy, which changes the enabled state too: an idle button must still
      // be off while the field is empty.
      submitButton_->setEnabled(!submitting_ && !field_->text().isEmpty());
    }
    // Removes the previous notice at once, so that repeated failures do not stack up in the slot.
    for (auto* old : noticeSlot_->findChildren<Notice*>()) delete old;
    noticeSlot_->setVisible(error_.has_value());
    if (error_) noticeSlot_->layout()->addWidget(Notice::text(*error_, NoticeTone::error));
  }
  void submit() {
    const QString password = field_->text();
    // Return in the field gets here without passing the button, so the button's disabled state
    // alone would not stop an empty or second submit.
    if (password.isEmpty() || submitting_) return;
    submitting_ = true;
    error_.reset();
    render();
    scope_.notifier(accountsProvider)
        ->updateAccount(account_.id, AccountEdit{.password = password})
        .then(this, [this](const Account&) { dialog_.close(kSubmit); })
        .onError(this,
                 [this](std::exception_ptr e) {
                   // The typed password is kept, so the user can correct it and try again.
                   submitting_ = false;
                   error_ = describeError(e);
                   try {
                     // The general description is already set. Rethrowing reveals the exception's
                     // type, and just these two codes replace the text; other errors keep it, and
                     // the last handler stops them from escaping.
                     std::rethrow_exception(e);
                   } catch (const ApiException& api) {
                     if (api.code() == u"auth_failed")
                       error_ = QStringLiteral("The provider did not accept this password. With "
                                               "two-step verification you need an app password.");
                     else if (api.code() == u"connection_failed")
                       error_ = api.message();
                   } catch (...) {
                   }
                   render();
                 })
        .detach();
  }

  state::Scope& scope_;
  Account account_;
  FormField* field_;
  QToolButton* eye_;
  QWidget* noticeSlot_;
  QPointer<QPushButton> submitButton_;
  QPointer<QPushButton> cancelButton_;
  ui::OverlayHandle dialog_;
  bool obscured_ = true;
  bool submitting_ = false;
  std::optional<QString> error_;
};

// Closes the dialog with `result` when pressed.
QPushButton* closingButton(const QString& text, ui::Icon icon, int result, QWidget* parent,
                           std::shared_ptr<ui::OverlayHandle> dialog) {
  auto* button = makeButton(text, QStringLiteral("text"), parent, icon);
  // The button is made before its dialog exists, so it gets a shared handle that the caller fills
  // once the dialog is open.
  QObject::connect(button, &QPushButton::clicked, button,
                   [dialog, result] { dialog->close(result); });
  return button;
}

}  // namespace

Future<void> showAccountPasswordDialog(QWidget* context, state::Scope& scope, Account account) {
  QPointer<QWidget> page(context);
  auto* content = new PasswordContent(scope, account);
  ui::DialogSpec spec;
  spec.title = QStringLiteral("Change password");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ui::ButtonVariant::Text, kCancel},
                  {QStringLiteral("Test & save"), ui::ButtonVariant::Filled, kSubmit}};
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  // There is no wait between opening the dialog and this call, so the submit button is rewired
  // before the user can press it.
  content->attach(dialog);
  auto closed = dialog.closed();
  const int result = co_await closed;
  // A cancelled dialog ends silently, and so does a successful one whose page has gone in the
  // meantime.
  if (result == kSubmit && isShown(page))
    showSnack(page, QStringLiteral("Password updated. Syncing again."));
}

QString backupOnlyText(const Account& account, int count) {
  // The verb follows the count: 1 gives "1 message in Recently deleted exists", 3 gives "3
  // messages in Recently deleted exist". The rest of the sentence fits both.
  const QString head = count == 1 ? QStringLiteral("1 message in Recently deleted exists")
                                  : QString::number(count) +
                                        u" messages in Recently deleted exist";
  return head + u" only in Quillpost\u2019s backup and will be lost if you remove " +
         account.label + u". Restore them first, or remove anyway.";
}

namespace {

// Asks what to do about mail that would be lost. A result other than the two choices, such as
// Cancel, comes back as nullopt, which the caller takes as "do nothing".
Future<std::optional<BackupOnlyChoice>> askBackupOnly(QWidget* page, const Account& account,
                                                      int count) {
  auto handle = std::make_shared<ui::OverlayHandle>();
  auto* content = new QWidget;
  content->setMaximumWidth(420);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* text = makeText(backupOnlyText(account, count), QStringLiteral("body"), content, true);
  text->setObjectName(QStringLiteral("backupOnlyText"));
  column->addWidget(text);
  column->addWidget(closingButton(QStringLiteral("Open Recently deleted"), glyph::restoreFromTrash,
                                  kOpenRecentlyDeleted, content, handle),
                    0, Qt::AlignLeft);
  ui::DialogSpec spec;
  spec.icon = ui::Icon::WarningAmber;
  spec.iconColor = &ui::ColorScheme::error;
  spec.title = QStringLiteral("Mail in Recently deleted would be lost");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ui::ButtonVariant::Text, kCancel},
                  {QStringLiteral("Remove anyway"), ui::ButtonVariant::Destructive, kRemoveAnyway}};
  *handle = ui::showDialog(page, std::move(spec));
  auto closed = handle->closed();
  const int result = co_await closed;
  if (result == kRemoveAnyway) co_return BackupOnlyChoice::removeAnyway;
  if (result == kOpenRecentlyDeleted) co_return BackupOnlyChoice::openRecentlyDeleted;
  co_return std::nullopt;
}

}  // namespace

// The account is taken by value, so the coroutine has its own copy while it waits. The scope is a
// reference and must outlive the wait.
Future<void> removeAccount(QWidget* page, state::Scope& scope, Account account) {
  QPointer<QWidget> watch(page);
  auto asking = confirm(page, u"Remove " + account.label + u" from Quillpost?",
                        u"Quillpost stops syncing " + account.email +
                            u" and forgets its mail, tags and pins here. Your mail stays at the "
                            u"provider \u2014 nothing is deleted there, and you can add the "
                            u"account again any time.",
                        QStringLiteral("Remove"), true);
  const bool yes = co_await asking;
  if (!yes || !isShown(watch)) co_return;
  // The first attempt is not forced, which leaves room for the backup-only question.
  auto deleting = deleteAccount(watch, scope, account, false);
  co_await deleting;
}

Future<void> deleteAccount(QWidget* page, state::Scope& scope, Account account, bool force) {
  QPointer<QWidget> watch(page);
  auto deleting = scope.notifier(accountsProvider)->deleteAccount(account.id, force);
  // settled hands the failure over as a value instead of throwing it, so both outcomes continue
  // below.
  const auto [failure] = co_await settled(deleting);
  if (!isShown(watch)) co_return;
  if (!failure) {
    showSnack(watch, account.label + u" was removed from Quillpost.");
    auto router = scope.read(routerProvider);
    if (router->canPop()) router->pop();
    co_return;
  }
  // A forced attempt never asks again: its failure goes straight to the error snack, so the call
  // below nests one level deep at most. Without force, a failure that carries no backup-only count
  // is shown the same way.
  const std::optional<int> count = force ? std::nullopt : backupOnlyMessages(failure);
  if (!count) {
    showErrorSnack(watch, failure);
    co_return;
  }
  auto asking = askBackupOnly(watch, account, *count);
  const std::optional<BackupOnlyChoice> choice = co_await asking;
  if (!isShown(watch) || !choice) co_return;
  if (*choice == BackupOnlyChoice::removeAnyway) {
    auto forced = deleteAccount(watch, scope, account, true);
    co_await forced;
  } else {
    // Nothing has been removed at this point; the user is taken to the trash view to restore mail
    // first.
    scope.read(routerProvider)->go(Routes::view(MailView::trash));
  }
}

}  // namespace qp
