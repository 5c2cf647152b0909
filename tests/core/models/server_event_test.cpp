/*
 * Pins how a server frame, an object with "type" and "data", becomes a ServerEvent of the matching
 * kind. Sample records are written to JSON, wrapped by frame(), read back through read() and then
 * compared with the original through as<...>(). Further tests cover which events are shared
 * objects, how unfamiliar types are tolerated, and how events are made locally without a frame.
 * The closing table lists frames that must be refused, with the exact path of the offending member
 * counted from the top of the frame.
 */
#include "core/models/server_event.h"

#include "message_fixture.h"
#include "record_checks.h"

#include <gtest/gtest.h>
#include <functional>

namespace qp {
namespace {

using testing::expectReadError;
using testing::kNow;
using testing::message;
using testing::parse;
using Kind = ServerEvent::Kind;
using Problem = JsonReadError::Problem;

// 2024-01-01T00:00:00Z in milliseconds, fixed so that the sample records compare equal each time
// they are built.
const Timestamp kCreated = Timestamp::fromMSecsSinceEpoch(1704067200000);

// Fills the nested server settings and the sync progress as well, so the comparison after reading
// covers the deeper levels and not just the top-level fields.
Account sampleAccount() {
  return Account{
      .id = u"a1"_qs,
      .provider = MailProvider::gmail,
      .email = u"ann@example.com"_qs,
      .label = u"Work"_qs,
      .color = u"#4A6FA5"_qs,
      .sortOrder = 1,
      .authType = AuthType::oauth2,
      .imap = {u"imap.example.com"_qs, 993, Security::tls, u"ann"_qs},
      .smtp = {u"smtp.example.com"_qs, 587, Security::starttls, u"ann"_qs},
      .status = AccountStatus::reauthRequired,
      .syncProgress = SyncProgress{u"fetch"_qs, 3, 10},
      .createdAt = kCreated,
  };
}

Tag sampleTag() {
  return Tag{u"t1"_qs, u"Receipts"_qs, u"#00AA00"_qs, 2, kCreated};
}

// The values are given by position, so reordering the fields of Settings changes what this sample
// means; the two neighbouring numbers would swap without a compile error.
Settings sampleSettings() {
  return Settings{30, 10, true, u"a1"_qs, false};
}

// Leaves sentAt, error, cc and bcc unset and gives the recipient no name, so the event test also
// passes absent values through the nested item.
OutboxItem sampleItem() {
  return OutboxItem{.id = u"o1"_qs,
                    .accountId = u"a1"_qs,
                    .status = OutboxStatus::scheduled,
                    .sendAt = kNow,
                    .to = {Address{std::nullopt, u"bob@example.com"_qs}},
                    .subject = u"Hi"_qs,
                    .createdAt = kNow.addSecs(-5)};
}

MessageSummary sampleMessage() {
  return message(u"m1"_qs, [](MessageSummary& m) {
    // Sets a tag list and a snooze time on top of the fixture message, so that these two must also
    // survive the trip through JSON.
    m.tagIds = {u"t1"_qs};
    m.snoozedUntil = kNow.addSecs(60);
  });
}

ServerEventPtr read(const Json& frame) {
  return ServerEvent::fromJson(frame);
}

// Puts a "data" member in the frame even when the value is null. Tests that need the member to be
// absent build the Json object directly instead.
Json frame(std::string_view type, Json data) {
  return Json{{"type", std::string(type)}, {"data", std::move(data)}};
}

// One row per frame type. The check runs after the kind has been compared and looks at the event's
// contents; kinds with nothing to compare pass an empty function.
struct KindCase {
  const char* type;
  Json data;
  Kind kind;
  std::function<void(const ServerEvent&)> check;
};

TEST(ServerEventTest, ReadsEveryKind) {
  // Braces turn into JSON by their shape: a list of pairs that start with a text becomes an
  // object, while {"m1", "m2"} becomes an array. The last two rows show that "pong" accepts null
  // data and that a type nobody knows gives Kind::unknown. A new kind needs a row here, as the
  // loop tests just what is listed.
  const KindCase cases[] = {
      {"hello", {{"serverVersion", "1.4.0"}}, Kind::hello, [](const auto&) {}},
      {"message.created",
       {{"message", sampleMessage().toJson()}},
       Kind::messageCreated,
       [](const ServerEvent& e) {
         EXPECT_EQ(e.as<MessageCreatedEvent>()->message, sampleMessage());
       }},
      {"message.updated",
       {{"message", sampleMessage().toJson()}},
       Kind::messageUpdated,
       [](const ServerEvent& e) {
         EXPECT_EQ(e.as<MessageUpdatedEvent>()->message, sampleMessage());
       }},
      {"message.deleted",
       {{"id", "m1"}},
       Kind::messageDeleted,
       [](const ServerEvent& e) { EXPECT_EQ(e.as<MessageDeletedEvent>()->id, u"m1"); }},
      {"messages.changed",
       {{"ids", {"m1", "m2"}}},
       Kind::messagesChanged,
       [](const ServerEvent& e) {
         EXPECT_EQ(e.as<MessagesChangedEvent>()->ids, (QStringList{u"m1"_qs, u"m2"_qs}));
       }},
      {"counts.changed", Json::object(), Kind::countsChanged, [](const auto&) {}},
      {"account.created",
       {{"account", sampleAccount().toJson()}},
       Kind::accountCreated,
       [](const ServerEvent& e) {
         EXPECT_EQ(e.as<AccountCreatedEvent>()->account, sampleAccount());
       }},
      {"account.updated",
       {{"account", sampleAccount().toJson()}},
       Kind::accountUpdated,
       [](const ServerEvent& e) {
         EXPECT_EQ(e.as<AccountUpdatedEvent>()->account, sampleAccount());
       }},
      {"account.deleted",
       {{"id", "a1"}},
       Kind::accountDeleted,
       [](const ServerEvent& e) { EXPECT_EQ(e.as<AccountDeletedEvent>()->id, u"a1"); }},
      {"tag.created",
       {{"tag", sampleTag().toJson()}},
       Kind::tagCreated,
       [](const ServerEvent& e) { EXPECT_EQ(e.as<TagCreatedEvent>()->tag, sampleTag()); }},
      {"tag.updated",
       {{"tag", sampleTag().toJson()}},
       Kind::tagUpdated,
       [](const ServerEvent& e) { EXPECT_EQ(e.as<TagUpdatedEvent>()->tag, sampleTag()); }},
      {"tag.deleted",
       {{"id", "t1"}},
       Kind::tagDeleted,
       [](const ServerEvent& e) { EXPECT_EQ(e.as<TagDeletedEvent>()->id, u"t1"); }},
      {"outbox.updated",
       {{"item", sampleItem().toJson()}},
       Kind::outboxUpdated,
       [](const ServerEvent& e) { EXPECT_EQ(e.as<OutboxUpdatedEvent>()->item, sampleItem()); }},
      {"settings.updated",
       {{"settings", sampleSettings().toJson()}},
       Kind::settingsUpdated,
       [](const ServerEvent& e) {
         EXPECT_EQ(e.as<SettingsUpdatedEvent>()->settings, sampleSettings());
       }},
      {"pong", nullptr, Kind::pong, [](const auto&) {}},
      {"tag.merged", {{"from", "t1"}, {"into", "t2"}}, Kind::unknown, [](const auto&) {}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.type);
    const ServerEventPtr event = read(frame(c.type, c.data));
    // An ASSERT, since the lines below dereference the pointer.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind(), c.kind);
    // Checked for each row, so isPong() must be false for the other kinds as well as true for
    // pong.
    EXPECT_EQ(event->isPong(), c.kind == Kind::pong);
    c.check(*event);
  }
}

TEST(ServerEventTest, KindsWithoutFieldsAreSharedValues) {
  // Compares pointers, not contents: each such kind has one shared object that the reader returns
  // again. Unexpected members such as "views" are ignored, and the next line shows that "data" may
  // be absent.
  EXPECT_EQ(read(frame("counts.changed", {{"views", 3}})), ServerEvent::countsChanged());
  EXPECT_EQ(read(Json{{"type", "counts.changed"}}), ServerEvent::countsChanged());
  EXPECT_EQ(read(frame("pong", Json::object())), ServerEvent::pong());
  EXPECT_EQ(ServerEvent::reconnected(), ServerEvent::reconnected());
  EXPECT_EQ(ServerEvent::reconnected()->kind(), Kind::reconnected);
  // Sharing is per kind, so two kinds without fields are still told apart by pointer.
  EXPECT_NE(ServerEvent::reconnected(), ServerEvent::pong());
}

TEST(ServerEventTest, OtherKindsAreNewEachTime) {
  const Json unknown = frame("future.kind", Json::object());
  // Two reads of the same frame give two objects, even for an unknown type. Pointer equality
  // therefore says nothing about whether events of these kinds have equal contents.
  EXPECT_NE(read(unknown), read(unknown));
  const Json deleted = frame("message.deleted", {{"id", "m1"}});
  EXPECT_NE(read(deleted), read(deleted));
}

TEST(ServerEventTest, UnknownTypes) {
  // Type names match exactly: another case or a trailing space makes them unknown. "reconnected"
  // is here because that kind comes from ServerEvent::reconnected() and cannot be produced by a
  // frame.
  for (const char* type : {"Message.Created", "message.created ", "reconnected", "ping", ""}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(read(frame(type, Json::object()))->kind(), Kind::unknown);
  }
  // Whatever members its data holds, even ones that would fail a known kind.
  EXPECT_EQ(read(frame("future", {{"message", 5}, {"id", nullptr}}))->kind(), Kind::unknown);
  // An unknown type needs no data and may carry extra top-level members. This keeps frames of
  // future kinds readable.
  EXPECT_EQ(read(Json{{"type", "future"}})->kind(), Kind::unknown);
  EXPECT_EQ(read(Json{{"type", "future"}, {"extra", true}})->kind(), Kind::unknown);
}

TEST(ServerEventTest, MessagesChangedWithoutIdsHasNone) {
  // An absent list and a null list both read as empty, unlike the id of a deletion, whose absence
  // fails the frame.
  for (const Json& data : {Json::object(), Json{{"ids", nullptr}}}) {
    const ServerEventPtr event = read(frame("messages.changed", data));
    // Asserted first because the next line dereferences the result of as<...>(), which is empty
    // for another kind.
    ASSERT_TRUE(event->as<MessagesChangedEvent>());
    EXPECT_TRUE(event->as<MessagesChangedEvent>()->ids.isEmpty());
  }
}

TEST(ServerEventTest, AsAnswersOnlyItsOwnKind) {
  const ServerEventPtr event = read(frame("tag.deleted", {{"id", "t1"}}));
  EXPECT_TRUE(event->as<TagDeletedEvent>());
  // These deletion events each carry an id, yet as<...>() must go by the kind and not by the
  // similar shape.
  EXPECT_FALSE(event->as<AccountDeletedEvent>());
  EXPECT_FALSE(event->as<MessageDeletedEvent>());
  EXPECT_FALSE(ServerEvent::pong()->as<ReconnectedEvent>());
}

TEST(ServerEventTest, LocalEventsAreMadeDirectly) {
  // Code inside the program can build an event without JSON; its kind comes from the class, so
  // receivers handle it like one read from a frame.
  const ServerEventPtr event = std::make_shared<const MessageUpdatedEvent>(sampleMessage());
  EXPECT_EQ(event->kind(), Kind::messageUpdated);
  EXPECT_EQ(event->as<MessageUpdatedEvent>()->message, sampleMessage());
}

TEST(ServerEventTest, DiagnosticText) {
  EXPECT_EQ(read(frame("message.deleted", {{"id", "m1"}}))->toString(),
            u"MessageDeletedEvent(id: m1)");
  // Lists are shown in brackets with a comma and a space between elements, and texts are not
  // quoted.
  EXPECT_EQ(read(frame("messages.changed", {{"ids", {"a", "b"}}}))->toString(),
            u"MessagesChangedEvent(ids: [a, b])");
  EXPECT_EQ(ServerEvent::reconnected()->toString(), u"ReconnectedEvent()");
  // Compares just the beginning, enough to show that the nested tag is printed in its own text
  // form.
  EXPECT_TRUE(read(frame("tag.created", {{"tag", sampleTag().toJson()}}))
                  ->toString()
                  .startsWith(u"TagCreatedEvent(tag: Tag(id: t1"));
}

// One frame that must be refused. It is stored as a function, so the JSON is built when its test
// runs. An empty key stands for the frame itself, and what is used unchanged as the test name.
struct BadFrame {
  const char* what;
  std::function<Json()> frame;
  std::string key;
  Problem problem;
};

class ServerEventReadErrorTest : public ::testing::TestWithParam<BadFrame> {};

TEST_P(ServerEventReadErrorTest, FailsTheFrame) {
  // Built outside expectReadError, so an exception thrown while making the frame cannot pass for
  // the expected read failure.
  const Json json = GetParam().frame();
  expectReadError([&] { ServerEvent::fromJson(json); }, GetParam().key, GetParam().problem);
}

// The shape of "data" is checked for all types, even unknown ones and those without fields: an
// array, text or number there is a wrong type, although null or absent data is accepted for pong.
// The path grows with depth, from "type" to "data.message.subject".
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerEventReadErrorTest,
    ::testing::Values(
        BadFrame{"not_an_object", [] { return Json::array({"hello"}); }, "", Problem::wrongType},
        BadFrame{"no_type",
                 [] {
                   return Json{{"data", Json::object()}};
                 },
                 "type", Problem::missing},
        BadFrame{"type_null",
                 [] {
                   // A null type is reported as missing, the same as no type at all, while a
                   // number is a wrong type.
                   return Json{{"type", nullptr}};
                 },
                 "type", Problem::missing},
        BadFrame{"type_number",
                 [] {
                   return Json{{"type", 3}};
                 },
                 "type", Problem::wrongType},
        BadFrame{"data_array_unknown_type", [] { return frame("future", Json::array()); }, "data",
                 Problem::wrongType},
        BadFrame{"data_text_pong", [] { return frame("pong", "x"); }, "data", Problem::wrongType},
        BadFrame{"data_number_counts", [] { return frame("counts.changed", 1); }, "data",
                 Problem::wrongType},
        BadFrame{"data_array_deleted", [] { return frame("message.deleted", {"m1"}); }, "data",
                 Problem::wrongType},
        BadFrame{"deleted_without_id",
                 [] {
                   // The data is a valid object with an unrelated member, so the failure must come
                   // from the absent id.
                   return frame("message.deleted", {{"x", 1}});
                 },
                 "data.id", Problem::missing},
        BadFrame{"deleted_without_data",
                 [] {
                   // Without data the error names "data.id" and not "data": absent data acts as an
                   // empty object, and the first required member is what fails.
                   return Json{{"type", "message.deleted"}};
                 },
                 "data.id", Problem::missing},
        BadFrame{"account_deleted_id_number",
                 [] {
                   return frame("account.deleted", {{"id", 7}});
                 },
                 "data.id", Problem::wrongType},
        BadFrame{"hello_without_version", [] { return frame("hello", Json::object()); },
                 "data.serverVersion", Problem::missing},
        BadFrame{"hello_version_number",
                 [] {
                   // The version is required and must be text, even though the hello row in
                   // ReadsEveryKind does not look at its value.
                   return frame("hello", {{"serverVersion", 1}});
                 },
                 "data.serverVersion", Problem::wrongType},
        BadFrame{"created_message_invalid",
                 [] {
                   // Starts from a message known to read well and removes one member, so the error
                   // can come from nowhere else.
                   Json m = sampleMessage().toJson();
                   m.erase("subject");
                   return frame("message.created", {{"message", m}});
                 },
                 "data.message.subject", Problem::missing},
        BadFrame{"updated_message_text",
                 [] {
                   return frame("message.updated", {{"message", "m1"}});
                 },
                 "data.message", Problem::wrongType},
        BadFrame{"changed_ids_number",
                 [] {
                   // The first id is valid, so the reader has to go on to the second and report
                   // index 1.
                   return frame("messages.changed", {{"ids", {"m1", 2}}});
                 },
                 "data.ids[1]", Problem::wrongType},
        BadFrame{"account_without_record", [] { return frame("account.updated", Json::object()); },
                 "data.account", Problem::missing},
        BadFrame{"tag_bad_sort_order",
                 [] {
                   Json t = sampleTag().toJson();
                   // The rest of the tag stays valid; a fraction is refused here just as it is for
                   // a rule's sortOrder.
                   t["sortOrder"] = 1.5;
                   return frame("tag.created", {{"tag", t}});
                 },
                 "data.tag.sortOrder", Problem::wrongType},
        BadFrame{"outbox_without_item",
                 [] {
                   return frame("outbox.updated", {{"x", 1}});
                 },
                 "data.item", Problem::missing},
        BadFrame{"settings_incomplete",
                 [] {
                   // undoSendSeconds is present and accepted, so the error must name
                   // trashRetentionDays. Partial settings are refused instead of being filled with
                   // defaults.
                   return frame("settings.updated", {{"settings", {{"undoSendSeconds", 5}}}});
                 },
                 "data.settings.trashRetentionDays", Problem::missing}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qp
