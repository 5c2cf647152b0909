/*
 * Carries pushes from a UnifiedPush connector to the server and to the user's notifications. The
 * channel wraps the caller's handlers into connector callbacks: a new endpoint leads to an upload
 * to the server, a message body is parsed and then shown or withdrawn as notifications. The
 * background entry joins the same steps without a window: it sets up notifications and preferences
 * first, then gives the channel handlers that share one state object. A failed upload or delivery
 * started by a callback ends in the log, while a failed channel set-up reaches the caller.
 */
#include "features/notifications/push_channel.h"

#include "core/api/api_exception.h"
#include "core/api/http_quillpost_api.h"
#include "core/storage/downloads.h"
#include "core/storage/json_cache.h"
#include "core/storage/session_store.h"
#include "core/theme/colors.h"
#include "features/notifications/push_payload.h"
#include "platform/async/exception_message.h"
#include "platform/os/app_folders.h"

#include <QDebug>
#include <QNetworkAccessManager>

#include <stdexcept>
#include <variant>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

void logPush(const QString& text) {
  qDebug().noquote() << u"Quillpost push: " + text;
}

// Runs a handler's future to its end, logging a failure instead of passing it on.
void runLogged(Future<void> work, QString what) {
  // The connector's callbacks return nothing, so no caller is there to await this work. Detaching
  // lets it run on alone, which makes the log the one place where its failure shows.
  work.onError([what = std::move(what)](std::exception_ptr error) {
        logPush(what + u" (" + exceptionMessage(error) + u")");
      })
      .detach();
}

class MissingPushConnector final : public PushConnector {
 public:
  Future<bool> initialize(Callbacks) override { return refuse<bool>(); }
  Future<std::optional<QString>> distributor() override {
    return refuse<std::optional<QString>>();
  }
  Future<QStringList> distributors() override { return refuse<QStringList>(); }
  Future<bool> useDefaultDistributor() override { return refuse<bool>(); }
  Future<void> saveDistributor(QString) override { return refuse<void>(); }
  Future<void> registerApp(QString, QString) override { return refuse<void>(); }
  Future<void> unregister(QString) override { return refuse<void>(); }

 private:
  // Hands the error back inside the future, so callers meet it where they await, like a failure of
  // a real connector. T cannot be deduced from arguments and is named at each call.
  template <class T>
  static Future<T> refuse() {
    return failed<T>(std::make_exception_ptr(
        std::runtime_error("UnifiedPush is not available on this platform")));
  }
};

QString orDefault(const QString& text, const QString& fallback) {
  return text.isEmpty() ? fallback : text;
}

}  // namespace

std::shared_ptr<PushConnector> platformPushConnector() {
  return std::make_shared<MissingPushConnector>();
}

UnifiedPushChannel::UnifiedPushChannel(std::shared_ptr<PushConnector> connector)
    : connector_(std::move(connector)) {}

Future<bool> UnifiedPushChannel::initialize(PushHandlers handlers) {
  // The four callbacks share one copy of the handlers, which lives as long as the connector keeps
  // a callback. They capture no channel, so they do not depend on its lifetime.
  auto shared = std::make_shared<PushHandlers>(std::move(handlers));
  PushConnector::Callbacks callbacks;
  callbacks.onNewEndpoint = [shared](const PushConnector::Endpoint& endpoint) {
    // Both keys are needed to build a PushEndpointInfo, and the dereferences below rely on this
    // check. An endpoint lacking either one is reported as a failed registration with the reason
    // "noKeys", and nothing is uploaded.
    if (!endpoint.p256dh || !endpoint.auth) {
      if (shared->onRegistrationFailed) shared->onRegistrationFailed(u"noKeys"_s);
      return;
    }
    if (!shared->onNewEndpoint) return;
    runLogged(shared->onNewEndpoint(PushEndpointInfo{endpoint.url, *endpoint.p256dh,
                                                     *endpoint.auth, endpoint.temporary}),
              u"endpoint upload failed"_s);
  };
  callbacks.onMessage = [shared](const PushConnector::Message& message) {
    // The handler expects the plain body, so content that is still encrypted stops here and leaves
    // just a log line.
    if (!message.decrypted) {
      logPush(u"dropped a message that was not decrypted"_s);
      return;
    }
    if (shared->onMessage)
      runLogged(shared->onMessage(message.content), u"message handling failed"_s);
  };
  callbacks.onUnregistered = [shared] {
    if (shared->onUnregistered) shared->onUnregistered();
  };
  callbacks.onRegistrationFailed = [shared](const QString& reason) {
    if (shared->onRegistrationFailed) shared->onRegistrationFailed(reason);
  };
  return connector_->initialize(std::move(callbacks));
}

