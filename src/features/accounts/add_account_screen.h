#pragma once

// The page of "/settings/accounts/add": the address first, then the way of connecting that fits
// its provider (the browser's sign-in, or a password with the IMAP and SMTP settings), with the
// account's label and colour.

#include "core/models/account.h"
#include "features/accounts/account_texts.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QPushButton;
class QToolButton;

namespace qp {

namespace state {
class Scope;
}
namespace ui {
class FocusKeeper;
}
class AccountAvatar;
class AccountRowPreview;
class FormField;
class Notice;
class SoftColorPicker;
struct PageFrame;

// The editable settings of one server of the password form.
struct ServerFields {
  FormField* host = nullptr;
  FormField* port = nullptr;
  FormField* username = nullptr;
  QComboBox* security = nullptr;

  void fill(const std::optional<ServerSettings>& settings, int defaultPort, const QString& address);
  ServerSettings value() const;
  bool isValid() const;
  Security securityValue() const;
};

class AddAccountScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit AddAccountScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~AddAccountScreen() override;

  bool showsAddressStep() const { return !result_; }
  bool isBusy() const { return busy_; }
  std::optional<QString> error() const { return error_; }
  std::optional<SaveError> saveError() const { return saveError_; }
  bool serverSettingsOpen() const { return serverOpen_; }
  bool usesAppPassword() const { return useAppPassword_; }
  QColor color() const { return color_; }
  const ServerFields& imapFields() const { return imap_; }
  const ServerFields& smtpFields() const { return smtp_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString address() const;
  std::optional<QString> typedLabel() const;
  QString labelOrAddress() const;

  void render();
  void showPart(QWidget* part);
  QWidget* emailStep();
  QWidget* configure();
  QWidget* addressHeader();
  QWidget* outlookWithoutOAuth();
  QWidget* appearance();
  QWidget* oauthSection(MailProvider provider);
  QWidget* passwordForm();
  QWidget* appPasswordGuide();
  QWidget* advancedSection();
  QWidget* serverForm(const QString& title, ServerFields& fields);
  QWidget* errorNotice(const QString& text);

  void lookUp();
  void changeAddress();
  void signIn(MailProvider provider);
  void save();
  bool validatePasswordForm();
  void done(const Account& account, const std::optional<QString>& message);
  void labelChanged();
  void colorPicked(const QColor& color);
  void scrollToSaveError();
  // The focus for a field the user mends or acts on next, scrolled into view with its message.
  void focusShown(QWidget* control);

  state::Scope& scope_;
  QWidget* stash_;  // keeps the editors while the part that shows them is rebuilt
  FormField* address_;
  FormField* password_;
  FormField* name_;
  FormField* label_;
  QToolButton* eye_;
  AccountAvatar* labelAvatar_;
  ServerFields imap_;
  ServerFields smtp_;
  QColor color_;
  std::optional<AutoconfigResult> result_;
  bool useAppPassword_ = false;
  bool serverOpen_ = false;
  bool passwordHidden_ = true;
  bool busy_ = false;
  bool shownOnce_ = false;
  std::optional<QString> error_;
  std::optional<SaveError> saveError_;

  PageFrame* frame_;
  ui::FocusKeeper* keeper_;
  QWidget* part_ = nullptr;
  QPointer<AccountAvatar> headerAvatar_;
  QPointer<SoftColorPicker> picker_;
  QPointer<AccountRowPreview> preview_;
  QPointer<Notice> saveNotice_;
};

}  // namespace qp
