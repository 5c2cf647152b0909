#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/server_event.h"
#include "core/models/settings.h"
#include "core/providers/refreshable.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qp {

// The user's settings kept on the server.
class SettingsController final : public Refreshable<Settings> {
 public:
  state::BuildResult<Settings> build(state::Ref& ref) override;
  Future<Settings> fetch() override;

  // Shown at once; the server's answer replaces it, and a refusal puts back the value the
  // server last confirmed. While a later save is on its way, an answer or a refusal of an
  // earlier one changes nothing shown: the later one's answer decides.
  Future<void> save(Settings settings);

 protected:
  QString typeName() const override;

 private:
  void onEvent(const ServerEventPtr& event);
  // A removed account can no longer be the default one.
  void forgetAccount(const QString& id);

  std::shared_ptr<QuillpostApi> api_;
  quint64 lastRound_ = 0;
  QList<quint64> saving_;              // the saves still waiting for the server
  std::optional<Settings> confirmed_;  // what the server holds, as far as this client knows
  quint64 confirmedRound_ = 0;
};

inline const state::AsyncNotifierProvider<SettingsController> settingsProvider{"settingsProvider"};

}  // namespace qp
