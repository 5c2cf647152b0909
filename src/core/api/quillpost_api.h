/*
 * Declares the server's operations as an abstract class, so that callers need not depend on HTTP,
 * along with the small types passed in and out. Each operation returns a Future at once and takes
 * its arguments by value, so work that goes on after the call doesn't refer to the caller's
 * variables. UploadControl is the exception to this one-way flow: caller and client both hold it
 * during an upload, one to cancel, the other to report progress.
 */
#pragma once

#include "core/models/account.h"
#include "core/models/auth.h"
#include "core/models/contact.h"
#include "core/models/counts.h"
#include "core/models/device.h"
#include "core/models/enums.h"
#include "core/models/message.h"
#include "core/models/message_actions.h"
#include "core/models/message_query.h"
#include "core/models/outbox.h"
#include "core/models/paged.h"
#include "core/models/rule.h"
#include "core/models/settings.h"
#include "core/models/tag.h"
#include "core/models/timestamp.h"
#include "platform/async/future.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

// A downloaded file.
struct Download {
  // The whole file is held in memory; HttpApiOptions::maxDownloadBytes sets the limit for the HTTP
  // client, 256 MiB by default.
  QByteArray bytes;
  QString filename;
  QString mimeType;
};

// Follows and stops one upload. `onSent` hears how many of the file's bytes have gone out so far
// (again from 0 when a redirect sends the request anew); `cancel()` aborts the request, and the
// upload's future then fails with CancelledError.
class UploadControl {
 public:
  std::function<void(qint64 sent)> onSent;

  // The flag is set before the abort function runs, so code reached through the abort already sees
  // isCancelled() as true. Before setAbort() has been called, only the flag changes, and whoever
  // starts the request has to check it.
  void cancel() {
    cancelled_ = true;
    if (abort_) abort_();
  }
  bool isCancelled() const { return cancelled_; }
  // Set by the client for the request under way.
  void setAbort(std::function<void()> abort) { abort_ = std::move(abort); }

 private:
  // Nothing sets this back to false, so a cancelled control can't serve another upload. It is a
  // plain bool without a lock, so cancel(), isCancelled() and setAbort() belong on one thread.
  bool cancelled_ = false;
  std::function<void()> abort_;
};

// Optional values of a partial update: only what is given is sent.
struct OAuthOptions {
  std::optional<QString> label;
  std::optional<QString> color;
  std::optional<QString> accountId;
  std::optional<QString> loginHint;
};

// An unset member and an empty value differ: `paused` holding false is a given value, and so is a
// `signature` holding an empty text, while std::nullopt means that nothing was given.
struct AccountChanges {
  std::optional<QString> label;
  std::optional<QString> displayName;
  std::optional<QString> color;
  std::optional<QString> signature;
  std::optional<int> sortOrder;
  std::optional<bool> paused;
  std::optional<QString> password;
};

// As in AccountChanges, a `sortOrder` of 0 counts as given; test the optional itself, not the
// number in it.
struct TagChanges {
  std::optional<QString> name;
  std::optional<QString> color;
  std::optional<int> sortOrder;
};

// Every operation of the server. Failures are ApiException (the server or the network said no)
// or JsonReadError (an answer of the wrong shape).
class QuillpostApi {
 public:
  // Virtual, so that an implementation can be destroyed through a pointer to this class.
  virtual ~QuillpostApi() = default;

  virtual Future<AuthStatus> getAuthStatus() = 0;
  virtual Future<AuthResult> setup(QString username, QString password, QString deviceName,
                                   DevicePlatform platform) = 0;
  virtual Future<AuthResult> registerUser(QString username, QString password, QString deviceName,
                                          DevicePlatform platform) = 0;
  virtual Future<AuthResult> login(QString username, QString password, QString deviceName,
                                   DevicePlatform platform) = 0;
  virtual Future<void> logout() = 0;
  virtual Future<void> changePassword(QString currentPassword, QString newPassword) = 0;

