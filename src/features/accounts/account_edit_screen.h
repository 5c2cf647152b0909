#pragma once

// The page of "/settings/accounts/<id>": the account's state, its label, sender name, colour
// and signature (saved together), pausing its sync, signing in again and removing it.

#include "core/models/account.h"
#include "platform/router/route.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QVBoxLayout;

namespace qp {

namespace ui {
class FocusKeeper;
class Switch;
class TextLabel;
}  // namespace ui
class AccountAvatar;
class AccountRowPreview;
class FormField;
class SoftColorPicker;
struct PageFrame;

class AccountEditScreen final : public QWidget, public nav::LeaveGuard {
  Q_OBJECT
 public:
  AccountEditScreen(state::Scope& scope, QString id, QWidget* parent = nullptr);
  ~AccountEditScreen() override;

  bool isDirty() const;
  bool isSaving() const { return saving_; }
  bool showsAccount() const { return loaded_.has_value() && current_.has_value(); }
  QLineEdit* labelEdit() const;
  QLineEdit* nameEdit() const;
  QPlainTextEdit* signatureEdit() const { return signature_; }
  SoftColorPicker* picker() const { return picker_; }
  QWidget* saveBar() const { return saveBar_; }
  // What the save bar is showing or growing to show.
  bool showsSaveBar() const { return barShown_; }

  void discard();
  void save();

  bool canLeave() const override { return !isDirty(); }
  void leaveRefused() override;

 private:
  void build();
  void onAccount(const std::optional<Account>& account);
  void fill(const Account& account);
  bool dirtyAgainst(const Account& account) const;
  void changed();
  void render();
  void renderHeader();
  void buildStatus(QVBoxLayout* column);
  void renderStatus();
  void syncNow();
  void reauth_();
  void changePassword();
  void setPaused(bool paused);
  void showSaveBar(bool shown);
  // Once the save bar goes, its focus goes back to the form control the user left for it.
  void focusBackFromBar();
  QColor shownColor() const;

  state::Scope& scope_;
  QString id_;
  PageFrame* frame_;
  QWidget* form_ = nullptr;
  QWidget* missing_ = nullptr;
  QWidget* headerSlot_ = nullptr;
  QWidget* statusBox_ = nullptr;
  QWidget* statusInfo_ = nullptr;
  // Made once, so they keep the focus and their place in the Tab order as the status changes.
  QPushButton* signInFirst_ = nullptr;
  QPushButton* syncNow_ = nullptr;
  QPushButton* signInLast_ = nullptr;
  FormField* label_ = nullptr;
  FormField* name_ = nullptr;
  QPlainTextEdit* signature_ = nullptr;
  SoftColorPicker* picker_ = nullptr;
  AccountRowPreview* preview_ = nullptr;
  ui::TextLabel* previewCaption_ = nullptr;
  ui::Switch* pause_ = nullptr;
  QWidget* saveBar_ = nullptr;
  QPushButton* discard_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  ui::FocusKeeper* barKeeper_ = nullptr;
  QPointer<QWidget> lastInForm_;  // the form's control that had the focus last
  std::optional<QColor> chosen_;
  std::optional<Account> loaded_;   // what the form was filled from or compared with
  std::optional<Account> current_;  // the account of the last build
  bool saving_ = false;
  bool syncing_ = false;
  bool filling_ = false;
  bool barShown_ = false;
  QPropertyAnimation* barSize_ = nullptr;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
