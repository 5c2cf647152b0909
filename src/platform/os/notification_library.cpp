/*
 * Binds a native library at run time and presents it as a notification facility. registerActivator
 * loads it on its own, ahead of the facility; initialize resolves the functions into a table and
 * passes onActivated as the callback. The table reaches api_ only after a successful start, so a
 * null api_ means not initialised. show, cancel and cancelAll call through it and let check turn
 * the result code into a future, while clicks travel through a process-wide target and handler.
 */
#include "platform/os/notification_library.h"

#include "notify/quillpost_notify.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qp::os {

namespace {

std::exception_ptr failure(const QString& text) {
  return std::make_exception_ptr(std::runtime_error(text.toStdString()));
}

// The one click handler of the process: the library calls back through a plain function, on
// whatever thread it likes, and may do so after the facility that registered it is gone.
QPointer<QObject>& clickTarget() {
  // Turns null by itself when the target is destroyed, which makes a late callback harmless to
  // ignore.
  static QPointer<QObject> target;
  return target;
}
NotificationFacility::ClickHandler& clickHandler() {
  static NotificationFacility::ClickHandler handler;
  return handler;
}

// Copies the payload into a QString before returning, then queues the rest onto the target's
// thread. The handler is looked up when the queued call runs, so a click reaches the handler
// installed at that moment.
void onActivated(void*, const char* payload) {
  QObject* target = clickTarget().data();
  if (target == nullptr || payload == nullptr) return;
  QMetaObject::invokeMethod(
      target,
      [text = QString::fromUtf8(payload)] {
        if (clickHandler() && !text.isEmpty()) clickHandler()(text);
      },
      Qt::QueuedConnection);
}

}  // namespace

// The types are taken from the library's header, so a changed declaration there shows up as a
// compile error at the calls. A table with an empty slot is never kept.
struct NotificationLibrary::Api {
  decltype(&qpn_init) init = nullptr;
  decltype(&qpn_launch_payload) launchPayload = nullptr;
  decltype(&qpn_show) show = nullptr;
  decltype(&qpn_cancel) cancel = nullptr;
  decltype(&qpn_cancel_all) cancelAll = nullptr;
  decltype(&qpn_last_error) lastError = nullptr;
};

NotificationLibrary::NotificationLibrary(QString path, NotificationIdentity identity,
                                         TimerService* timers)
    : path_(std::move(path)), identity_(std::move(identity)), timers_(timers) {}

// Defined here because the unique_ptr can destroy Api only where that type is complete.
NotificationLibrary::~NotificationLibrary() = default;

QString NotificationLibrary::besideProgram() {
#ifdef Q_OS_WIN
  // Qt knows the program's folder only once the application object exists, so that has to be
  // created first.
  return QCoreApplication::applicationDirPath() + u"/quillpost_notify.dll";
#else
  return QCoreApplication::applicationDirPath() + u"/libquillpost_notify.so";
#endif
}

void NotificationLibrary::registerActivator(const QString& path, const QString& activatorId) {
  const QFileInfo file(path);
  // QLibrary does not unload when it goes out of scope, so the registered activator's code stays
  // in memory after this function returns.
  QLibrary library(file.absoluteFilePath());
  const auto log = [](const QString& text) {
    qDebug().noquote() << u"Quillpost notifications: " + text;
  };
  if (!file.isAbsolute() || !file.isFile()) {
    log(u"the notification library is missing (" + path + u")");
    return;
  }
  if (!library.load()) {
    log(library.errorString());
    return;
  }
  const auto registerFn = reinterpret_cast<decltype(&qpn_register_activator)>(
      library.resolve("qpn_register_activator"));
  const auto lastError =
      reinterpret_cast<decltype(&qpn_last_error)>(library.resolve("qpn_last_error"));
  if (registerFn == nullptr || lastError == nullptr) {
    log(u"the notification library lacks qpn_register_activator"_s);
    return;
  }
  // Any code but 0 is a failure, whose text comes from the library.
  if (registerFn(activatorId.toUtf8().constData()) != 0) log(QString::fromUtf8(lastError()));
}

