#include "platform/os/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace qp::os {

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString& kInterface = kService;

QDBusMessage methodCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

Future<QDBusMessage> send(QDBusConnection& bus, const QDBusMessage& message) {
  Promise<QDBusMessage> promise;
  auto answer = promise.future();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [watcher, promise]() mutable {
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     if (reply.type() != QDBusMessage::ErrorMessage) {
                       promise.resolve(reply);
                       return;
                     }
                     const QString text = reply.errorName() + u": " + reply.errorMessage();
                     promise.reject(
                         std::make_exception_ptr(std::runtime_error(text.toStdString())));
                   });
  return answer;
}

QString escapeMarkup(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'&')
      out += u"&amp;";
    else if (c == u'<')
      out += u"&lt;";
    else if (c == u'>')
      out += u"&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

Future<void> FreedesktopNotifications::initialize(ClickHandler onClick) {
  onClick_ = std::move(onClick);
  if (!bus_.isConnected()) {
    const QString text = u"no session bus (" + bus_.lastError().message() + u")";
    return failed<void>(std::make_exception_ptr(std::runtime_error(text.toStdString())));
  }
  if (!connected_) {
    connected_ = true;
    bus_.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                 SLOT(onClosed(uint, uint)));
  }
  // No server owns the name: the call fails at once (nothing on a private bus starts one).
  auto asking = send(bus_, methodCall(u"GetCapabilities"_s));
  QPointer<FreedesktopNotifications> self(this);
  return asking.then([self](const QDBusMessage& reply) {
    if (!self) return;
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    self->markup_ = capabilities.contains(u"body-markup"_s);
    self->initialized_ = true;
  });
}

Future<std::optional<QString>> FreedesktopNotifications::launchPayload() {
  // Nothing on this desktop starts the program by a click on one of its notifications.
  return ready(std::optional<QString>());
}

QString FreedesktopNotifications::bodyText(const DesktopNotification& notification,
                                           bool markup) {
  QString body = notification.body;
  if (notification.thirdLine) body += u'\n' + *notification.thirdLine;
  // A sender or subject could otherwise bring its own links and images.
  return markup ? escapeMarkup(body) : body;
}

Future<void> FreedesktopNotifications::show(DesktopNotification notification) {
  if (!initialized_)
    return failed<void>(std::make_exception_ptr(std::runtime_error("not initialised")));
  auto previous = pending_.value(notification.id, ready());
  auto showing = showAfter(previous, std::move(notification));
  return showing;
}

Future<void> FreedesktopNotifications::showAfter(Future<void> previous,
                                                 DesktopNotification notification) {
  const int id = notification.id;
  Promise<void> done;
  pending_.insert(id, done.future().onError([](std::exception_ptr) {}));
  // Shows of one id go out one after the other, so the second replaces what the first showed.
  previous.onError([](std::exception_ptr) {})
      .then(this, [this, done, notification = std::move(notification)]() mutable {
        QDBusMessage call = methodCall(u"Notify"_s);
        const uint replaces = shown_.value(notification.id).serverId;
        const QVariantMap hints{
            {u"desktop-entry"_s, u"quillpost"_s},
            {u"category"_s, notification.newMail ? u"email.arrived"_s : u"email"_s}};
        call << u"Quillpost"_s << replaces << QString() << notification.title
             << bodyText(notification, markup_) << QStringList{u"default"_s, u"Open"_s} << hints
             << qint32(-1);
        send(bus_, call)
            .then(this,
                  [this, done, id = notification.id,
                   payload = notification.payload](const QDBusMessage& reply) mutable {
                    shown_.insert(id, Shown{reply.arguments().value(0).toUInt(), payload});
                    done.resolve();
                  })
            .onError([done](std::exception_ptr error) mutable { done.reject(error); })
            .detach();
      })
      .onError([done](std::exception_ptr error) mutable { done.reject(error); })
      .detach();
  return done.future();
}

Future<void> FreedesktopNotifications::cancel(int id) {
  if (!initialized_)
    return failed<void>(std::make_exception_ptr(std::runtime_error("not initialised")));
  // A show still under way is answered first, so its notification is known and can go.
  auto previous = pending_.value(id, ready()).onError([](std::exception_ptr) {});
  Promise<void> done;
  pending_.insert(id, done.future().onError([](std::exception_ptr) {}));
  previous
      .then(this,
            [this, id, done]() mutable {
              const auto it = shown_.constFind(id);
              if (it == shown_.constEnd()) return done.resolve(), void();
              const uint serverId = it->serverId;
              shown_.erase(it);
              close(serverId)
                  .then([done]() mutable { done.resolve(); })
                  .onError([done](std::exception_ptr error) mutable { done.reject(error); })
                  .detach();
            })
      .onError([done](std::exception_ptr error) mutable { done.reject(error); })
      .detach();
  return done.future();
}

Future<void> FreedesktopNotifications::cancelAll() {
  if (!initialized_)
    return failed<void>(std::make_exception_ptr(std::runtime_error("not initialised")));
  QList<int> ids = shown_.keys();
  for (const int id : pending_.keys())
    if (!ids.contains(id)) ids.append(id);
  std::vector<Future<void>> closing;
  for (const int id : ids) closing.push_back(cancel(id));
  return whenAll(std::move(closing));
}

Future<void> FreedesktopNotifications::close(uint serverId) {
  QDBusMessage call = methodCall(u"CloseNotification"_s);
  call << serverId;
  return send(bus_, call).then([](const QDBusMessage&) {});
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString& actionKey) {
  if (actionKey != u"default") return;
  for (const Shown& shown : std::as_const(shown_)) {
    if (shown.serverId != serverId) continue;
    if (!shown.payload.isEmpty() && onClick_) onClick_(shown.payload);
    return;
  }
}

void FreedesktopNotifications::onClosed(uint serverId, uint) {
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->serverId == serverId)
      it = shown_.erase(it);
    else
      ++it;
  }
}

}  // namespace qp::os
