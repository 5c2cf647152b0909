#pragma once

#include "core/api/quillpost_api.h"
#include "platform/async/timer_service.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qp {

namespace api {
struct ClientCore;
}

struct HttpApiOptions {
  // Called once, before the caller sees the failure, when a client holding a token is told
  // "unauthorized".
  std::function<void()> onUnauthorized;
  // Source of the "tz" of searches (deviceTimeZone in the application); none sends no "tz".
  std::function<Future<std::optional<QString>>()> timeZone;
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
  std::chrono::milliseconds transferTimeout{std::chrono::seconds(300)};  // upload, downloads
  // The largest answer body read: a larger one fails the call without being read further.
  qint64 maxAnswerBytes = 16 * 1024 * 1024;
  qint64 maxDownloadBytes = 256 * 1024 * 1024;  // the two downloads
  // Must outlive the client's calls; none: real timers of the client's own.
  TimerService* timers = nullptr;
};

// The server API over HTTP. Every call is sent once and either answers or fails.
//
//   auto api = std::make_shared<HttpQuillpostApi>(network, parseServerUrl(u"mail.example.org"_s),
//                                                 token, HttpApiOptions{.onUnauthorized = expire});
//   auto page = api->listMessages(MessageQuery{}, 50);
class HttpQuillpostApi final : public QuillpostApi {
 public:
  HttpQuillpostApi(std::shared_ptr<QNetworkAccessManager> client, const QUrl& serverUrl,
                   std::optional<QString> token, HttpApiOptions options = {});
  ~HttpQuillpostApi() override;

  static QUrl apiBaseFor(const QUrl& serverUrl);

  const QUrl& base() const;
  // Set for good once the server has refused the "tz" of a search.
  bool timeZoneRejected() const;

  Future<AuthStatus> getAuthStatus() override;
  Future<AuthResult> setup(QString username, QString password, QString deviceName,
                           DevicePlatform platform) override;
  Future<AuthResult> registerUser(QString username, QString password, QString deviceName,
                                  DevicePlatform platform) override;
  Future<AuthResult> login(QString username, QString password, QString deviceName,
                           DevicePlatform platform) override;
  Future<void> logout() override;
  Future<void> changePassword(QString currentPassword, QString newPassword) override;
  Future<Settings> getSettings() override;
  Future<Settings> updateSettings(Settings settings) override;
  Future<QList<Session>> listSessions() override;
  Future<void> deleteSession(QString id) override;
  Future<QList<Account>> listAccounts() override;
  Future<AutoconfigResult> autoconfig(QString email) override;
  Future<Account> createAccount(ImapAccountInput input) override;
  Future<OAuthStart> startOAuth(MailProvider provider, OAuthOptions options = {}) override;
  Future<Account> updateAccount(QString id, AccountChanges changes) override;
  Future<void> syncAccount(QString id) override;
  Future<void> deleteAccount(QString id, bool force = false) override;
  Future<QList<Tag>> listTags() override;
  Future<Tag> createTag(QString name, QString color) override;
  Future<Tag> updateTag(QString id, TagChanges changes) override;
  Future<void> deleteTag(QString id) override;
  Future<Paged<MessageSummary>> listMessages(MessageQuery query, int limit,
                                             std::optional<QString> cursor = {}) override;
  Future<Counts> getCounts() override;
  Future<MessageDetail> getMessage(QString id, bool loadImages = false) override;
  Future<QList<MessageSummary>> getThread(QString id) override;
  Future<Download> downloadAttachment(QString messageId, QString attachmentId) override;
  Future<Download> downloadRaw(QString id) override;
  Future<QList<ActionResult>> performAction(QStringList ids, MessageAction action,
                                            std::optional<QStringList> tagIds = {},
                                            std::optional<Timestamp> snoozedUntil = {}) override;
  Future<int> emptyTrash() override;
  Future<Upload> upload(std::shared_ptr<QIODevice> stream, QString filename, qint64 length,
                        std::shared_ptr<UploadControl> control = nullptr) override;
  Future<OutboxItem> send(ComposeInput input) override;
  Future<QList<OutboxItem>> listOutbox() override;
  Future<CancelledSend> cancelSend(QString id) override;
  Future<OutboxItem> retrySend(QString id) override;
  Future<MessageSummary> saveDraft(ComposeInput input,
                                   std::optional<QString> replaceDraftId = {}) override;
  Future<QList<Contact>> searchContacts(QString q, int limit) override;
  Future<QList<Rule>> listRules() override;
  Future<Rule> createRule(QString name, std::optional<QString> accountId, RuleMatch match,
                          QList<RuleCondition> conditions, RuleActions actions,
                          int sortOrder) override;
  Future<Rule> updateRule(Rule rule) override;
  Future<void> deleteRule(QString id) override;
  Future<int> applyRule(QString id) override;
  Future<QString> getVapidPublicKey() override;
  Future<QString> createPushSubscription(QString endpoint, QString p256dh, QString auth,
                                         bool temporary) override;
  Future<Health> getHealth() override;

 private:
  std::shared_ptr<api::ClientCore> core_;
};

}  // namespace qp