Future<std::optional<QString>> UnifiedPushChannel::distributor() {
  return connector_->distributor();
}

Future<QStringList> UnifiedPushChannel::distributors() {
  return connector_->distributors();
}

Future<bool> UnifiedPushChannel::useDefaultDistributor() {
  return connector_->useDefaultDistributor();
}

Future<void> UnifiedPushChannel::saveDistributor(QString distributor) {
  return connector_->saveDistributor(std::move(distributor));
}

Future<void> UnifiedPushChannel::registerApp(QString vapidPublicKey) {
  // Registering and unregistering must name the same instance, or unregister would not reach the
  // registration made here.
  return connector_->registerApp(QString::fromLatin1(kInstance), std::move(vapidPublicKey));
}

Future<void> UnifiedPushChannel::unregister() {
  return connector_->unregister(QString::fromLatin1(kInstance));
}

std::optional<QString> pushRefusalMessage(std::exception_ptr error) {
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr; the catch clauses then sort
    // it.
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    const int status = e.statusCode();
    // A refusal is a status from 1 to 499 other than 429: 400 or 403 gives a text, while 0, 429
    // and 503 give none. Too many requests and server errors can pass with time, so they are not
    // presented as the server's decision.
    if (status < 1 || status > 499 || status == 429) return std::nullopt;
    if (e.details() && e.details()->is_array()) {
      // The first entry with the path "endpoint" and a string message decides the text. Entries of
      // another shape are skipped, and when none fits, the general text after the loop is used.
      for (const auto& entry : *e.details()) {
        if (!entry.is_object()) continue;
        const auto path = entry.find("path");
        const auto message = entry.find("message");
        if (path == entry.end() || *path != "endpoint" || message == entry.end() ||
            !message->is_string())
          continue;
        const QString text = QString::fromStdString(message->get<std::string>());
        // A full stop is added when the server's text has none: "must use https" ends as "must use
        // https.", and a text that already has one is left alone.
        return u"Your Quillpost server refused the push address of your push app: " + text +
               (text.endsWith(u'.') ? u""_s : u"."_s);
      }
    }
    return u"Your Quillpost server did not accept the push registration: " + e.message();
  } catch (...) {
    // Errors of other types are no answer from the server, so they count as no refusal.
    return std::nullopt;
  }
}

Future<void> uploadPushEndpoint(std::shared_ptr<QuillpostApi> api, PushEndpointInfo endpoint,
                                std::shared_ptr<PreferencesStore> prefs) {
  // C++ allows no co_await inside a catch block, so the error is kept here and the preference is
  // written after the block has ended.
  std::exception_ptr failure;
  try {
    auto creating =
        api->createPushSubscription(endpoint.url, endpoint.p256dh, endpoint.auth,
                                    endpoint.temporary);
    co_await creating;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (prefs) {
      // A success makes an earlier refusal obsolete, so its stored text goes.
      auto removing = prefs->remove(kPushRefusalKey);
      co_await removing;
    }
    co_return;
  }
  const std::optional<QString> refusal = pushRefusalMessage(failure);
  // A failure that is no refusal, such as a 503, leaves the stored text as it was.
  if (refusal && prefs) {
    auto storing = prefs->setString(kPushRefusalKey, *refusal);
    co_await storing;
  }
  std::rethrow_exception(failure);
}

Future<void> deliverPushPayload(QByteArray bytes, std::shared_ptr<LocalNotifications> local,
                                AccountLookup accountById, bool notificationsEnabled) {
  const std::optional<PushPayload> payload = parsePushPayload(bytes);
  if (!payload) {
    logPush(u"ignored an unknown payload"_s);
    co_return;
  }
  // Handled ahead of the check for enabled notifications, so notifications already on display are
  // withdrawn even when new ones are turned off.
  if (const auto* read = std::get_if<MailReadPush>(&*payload)) {
    for (const int nid : read->nids) {
      auto cancelling = local->cancel(nid);
      co_await cancelling;
    }
    co_return;
  }
  const auto& push = std::get<NewMailPush>(*payload);
  if (!notificationsEnabled) {
    logPush(u"notifications are turned off"_s);
    co_return;
  }
  for (const PushMail& mail : push.mails) {
    // The lookup may be empty or may not know the account. The mail is still announced then,
    // without account label and accent colour.
    const std::optional<Account> account = accountById ? accountById(mail.accountId) : std::nullopt;
    // Unlike the live path, a subject of blanks is kept as it came.
    auto showing = local->show(MailNotification{
        .id = mail.nid,
        .messageId = mail.id,
        .sender = orDefault(mail.from, u"(no sender)"_s),
        .subject = orDefault(mail.subject, u"(no subject)"_s),
        .accountLabel = account ? std::optional(account->label) : std::nullopt,
        .accentColor = account ? std::optional(parseHexColor(account->color)) : std::nullopt});
    co_await showing;
  }
  // Follows the single notifications and uses the push's own count, which may exceed the mails
  // listed: two mails with a count of 5 give two notifications and a summary of 5. A count of 1
  // gets no summary.
  if (push.count > 1) {
    auto summing = local->showSummary(push.count);
    co_await summing;
  }
}

