#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/server_event.h"
#include "core/models/settings.h"
#include "core/providers/refreshable.h"

#include <QString>
#include <memory>

namespace qp {

// The user's settings kept on the server.
class SettingsController final : public Refreshable<Settings> {
 public:
  state::BuildResult<Settings> build(state::Ref& ref) override;
  Future<Settings> fetch() override;

  // Shown at once; the server's answer replaces it, and a refusal puts the earlier value back.
  Future<void> save(Settings settings);

 protected:
  QString typeName() const override;

 private:
  void onEvent(const ServerEventPtr& event);
  // A removed account can no longer be the default one.
  void forgetAccount(const QString& id);

  std::shared_ptr<QuillpostApi> api_;
};

inline const state::AsyncNotifierProvider<SettingsController> settingsProvider{"settingsProvider"};

}  // namespace qp
