/*
 * Starts a program detached from the client's streams and answers with whichever comes first: its
 * end, a failed start or the end of the patience. The process object deletes itself once the
 * program has ended or failed to start. After a stillRunning answer the finished handler still
 * calls resolve(), so this relies on the promise accepting a second call.
 */
#include "platform/os/desktop_opener.h"

#include "platform/async/timer_service.h"

#include <QProcess>

#include <chrono>

namespace qp::os {

Future<OpenerEnd> runDesktopOpener(TimerService& timers, const QString& program,
                                   const QStringList& arguments, int patienceMs) {
  Promise<OpenerEnd> promise;
  // Lives until the program ends, also after the answer went out: an opener that waits for
  // its application must not be killed with it.
  auto* process = new QProcess();
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process,
                   [promise, process](int exitCode, QProcess::ExitStatus status) mutable {
                     promise.resolve(status == QProcess::NormalExit
                                         ? OpenerEnd{OpenerEnd::Kind::exited, exitCode}
                                         : OpenerEnd{OpenerEnd::Kind::crashed, 0});
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [promise, process](QProcess::ProcessError error) mutable {
                     // A failed start brings no finished(), so the answer and the deletion both
                     // have to happen here.
                     if (error != QProcess::FailedToStart) return;  // finished() follows
                     promise.resolve(OpenerEnd{OpenerEnd::Kind::missing, 0});
                     process->deleteLater();
                   });
  // With the process as context, the Qt service's timer is deleted along with it after a quick
  // exit.
  timers.singleShot(std::chrono::milliseconds(patienceMs), process, [promise]() mutable {
    promise.resolve(OpenerEnd{OpenerEnd::Kind::stillRunning, 0});
  });
  // Started last, since a failed start may be signalled from within start().
  process->start(program, arguments);
  return promise.future();
}

}  // namespace qp::os
