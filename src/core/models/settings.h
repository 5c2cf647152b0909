#pragma once

#include "core/models/json.h"
#include "core/models/record.h"

#include <QString>
#include <optional>

namespace qp {

// What the client assumes while the settings have not loaded.
inline constexpr int kDefaultTrashRetentionDays = 30;
inline constexpr int kDefaultUndoSendSeconds = 10;

// The user's settings kept on the server. The whole record is the body of saving them.
struct Settings {
  int trashRetentionDays = 0;  // before the server deletes a trashed message for ever
  int undoSendSeconds = 0;
  bool blockRemoteImages = false;
  std::optional<QString>
      defaultAccountId;  // new mail is sent from it unless the user picks another
  bool notificationsEnabled = false;

  // Unset fields keep their value; the default account can also be cleared.
  struct Changes {
    std::optional<int> trashRetentionDays;
    std::optional<int> undoSendSeconds;
    std::optional<bool> blockRemoteImages;
    Clearable<QString> defaultAccountId;
    std::optional<bool> notificationsEnabled;
  };

  static Settings fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;
  Settings copyWith(const Changes& changes) const;

  friend bool operator==(const Settings&, const Settings&) = default;
  friend size_t qHash(const Settings& s, size_t seed = 0) {
    return hashFields(seed, s.trashRetentionDays, s.undoSendSeconds, s.blockRemoteImages,
                      s.defaultAccountId, s.notificationsEnabled);
  }
};

}  // namespace qp
