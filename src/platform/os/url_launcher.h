#pragma once

#include "platform/async/future.h"

#include <QList>
#include <QUrl>

#include <functional>

namespace qp::os {

// Hands an address to the system's handler for it (browser, mail program, phone). Only the
// schemes the client opens are handed on; anything else answers false.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual Future<bool> launch(const QUrl& url) = 0;

  // http and https with a host, mailto, tel and sms (see launchable_url.h).
  static bool isAllowed(const QUrl& url);
};

class SystemUrlLauncher final : public UrlLauncher {
 public:
  Future<bool> launch(const QUrl& url) override;
};

// Records what would have been opened; answers with `result` for allowed addresses.
class FakeUrlLauncher final : public UrlLauncher {
 public:
  Future<bool> launch(const QUrl& url) override;

  bool result = true;
  bool throws = false;  // the launch fails with an exception instead of answering
  QList<QUrl> launched;
};

}  // namespace qp::os
