#pragma once

#include "core/storage/app_prefs.h"
#include "platform/async/future.h"

#include <memory>

namespace qp {

class PreferencesStore;

// Reads and writes the local preferences as one AppPrefs record.
class Prefs final {
 public:
  explicit Prefs(std::shared_ptr<PreferencesStore> store);

  // At once; a key that is absent or names no value gives the field's default.
  AppPrefs read() const;
  // Writes every key, one after the other; "prefs.lastLocation" is removed when none.
  Future<void> write(const AppPrefs& prefs) const;

 private:
  std::shared_ptr<PreferencesStore> store_;
};

}  // namespace qp
