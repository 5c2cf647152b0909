#pragma once

// The page of "/settings": the server's settings and this device's preferences in one column of
// sections, with the ways to accounts, tags, rules, devices and the outbox, and "Log out".

#include "core/models/account.h"
#include "core/models/settings.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include "platform/async/timer_service.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QComboBox;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace qp {

struct PageFrame;
namespace kit {
class SegmentedChoice;
class SettingsRow;
}  // namespace kit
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
  // What the undo-send slider saves when a drag ends or its value has settled.
  void saveUndoSend(int seconds);

 private:
  void build();
  void render();
  void buildServerSections();
  void refreshServerSections(const Settings& s);
  QWidget* organizeSection();
  void refreshOrganize();
  QWidget* retentionSection();
  void refreshRetention(int days);
  QWidget* sendingSection();
  void refreshSending(const Settings& s);
  QWidget* privacySection();
  QWidget* notificationsSection();
  QWidget* appearanceSection();
  QWidget* swipeSection();
  void refreshAppearance();
  QWidget* securitySection();
  void refreshSecurity();
  QWidget* aboutSection();
  void refreshAbout();
  void showUndoValue(int seconds);
  void save(const Settings& s);
  std::optional<Settings> settingsNow();
  void logout();
  void showLicenses();

  state::Scope& scope_;
  PageFrame* frame_;
  QWidget* body_ = nullptr;
  // Sections 2 to 5 while the server settings have a value; loading or failed otherwise.
  QWidget* server_ = nullptr;
  QVBoxLayout* serverColumn_ = nullptr;
  QWidget* loading_ = nullptr;
  QPointer<QWidget> loadError_;
  QString loadErrorText_;
  QWidget* serverSections_ = nullptr;
  kit::SettingsRow* accountsRow_ = nullptr;
  QWidget* accountDots_ = nullptr;
  kit::SettingsRow* tagsRow_ = nullptr;
  ui::TextLabel* retentionText_ = nullptr;
  QList<QPushButton*> retentionChips_;
  QPushButton* customRetention_ = nullptr;
  kit::SettingsRow* outboxRow_ = nullptr;
  kit::SettingsRow* sendFromRow_ = nullptr;
  QComboBox* defaultAccount_ = nullptr;
  QStringList defaultAccountEntries_;
  QAbstractButton* blockImages_ = nullptr;
  QAbstractButton* notifications_ = nullptr;
  kit::SegmentedChoice* themeChoice_ = nullptr;
  kit::SegmentedChoice* densityChoice_ = nullptr;
  QComboBox* swipeRight_ = nullptr;
  QComboBox* swipeLeft_ = nullptr;
  kit::SettingsRow* passwordRow_ = nullptr;
  kit::SettingsRow* serverRow_ = nullptr;
  std::optional<int> undoDraft_;  // the value being chosen, until its save has ended
  int undoSaving_ = 0;
  ScopedTimer undoSettle_;        // keys move the slider: the save waits for the last one
  QSlider* undoSlider_ = nullptr;
  ui::TextLabel* undoValue_ = nullptr;
  ui::TextLabel* undoNote_ = nullptr;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
