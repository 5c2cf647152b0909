/*
 * Runs the HTTP client's calls against a fake server and checks both the request that went out and
 * the answer that came back. Most calls are rows of a table: one parameterised test makes the
 * call, waits for it and compares the server's last recorded request with the row. The fixture
 * first fills the server's store with the records that the rows name, such as acc_1 or rul_1. The
 * tests after the table cover what a row cannot express: returned values, uploads and their
 * cancelling, malformed answers, sign-in and paging. As the recorded request is shared state, it
 * has to be read after its own call is awaited and before the next one.
 */
#include "api_fixture.h"

#include "fakeserver/fake_routes.h"

#include <QBuffer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// One operation: what it sends (method, target, body text) and that its answer reads.
struct OperationCase {
  // Used as the end of the test's name and as the printed form of the case, so it must be unique
  // and made of ASCII letters and digits.
  const char* name;
  // Gets the client by reference, so the client must live until the returned future has been
  // awaited.
  std::function<Future<void>(HttpQuillpostApi&)> call;
  QByteArray method;
  // Compared byte for byte with the query included, so both the escaping and the order of the
  // parameters count.
  QByteArray target;  // under /api/v1
  // No value means that the request must have an empty body, not that the body goes unchecked. An
  // empty object is different: it expects the two characters {}.
  std::optional<Json> body;
};

// GoogleTest finds this through the type of its argument, so it has to stay in the namespace of
// OperationCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) {
  *os << c.name;
}

// Gives calls with different result types one common type, so that they fit into the same table.
// The value is dropped, but awaiting the future still shows whether the answer could be read.
template <class F>
std::function<Future<void>(HttpQuillpostApi&)> op(F f) {
  // The callable is captured by copy, because the one passed in is gone by the time the test runs.
  return [f](HttpQuillpostApi& api) {
    auto result = f(api);
    using Result = std::decay_t<decltype(result)>;
    // The continuation below takes one argument, and a Future<void> has no value to give it. The
    // choice must be made at compile time, since that branch would not compile for such a future.
    if constexpr (std::is_same_v<Result, Future<void>>) {
      return result;
    } else {
      return result.then([](const auto&) {});
    }
  };
}

// Serves twice: as the stored account's servers and as the expected "imap" and "smtp" of
// CreateAccount.
const Json kServer = {
    {"host", "imap.x.org"}, {"port", 993}, {"security", "tls"}, {"username", "ada"}};

// The typed counterpart of kServer. The two must be changed together, or CreateAccount no longer
// finds the body it expects.
ServerSettings serverSettings() {
  return ServerSettings{
      .host = u"imap.x.org"_s, .port = 993, .security = Security::tls, .username = u"ada"_s};
}