PushBackgroundSetup PushBackgroundSetup::system() {
  // The values are matched by position, so their order must follow the members of
  // PushBackgroundSetup.
  return {os::createNotificationFacility(), preferencesFilePath(os::systemAppFolders()),
          os::createSecureStorage(), std::make_shared<UnifiedPushChannel>()};
}

Future<void> runPushBackground() {
  return runPushBackground(PushBackgroundSetup::system());
}

namespace {

// State shared by the background handlers. Each handler holds the shared_ptr, so it outlives the
// coroutine that fills it.
struct Background {
  std::shared_ptr<LocalNotifications> local;
  // Null when the start failed before the preferences were open; users of this field must check
  // it.
  std::shared_ptr<PreferencesStore> prefs;
  // Read once at the start; none when there are no preferences to read from.
  std::optional<QList<Account>> accounts;
  std::shared_ptr<os::SecureStorage> secureStorage;
};

Future<void> uploadInBackground(std::shared_ptr<Background> bg, PushEndpointInfo endpoint) {
  // The stored session is reached through the preferences, so without them there is no server to
  // upload to.
  if (!bg->prefs) co_return;
  auto sessions = std::make_shared<SecureSessionStore>(
      bg->prefs, bg->secureStorage,
      [file = bg->prefs->filePath()] { return protectPreferencesFile(file); });
  auto loading = sessions->load();
  const std::optional<StoredSession> session = co_await loading;
  if (!session) co_return;
  auto network = std::make_shared<QNetworkAccessManager>();
  auto api = std::make_shared<HttpQuillpostApi>(network, session->serverUrl, session->token);
  std::exception_ptr failure;
  try {
    auto uploading = uploadPushEndpoint(api, endpoint, bg->prefs);
    co_await uploading;
  } catch (...) {
    // Catching here lets the upload finish without an error, so runLogged does not log the same
    // failure again. Errors from loading the session are outside this block and do reach
    // runLogged.
    failure = std::current_exception();
  }
  if (failure) logPush(u"endpoint upload failed (" + exceptionMessage(failure) + u")");
  // The api is released before the network manager it was built on.
  api.reset();
  network.reset();
}

}  // namespace

Future<void> runPushBackground(PushBackgroundSetup setup) {
  auto bg = std::make_shared<Background>();
  bg->local = std::make_shared<PluginLocalNotifications>(setup.facility);
  bg->secureStorage = setup.secureStorage;
  std::exception_ptr failure;
  // A failure here does not end the background run. If notifications cannot be initialized, the
  // preferences are not opened either, and pushes are then handled with notifications counted as
  // on and no known accounts.
  try {
    auto initializing = bg->local->initialize([](const QString&) {});
    co_await initializing;
    auto opening = PreferencesStore::open(setup.preferencesFile);
    bg->prefs = co_await opening;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logPush(u"background start failed (" + exceptionMessage(failure) + u")");
  if (bg->prefs) bg->accounts = JsonCache(bg->prefs).readAccounts();
  PushHandlers handlers;
  // A plain lambda that passes bg on as an argument: a coroutine keeps its parameters in its own
  // frame, whereas the captures of a lambda last just as long as the lambda itself.
  handlers.onNewEndpoint = [bg](PushEndpointInfo endpoint) {
    return uploadInBackground(bg, std::move(endpoint));
  };
  handlers.onMessage = [bg](QByteArray bytes) {
    // Nothing stored counts as on here: the background cannot ask the server.
    const bool enabled =
        !bg->prefs || bg->prefs->getBool(u"notifications.enabled"_s).value_or(true);
    // Looks the account up in the list read at the start. An unknown id gives none, which
    // deliverPushPayload accepts.
    const AccountLookup lookup = [bg](const QString& id) -> std::optional<Account> {
      if (!bg->accounts) return std::nullopt;
      for (const Account& account : *bg->accounts)
        if (account.id == id) return account;
      return std::nullopt;
    };
    return deliverPushPayload(std::move(bytes), bg->local, lookup, enabled);
  };
  // Not guarded: without a channel the background entry has nothing to do.
  auto initializing = setup.channel->initialize(std::move(handlers));
  co_await initializing;
}

}  // namespace qp
