#pragma once

// The push path of the mobile platform: the channel to a UnifiedPush distributor over the
// platform's push connector, the endpoint's registration at the server, the delivery of a push
// as notifications, and the background entry of "--unifiedpush-bg". Desktop platforms have no
// push connector: every operation of the channel fails there.
//
//   auto channel = std::make_shared<qp::UnifiedPushChannel>(connector);
//   co_await channel->initialize({.onNewEndpoint = upload, .onMessage = deliver});
//   co_await qp::uploadPushEndpoint(api, endpoint, prefs);   // remembers a refusal

#include "core/api/quillpost_api.h"
#include "core/models/account.h"
#include "core/storage/preferences_store.h"
#include "features/notifications/local_notifications.h"
#include "platform/async/future.h"
#include "platform/os/secure_storage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qp {

struct PushEndpointInfo {
  QString url;
  QString p256dh;  // the public key pushes are encrypted for, as the connector gives it
  QString auth;    // the encryption's authentication secret
  bool temporary = false;

  friend bool operator==(const PushEndpointInfo&, const PushEndpointInfo&) = default;
};

struct PushHandlers {
  std::function<Future<void>(PushEndpointInfo)> onNewEndpoint;
  std::function<Future<void>(QByteArray)> onMessage;  // the decrypted body
  std::function<void()> onUnregistered;
  std::function<void(QString reason)> onRegistrationFailed;
};

// What the platform's push library offers; the keys and their encryption are its own.
class PushConnector {
 public:
  struct Endpoint {
    QString url;
    std::optional<QString> p256dh;  // none when the distributor made no keys
    std::optional<QString> auth;
    bool temporary = false;
  };
  struct Message {
    QByteArray content;
    bool decrypted = true;
  };
  struct Callbacks {
    std::function<void(Endpoint)> onNewEndpoint;
    std::function<void(Message)> onMessage;
    std::function<void()> onUnregistered;
    std::function<void(QString reason)> onRegistrationFailed;  // "network", "actionRequired", …
  };

  virtual ~PushConnector() = default;
  virtual Future<bool> initialize(Callbacks callbacks) = 0;
  virtual Future<std::optional<QString>> distributor() = 0;
  virtual Future<QStringList> distributors() = 0;
  virtual Future<bool> useDefaultDistributor() = 0;
  virtual Future<void> saveDistributor(QString distributor) = 0;
  virtual Future<void> registerApp(QString instance, QString vapidPublicKey) = 0;
  virtual Future<void> unregister(QString instance) = 0;
};

// The connector of this platform. Windows and Linux have none: each operation fails.
std::shared_ptr<PushConnector> platformPushConnector();

class PushChannel {
 public:
  virtual ~PushChannel() = default;
  // Answers whether a distributor is set.
  virtual Future<bool> initialize(PushHandlers handlers) = 0;
  virtual Future<std::optional<QString>> distributor() = 0;
  virtual Future<QStringList> distributors() = 0;
  virtual Future<bool> useDefaultDistributor() = 0;
  virtual Future<void> saveDistributor(QString distributor) = 0;
  virtual Future<void> registerApp(QString vapidPublicKey) = 0;
  virtual Future<void> unregister() = 0;
};

class UnifiedPushChannel final : public PushChannel {
 public:
  static constexpr const char* kInstance = "quillpost";

  explicit UnifiedPushChannel(std::shared_ptr<PushConnector> connector = platformPushConnector());

  // Handlers never let a failure escape: it is logged.
  Future<bool> initialize(PushHandlers handlers) override;
  Future<std::optional<QString>> distributor() override;
  Future<QStringList> distributors() override;
  Future<bool> useDefaultDistributor() override;
  Future<void> saveDistributor(QString distributor) override;
  Future<void> registerApp(QString vapidPublicKey) override;
  Future<void> unregister() override;

 private:
  std::shared_ptr<PushConnector> connector_;
};

// The preference that keeps the text of the server's last refusal of the registration.
inline const QString kPushRefusalKey = QStringLiteral("push.refusal");

// Registers the endpoint at the server. A refusal's text is kept under "push.refusal" until an
// upload succeeds; the call still fails with the server's error.
Future<void> uploadPushEndpoint(std::shared_ptr<QuillpostApi> api, PushEndpointInfo endpoint,
                                std::shared_ptr<PreferencesStore> prefs = nullptr);

// The user's text for a refused registration; none for failures that are no refusal.
std::optional<QString> pushRefusalMessage(std::exception_ptr error);

using AccountLookup = std::function<std::optional<Account>(const QString& id)>;

// Shows or withdraws the notifications of one push, one after the other.
Future<void> deliverPushPayload(QByteArray bytes, std::shared_ptr<LocalNotifications> local,
                                AccountLookup accountById, bool notificationsEnabled);

// What the background entry uses of the machine.
struct PushBackgroundSetup {
  std::shared_ptr<os::NotificationFacility> facility;
  QString preferencesFile;
  std::shared_ptr<os::SecureStorage> secureStorage;
  std::shared_ptr<PushChannel> channel;

  static PushBackgroundSetup system();
};

// Handles pushes without the user interface ("--unifiedpush-bg"). Fails when the push channel
// cannot be set up, as on every desktop platform.
Future<void> runPushBackground();
Future<void> runPushBackground(PushBackgroundSetup setup);

}  // namespace qp
