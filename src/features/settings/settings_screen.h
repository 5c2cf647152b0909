#pragma once

// The page of "/settings": the server's settings and this device's preferences in one column of
// sections, with the ways to accounts, tags, rules, devices and the outbox, and "Log out".

#include "core/models/account.h"
#include "core/models/settings.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QWidget>
#include <optional>

class QSlider;
class QVBoxLayout;

namespace qp {

namespace kit {
struct PageFrame;
}
namespace ui {
class TextLabel;
}

// The Accounts row's subtitle, and whether it names accounts needing attention.
std::pair<QString, bool> accountsSubtitle(const QList<Account>& accounts);
QString tagsSubtitle(const std::optional<int>& tagCount);

class SettingsScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsScreen(state::Scope& scope, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  // A new retention, asked first when shorter; what the retention chips run.
  void changeRetention(int days);
  // What the undo-send slider saves when a drag ends.
  void saveUndoSend(int seconds);

 private:
  void render();
  QWidget* organizeSection();
  QWidget* retentionSection(const Settings& s);
  QWidget* sendingSection(const Settings& s);
  QWidget* privacySection(const Settings& s);
  QWidget* notificationsSection(const Settings& s);
  QWidget* appearanceSection();
  QWidget* swipeSection();
  QWidget* securitySection();
  QWidget* aboutSection();
  void showUndoValue(int seconds);
  void save(const Settings& s);
  std::optional<Settings> settingsNow();
  void logout();
  void showLicenses();

  state::Scope& scope_;
  kit::PageFrame* frame_;
  QWidget* body_ = nullptr;
  std::optional<int> undoDraft_;
  QSlider* undoSlider_ = nullptr;
  ui::TextLabel* undoValue_ = nullptr;
  ui::TextLabel* undoNote_ = nullptr;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