Future<void> NotificationLibrary::initialize(ClickHandler onClick) {
  // Set before everything else: a later initialize merely swaps the handler and returns, since the
  // library is already running.
  clickHandler() = std::move(onClick);
  if (api_) return ready();
  const QFileInfo file(path_);
  if (!file.isAbsolute() || !file.isFile())
    return failed<void>(failure(u"the notification library is missing (" + path_ + u")"));
  library_.setFileName(file.absoluteFilePath());
  if (!library_.load()) return failed<void>(failure(library_.errorString()));
  // Held locally until init has succeeded; every failure below drops it and leaves the facility
  // uninitialised, so initialize can be tried again.
  auto api = std::make_unique<Api>();
  const auto resolve = [this](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library_.resolve(name));
    return slot != nullptr;
  };
  // The list is built before the loop starts, so all six symbols are looked up first; the loop
  // then reports the first missing one in list order.
  for (const auto& [found, name] :
       {std::pair{resolve(api->init, "qpn_init"), "qpn_init"},
        {resolve(api->launchPayload, "qpn_launch_payload"), "qpn_launch_payload"},
        {resolve(api->show, "qpn_show"), "qpn_show"},
        {resolve(api->cancel, "qpn_cancel"), "qpn_cancel"},
        {resolve(api->cancelAll, "qpn_cancel_all"), "qpn_cancel_all"},
        {resolve(api->lastError, "qpn_last_error"), "qpn_last_error"}}) {
    if (!found)
      return failed<void>(failure(u"the notification library lacks " + QLatin1StringView(name)));
  }
  // Must precede init, because the library may call back as soon as it has the function pointer,
  // and a click without a target is dropped.
  if (clickTarget().isNull()) clickTarget() = QCoreApplication::instance();
  const int code = api->init(identity_.appName.toUtf8().constData(),
                             identity_.appId.toUtf8().constData(),
                             identity_.activatorId.toUtf8().constData(), &onActivated, nullptr);
  if (code != 0) {
    const char* text = api->lastError();
    return failed<void>(failure(QString::fromUtf8(text != nullptr ? text : "initialisation failed")));
  }
  api_ = std::move(api);
  return ready();
}

// Needs a non-null api_, which its callers have tested. When the library offers no text, a failed
// show reads "show: failed".
Future<void> NotificationLibrary::check(int code, const char* operation) const {
  if (code == 0) return ready();
  const char* text = api_->lastError();
  return failed<void>(failure(QLatin1StringView(operation) + u": " +
                              QString::fromUtf8(text != nullptr ? text : "failed")));
}

Future<std::optional<QString>> NotificationLibrary::launchPayload() {
  // Not being initialised counts as no launching click here, whereas show and cancel fail in that
  // state.
  if (!api_) return ready(std::optional<QString>());
  return awaitLaunch();
}

Future<std::optional<QString>> NotificationLibrary::awaitLaunch() {
  constexpr int kStillWaiting = -2;
  // Windows hands the launching click over a little after the program started; 2 s at most.
  constexpr auto kPause = std::chrono::milliseconds(100);
  constexpr int kPauses = 20;
  QByteArray buffer(64 * 1024, '\0');
  for (int pause = 0;; ++pause) {
    const int length = api_->launchPayload(buffer.data(), int(buffer.size()));
    // Asks again only while the library says the click is still due, timers exist and fewer than
    // 20 pauses have passed. That makes at most 21 questions with 20 pauses of 100 ms between
    // them.
    if (length == kStillWaiting && timers_ != nullptr && pause < kPauses) {
      auto waiting = timers_->delay(kPause);
      co_await waiting;
      continue;
    }
    // Covers an empty payload, an error code and a click still outstanding when the waiting ends.
    if (length <= 0) co_return std::nullopt;
    // The length is given explicitly, so the text needs no terminating zero.
    co_return QString::fromUtf8(buffer.constData(), length);
  }
}

Future<void> NotificationLibrary::show(DesktopNotification notification) {
  if (!api_) return failed<void>(failure(u"not initialised"_s));
  // The UTF-8 copies are named variables so that the pointers taken from them stay valid
  // throughout the library call.
  const QByteArray title = notification.title.toUtf8();
  const QByteArray body = notification.body.toUtf8();
  const QByteArray third = notification.thirdLine.value_or(QString()).toUtf8();
  const QByteArray payload = notification.payload.toUtf8();
  // A missing third line goes out as a null pointer, a present but empty one as an empty string.
  return check(api_->show(notification.id, title.constData(), body.constData(),
                          notification.thirdLine ? third.constData() : nullptr,
                          payload.constData()),
               "show");
}

Future<void> NotificationLibrary::cancel(int id) {
  if (!api_) return failed<void>(failure(u"not initialised"_s));
  return check(api_->cancel(id), "cancel");
}

Future<void> NotificationLibrary::cancelAll() {
  if (!api_) return failed<void>(failure(u"not initialised"_s));
  // One call into the library withdraws everything; no list of ids is kept on this side.
  return check(api_->cancelAll(), "cancel all");
}

}  // namespace qp::os
