/*
 * Saves settings, counts what a shorter retention would purge, and runs three modal dialogs as
 * coroutines that suspend until the dialog closes. Each dialog function builds a content widget,
 * hands it to ui::showDialog and then calls attach() with the returned handle. That order matters,
 * because the content closes the dialog through the handle and two of the contents look up the
 * dialog's own buttons in it. The contents keep their state in members, and a render() method
 * brings the widgets in line with it after a change. Answers travel back as the integer given to
 * close(), which the coroutine turns into a number of days, a bool or nothing.
 */
#include "features/settings/settings_dialogs.h"

#include "core/api/api_exception.h"
#include "core/format/describe_error.h"
#include "core/models/message_query.h"
#include "core/providers/session_providers.h"
#include "core/providers/settings_controller.h"
#include "core/widgets/feedback.h"
#include "core/widgets/form_field.h"
#include "core/widgets/settings_blocks.h"
#include "features/settings/settings_kit.h"
#include "platform/ui/focus_keeper.h"
#include "platform/ui/mnemonics.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>

namespace qp {

using namespace kit;

// The member shares ownership of the api, so it isn't tied to this call, which returns while the
// health request may still be running.
state::BuildResult<Health> HealthController::build(state::Ref& ref) {
  api_ = ref.watch(apiProvider);
  return requireApi(api_).getHealth();
}

// The page is held by a QPointer because it can be destroyed while the save is awaited. The scope
// is used before the suspension and not after it. A failed save ends here as a snack bar message,
// or silently when the page is no longer shown, so callers need no handler of their own.
Future<void> saveSettings(QWidget* context, state::Scope& scope, Settings settings) {
  QPointer<QWidget> page(context);
  auto saving = scope.notifier(settingsProvider)->save(std::move(settings));
  try {
    co_await saving;
  } catch (...) {
    // The controller has already put the previous value back.
    if (isShown(page)) showSnack(page, u"Not saved: " + describeError(std::current_exception()));
  }
}

// Walks through the trash in pages of 200 and counts on the client. A message counts when it has
// both a purge time and a deletion time, and the deletion lies at or before the cutoff. A failing
// request throws out of the co_await and fails the returned future, so a partial count is never
// reported.
Future<int> countPurgedByRetention(std::shared_ptr<QuillpostApi> api, int days, Timestamp now) {
  // Widened to 64 bits before multiplying, so the seconds can't overflow an int. For 7 days the
  // cutoff lies 604800 seconds before now.
  const Timestamp cutoff = now.addSecs(-qint64(days) * 24 * 3600);
  MessageQuery trash;
  trash.view = MailView::trash;
  int count = 0;
  std::optional<QString> cursor;
  while (true) {
    auto loading = api->listMessages(trash, 200, cursor);
    const Paged<MessageSummary> page = co_await loading;
    for (const MessageSummary& m : page.items)
      if (m.purgeAt && m.deletedAt && *m.deletedAt <= cutoff) ++count;
    // An empty page ends the loop even if it carries a cursor, so a server that keeps sending
    // cursors with no items can't hold it here.
    if (page.items.isEmpty() || !page.nextCursor) break;
    cursor = page.nextCursor;
  }
  co_return count;
}

QString daysText(int days) {
  return QString::number(days) + (days == 1 ? u" day" : u" days");
}

// The cases are tested in order: a failure wins over a count, then a missing count means it is
// still running, then zero. With 7 days and a count of 3 the title is "Delete 3 messages forever?"
// and the button "Delete 3 messages". With a count of 0 the button is "Keep for 7 days" and danger
// is false, as nothing is lost at once.
ShorterRetentionTexts shorterRetentionTexts(int days, std::optional<int> count,
                                            std::optional<QString> failure) {
  const QString n = daysText(days);
  const QString question = u"Keep deleted mail for " + n + u" only?";
  if (failure)
    return {question,
            u"Mail you deleted more than " + n +
                u" ago will be deleted forever within a few minutes, at your providers too, and "
                u"can\u2019t be restored. (Quillpost could not check how many messages that is: " +
                *failure + u")",
            QStringLiteral("Delete older mail"), true};
  if (!count)
    return {question, QStringLiteral("Checking Recently deleted\u2026"),
            QStringLiteral("Delete older mail"), true};
  if (*count == 0)
    return {question,
            u"Nothing in Recently deleted is older than " + n +
                u", so nothing is deleted now. From now on deleted mail can be restored for " + n +
                u".",
            u"Keep for " + n, false};
  const bool one = *count == 1;
  const QString m = one ? QStringLiteral("1 message") : QString::number(*count) + u" messages";
  return {u"Delete " + m + u" forever?",
          m + u" in Recently deleted " + (one ? u"was" : u"were") + u" deleted more than " + n +
              u" ago. " + (one ? u"It" : u"They") +
              u" will be deleted forever within a few minutes, at your providers too, and "
              u"can\u2019t be restored.",
          u"Delete " + m, true};
}

namespace {

using ui::kCancel;
using ui::kConfirm;

// The dialog's own button by its label, so the content can take over its click.
QPushButton* dialogButton(const ui::OverlayHandle& dialog, const QString& label) {
  // Compares through ui::literalText because Qt treats an ampersand in button text as a mnemonic
  // mark. The label must equal the one in the dialog's spec exactly. Without a panel or a match
  // the result is null, which the callers check for.
  if (QWidget* panel = dialog.panel())
    for (auto* b : panel->findChildren<QPushButton*>())
      if (ui::literalText(b) == label) return b;
  return nullptr;
}

// A whole number from 1 to 365, else none.
std::optional<int> retentionValue(const QString& text) {
  // toInt clears ok for empty text and for numbers too large for an int, so those fall out with
  // the range check. " 30 " gives 30, while "0", "366" and "99999999999" give none.
  bool ok = false;
  const int days = text.trimmed().toInt(&ok);
  if (!ok || days < 1 || days > 365) return std::nullopt;
  return days;
}

// Asks for the number of days and closes the dialog with that number as its result. Return and the
// Save button take the same path through retentionValue(), so an invalid entry leaves the dialog
// open.
class RetentionContent final : public QWidget {
 public:
  explicit RetentionContent(int days) {
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    field_ = new FormField(QStringLiteral("Days"), std::nullopt, this);
    field_->setObjectName(QStringLiteral("retentionDaysField"));
    // Lets through digits and the empty text but doesn't limit the range. 400 can therefore be
    // typed and is answered by the error text in render().
    field_->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field_));
    field_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Set before textChanged is connected, so render() first runs from attach(), when the Save
    // button has been looked up.
    field_->edit()->setText(QString::number(days));
    auto* suffix = makeText(QStringLiteral("days"), QStringLiteral("body"), nullptr, true);
    field_->setTrailing(suffix);
    column->addWidget(field_);
    connect(field_->edit(), &QLineEdit::textChanged, this, [this] { render(); });
    connect(field_->edit(), &QLineEdit::returnPressed, this, [this] {
      if (const auto v = retentionValue(field_->text())) dialog_.close(*v);
    });
  }
  void attach(ui::OverlayHandle dialog) {
    dialog_ = dialog;
    save_ = dialogButton(dialog, QStringLiteral("Save"));
    if (save_) {
      // Drops the receivers already on the click, since the spec gives Save the answer 0 and
      // showRetentionDialog() reads that as no choice. This has to precede the connect below, or
      // it would remove our handler as well.
      QObject::disconnect(save_, &QPushButton::clicked, nullptr, nullptr);
      connect(save_, &QPushButton::clicked, this, [this] {
        if (const auto v = retentionValue(field_->text())) dialog_.close(*v);
      });
    }
    render();
    field_->edit()->setFocus();
    field_->edit()->selectAll();
  }

