#pragma once

#include "platform/async/future.h"
#include "platform/os/host_channels.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace qp {
class TimerService;
}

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

// The desktop's handler for the address. On Windows the shell opens it, and an error code of
// ShellExecuteW answers false. Elsewhere xdg-open does (another program in tests): it answers
// true when it exits with 0, false for any other status, a crash or no opener at all; xdg-open
// can wait for the browser it starts, so one still running after `patienceMs` counts as opened.
class SystemUrlLauncher final : public UrlLauncher {
 public:
  explicit SystemUrlLauncher(TimerService& timers, QString program = QStringLiteral("xdg-open"),
                             int patienceMs = 3000);
  Future<bool> launch(const QUrl& url) override;

 private:
  TimerService* timers_;
  QString program_;
  int patienceMs_;
};

// Hands the address to the host's URL-opening plug-in ("quillpost/url_launcher", method
// "launch"): true only when it answers {"result":true}; an error, an empty answer or a failed
// call is false.
class ChannelUrlLauncher final : public UrlLauncher {
 public:
  explicit ChannelUrlLauncher(HostChannelCall call) : call_(std::move(call)) {}
  Future<bool> launch(const QUrl& url) override;

  static constexpr const char* kChannel = "quillpost/url_launcher";

 private:
  HostChannelCall call_;
};

// The platform's launcher: on Windows the host's URL-opening plug-in where the host provides
// its channels; otherwise the desktop's handler. `timers` outlive it.
std::shared_ptr<UrlLauncher> createUrlLauncher(TimerService& timers);

// Records what would have been opened; answers with `result` for allowed addresses.
class FakeUrlLauncher final : public UrlLauncher {
 public:
  Future<bool> launch(const QUrl& url) override;

  bool result = true;
  bool throws = false;  // the launch fails with an exception instead of answering
  QList<QUrl> launched;
};

}  // namespace qp::os