// Shared by the table and by the single tests further down. Those written with TEST_F have no
// parameter, so they must not call GetParam.
class Operations : public ApiFixture, public ::testing::WithParamInterface<OperationCase> {
 protected:
  void SetUp() override {
    // This override replaces the base's set-up, so the base has to be called explicitly, and
    // before the store is filled.
    ApiFixture::SetUp();
    FakeStore& s = server.store();
    // The account that the update, sync, delete and reconnect cases address. The client reads it
    // back in ListAccounts, so its members need the types that the client expects.
    s.accounts.push_back({{"id", "acc_1"},
                          {"provider", "imap"},
                          {"email", "ada@x.org"},
                          {"displayName", nullptr},
                          {"label", "Work"},
                          {"color", "#112233"},
                          {"sortOrder", 0},
                          {"authType", "password"},
                          {"imap", kServer},
                          {"smtp", kServer},
                          {"signature", nullptr},
                          {"status", "ok"},
                          {"lastError", nullptr},
                          {"lastSyncedAt", nullptr},
                          {"syncProgress", nullptr},
                          {"createdAt", "2024-01-01T00:00:00.000Z"}});
    // Needed by the tag cases, and reused further down as the one good item in a list with a bad
    // one.
    s.tags.push_back({{"id", "tag_1"},
                      {"name", "Bills"},
                      {"color", "#AA0000"},
                      {"sortOrder", 0},
                      {"createdAt", "2024-01-01T00:00:00.000Z"}});
    // A rule without conditions and with every action off.
    // UpdateRuleSendsTheRuleWithoutIdAndCreationTime lists it, changes it and sends it back.
    s.rules.push_back({{"id", "rul_1"},
                       {"name", "R"},
                       {"enabled", true},
                       {"accountId", nullptr},
                       {"match", "all"},
                       {"conditions", Json::array()},
                       {"actions",
                        {{"addTagIds", Json::array()},
                         {"markRead", false},
                         {"flag", false},
                         {"pin", false},
                         {"archive", false}}},
                       {"sortOrder", 0},
                       {"createdAt", "2024-01-01T00:00:00.000Z"}});
    // The one stored message. The id "gone", used by two of the action calls, is deliberately not
    // in the store.
    s.messages.push_back(FakeStore::messageJson(u"msg_1"_s));
    s.sessions.push_back({{"id", "ses_1"},
                          {"deviceName", "Laptop"},
                          {"platform", "linux"},
                          {"createdAt", "2024-01-01T00:00:00.000Z"},
                          {"lastSeenAt", "2024-01-01T00:00:00.000Z"},
                          {"token", "other"}});
    // Stored as failed and with an error, which gives RetrySend an item to send again.
    s.outbox.push_back({{"id", "out_1"},
                        {"accountId", "acc_1"},
                        {"status", "failed"},
                        {"sendAt", "2024-01-01T00:00:00.000Z"},
                        {"sentAt", nullptr},
                        {"error", "Refused"},
                        {"to", Json::array()},
                        {"cc", Json::array()},
                        {"bcc", Json::array()},
                        {"subject", "Hi"},
                        {"createdAt", "2024-01-01T00:00:00.000Z"}});
    // The key is the message's id followed by "raw", matching the end of the path that DownloadRaw
    // asks for.
    s.files.insert(u"msg_1/raw"_s, {"raw", "message/rfc822", {}});
  }
};

TEST_P(Operations, SendsItsRequestAndReadsItsAnswer) {
  const OperationCase& c = GetParam();
  auto api = client();

  // Covers a refused request as well as an answer that cannot be read. It ends the test on
  // failure, so the checks below do not look at a request that may not be there.
  ASSERT_NO_THROW(await(c.call(*api)));

  const RecordedRequest& r = lastRequest();
  EXPECT_EQ(r.method, c.method);
  EXPECT_EQ(r.target(), "/api/v1" + c.target);
  if (c.body) {
    // Compared as text, so a member sent as null differs from one left out, and 7 differs from
    // "7".
    EXPECT_EQ(r.body.toStdString(), c.body->dump());
  } else {
    EXPECT_TRUE(r.body.isEmpty()) << r.body.toStdString();
  }
}

// The body expected of Login. Its user name and password must be ones that the fake server
// accepts, because the case also requires the call to succeed.
const Json kCredentials = {{"username", "ada"},
                           {"password", "correct horse"},
                           {"deviceName", "desk (windows)"},
                           {"platform", "windows"}};

// Send and the two draft cases take their expected body from this input's toJson. They therefore
// check that this form is what goes out, and not how its members are spelled.
ComposeInput composeInput() {
  return ComposeInput{.accountId = u"acc_1"_s,
                      .to = {Address{.name = std::nullopt, .email = u"bob@x.org"_s}},
                      .subject = u"Hi"_s,
                      .bodyText = u"Hello"_s};
}

