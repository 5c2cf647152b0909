// The library's one C entry point: the host's engine calls it once its event loop runs.
#include "app/quillpost_app.h"
#include "app/startup.h"
#include "core/providers/local_state.h"
#include "engine/quillpost_app.h"
#include "features/notifications/push_channel.h"
#include "platform/async/exception_message.h"
#include "platform/async/first_frame.h"
#include "platform/os/host_channels.h"
#include "platform/os/notification_facility.h"
#include "platform/os/system_theme.h"

#include <QDebug>
#include <QPointer>

#include <memory>

namespace {

// Borrowed, not owned: the host's function table must stay valid as long as a callback or a
// pending future here can still use it. qp_app_main sets it before anything else, since endRun and
// callHost use it unchecked.
const QpAppHost* g_host = nullptr;
// Becomes null by itself when the widget is deleted, so host callbacks that come before show or
// after the widget's end find nothing and return.
QPointer<qp::QuillpostApp> g_app;

void endRun(int code) {
  g_host->request_end(g_host->context, code);
}

QUrl linkOf(const uint8_t* data, size_t size, const char* key) {
  return qp::deepLinkOf(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), key);
}

// A link that comes while there is no app is dropped, not queued.
void publish(const QUrl& link) {
  if (!g_app || !link.isValid() || link.isEmpty()) return;
  g_app->scope().read(qp::deepLinksProvider)->publish(link);
}

void onLink(void*, const uint8_t* data, size_t size) {
  publish(linkOf(data, size, "link"));
}

// The reply to getInitialLink carries its link under "result", while events carry theirs under
// "link".
void onInitialLink(void*, const uint8_t* data, size_t size) {
  publish(linkOf(data, size, "result"));
}

void onLifecycle(void*, int state) {
  if (!g_app) return;
  // A state other than resumed or inactive counts as hidden, including values this code does not
  // know.
  g_app->lifecycleChanged(state == QP_LIFECYCLE_RESUMED    ? qp::AppLifecycle::resumed
                          : state == QP_LIFECYCLE_INACTIVE ? qp::AppLifecycle::inactive
                                                           : qp::AppLifecycle::hidden);
}

void onChannelReply(void* user, const uint8_t* data, size_t size) {
  // Takes back the promise that callHost released and frees it on return, which is why a second
  // reply to the same call must not come.
  std::unique_ptr<qp::Promise<QByteArray>> promise(static_cast<qp::Promise<QByteArray>*>(user));
  promise->resolve(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
}

// The host answers every call exactly once, later, on this thread.
qp::Future<QByteArray> callHost(const QString& channel, const QByteArray& message) {
  auto* promise = new qp::Promise<QByteArray>;
  // Taken before the call, because from invoke on the promise belongs to the reply.
  qp::Future<QByteArray> answer = promise->future();
  // The channel's UTF-8 bytes are a temporary that dies with this statement, so the pointer is
  // good only during the call.
  g_host->invoke(g_host->context, channel.toUtf8().constData(),
                 reinterpret_cast<const uint8_t*>(message.constData()),
                 static_cast<size_t>(message.size()), &onChannelReply, promise);
  return answer;
}

void show(std::shared_ptr<qp::AppRuntime> runtime) {
  auto* systemTheme = new qp::os::PlatformSystemTheme;
  // What the window builds may start work that its first frame need not wait for.
  qp::holdUntilFirstFrame();
  // Copied out first, as the next line moves the runtime away.
  const std::shared_ptr<qp::TimerService> timers = runtime->timers;
  auto* app = new qp::QuillpostApp(std::move(runtime), systemTheme);
  // The app's constructor needs the theme, so the theme is made first and only then handed to the
  // app, which deletes it as its child.
  systemTheme->setParent(app);
  qp::releaseAfterFirstPaint(app, *timers);
  g_app = app;
  app->setEndRun([] { endRun(0); });
  g_host->set_root_widget(g_host->context, app);
  // Registered once g_app is set and before the initial link is asked for, so a link that arrives
  // in between reaches onLink.
  g_host->set_event_handler(g_host->context, "quillpost/deep_links/events", &onLink, nullptr);
  g_host->set_lifecycle_handler(g_host->context, &onLifecycle, nullptr);
  static const char kInitial[] = R"({"method":"getInitialLink","args":{}})";
  // The size leaves out the literal's closing zero byte.
  g_host->invoke(g_host->context, "quillpost/deep_links",
                 reinterpret_cast<const uint8_t*>(kInitial), sizeof kInitial - 1, &onInitialLink,
                 nullptr);
}

}  // namespace

// Returning 0 means only that the start is under way: how the run ends is told later through
// endRun, with 1 for a failed start.
extern "C" QP_APP_EXPORT int qp_app_main(const QpAppHost* host, int argc, const char* const* argv) {
  g_host = host;
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromUtf8(argv[i]));
  if (qp::isBackgroundStart(arguments)) {
    // No push connector exists on the desktop, so the handler fails once it has set up what
    // it can; the process then ends rather than hold the single-instance lock.
    qp::runPushBackground()
        .then([] { endRun(0); })
        .onError([](std::exception_ptr error) {
          qWarning().noquote() << u"Quillpost push: background handler failed (" +
                                      qp::exceptionMessage(error) + u")";
          endRun(1);
        })
        .detach();
    return 0;
  }
  qp::os::prepareNotificationActivation();
  // Set before prepareRuntime, so that what it starts can already call the host.
  qp::os::setHostChannels(&callHost);
  qp::installControlTexts();
  auto preparing = qp::prepareRuntime(qp::StartupEnvironment::system());
  preparing.then(show).onError([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      qWarning().noquote() << u"Quillpost: could not start (" + QString::fromUtf8(e.what()) + u")";
    } catch (...) {
      qWarning().noquote() << u"Quillpost: could not start";
    }
    endRun(1);
  }).detach();
  return 0;
}
