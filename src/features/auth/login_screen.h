#pragma once

// The page of "/login": first the server's address, checked at once, then signing in, setting
// up the server's first user or registering. It stores nothing itself: a successful step signs
// in through the session controller and the router leaves the page.

#include "features/auth/login_checks.h"
#include "platform/ui/icons.h"

#include <QWidget>
#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qp::ui {
class TextLabel;
}

namespace qp {

namespace state {
class Scope;
}
struct ServerInfo;
enum class NoticeTone;

namespace auth {
class BrandPanel;
class LoginField;
class ServerChip;
class Welcome;
}  // namespace auth

class LoginScreen final : public QWidget {
  Q_OBJECT
 public:
  // Windows at least this wide show the brand panel beside the form.
  static constexpr int kBrandPanelWidth = 880;

  explicit LoginScreen(state::Scope& scope, QWidget* parent = nullptr);

  bool showsAccountStep() const { return serverInfo_ != nullptr; }
  LoginMode mode() const { return mode_; }
  bool isBusy() const { return busy_; }
  std::optional<QString> error() const { return error_; }
  bool showsBrandPanel() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildServerStep();
  QWidget* buildAccountStep();

  void checkServer();
  void serverChecked(const ServerInfo& info);
  void checkFailed(std::exception_ptr error);
  void changeServer();
  void switchMode(LoginMode mode);
  void submit();
  void submitFailed(std::exception_ptr error, LoginMode mode);
  bool validate();
  void toggleObscure();

  void render();
  void renderAccountTexts();
  void setNotice(QWidget* slot, const std::optional<QString>& text, NoticeTone tone,
                 std::optional<ui::Icon> icon = std::nullopt);
  void updateLayoutForWidth();

  state::Scope& scope_;
  std::shared_ptr<const ServerInfo> serverInfo_;  // none: the server step is shown
  LoginMode mode_ = LoginMode::login;
  bool busy_ = false;
  bool shownOnce_ = false;
  bool obscure_ = true;
  bool expired_ = false;
  bool validateOnInput_ = false;
  bool layoutChosen_ = false;
  std::optional<QString> error_;

  auth::BrandPanel* brand_ = nullptr;
  QScrollArea* brandScroll_ = nullptr;
  QScrollArea* formScroll_ = nullptr;
  QVBoxLayout* formLayout_ = nullptr;
  QWidget* column_ = nullptr;
  auth::Welcome* welcome_ = nullptr;
  QWidget* welcomeGap_ = nullptr;

  QWidget* serverStep_ = nullptr;
  auth::LoginField* server_ = nullptr;
  QWidget* serverNotice_ = nullptr;
  QPushButton* continue_ = nullptr;

  QWidget* accountStep_ = nullptr;
  auth::ServerChip* chip_ = nullptr;
  ui::TextLabel* heading_ = nullptr;
  ui::TextLabel* subtitle_ = nullptr;
  QWidget* infoNotice_ = nullptr;
  QWidget* expiredNotice_ = nullptr;
  auth::LoginField* username_ = nullptr;
  auth::LoginField* password_ = nullptr;
  QToolButton* eye_ = nullptr;
  QWidget* repeatGap_ = nullptr;
  auth::LoginField* repeat_ = nullptr;
  QWidget* accountNotice_ = nullptr;
  QPushButton* submit_ = nullptr;
  QWidget* switchGap_ = nullptr;
  QPushButton* switchMode_ = nullptr;
};

}  // namespace qp
