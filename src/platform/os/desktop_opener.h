#pragma once

#include "platform/async/future.h"

#include <QString>
#include <QStringList>

namespace qp {
class TimerService;
}

namespace qp::os {

// How a run of the desktop's opener (xdg-open) ended, as far as the client waited for it.
struct OpenerEnd {
  enum class Kind {
    exited,        // with `exitCode`
    crashed,
    missing,       // the program could not be started
    stillRunning,  // past the patience: it waits for the application it started
  };
  Kind kind = Kind::exited;
  int exitCode = 0;

  bool operator==(const OpenerEnd&) const = default;
};

// Runs `program` with `arguments` and answers how it ended, or stillRunning after `patienceMs`.
// A program still running is left to end by itself, never killed, and its process object
// lives until then. Its output goes nowhere: a browser it starts keeps writing to it after the
// opener has gone.
Future<OpenerEnd> runDesktopOpener(TimerService& timers, const QString& program,
                                   const QStringList& arguments, int patienceMs);

}  // namespace qp::os