  virtual Future<Settings> getSettings() = 0;
  // Takes a Settings value, not a set of optional changes as updateAccount and updateTag do.
  virtual Future<Settings> updateSettings(Settings settings) = 0;

  virtual Future<QList<Session>> listSessions() = 0;
  virtual Future<void> deleteSession(QString id) = 0;

  virtual Future<QList<Account>> listAccounts() = 0;
  virtual Future<AutoconfigResult> autoconfig(QString email) = 0;
  virtual Future<Account> createAccount(ImapAccountInput input) = 0;
  // Default arguments of a virtual function are chosen by the static type of the object
  // expression, so HttpQuillpostApi repeats the ones given in this class. Change both together, or
  // the same call will mean different things through the two types.
  virtual Future<OAuthStart> startOAuth(MailProvider provider, OAuthOptions options = {}) = 0;
  virtual Future<Account> updateAccount(QString id, AccountChanges changes) = 0;
  virtual Future<void> syncAccount(QString id) = 0;
  virtual Future<void> deleteAccount(QString id, bool force = false) = 0;

  virtual Future<QList<Tag>> listTags() = 0;
  virtual Future<Tag> createTag(QString name, QString color) = 0;
  virtual Future<Tag> updateTag(QString id, TagChanges changes) = 0;
  virtual Future<void> deleteTag(QString id) = 0;

  // An unset `cursor` sends no cursor parameter. A page may hold fewer items than `limit`, but
  // api::listMessages fails the call when it holds more.
  virtual Future<Paged<MessageSummary>> listMessages(MessageQuery query, int limit,
                                                     std::optional<QString> cursor = {}) = 0;
  virtual Future<Counts> getCounts() = 0;
  virtual Future<MessageDetail> getMessage(QString id, bool loadImages = false) = 0;
  virtual Future<QList<MessageSummary>> getThread(QString id) = 0;
  virtual Future<Download> downloadAttachment(QString messageId, QString attachmentId) = 0;
  virtual Future<Download> downloadRaw(QString id) = 0;
  virtual Future<QList<ActionResult>> performAction(QStringList ids, MessageAction action,
                                                    std::optional<QStringList> tagIds = {},
                                                    std::optional<Timestamp> snoozedUntil = {}) = 0;
  virtual Future<int> emptyTrash() = 0;

  // `stream` is read while the request is sent; it stays alive until the answer.
  virtual Future<Upload> upload(std::shared_ptr<QIODevice> stream, QString filename,
                                qint64 length,
                                std::shared_ptr<UploadControl> control = nullptr) = 0;
  virtual Future<OutboxItem> send(ComposeInput input) = 0;
  virtual Future<QList<OutboxItem>> listOutbox() = 0;
  virtual Future<CancelledSend> cancelSend(QString id) = 0;
  virtual Future<OutboxItem> retrySend(QString id) = 0;
  virtual Future<MessageSummary> saveDraft(ComposeInput input,
                                           std::optional<QString> replaceDraftId = {}) = 0;
  virtual Future<QList<Contact>> searchContacts(QString q, int limit) = 0;

  virtual Future<QList<Rule>> listRules() = 0;
  virtual Future<Rule> createRule(QString name, std::optional<QString> accountId, RuleMatch match,
                                  QList<RuleCondition> conditions, RuleActions actions,
                                  int sortOrder) = 0;
  // Takes a Rule, which carries its own id, so there is no separate `id` parameter as in
  // updateTag.
  virtual Future<Rule> updateRule(Rule rule) = 0;
  virtual Future<void> deleteRule(QString id) = 0;
  virtual Future<int> applyRule(QString id) = 0;

  virtual Future<QString> getVapidPublicKey() = 0;
  virtual Future<QString> createPushSubscription(QString endpoint, QString p256dh, QString auth,
                                                 bool temporary) = 0;
  virtual Future<Health> getHealth() = 0;
};

}  // namespace qp