 private:
  void render() {
    const QString text = field_->text();
    const bool valid = retentionValue(text).has_value();
    field_->setHelper(QStringLiteral("Between 1 and 365"));
    // An empty field shows no error, as the user may be in the middle of retyping, yet Save is
    // still disabled because the value isn't valid.
    field_->setError(!text.trimmed().isEmpty() && !valid
                         ? std::optional(QStringLiteral("Enter 1 to 365"))
                         : std::nullopt);
    if (save_) save_->setEnabled(valid);
  }

  FormField* field_;
  ui::OverlayHandle dialog_;
  QPointer<QPushButton> save_;
};

// Shows the question at once and fills in the number when the running count arrives. count_ and
// failure_ both start empty, and whichever is set first ends the waiting state. The buttons belong
// to this widget, so attach() only has to store the handle.
class ShorterContent final : public QWidget {
 public:
  ShorterContent(int days, Future<int> count) : days_(days) {
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    title_ = new ui::TextLabel(QString(), ui::activeTheme().text.headlineSmall, this);
    title_->setObjectName(QStringLiteral("shorterTitle"));
    title_->setColor(&ui::ColorScheme::onSurface);
    column->addWidget(title_);
    text_ = makeText(QString(), QStringLiteral("body"), this, true);
    text_->setObjectName(QStringLiteral("shorterText"));
    column->addWidget(text_);
    bar_ = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    column->addWidget(bar_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), QStringLiteral("text"), this, std::nullopt,
                              QStringLiteral("shorterCancel"));
    confirm_ = makeButton(QString(), QStringLiteral("destructive"), this, std::nullopt,
                          QStringLiteral("shorterConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_.close(kCancel); });
    connect(confirm_, &QPushButton::clicked, this, [this] { dialog_.close(kConfirm); });
    // Hooked up after the widgets are created, because both handlers call render(), which touches
    // them.
    count.then(this, [this](int n) {
           count_ = n;
           render();
         })
        .onError(this,
                 [this](std::exception_ptr e) {
                   failure_ = describeError(e);
                   render();
                 })
        .detach();
    render();
  }
  void attach(ui::OverlayHandle dialog) { dialog_ = dialog; }

 private:
  void render() {
    const ShorterRetentionTexts t = shorterRetentionTexts(days_, count_, failure_);
    title_->setText(t.title);
    text_->setText(t.text);
    ui::setLiteralText(confirm_, t.confirm);
    // Confirming is blocked while the count runs. A failed count unblocks it too, since the text
    // then says that the number is unknown and the user can still decide.
    confirm_->setEnabled(count_ || failure_);
    bar_->setVisible(!count_ && !failure_);
    confirm_->setProperty("qpVariant", t.danger ? QStringLiteral("destructive")
                                                : QStringLiteral("filled"));
    // Qt doesn't re-evaluate style sheet rules when a dynamic property changes, so the button is
    // polished again to pick up the new qpVariant.
    confirm_->style()->unpolish(confirm_);
    confirm_->style()->polish(confirm_);
  }

  int days_;
  std::optional<int> count_;
  std::optional<QString> failure_;
  ui::TextLabel* title_;
  ui::TextLabel* text_;
  QProgressBar* bar_;
  QPushButton* confirm_;
  ui::OverlayHandle dialog_;
};

// Checks the three fields, sends the change and keeps the dialog open until the server has
// answered. submit() sets busy_, success closes the dialog, and a failure clears busy_ and puts
// its reason in error_. render() derives the widgets from hidden_, busy_ and error_, so it must
// run after a change to one of them. The scope is held by reference and has to outlive the dialog.
class PasswordContent final : public QWidget {
 public:
  PasswordContent(state::Scope& scope, QPointer<QWidget> page) : scope_(scope), page_(page) {
    setFixedWidth(380);
    // While the change runs the fields are off: the focus waits here, not on the eye button
    // where the next Return would show the passwords.
    keeper_ = new ui::FocusKeeper(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    current_ = field(QStringLiteral("Current password"), QStringLiteral("currentPasswordField"));
    eye_ = new QToolButton;
    eye_->setObjectName(QStringLiteral("showPasswordsButton"));
    eye_->setAutoRaise(true);
    eye_->setFixedSize(36, 36);
    current_->setTrailing(eye_);
    connect(eye_, &QToolButton::clicked, this, [this] {
      hidden_ = !hidden_;
      render();
    });
    next_ = field(QStringLiteral("New password"), QStringLiteral("newPasswordField"));
    next_->setHelper(QStringLiteral("At least 10 characters"));
    repeat_ = field(QStringLiteral("Repeat new password"), QStringLiteral("repeatPasswordField"));
    // Return submits from any of the three, as it confirms every other dialog.
    for (FormField* f : {current_, next_, repeat_}) {
      connect(f->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
      column->addWidget(f);
    }
    note_ = makeText(QStringLiteral("Your other devices will be signed out."),
                     QStringLiteral("small"), this, true);
    note_->setObjectName(QStringLiteral("passwordNote"));
    column->addWidget(note_);
    noticeSlot_ = new QWidget(this);
    new QVBoxLayout(noticeSlot_);
    noticeSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(noticeSlot_);
  }
  void attach(ui::OverlayHandle dialog) {
    dialog_ = dialog;
    change_ = dialogButton(dialog, QStringLiteral("Change"));
    cancel_ = dialogButton(dialog, QStringLiteral("Cancel"));
    if (change_) {
      // Without this the dialog's own handling of Change would still run on the click, and the
      // dialog could close before the server has accepted the new password.
      QObject::disconnect(change_, &QPushButton::clicked, nullptr, nullptr);
      connect(change_, &QPushButton::clicked, this, [this] { submit(); });
    }
    render();
    current_->edit()->setFocus();
  }

 private:
  FormField* field(const QString& label, const QString& name) {
    auto* f = new FormField(label, std::nullopt, this);
    f->setObjectName(name);
    f->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText);
    return f;
  }
  // Can be called repeatedly: it sets each widget from the current state and doesn't rely on what
  // was shown before. The three fields share one echo mode, so the eye button in the first shows
  // or hides them together.
  void render() {
    for (FormField* f : {current_, next_, repeat_}) {
      f->edit()->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
      f->edit()->setEnabled(!busy_);
    }
    eye_->setToolTip(hidden_ ? QStringLiteral("Show passwords") : QStringLiteral("Hide passwords"));
    eye_->setAccessibleName(eye_->toolTip());
    eye_->setIcon(ui::Icons::icon(hidden_ ? glyph::visibility : glyph::visibilityOff, 20,
                                  ui::ThemeColor(&ui::ColorScheme::onSurfaceVariant)));
    if (cancel_) cancel_->setEnabled(!busy_);
    if (change_) {
      setButtonBusy(change_, busy_);
      change_->setEnabled(!busy_);
    }
    // The note and the error notice take turns: the note is visible exactly while there is no
    // error.
    note_->setVisible(!error_);
    // Deleted at once rather than later, so the slot never holds the old notice beside the new
    // one.
    for (auto* old : noticeSlot_->findChildren<Notice*>()) delete old;
    noticeSlot_->setVisible(error_.has_value());
    if (error_) {
      auto* notice = Notice::text(*error_, NoticeTone::error);
      notice->setObjectName(QStringLiteral("passwordError"));
      noticeSlot_->layout()->addWidget(notice);
    }
  }
  // Sets or clears the error of each field before it returns, so the user sees every problem in
  // one go and old errors vanish once mended. Nothing is trimmed, so spaces count as part of a
  // password. Two empty new passwords match each other but still fail on the length. size() counts
  // UTF-16 units, so a character outside the basic plane counts as two.
  bool check() {
    current_->setError(current_->text().isEmpty()
                           ? std::optional(QStringLiteral("Enter your password"))
                           : std::nullopt);
    next_->setError(next_->text().size() < 10
                        ? std::optional(QStringLiteral("Use at least 10 characters"))
                        : std::nullopt);
    repeat_->setError(repeat_->text() != next_->text()
                          ? std::optional(QStringLiteral("The passwords don't match"))
                          : std::nullopt);
    return !current_->error() && !next_->error() && !repeat_->error();
  }
  void submit() {
    // The busy_ test keeps a second Return or click from sending the change twice while the first
    // is under way.
    if (busy_ || !check()) return;
    busy_ = true;
    error_.reset();
    render();
    std::shared_ptr<QuillpostApi> api;
    try {
      api = scope_.read(apiProvider);
    } catch (...) {
      return;  // signed out meanwhile; the page goes with the session
    }
    // Copies for the success handler, which doesn't capture this: closing the dialog may destroy
    // this widget, and the message afterwards needs only the page.
    QPointer<QWidget> page = page_;
    ui::OverlayHandle dialog = dialog_;
    // The change goes on when the dialog is gone; only what it would show is dropped.
    api->changePassword(current_->text(), next_->text())
        .then(this,
              [dialog, page] {
                dialog.close(kConfirm);
                if (isShown(page))
                  showSnack(page, QStringLiteral(
                                      "Password changed. Your other devices were signed out."));
              })
        .onError(this,
                 [this](std::exception_ptr e) {
                   busy_ = false;
                   error_ = describeError(e);
                   bool wrongCurrent = false;
                   // An exception_ptr can't be inspected directly, so it is thrown again to get at
                   // the type. An ApiException with the code invalid_credentials gets a wording of
                   // its own, and other failures keep the text from describeError().
                   try {
                     std::rethrow_exception(e);
                   } catch (const ApiException& api) {
                     wrongCurrent = api.code() == u"invalid_credentials";
                     if (wrongCurrent) error_ = QStringLiteral("The current password is wrong.");
                   } catch (...) {
                   }
                   // Has to run before the focus moves, because it enables the fields again and a
                   // disabled widget can't take the focus.
                   render();
                   // Back to the field to mend, or to the one whose Return tries again.
                   if (wrongCurrent) {
                     keeper_->focus(current_->edit());
                     current_->edit()->selectAll();
                   } else {
                     keeper_->restore();
                   }
                 })
        .detach();
  }

  state::Scope& scope_;
  QPointer<QWidget> page_;
  FormField* current_;
  FormField* next_;
  FormField* repeat_;
  QToolButton* eye_;
  ui::FocusKeeper* keeper_;
  ui::TextLabel* note_;
  QWidget* noticeSlot_;
  QPointer<QPushButton> change_;
  QPointer<QPushButton> cancel_;
  ui::OverlayHandle dialog_;
  bool hidden_ = true;
  bool busy_ = false;
  std::optional<QString> error_;
};

}  // namespace

// The future yields 1 to 365 when the user saves, since the content closes with nothing but values
// from retentionValue().
Future<std::optional<int>> showRetentionDialog(QWidget* context, int days) {
  auto* content = new RetentionContent(days);
  ui::DialogSpec spec;
  spec.title = QStringLiteral("Keep deleted mail for");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ui::ButtonVariant::Text, ui::kDismissed},
                  {QStringLiteral("Save"), ui::ButtonVariant::Filled, 0}};
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  content->attach(dialog);
  auto closed = dialog.closed();
  const int result = co_await closed;
  // Day counts and button answers share one integer, so anything below 1 means no choice.
  // kDismissed, the answer of Cancel, must stay below 1 for this to hold.
  if (result < 1) co_return std::nullopt;
  co_return result;
}