INSTANTIATE_TEST_SUITE_P(
    Api, Operations,
    ::testing::Values(
        OperationCase{"GetAuthStatus", op([](auto& a) { return a.getAuthStatus(); }), "GET",
                      "/auth/status", std::nullopt},
        OperationCase{"Login", op([](auto& a) {
                        return a.login(u"ada"_s, u"correct horse"_s, u"desk (windows)"_s,
                                       DevicePlatform::windows);
                      }),
                      "POST", "/auth/login", kCredentials},
        OperationCase{"Logout", op([](auto& a) { return a.logout(); }), "POST", "/auth/logout",
                      std::nullopt},
        OperationCase{"ChangePassword",
                      op([](auto& a) { return a.changePassword(u"correct horse"_s, u"new"_s); }),
                      "POST", "/me/password",
                      Json{{"currentPassword", "correct horse"}, {"newPassword", "new"}}},
        OperationCase{"GetSettings", op([](auto& a) { return a.getSettings(); }), "GET",
                      "/settings", std::nullopt},
        OperationCase{"UpdateSettings", op([](auto& a) {
                        // Settings go out whole, so the unset default account is sent as null.
                        // That differs from the account and tag updates, where an unset member is
                        // left out.
                        return a.updateSettings(Settings{.trashRetentionDays = 7,
                                                         .undoSendSeconds = 5,
                                                         .blockRemoteImages = false,
                                                         .defaultAccountId = std::nullopt,
                                                         .notificationsEnabled = true});
                      }),
                      "PATCH", "/settings",
                      Json{{"trashRetentionDays", 7},
                           {"undoSendSeconds", 5},
                           {"blockRemoteImages", false},
                           {"defaultAccountId", nullptr},
                           {"notificationsEnabled", true}}},
        OperationCase{"ListSessions", op([](auto& a) { return a.listSessions(); }), "GET",
                      "/sessions", std::nullopt},
        OperationCase{"DeleteSession", op([](auto& a) { return a.deleteSession(u"ses_1"_s); }),
                      "DELETE", "/sessions/ses_1", std::nullopt},
        OperationCase{"ListAccounts", op([](auto& a) { return a.listAccounts(); }), "GET",
                      "/accounts", std::nullopt},
        OperationCase{"Autoconfig", op([](auto& a) { return a.autoconfig(u"ada+x@x.org"_s); }),
                      "GET", "/accounts/autoconfig?email=ada%2Bx%40x.org", std::nullopt},
        OperationCase{"CreateAccount", op([](auto& a) {
                        // The display name and the label are not set here and are expected as
                        // null, not left out.
                        return a.createAccount(ImapAccountInput{.email = u"grace@x.org"_s,
                                                                .color = u"#112233"_s,
                                                                .imap = serverSettings(),
                                                                .smtp = serverSettings(),
                                                                .password = u"pw"_s});
                      }),
                      "POST", "/accounts",
                      Json{{"provider", "imap"},
                           {"email", "grace@x.org"},
                           {"displayName", nullptr},
                           {"label", nullptr},
                           {"color", "#112233"},
                           {"imap", kServer},
                           {"smtp", kServer},
                           {"password", "pw"}}},
        OperationCase{"StartOAuthForANewAccount", op([](auto& a) {
                        // No account id is given, and the expected body has no "accountId" member
                        // at all, not a null one.
                        return a.startOAuth(MailProvider::gmail,
                                            {.label = u"Home"_s, .loginHint = u"a@gmail.com"_s});
                      }),
                      "POST", "/accounts/oauth/start",
                      Json{{"provider", "gmail"}, {"label", "Home"}, {"loginHint", "a@gmail.com"}}},
        OperationCase{"StartOAuthToReconnect", op([](auto& a) {
                        // The reverse of the case above: the account id goes out, while the unset
                        // label and login hint are left out.
                        return a.startOAuth(MailProvider::outlook, {.accountId = u"acc_1"_s});
                      }),
                      "POST", "/accounts/oauth/start",
                      Json{{"provider", "outlook"}, {"accountId", "acc_1"}}},
        OperationCase{"UpdateAccountEverything", op([](auto& a) {
                        // The empty display name must go out as "", since it is a value and not an
                        // unset member. UpdateAccountNothing is the other end: with nothing set,
                        // the body is still an empty object.
                        return a.updateAccount(u"acc_1"_s, {.label = u"L"_s,
                                                            .displayName = u""_s,
                                                            .color = u"#000000"_s,
                                                            .signature = u"S"_s,
                                                            .sortOrder = 2,
                                                            .paused = true,
                                                            .password = u"pw"_s});
                      }),
                      "PATCH", "/accounts/acc_1",
                      Json{{"label", "L"},
                           {"displayName", ""},
                           {"color", "#000000"},
                           {"signature", "S"},
                           {"sortOrder", 2},
                           {"paused", true},
                           {"password", "pw"}}},
        OperationCase{"UpdateAccountNothing",
                      op([](auto& a) { return a.updateAccount(u"acc_1"_s, {}); }), "PATCH",
                      "/accounts/acc_1", Json::object()},
        OperationCase{"SyncAccount", op([](auto& a) { return a.syncAccount(u"acc_1"_s); }), "POST",
                      "/accounts/acc_1/sync", std::nullopt},
        OperationCase{"DeleteAccountForced",
                      op([](auto& a) { return a.deleteAccount(u"acc_1"_s, true); }), "DELETE",
                      "/accounts/acc_1?force=true", std::nullopt},
        OperationCase{"ListTags", op([](auto& a) { return a.listTags(); }), "GET", "/tags",
                      std::nullopt},
        OperationCase{"CreateTag", op([](auto& a) { return a.createTag(u"Work"_s, u"#00FF00"_s); }),
                      "POST", "/tags", Json{{"name", "Work"}, {"color", "#00FF00"}}},
        OperationCase{"UpdateTagSortOrderOnly",
                      op([](auto& a) { return a.updateTag(u"tag_1"_s, {.sortOrder = 3}); }),
                      "PATCH", "/tags/tag_1", Json{{"sortOrder", 3}}},
        OperationCase{"DeleteTag", op([](auto& a) { return a.deleteTag(u"tag_1"_s); }), "DELETE",
                      "/tags/tag_1", std::nullopt},
        OperationCase{"ListMessages",
                      op([](auto& a) { return a.listMessages(MessageQuery{}, 50); }), "GET",
                      "/messages?view=inbox&limit=50", std::nullopt},
        OperationCase{"GetCounts", op([](auto& a) { return a.getCounts(); }), "GET", "/counts",
                      std::nullopt},
        OperationCase{"GetMessageWithImages",
                      op([](auto& a) { return a.getMessage(u"msg_1"_s, true); }), "GET",
                      "/messages/msg_1?loadImages=true", std::nullopt},
        OperationCase{"GetThread", op([](auto& a) { return a.getThread(u"msg_1"_s); }), "GET",
                      "/messages/msg_1/thread", std::nullopt},
        OperationCase{"DownloadRaw", op([](auto& a) { return a.downloadRaw(u"msg_1"_s); }), "GET",
                      "/messages/msg_1/raw", std::nullopt},
        OperationCase{"PerformActionPlain", op([](auto& a) {
                        // Without further arguments the tag ids and the snooze time go out as
                        // null. The unknown id "gone" must not make the whole call fail.
                        return a.performAction({u"msg_1"_s, u"gone"_s}, MessageAction::markRead);
                      }),
                      "POST", "/messages/actions",
                      Json{{"ids", {"msg_1", "gone"}},
                           {"action", "markRead"},
                           {"tagIds", nullptr},
                           {"snoozedUntil", nullptr}}},
        OperationCase{"PerformActionSnooze", op([](auto& a) {
                        // The empty list goes out as [], unlike the null of the plain action. The
                        // time is in milliseconds: 1714555800123 is 09:30:00.123 UTC on 1 May
                        // 2024, and the text must keep the 123.
                        return a.performAction({u"msg_1"_s}, MessageAction::snooze, QStringList{},
                                               Timestamp::fromMSecsSinceEpoch(1714555800123));
                      }),
                      "POST", "/messages/actions",
                      Json{{"ids", {"msg_1"}},
                           {"action", "snooze"},
                           {"tagIds", Json::array()},
                           {"snoozedUntil", "2024-05-01T09:30:00.123Z"}}},
        OperationCase{"EmptyTrash", op([](auto& a) { return a.emptyTrash(); }), "POST",
                      "/messages/trash/empty", std::nullopt},
        OperationCase{"Send", op([](auto& a) { return a.send(composeInput()); }), "POST", "/outbox",
                      composeInput().toJson()},
        OperationCase{"ListOutbox", op([](auto& a) { return a.listOutbox(); }), "GET", "/outbox",
                      std::nullopt},
        OperationCase{"RetrySend", op([](auto& a) { return a.retrySend(u"out_1"_s); }), "POST",
                      "/outbox/out_1/retry", std::nullopt},
        OperationCase{
            "SaveDraftReplacing",
            op([](auto& a) { return a.saveDraft(composeInput(), u"msg_1"_s); }), "PUT", "/drafts",
            [] {
              Json body = composeInput().toJson();
              // The one difference from SaveDraft, whose expected body has no such member when no
              // draft is replaced.
              body["replaceDraftId"] = "msg_1";
              return body;
            }()},
        OperationCase{"SaveDraft", op([](auto& a) { return a.saveDraft(composeInput()); }), "PUT",
                      "/drafts", composeInput().toJson()},
        OperationCase{"SearchContacts", op([](auto& a) { return a.searchContacts(u"bo b"_s, 8); }),
                      "GET", "/contacts?q=bo+b&limit=8", std::nullopt},
        OperationCase{"ListRules", op([](auto& a) { return a.listRules(); }), "GET", "/rules",
                      std::nullopt},
        OperationCase{
            "CreateRule", op([](auto& a) {
              // "enabled" is no argument of the call, yet the body must carry it as true. The
              // missing account becomes null, and the actions not set are sent as false, not left
              // out.
              return a.createRule(
                  u"Bills"_s, std::nullopt, RuleMatch::any,
                  {RuleCondition{RuleField::subject, RuleOp::contains, u"invoice"_s}},
                  RuleActions{.addTagIds = {u"tag_1"_s}, .markRead = true}, 4);
            }),
            "POST", "/rules",
            Json{{"name", "Bills"},
                 {"enabled", true},
                 {"accountId", nullptr},
                 {"match", "any"},
                 {"conditions", {{{"field", "subject"}, {"op", "contains"}, {"value", "invoice"}}}},
                 {"actions",
                  {{"addTagIds", {"tag_1"}},
                   {"markRead", true},
                   {"flag", false},
                   {"pin", false},
                   {"archive", false}}},
                 {"sortOrder", 4}}},
        OperationCase{"DeleteRule", op([](auto& a) { return a.deleteRule(u"rul_1"_s); }), "DELETE",
                      "/rules/rul_1", std::nullopt},
        OperationCase{"ApplyRule", op([](auto& a) { return a.applyRule(u"rul_1"_s); }), "POST",
                      "/rules/rul_1/apply", std::nullopt},
        OperationCase{"GetVapidPublicKey", op([](auto& a) { return a.getVapidPublicKey(); }), "GET",
                      "/push/vapid", std::nullopt},
        OperationCase{"CreatePushSubscription", op([](auto& a) {
                        // The call names no type: the client itself has to add "unifiedpush". The
                        // three texts are the endpoint, "p256dh" and "auth", in this order.
                        return a.createPushSubscription(u"https://push/1"_s, u"k"_s, u"s"_s, true);
                      }),
                      "POST", "/push/subscriptions",
                      Json{{"type", "unifiedpush"},
                           {"endpoint", "https://push/1"},
                           {"p256dh", "k"},
                           {"auth", "s"},
                           {"temporary", true}}},
        OperationCase{"GetHealth", op([](auto& a) { return a.getHealth(); }), "GET", "/health",
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, UpdateRuleSendsTheRuleWithoutIdAndCreationTime) {
  auto api = client();
  QList<Rule> rules = await(api->listRules());
  // Relies on the rule stored by SetUp, since first() must not be called on an empty list.
  Rule rule = rules.first();
  rule.enabled = false;

  const Rule updated = await(api->updateRule(rule));

  // The id belongs in the path, while the body is compared with the rule's input form.
  EXPECT_EQ(lastRequest().target(), "/api/v1/rules/rul_1");
  EXPECT_EQ(lastRequest().body.toStdString(), rule.toInputJson().dump());
  // Read from the answer and not from the rule sent, so it shows that the server took the change.
  EXPECT_FALSE(updated.enabled);
}

TEST_F(Operations, CancelSendAnswersTheItemAndTheDraft) {
  auto api = client();
  // Sent here, not taken from the store, because the draft that comes back is compared with the
  // very input that was sent.
  const OutboxItem item = await(api->send(composeInput()));

  const CancelledSend cancelled = await(api->cancelSend(item.id));

  EXPECT_EQ(lastRequest().method, "DELETE");
  EXPECT_EQ(cancelled.item.status, OutboxStatus::cancelled);
  EXPECT_EQ(cancelled.draft, composeInput());
}

// One call for a known and an unknown message. The results follow the order of the ids, and a
// refusal is reported in its own result while the call as a whole succeeds.
TEST_F(Operations, ActionResultsCarryTheServersCopyOrItsRefusal) {
  const auto results = await(client()->performAction({u"msg_1"_s, u"gone"_s}, MessageAction::flag));
  ASSERT_EQ(results.size(), 2);
  EXPECT_TRUE(results[0].ok);
  // The server's copy is optional, so it must be there before its flag can be read.
  ASSERT_TRUE(results[0].message);
  EXPECT_TRUE(results[0].message->isFlagged);
  EXPECT_FALSE(results[1].ok);
}

TEST_F(Operations, AnUploadIsOneMultipartPartStreamedFromTheDevice) {
  auto file = std::make_shared<QBuffer>();
  // The length is given because the data begins with a zero byte, which would otherwise end it at
  // once. The last four bytes look like the start of a boundary line, so they show that the
  // content is not cut there.
  file->setData(QByteArray("\x00\x01 binary \r\n--", 14));
  file->open(QIODevice::ReadOnly);

  // The name holds a quotation mark and a line break, either of which would break the part's
  // header if sent as it is.
  const Upload upload = await(client()->upload(file, u"re\"port\r\n.pdf"_s, 14));

  const RecordedRequest& r = lastRequest();
  EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
  EXPECT_EQ(r.header("authorization"), QByteArray("Bearer ") + kToken);
  // Skips the 30 characters of the prefix checked above, which leaves the boundary alone.
  const QByteArray boundary = r.header("content-type").mid(30);
  const auto parts = parseMultipart(r.body, boundary);
  ASSERT_EQ(parts.size(), 1);
  EXPECT_EQ(parts[0].name, u"file");
  EXPECT_EQ(parts[0].filename, u"re\\\"port.pdf");  // escaped, no line break
  EXPECT_EQ(parts[0].contentType, u"application/octet-stream");
  EXPECT_EQ(parts[0].body, QByteArray("\x00\x01 binary \r\n--", 14));
  EXPECT_EQ(upload.size, 14);
}

TEST_F(Operations, AnUploadReportsTheFilesBytesAsTheyGoOut) {
  // 3 MiB, that is 3145728 bytes. The same number is the size of the data, the declared length and
  // the last progress value expected.
  constexpr qint64 kLength = 3 * 1024 * 1024;
  auto file = std::make_shared<QBuffer>();
  file->setData(QByteArray(kLength, 'x'));
  file->open(QIODevice::ReadOnly);
  auto control = std::make_shared<UploadControl>();
  QList<qint64> seen;
  // Holds a reference to the local list, so the upload has to be awaited before this test returns.
  control->onSent = [&seen](qint64 sent) { seen.append(sent); };

  const Upload upload = await(client()->upload(file, u"big.bin"_s, kLength, control));

  EXPECT_EQ(upload.size, kLength);
  // Guards the first() and last() below, which need at least one report.
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.last(), kLength);  // the multipart head and tail are not counted
  // Equal neighbours are allowed, but the count must not go back. Together with the last value
  // above and the first one below, this keeps every report between 0 and the file's length.
  EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
  EXPECT_GE(seen.first(), 0);
}

TEST_F(Operations, ACancelledUploadFailsAsCancelled) {
  auto file = std::make_shared<QBuffer>();
  file->setData("0123456789");
  file->open(QIODevice::ReadOnly);
  auto control = std::make_shared<UploadControl>();
  // Set before the upload starts, so that the server keeps back its answer and the upload is still
  // open when it is cancelled.
  auto answer = server.hold("POST", u"/uploads"_s);
  auto uploading = client()->upload(file, u"a.bin"_s, 10, control);
  // Waits until the request has reached the server. Cancelling sooner could test an upload that
  // has not started, which the next test does.
  ASSERT_TRUE(spinUntil([&] { return answer->held() == 1; }));

  control->cancel();

  EXPECT_THROW(await(uploading), CancelledError);
  // Lets go of the kept-back answer only after the client has given up, so the failure above
  // cannot be a late reaction to it.
  answer->release();
}

TEST_F(Operations, AnUploadCancelledBeforeItStartsSendsNothing) {
  auto file = std::make_shared<QBuffer>();
  file->setData("0123456789");
  file->open(QIODevice::ReadOnly);
  auto control = std::make_shared<UploadControl>();
  // Cancelled before the control is handed over, so the upload has to look at its state at the
  // start and not just wait for a later signal.
  control->cancel();

  EXPECT_THROW(await(client()->upload(file, u"a.bin"_s, 10, control)), CancelledError);
  // The exception alone would not show this: a request could have gone out and been dropped.
  EXPECT_TRUE(server.requestsTo("POST", u"/uploads"_s).isEmpty());
}

TEST_F(Operations, AStreamShorterThanItsLengthFailsTheUploadInsteadOfSendingLess) {
  auto file = std::make_shared<QBuffer>();
  file->setData("0123456789");
  file->open(QIODevice::ReadOnly);

  // The device holds 10 bytes and the call promises 20.
  const ApiException e = awaitApiError(client()->upload(file, u"a.bin"_s, 20));

  // Zero stands for a failure without an HTTP status, as there was no answer from the server.
  EXPECT_EQ(e.statusCode(), 0);
  EXPECT_TRUE(server.requestsTo("POST", u"/uploads"_s).isEmpty());
}

TEST_F(Operations, AMemberOfTheWrongTypeIsAJsonReadError) {
  // The three answers fail in different ways: a number sent as text, a member that is missing
  // altogether, and a text sent as a number. The ":id" in the second route stands for the rul_1
  // asked for below.
  server.script("POST", u"/messages/trash/empty"_s, FakeAnswer::json({{"purged", "3"}}));
  server.script("POST", u"/rules/:id/apply"_s, FakeAnswer::json(Json::object()));
  server.script("GET", u"/push/vapid"_s, FakeAnswer::json({{"publicKey", 1}}));
  auto api = client();
  EXPECT_THROW(await(api->emptyTrash()), JsonReadError);
  EXPECT_THROW(await(api->applyRule(u"rul_1"_s)), JsonReadError);
  EXPECT_THROW(await(api->getVapidPublicKey()), JsonReadError);
}

// A missing "items" member counts as no items, but an item that cannot be read is an error and is
// not skipped.
TEST_F(Operations, AListWithoutItemsIsEmptyAndABadItemFailsTheWholeList) {
  server.script("GET", u"/tags"_s, FakeAnswer::json(Json::object()));
  EXPECT_TRUE(await(client()->listTags()).isEmpty());
  // The second item is a bare number. The good tag before it must not come back as a shortened
  // list.
  server.script("GET", u"/tags"_s, FakeAnswer::json({{"items", {server.store().tags[0], 3}}}));
  EXPECT_THROW(await(client()->listTags()), JsonReadError);
}

TEST_F(Operations, SignInFromTheFakeServerGivesATokenThatItAccepts) {
  // Made without a token, so the login request must carry no authorization header.
  auto anonymous = client(std::nullopt);
  const AuthResult result =
      await(anonymous->login(u"ada"_s, u"correct horse"_s, u"d"_s, DevicePlatform::windows));
  // Has to come before the next call, which becomes the last request in its turn.
  EXPECT_FALSE(lastRequest().hasHeader("authorization"));
  EXPECT_EQ(result.user.username, u"ada");
  // Uses a new client with the token from the answer, and a call that needs no more than the
  // stored account.
  EXPECT_NO_THROW(await(client(result.token)->listAccounts()));
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// Five messages at three a page make pages of three and two. The second page is not the end by its
// size alone: it must also come without a cursor.
TEST_F(ApiFixture, TheFakeServerPagesAndFiltersListings) {
  for (int i = 0; i < 5; ++i) {
    // m1 and m3 belong to acc_odd, the other three to acc_even. The dates run from 1 to 5 May, and
    // the single digit after the zero holds for up to nine messages.
    server.store().messages.push_back(
        FakeStore::messageJson(QStringLiteral("m%1").arg(i),
                               {{"accountId", i % 2 ? "acc_odd" : "acc_even"},
                                {"date", "2024-05-0" + std::to_string(i + 1) + "T00:00:00.000Z"}}));
  }
  auto api = client();
  MessageQuery query;

  const auto first = await(api->listMessages(query, 3));
  ASSERT_EQ(first.items.size(), 3);
  EXPECT_EQ(first.items[0].id, u"m4");  // newest first
  ASSERT_TRUE(first.nextCursor);
  // The cursor is used with the same query that produced it.
  const auto second = await(api->listMessages(query, 3, first.nextCursor));
  EXPECT_EQ(second.items.size(), 2);
  EXPECT_EQ(second.nextCursor, std::nullopt);

  // A changed filter starts a new listing, so no cursor is passed. The limit is well above the two
  // matches, m1 and m3.
  query.accountIds = {u"acc_odd"_s};
  EXPECT_EQ(await(api->listMessages(query, 50)).items.size(), 2);
}

}  // namespace
}  // namespace qp::test
