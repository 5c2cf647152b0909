/*
 * Maps the calls of the mail API to HTTP requests: method, path, query and body go to a shared
 * request function, and the answer is read as an object, a list or a single member, or is ignored.
 * What the requests have in common, such as network, base address, token, limits and timers, sits
 * in core_, which the constructor fills and which is passed along with each request. No method
 * here catches an error.
 */
#include "core/api/http_quillpost_api.h"

#include "core/api/operations.h"
#include "core/api/server_url.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>

namespace qp {

using api::ignoreAnswer;
using api::readItems;
using api::readObject;
using api::segment;
using api::sendForObject;
using json::toJsonValue;

namespace {

// The three sign-in calls share this body, so a field added here reaches setup, register and login
// alike.
Json credentials(const QString& username, const QString& password, const QString& deviceName,
                 DevicePlatform platform) {
  Json body = Json::object();
  body["username"] = toJsonValue(username);
  body["password"] = toJsonValue(password);
  body["deviceName"] = toJsonValue(deviceName);
  body["platform"] = toJsonValue(platform);
  return body;
}

// An unset value leaves the key out, while a set one is sent even when it is false, 0 or empty:
// paused = false gives {"paused":false}. That keeps "not given" apart from "set to false".
template <class T>
void addIfGiven(Json& body, const char* key, const std::optional<T>& value) {
  if (value) body[key] = toJsonValue(*value);
}

// key is kept as a plain pointer until the answer arrives, so it must be a string literal or live
// as long; the same holds for textMember().
Future<int> integerMember(Future<api::JsonAnswer> answer, const char* key) {
  return answer.then(
      [key](const api::JsonAnswer& json) { return json::ObjectReader(*json).integer(key); });
}

Future<QString> textMember(Future<api::JsonAnswer> answer, const char* key) {
  return answer.then(
      [key](const api::JsonAnswer& json) { return json::ObjectReader(*json).string(key); });
}

Json stringArray(const QStringList& values) {
  // Started as an array so that an empty list is sent as [] and not as null.
  Json array = Json::array();
  for (const QString& value : values) array.push_back(toJsonValue(value));
  return array;
}

}  // namespace

HttpQuillpostApi::HttpQuillpostApi(std::shared_ptr<QNetworkAccessManager> client,
                                   const QUrl& serverUrl, std::optional<QString> token,
                                   HttpApiOptions options)
    : core_(std::make_shared<api::ClientCore>()) {
  core_->network = std::move(client);
  core_->base = apiBaseFor(serverUrl);
  core_->token = std::move(token);
  core_->onUnauthorized = std::move(options.onUnauthorized);
  core_->timeZone = std::move(options.timeZone);
  core_->requestTimeout = options.requestTimeout;
  core_->transferTimeout = options.transferTimeout;
  core_->maxAnswerBytes = options.maxAnswerBytes;
  core_->maxDownloadBytes = options.maxDownloadBytes;
  // The client makes its own timer service if the options bring none. A given one is held as a
  // plain pointer and must outlive the core.
  if (!options.timers) core_->ownTimers = std::make_unique<QtTimerService>();
  core_->timers = options.timers ? options.timers : core_->ownTimers.get();
  // Receiver of the connection below: when the core goes, its context goes and Qt drops the
  // connection, while the network manager may live on with other users.
  core_->context = std::make_unique<QObject>();
  // Answering nothing to a WWW-Authenticate challenge keeps such a request from stalling.
  QObject::connect(core_->network.get(), &QNetworkAccessManager::authenticationRequired,
                   core_->context.get(), [](QNetworkReply*, QAuthenticator*) {});
}

HttpQuillpostApi::~HttpQuillpostApi() = default;

QUrl HttpQuillpostApi::apiBaseFor(const QUrl& serverUrl) {
  // The qp:: is needed: a plain apiBaseFor here would name this very member and call itself
  // without end.
  return qp::apiBaseFor(serverUrl);
}

const QUrl& HttpQuillpostApi::base() const {
  return core_->base;
}

bool HttpQuillpostApi::timeZoneRejected() const {
  return core_->timeZoneRejected;
}

// --- Sign-in -------------------------------------------------------------------------------

Future<AuthStatus> HttpQuillpostApi::getAuthStatus() {
  return readObject<AuthStatus>(sendForObject(core_, "GET", "/auth/status"));
}

Future<AuthResult> HttpQuillpostApi::setup(QString username, QString password, QString deviceName,
                                           DevicePlatform platform) {
  return readObject<AuthResult>(sendForObject(
      core_, "POST", "/auth/setup", {}, credentials(username, password, deviceName, platform)));
}

Future<AuthResult> HttpQuillpostApi::registerUser(QString username, QString password,
                                                  QString deviceName, DevicePlatform platform) {
  return readObject<AuthResult>(sendForObject(
      core_, "POST", "/auth/register", {}, credentials(username, password, deviceName, platform)));
}

Future<AuthResult> HttpQuillpostApi::login(QString username, QString password, QString deviceName,
                                           DevicePlatform platform) {
  return readObject<AuthResult>(sendForObject(
      core_, "POST", "/auth/login", {}, credentials(username, password, deviceName, platform)));
}

Future<void> HttpQuillpostApi::logout() {
  // Written as api::send because plain send in this class names the member that posts a message to
  // the outbox. The token in core_ stays as it is: signing out here only asks the server.
  return ignoreAnswer(api::send(core_, "POST", "/auth/logout"));
}

Future<void> HttpQuillpostApi::changePassword(QString currentPassword, QString newPassword) {
  Json body = Json::object();
  body["currentPassword"] = toJsonValue(currentPassword);
  body["newPassword"] = toJsonValue(newPassword);
  return ignoreAnswer(api::send(core_, "POST", "/me/password", {}, body));
}

// --- Settings and devices ------------------------------------------------------------------

Future<Settings> HttpQuillpostApi::getSettings() {
  return readObject<Settings>(sendForObject(core_, "GET", "/settings"));
}

Future<Settings> HttpQuillpostApi::updateSettings(Settings settings) {
  // The result is read from the answer, so a caller should go on with that and not with the
  // settings it passed in.
  return readObject<Settings>(sendForObject(core_, "PATCH", "/settings", {}, settings.toJson()));
}

Future<QList<Session>> HttpQuillpostApi::listSessions() {
  return readItems<Session>(sendForObject(core_, "GET", "/sessions"));
}

Future<void> HttpQuillpostApi::deleteSession(QString id) {
  // No slash is written between the collection and the id: segment() has to supply it, here and in
  // the other paths built this way.
  return ignoreAnswer(api::send(core_, "DELETE", "/sessions" + segment(id)));
}

// --- Accounts ------------------------------------------------------------------------------

Future<QList<Account>> HttpQuillpostApi::listAccounts() {
  return readItems<Account>(sendForObject(core_, "GET", "/accounts"));
}

Future<AutoconfigResult> HttpQuillpostApi::autoconfig(QString email) {
  return readObject<AutoconfigResult>(
      sendForObject(core_, "GET", "/accounts/autoconfig", {{QStringLiteral("email"), email}}));
}

Future<Account> HttpQuillpostApi::createAccount(ImapAccountInput input) {
  return readObject<Account>(sendForObject(core_, "POST", "/accounts", {}, input.toJson()));
}

Future<OAuthStart> HttpQuillpostApi::startOAuth(MailProvider provider, OAuthOptions options) {
  Json body = Json::object();
  body["provider"] = toJsonValue(provider);
  // The provider is sent in each case; these four go out just when the caller set them, so a
  // missing accountId stays distinct from an empty one.
  addIfGiven(body, "label", options.label);
  addIfGiven(body, "color", options.color);
  addIfGiven(body, "accountId", options.accountId);
  addIfGiven(body, "loginHint", options.loginHint);
  return readObject<OAuthStart>(sendForObject(core_, "POST", "/accounts/oauth/start", {}, body));
}

Future<Account> HttpQuillpostApi::updateAccount(QString id, AccountChanges changes) {
  // Started as an object, so that a change set with nothing in it is sent as {} and not as null.
  // With sortOrder 0 and the rest unset the body is {"sortOrder":0}.
  Json body = Json::object();
  addIfGiven(body, "label", changes.label);
  addIfGiven(body, "displayName", changes.displayName);
  addIfGiven(body, "color", changes.color);
  addIfGiven(body, "signature", changes.signature);
  addIfGiven(body, "sortOrder", changes.sortOrder);
  addIfGiven(body, "paused", changes.paused);
  addIfGiven(body, "password", changes.password);
  return readObject<Account>(sendForObject(core_, "PATCH", "/accounts" + segment(id), {}, body));
}

Future<void> HttpQuillpostApi::syncAccount(QString id) {
  return ignoreAnswer(api::send(core_, "POST", "/accounts" + segment(id) + "/sync"));
}

Future<void> HttpQuillpostApi::deleteAccount(QString id, bool force) {
  QueryParameters query;
  // Left out rather than sent as false, so a plain delete has no query.
  if (force) query.append({QStringLiteral("force"), QStringLiteral("true")});
  return ignoreAnswer(api::send(core_, "DELETE", "/accounts" + segment(id), query));
}

// --- Tags ----------------------------------------------------------------------------------

Future<QList<Tag>> HttpQuillpostApi::listTags() {
  return readItems<Tag>(sendForObject(core_, "GET", "/tags"));
}

Future<Tag> HttpQuillpostApi::createTag(QString name, QString color) {
  Json body = Json::object();
  body["name"] = toJsonValue(name);
  body["color"] = toJsonValue(color);
  return readObject<Tag>(sendForObject(core_, "POST", "/tags", {}, body));
}

Future<Tag> HttpQuillpostApi::updateTag(QString id, TagChanges changes) {
  Json body = Json::object();
  addIfGiven(body, "name", changes.name);
  addIfGiven(body, "color", changes.color);
  addIfGiven(body, "sortOrder", changes.sortOrder);
  return readObject<Tag>(sendForObject(core_, "PATCH", "/tags" + segment(id), {}, body));
}

Future<void> HttpQuillpostApi::deleteTag(QString id) {
  return ignoreAnswer(api::send(core_, "DELETE", "/tags" + segment(id)));
}

// --- Messages ------------------------------------------------------------------------------

Future<Paged<MessageSummary>> HttpQuillpostApi::listMessages(MessageQuery query, int limit,
                                                             std::optional<QString> cursor) {
  // Handed on whole, as the free function takes care of the request; the api:: keeps the call from
  // naming this member again.
  return api::listMessages(core_, std::move(query), limit, std::move(cursor));
}

Future<Counts> HttpQuillpostApi::getCounts() {
  return readObject<Counts>(sendForObject(core_, "GET", "/counts"));
}

Future<MessageDetail> HttpQuillpostApi::getMessage(QString id, bool loadImages) {
  // Unlike force in deleteAccount(), this is sent in both cases, so the request states the choice
  // either way.
  const QueryParameters query{{QStringLiteral("loadImages"),
                               loadImages ? QStringLiteral("true") : QStringLiteral("false")}};
  return readObject<MessageDetail>(sendForObject(core_, "GET", "/messages" + segment(id), query));
}

Future<QList<MessageSummary>> HttpQuillpostApi::getThread(QString id) {
  // The id is put into a message path, so it is a message's id and not a thread's.
  return readItems<MessageSummary>(
      sendForObject(core_, "GET", "/messages" + segment(id) + "/thread"));
}

Future<Download> HttpQuillpostApi::downloadAttachment(QString messageId, QString attachmentId) {
  return api::download(core_,
                       "/messages" + segment(messageId) + "/attachments" + segment(attachmentId),
                       QStringLiteral("attachment"));
}

Future<Download> HttpQuillpostApi::downloadRaw(QString id) {
  // The third argument is made from the id, so id 42 gives "42.eml"; attachments pass the same
  // fixed text each time.
  return api::download(core_, "/messages" + segment(id) + "/raw", id + u".eml");
}

Future<QList<ActionResult>> HttpQuillpostApi::performAction(QStringList ids, MessageAction action,
                                                            std::optional<QStringList> tagIds,
                                                            std::optional<Timestamp> snoozedUntil) {
  Json body = Json::object();
  body["ids"] = stringArray(ids);
  body["action"] = toJsonValue(action);
  // Both optional keys are written even when unset, with null for the tags, unlike in bodies built
  // with addIfGiven(). A given but empty list stays [], so the two cases differ in the request.
  body["tagIds"] = tagIds ? stringArray(*tagIds) : Json(nullptr);
  body["snoozedUntil"] = toJsonValue(json::encodeDateOrNull(snoozedUntil));
  auto answer = sendForObject(core_, "POST", "/messages/actions", {}, body);
  return answer.then([](const api::JsonAnswer& json) {
    const json::ObjectReader r(*json);
    // The key stands twice, here and in within(); change both together.
    const Json& results = r.value("results");
    return json::ObjectReader::within(
        "results", [&] { return json::parseList(results, &ActionResult::fromJson); });
  });
}

Future<int> HttpQuillpostApi::emptyTrash() {
  return integerMember(sendForObject(core_, "POST", "/messages/trash/empty"), "purged");
}

// --- Compose and outbox --------------------------------------------------------------------

Future<Upload> HttpQuillpostApi::upload(std::shared_ptr<QIODevice> stream, QString filename,
                                        qint64 length, std::shared_ptr<UploadControl> control) {
  return api::upload(core_, std::move(stream), std::move(filename), length, std::move(control));
}

Future<OutboxItem> HttpQuillpostApi::send(ComposeInput input) {
  return readObject<OutboxItem>(sendForObject(core_, "POST", "/outbox", {}, input.toJson()));
}

Future<QList<OutboxItem>> HttpQuillpostApi::listOutbox() {
  return readItems<OutboxItem>(sendForObject(core_, "GET", "/outbox"));
}

Future<CancelledSend> HttpQuillpostApi::cancelSend(QString id) {
  // Unlike the other deletes, this one reads its answer: the result is a CancelledSend.
  return readObject<CancelledSend>(sendForObject(core_, "DELETE", "/outbox" + segment(id)));
}

Future<OutboxItem> HttpQuillpostApi::retrySend(QString id) {
  return readObject<OutboxItem>(sendForObject(core_, "POST", "/outbox" + segment(id) + "/retry"));
}

Future<MessageSummary> HttpQuillpostApi::saveDraft(ComposeInput input,
                                                   std::optional<QString> replaceDraftId) {
  // Starts from the same JSON as send() and adds the id of the draft to replace; without one the
  // key is missing.
  Json body = input.toJson();
  addIfGiven(body, "replaceDraftId", replaceDraftId);
  return readObject<MessageSummary>(sendForObject(core_, "PUT", "/drafts", {}, body));
}

Future<QList<Contact>> HttpQuillpostApi::searchContacts(QString q, int limit) {
  const QueryParameters query{{QStringLiteral("q"), q},
                              {QStringLiteral("limit"), QString::number(limit)}};
  // The check sits between the answer and the reading, so the answer goes through
  // requireAtMostItems(), with the same limit that was sent, before a contact is read. limit is
  // copied into the lambda, which may run after this method has returned.
  return readItems<Contact>(
      sendForObject(core_, "GET", "/contacts", query).then([limit](const api::JsonAnswer& answer) {
        api::requireAtMostItems(answer, limit);
        return answer;
      }));
}

// --- Rules ---------------------------------------------------------------------------------

Future<QList<Rule>> HttpQuillpostApi::listRules() {
  return readItems<Rule>(sendForObject(core_, "GET", "/rules"));
}

Future<Rule> HttpQuillpostApi::createRule(QString name, std::optional<QString> accountId,
                                          RuleMatch match, QList<RuleCondition> conditions,
                                          RuleActions actions, int sortOrder) {
  Json conditionArray = Json::array();
  for (const RuleCondition& c : conditions) {
    Json condition = Json::object();
    condition["field"] = toJsonValue(c.field);
    condition["op"] = toJsonValue(c.op);
    condition["value"] = toJsonValue(c.value);
    conditionArray.push_back(std::move(condition));
  }
  Json body = Json::object();
  body["name"] = toJsonValue(name);
  // There is no parameter for this: a rule is created enabled.
  body["enabled"] = true;
  // Written even when no account is given, unlike an addIfGiven() key.
  body["accountId"] = toJsonValue(accountId);
  body["match"] = toJsonValue(match);
  body["conditions"] = std::move(conditionArray);
  body["actions"] = actions.toJson();
  body["sortOrder"] = sortOrder;
  return readObject<Rule>(sendForObject(core_, "POST", "/rules", {}, body));
}

Future<Rule> HttpQuillpostApi::updateRule(Rule rule) {
  // rule.id chooses the path and the body is the rule's input form. A whole Rule is taken, not a
  // set of changes as for accounts and tags.
  return readObject<Rule>(
      sendForObject(core_, "PATCH", "/rules" + segment(rule.id), {}, rule.toInputJson()));
}

Future<void> HttpQuillpostApi::deleteRule(QString id) {
  return ignoreAnswer(api::send(core_, "DELETE", "/rules" + segment(id)));
}

Future<int> HttpQuillpostApi::applyRule(QString id) {
  return integerMember(sendForObject(core_, "POST", "/rules" + segment(id) + "/apply"), "matched");
}

// --- Push and health -----------------------------------------------------------------------

Future<QString> HttpQuillpostApi::getVapidPublicKey() {
  return textMember(sendForObject(core_, "GET", "/push/vapid"), "publicKey");
}

Future<QString> HttpQuillpostApi::createPushSubscription(QString endpoint, QString p256dh,
                                                         QString auth, bool temporary) {
  Json body = Json::object();
  body["type"] = "unifiedpush";
  body["endpoint"] = toJsonValue(endpoint);
  body["p256dh"] = toJsonValue(p256dh);
  body["auth"] = toJsonValue(auth);
  body["temporary"] = temporary;
  // The id in the answer is the one part of it handed back.
  return textMember(sendForObject(core_, "POST", "/push/subscriptions", {}, body), "id");
}

Future<Health> HttpQuillpostApi::getHealth() {
  return readObject<Health>(sendForObject(core_, "GET", "/health"));
}

}  // namespace qp