// The spec has no title or buttons because ShorterContent draws its own, whose texts change once
// the count is known. Any way of closing other than the confirm button answers false, so mail
// isn't deleted by accident.
Future<bool> showShorterRetentionDialog(QWidget* context, int days, Future<int> count) {
  auto* content = new ShorterContent(days, std::move(count));
  ui::DialogSpec spec;
  spec.content = content;
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  content->attach(dialog);
  auto closed = dialog.closed();
  const int result = co_await closed;
  co_return result == kConfirm;
}

// Settles when the dialog closes and doesn't say whether the password was changed, since the close
// result is dropped. The content itself reports success on the page behind and failure inside the
// dialog.
Future<void> showChangePasswordDialog(QWidget* context, state::Scope& scope) {
  auto* content = new PasswordContent(scope, QPointer<QWidget>(context));
  ui::DialogSpec spec;
  spec.title = QStringLiteral("Change password");
  spec.content = content;
  spec.buttons = {{QStringLiteral("Cancel"), ui::ButtonVariant::Text, kCancel},
                  {QStringLiteral("Change"), ui::ButtonVariant::Filled, kConfirm}};
  const ui::OverlayHandle dialog = ui::showDialog(context, std::move(spec));
  content->attach(dialog);
  auto closed = dialog.closed();
  co_await closed;
}

}  // namespace qp
