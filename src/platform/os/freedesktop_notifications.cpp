/*
 * Talks to the session bus's notification server and matches our ids with the ids the server hands
 * out. initialize subscribes to two signals and asks for the server's capabilities; until that
 * answer has come, show and cancel fail. Both pass their work through enqueue, which runs the
 * calls of one id in order, and each request goes out through send. The reply to a show fills
 * shown_, which later shows, withdrawals and the two signal slots read.
 */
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
// The interface bears the same name as the service, so one string serves both.
const QString& kInterface = kService;

QDBusMessage methodCall(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// `onReply` sees a successful answer at once, before anything queued behind it (a click on the
// notification just shown) is delivered; the future settles on a later turn.
Future<QDBusMessage> send(QDBusConnection& bus, const QDBusMessage& message,
                          std::function<void(const QDBusMessage&)> onReply = {}) {
  Promise<QDBusMessage> promise;
  auto answer = promise.future();
  // The watcher has no parent: it lives until its own finished handler disposes of it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [watcher, promise, onReply = std::move(onReply)]() mutable {
                     // Deferred, because the watcher is still emitting the signal that runs this
                     // lambda and its reply is read below.
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     if (reply.type() != QDBusMessage::ErrorMessage) {
                       if (onReply) onReply(reply);
                       promise.resolve(reply);
                       return;
                     }
                     // An error answer becomes a runtime_error reading "error name: message".
                     const QString text = reply.errorName() + u": " + reply.errorMessage();
                     promise.reject(
                         std::make_exception_ptr(std::runtime_error(text.toStdString())));
                   });
  return answer;
}

