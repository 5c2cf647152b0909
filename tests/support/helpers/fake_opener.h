#pragma once

// A stand-in for the desktop's opener (xdg-open) in a folder of its own: a shell script that
// writes its arguments to a file, one a line, and then runs the given shell commands.
//
//   test::FakeOpener xdgOpen;
//   os::SystemUrlLauncher launcher(timers, xdgOpen.program(u"exit 3"_s));
//   extraOverrides.push_back(openExternalLinkProvider.overrideWithValue(
//       OpenExternalLink(xdgOpen.launcher(timers, u"exit 3"_s))));

#include "platform/os/url_launcher.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace qp::test {

class FakeOpener {
 public:
  // The script's path; each call writes it anew.
  QString program(const QString& body);
  // The arguments of its last run, one a line (empty when it never ran).
  QString recordedArgs() const;
  // A file of that name in the script's folder.
  QString path(const QString& name) const { return dir_.filePath(name); }
  // The system's launcher with this stand-in as its opener, as a function from an address to
  // whether it was opened (the link opener's shape).
  std::function<Future<bool>(const QUrl&)> launcher(TimerService& timers, const QString& body) {
    auto system = std::make_shared<os::SystemUrlLauncher>(timers, program(body));
    return [system](const QUrl& url) { return system->launch(url); };
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace qp::test
