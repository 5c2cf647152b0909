// The Secret Service exists only off Windows; there the DPAPI store takes its place.
#ifndef _WIN32
#include "platform/os/secret_service_storage.h"

#include "platform/os/memory_secure_storage.h"

#include <QAbstractEventDispatcher>
#include <QDebug>

#include <libsecret/secret.h>

namespace qp::os {

// What the storage and its calls in flight share. Each call holds a shared_ptr to it, so the
// schema and the run-only store outlive the storage object until the last answer is in.
struct SecretServiceStorage::State {
  QByteArray schemaName;
  SecretSchema schema{};
  MemorySecureStorage runOnly;
  // Changes once, from false to true: after that, operations stay with the in-memory store for the
  // life of this state.
  bool absent = false;

  explicit State(const QString& name) : schemaName(name.toUtf8()) {
    // The schema borrows this pointer, so schemaName must neither change nor go away while the
    // schema is in use.
    schema.name = schemaName.constData();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry without a name ends the attribute list.
    schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  void becomeRunOnly(const QString& reason) {
    // Several calls in flight may discover the absence; the first reason is logged and the others
    // are passed over.
    if (absent) return;
    absent = true;
    qWarning().noquote() << QStringLiteral(
                                "Quillpost secure storage: no Secret Service is available (%1); "
                                "the session is kept for this run only")
                                .arg(reason);
  }

  // libsecret's callbacks need GLib's main context, which Qt's loop runs only with its GLib
  // event dispatcher (the default on Linux).
  bool checkLoop() {
    // Asked before every operation. Without a GLib loop the callbacks would not be delivered and
    // the returned future would stay open, so the storage falls back before calling libsecret.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!absent && (dispatcher == nullptr || !dispatcher->inherits("QEventDispatcherGlib"))) {
      becomeRunOnly(QStringLiteral("the event loop does not run GLib's main context"));
    }
    return !absent;
  }
};

namespace {

using State = SecretServiceStorage::State;

// Errors that mean nobody is there to answer, as opposed to a service that refused.
bool meansNoService(const GError* error) {
  // No session bus at all: GLib then tries to start one with dbus-launch, which may be missing.
  if (error->domain == G_SPAWN_ERROR) return true;
  if (error->domain == G_IO_ERROR) {
    // I/O errors count as an absent service, with two exceptions: a cancelled call, and an error
    // reply from the bus that GLib could not map to a known code.
    return error->code != G_IO_ERROR_CANCELLED && error->code != G_IO_ERROR_DBUS_ERROR;
  }
  // Errors of other domains, libsecret's own among them, come from a service that did answer.
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    // Other bus errors, such as a denied access or a missing reply, fail the one call and leave
    // the Secret Service in use.
    default:
      return false;
  }
}

template <class T>
void forward(const Future<T>& from, Promise<T> to) {
  // A void future hands over no value, so resolve needs a call of its own shape.
  if constexpr (std::is_void_v<T>) {
    from.then([to]() mutable { to.resolve(); }).onError([to](std::exception_ptr e) mutable {
      to.reject(e);
    }).detach();
  } else {
    from.then([to](const T& value) mutable { to.resolve(value); })
        .onError([to](std::exception_ptr e) mutable { to.reject(e); })
        .detach();
  }
}

// One call in flight: what it needs when libsecret answers.
template <class T>
struct Call {
  // Keeps the schema and the fallback store alive until the callback has run.
  std::shared_ptr<State> state;
  Promise<T> promise;
  QString key;
  // Kept, like the key, so that the operation can be repeated on the run-only store; reads and
  // removals leave it empty.
  QString value;
};

// Settles the call with the run-only store when the service is absent, else with the error;
// answers false when there was no error.
template <class T, class Fallback>
bool handleError(Call<T>& call, GError* error, Fallback fallback) {
  if (error == nullptr) return false;
  // Message and verdict are both taken before the error is freed.
  const QString message = QString::fromUtf8(error->message);
  const bool noService = meansNoService(error);
  g_error_free(error);
  if (noService) {
    // The failed operation is repeated in memory, so its caller sees no error. If a write finds no
    // service, its value lands in runOnly, and the next read goes there directly because checkLoop
    // now answers false.
    call.state->becomeRunOnly(message);
    forward(fallback(call), call.promise);
  } else {
    call.promise.reject(std::make_exception_ptr(
        SecureStorageError("the Secret Service failed (" + message.toStdString() + ")")));
  }
  return true;
}

void onLookup(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the call that read released to libsecret, so it is freed on every way out.
  std::unique_ptr<Call<std::optional<QString>>> call(
      static_cast<Call<std::optional<QString>>*>(data));
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  if (handleError(*call, error, [](auto& c) { return c.state->runOnly.read(c.key); })) return;
  std::optional<QString> value;
  // No secret and no error means the key is not stored, which is answered with an empty optional.
  if (secret != nullptr) value = QString::fromUtf8(secret);
  // libsecret's own function wipes the secret before freeing it, and accepts null.
  secret_password_free(secret);
  call->promise.resolve(std::move(value));
}

void onStore(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call<void>> call(static_cast<Call<void>*>(data));
  GError* error = nullptr;
  // The returned flag is not needed: failure is judged by the error alone.
  secret_password_store_finish(result, &error);
  if (handleError(*call, error, [](auto& c) { return c.state->runOnly.write(c.key, c.value); })) {
    return;
  }
  call->promise.resolve();
}

void onClear(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call<void>> call(static_cast<Call<void>*>(data));
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // false without an error: nothing was stored
  if (handleError(*call, error, [](auto& c) { return c.state->runOnly.remove(c.key); })) return;
  call->promise.resolve();
}

}  // namespace