// Works character by character in one pass, so the ampersand of an entity just written is not
// escaped again.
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
  // Replaced on every call, even when the bus turns out to be missing.
  onClick_ = std::move(onClick);
  if (!bus_.isConnected()) {
    const QString text = u"no session bus (" + bus_.lastError().message() + u")";
    return failed<void>(std::make_exception_ptr(std::runtime_error(text.toStdString())));
  }
  // A repeated initialize keeps the subscriptions of the first and asks for the capabilities
  // again.
  if (!connected_) {
    connected_ = true;
    // SLOT signatures are matched as text at run time: changing a slot's parameters without
    // changing them here still compiles, but the signal no longer arrives.
    bus_.connect(kService, kPath, kInterface, u"ActionInvoked"_s, this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, u"NotificationClosed"_s, this,
                 SLOT(onClosed(uint, uint)));
  }
  // No server owns the name: the call fails at once (nothing on a private bus starts one).
  auto asking = send(bus_, methodCall(u"GetCapabilities"_s));
  // The answer may come after this object is gone; the guarded pointer is then null and the reply
  // is dropped.
  QPointer<FreedesktopNotifications> self(this);
  return asking.then([self](const QDBusMessage& reply) {
    if (!self) return;
    // An answer without arguments gives an empty list, which leaves markup off.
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
  // A body "Lunch?" with the third line "At noon" becomes two lines of one text. Escaping comes
  // last, so it covers both.
  QString body = notification.body;
  if (notification.thirdLine) body += u'\n' + *notification.thirdLine;
  // A sender or subject could otherwise bring its own links and images.
  return markup ? escapeMarkup(body) : body;
}

// Chains the step behind the last call of the same id; calls of different ids do not wait for each
// other. The returned future carries the step's own outcome.
Future<void> FreedesktopNotifications::enqueue(int id, std::function<Future<void>()> step) {
  const quint64 turn = ++turns_;
  const auto queued = pending_.constFind(id);
  const Future<void> previous = queued != pending_.constEnd() ? queued->last : ready();
  Promise<void> done;
  // The stored future swallows the error, so a failed call does not stop the next one of its id.
  // The caller still sees the failure through done.
  pending_.insert(id, Queued{turn, done.future().onError([](std::exception_ptr) {})});
  auto finish = [this, id, turn, done](std::exception_ptr error) mutable {
    const auto it = pending_.constFind(id);
    // Only the newest call may remove the entry. If show(7) has turn 1 and cancel(7) turn 2, the
    // entry holds turn 2 when the show ends, so it stays until the cancel is done.
    if (it != pending_.constEnd() && it->turn == turn) pending_.erase(it);
    if (error)
      done.reject(error);
    else
      done.resolve();
  };
  // The step is called once the previous call has settled, not when it is queued, so it sees what
  // that call left in shown_.
  previous.then(this, [this, step = std::move(step), finish]() mutable {
        step().then(this, [finish]() mutable { finish(nullptr); })
            .onError([finish](std::exception_ptr error) mutable { finish(error); })
            .detach();
      })
      .onError([finish](std::exception_ptr error) mutable { finish(error); })
      .detach();
  return done.future();
}

Future<void> FreedesktopNotifications::show(DesktopNotification notification) {
  if (!initialized_)
    return failed<void>(std::make_exception_ptr(std::runtime_error("not initialised")));
  // Read before the notification is moved into the step, since both are arguments of the same
  // call.
  const int id = notification.id;
  // Calls of one id go out one after the other, so a second show replaces what the first one
  // showed and a withdrawal finds what the show before it put on screen.
  return enqueue(id, [this, notification = std::move(notification)]() -> Future<void> {
    QDBusMessage call = methodCall(u"Notify"_s);
    // Looked up when the step runs, after the reply to an earlier show was stored. An unknown id
    // yields 0, which asks the server for a new notification.
    const uint replaces = shown_.value(notification.id).serverId;
    const QVariantMap hints{
        {u"desktop-entry"_s, u"quillpost"_s},
        {u"category"_s, notification.newMail ? u"email.arrived"_s : u"email"_s}};
    // Order and integer types must fit the D-Bus signature of Notify: name, replaced id, icon,
    // title, body, actions, hints, timeout. The actions are pairs of key and label, and "default"
    // is the key onActionInvoked waits for; a timeout of -1 leaves the duration to the server.
    call << u"Quillpost"_s << replaces << QString() << notification.title
         << bodyText(notification, markup_) << QStringList{u"default"_s, u"Open"_s} << hints
         << qint32(-1);
    const QPointer<FreedesktopNotifications> self(this);
    auto remember = [self, id = notification.id,
                     payload = notification.payload](const QDBusMessage& reply) {
      // The server's id arrives with the reply; inserting overwrites what an earlier show of this
      // id left.
      if (self) self->shown_.insert(id, Shown{reply.arguments().value(0).toUInt(), payload});
    };
    return send(bus_, call, std::move(remember)).then([](const QDBusMessage&) {});
  });
}

Future<void> FreedesktopNotifications::cancel(int id) {
  if (!initialized_)
    return failed<void>(std::make_exception_ptr(std::runtime_error("not initialised")));
  return enqueue(id, [this, id]() -> Future<void> {
    const auto it = shown_.constFind(id);
    // Nothing on screen under this id counts as success.
    if (it == shown_.constEnd()) return ready();
    // Copied out first, because erase invalidates the iterator. The entry goes before the request
    // is sent, so a second cancel finds nothing to close.
    const uint serverId = it->serverId;
    shown_.erase(it);
    return close(serverId);
  });
}

Future<void> FreedesktopNotifications::cancelAll() {
  if (!initialized_)
    return failed<void>(std::make_exception_ptr(std::runtime_error("not initialised")));
  // A show still under way may not be in shown_ yet, so the ids in pending_ are added: with 3 on
  // screen and 5 being sent, both are cancelled, each once.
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
  // The table is keyed by our id, so the server's id has to be searched for. Signals for
  // notifications not found here end without effect.
  for (const Shown& shown : std::as_const(shown_)) {
    if (shown.serverId != serverId) continue;
    if (!shown.payload.isEmpty() && onClick_) onClick_(shown.payload);
    return;
  }
}

// Forgets a notification that left the screen, so the next show of its id starts a new one instead
// of naming a closed one.
void FreedesktopNotifications::onClosed(uint serverId, uint) {
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->serverId == serverId)
      it = shown_.erase(it);
    else
      ++it;
  }
}

}  // namespace qp::os