SecretServiceStorage::SecretServiceStorage(const QString& schemaName)
    : state_(std::make_shared<State>(schemaName)) {}

SecretServiceStorage::~SecretServiceStorage() = default;

bool SecretServiceStorage::isRunOnly() const {
  return state_->absent;
}

Future<std::optional<QString>> SecretServiceStorage::read(const QString& key) {
  // When the service is known to be absent, memory answers at once and libsecret is not touched.
  if (!state_->checkLoop()) return state_->runOnly.read(key);
  // Passed through a C callback as a bare pointer; onLookup becomes its owner.
  auto* call = new Call<std::optional<QString>>{state_, {}, key, {}};
  // Taken before the request starts, since the call belongs to the callback from then on.
  auto answer = call->promise.future();
  const QByteArray keyText = key.toUtf8();
  // The attribute name must be the one declared in the schema, and the closing nullptr ends the
  // variable argument list.
  secret_password_lookup(&state_->schema, nullptr, onLookup, call, "key", keyText.constData(),
                         nullptr);
  return answer;
}

Future<void> SecretServiceStorage::write(const QString& key, const QString& value) {
  if (!state_->checkLoop()) return state_->runOnly.write(key, value);
  auto* call = new Call<void>{state_, {}, key, value};
  auto answer = call->promise.future();
  const QByteArray keyText = key.toUtf8();
  // The label is what a keyring manager displays; lookups go by the "key" attribute instead.
  const QByteArray label = QStringLiteral("Quillpost: %1").arg(key).toUtf8();
  const QByteArray secret = value.toUtf8();
  // Storing under a key that already exists updates its item.
  secret_password_store(&state_->schema, SECRET_COLLECTION_DEFAULT, label.constData(),
                        secret.constData(), nullptr, onStore, call, "key", keyText.constData(),
                        nullptr);
  return answer;
}

Future<void> SecretServiceStorage::remove(const QString& key) {
  if (!state_->checkLoop()) return state_->runOnly.remove(key);
  auto* call = new Call<void>{state_, {}, key, {}};
  auto answer = call->promise.future();
  const QByteArray keyText = key.toUtf8();
  // onClear also resolves when the key was not stored, as the in-memory store does.
  secret_password_clear(&state_->schema, nullptr, onClear, call, "key", keyText.constData(),
                        nullptr);
  return answer;
}

}  // namespace qp::os
#endif
