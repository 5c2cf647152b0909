/*
 * Pins the JSON form of OutboxItem, ComposeInput, CancelledSend and Upload in both directions.
 * Valid records start from the text kItem or the value sampleInput(), pass through fromJson and
 * toJson, and are compared as records and as dumped text. Broken input is listed as a table of
 * BadOutbox values, where each entry runs one read that must throw a JsonReadError with an exact
 * key path and problem. The tests share constants and builders but no mutable state, so they can
 * run in any order.
 */
#include "core/models/outbox.h"

#include "record_checks.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using testing::expectReadError;
using testing::expectRoundTrip;
using testing::parse;
using Problem = JsonReadError::Problem;

// Holds a null "bcc" next to an empty "cc" on purpose: both must read as an empty list, and the
// writer must turn the null into []. Text written from this item therefore differs from this
// literal in that one value.
constexpr std::string_view kItem = R"({
  "id": "o1", "accountId": "a1", "status": "failed", "sendAt": "2024-05-01T09:30:00.000Z",
  "sentAt": null, "error": "550 mailbox unavailable",
  "to": [{"name": "Ann", "email": "ann@example.com"}], "cc": [], "bcc": null,
  "subject": "Plans", "createdAt": "2024-05-01T09:29:50.000Z"
})";

// Leaves sendAt, draftId, bodyHtml and forwardOfId unset, so a round trip of this value covers
// their null form. The cc address has no name, which covers an absent name inside a nested record.
ComposeInput sampleInput() {
  return ComposeInput{
      .accountId = u"a1"_qs,
      .to = {Address{u"Ann"_qs, u"ann@example.com"_qs}},
      .cc = {Address{std::nullopt, u"cc@example.com"_qs}},
      .bcc = {},
      .subject = u"Plans"_qs,
      .bodyText = u"Hello"_qs,
      .inReplyToId = u"m7"_qs,
      .attachmentIds = {u"up1"_qs, u"up2"_qs},
  };
}

TEST(OutboxItemTest, ReadsEveryField) {
  const OutboxItem item = OutboxItem::fromJson(parse(kItem));
  EXPECT_EQ(item.status, OutboxStatus::failed);
  // 1714555800000 ms is 2024-05-01T09:30:00.000Z, the "sendAt" text of kItem.
  EXPECT_EQ(item.sendAt, Timestamp::fromMSecsSinceEpoch(1714555800000));
  EXPECT_EQ(item.sentAt, std::nullopt);
  EXPECT_EQ(item.error, u"550 mailbox unavailable"_qs);
  EXPECT_EQ(item.to, (QList<Address>{{u"Ann"_qs, u"ann@example.com"_qs}}));
  EXPECT_TRUE(item.bcc.isEmpty());
  // The round trip compares the record with what its own output reads back as, not with kItem, so
  // the null "bcc" that comes out as [] does not disturb it.
  expectRoundTrip(item);
}

TEST(OutboxItemTest, StatusByName) {
  // Status names match exactly, including case: "sent" is known while "SENT" is not. A name
  // outside the set gives OutboxStatus::unknown instead of an error, so one unfamiliar status does
  // not lose the whole item. The name "failed" is covered by kItem itself.
  const std::pair<const char*, OutboxStatus> cases[] = {
      {"scheduled", OutboxStatus::scheduled}, {"sending", OutboxStatus::sending},
      {"sent", OutboxStatus::sent},           {"cancelled", OutboxStatus::cancelled},
      {"queued", OutboxStatus::unknown},      {"SENT", OutboxStatus::unknown},
  };
  for (const auto& [text, status] : cases) {
    Json json = parse(kItem);
    json["status"] = text;
    EXPECT_EQ(OutboxItem::fromJson(json).status, status) << text;
  }
  // An absent status is treated like an unfamiliar one, in contrast to an absent sendAt, subject
  // or createdAt, which make the read throw.
  Json json = parse(kItem);
  json.erase("status");
  EXPECT_EQ(OutboxItem::fromJson(json).status, OutboxStatus::unknown);
}

TEST(OutboxItemTest, WritesAllKeysInOrder) {
  // Comparing the dumped text instead of the Json values makes key order part of the check, and
  // shows that an unset sentAt is written as null rather than left out.
  EXPECT_EQ(OutboxItem::fromJson(parse(kItem)).toJson().dump(),
            R"({"id":"o1","accountId":"a1","status":"failed","sendAt":"2024-05-01T09:30:00.000Z",)"
            R"("sentAt":null,"error":"550 mailbox unavailable",)"
            R"("to":[{"name":"Ann","email":"ann@example.com"}],"cc":[],"bcc":[],)"
            R"("subject":"Plans","createdAt":"2024-05-01T09:29:50.000Z"})");
}

TEST(ComposeInputTest, RoundTrips) {
  expectRoundTrip(sampleInput());
  ComposeInput scheduled = sampleInput();
  // The 123 ms part matters: a writer that dropped milliseconds would give back ...800000 and the
  // records would no longer be equal.
  scheduled.sendAt = Timestamp::fromMSecsSinceEpoch(1714555800123);
  scheduled.draftId = u"d1"_qs;
  scheduled.includeOriginalAttachments = true;
  scheduled.bodyHtml = u"<p>Hello</p>"_qs;
  expectRoundTrip(scheduled);
}

TEST(ComposeInputTest, DefaultsWhenOptionalKeysAreAbsent) {
  // The subject is present but empty, which is accepted; a subject that is absent is an error, as
  // the cancel_draft_without_subject case shows for a nested draft.
  const ComposeInput input = ComposeInput::fromJson(parse(R"({"accountId":"a1","subject":""})"));
  EXPECT_FALSE(input.includeOriginalAttachments);
  EXPECT_TRUE(input.attachmentIds.isEmpty());
  EXPECT_TRUE(input.to.isEmpty());
  EXPECT_EQ(input.sendAt, std::nullopt);
  // Defaults are written out in full: null for unset texts and times, [] for lists and false for
  // the flag. A reader of this JSON finds the same keys whatever was set.
  EXPECT_EQ(input.toJson().dump(),
            R"({"accountId":"a1","to":[],"cc":[],"bcc":[],"subject":"","bodyText":null,)"
            R"("bodyHtml":null,"inReplyToId":null,"forwardOfId":null,)"
            R"("includeOriginalAttachments":false,"attachmentIds":[],"draftId":null,)"
            R"("sendAt":null})");
}

TEST(ComposeInputTest, ScheduledTimeIsWrittenInUtcWithMilliseconds) {
  ComposeInput input = sampleInput();
  // 11:30 at +02:00 is 09:30 in UTC, and the microseconds .123456 are cut to .123. The dereference
  // relies on the text being a valid date.
  input.sendAt = *json::parseDateText("2024-05-01T11:30:00.123456+02:00");
  EXPECT_EQ(input.toJson().at("sendAt"), "2024-05-01T09:30:00.123Z");
}

TEST(ComposeInputTest, CopyWithChangesAccountAndKeepsTheRest) {
  const ComposeInput input = sampleInput();
  const ComposeInput moved = input.copyWith({.accountId = u"a2"_qs});
  EXPECT_EQ(moved.accountId, u"a2");
  EXPECT_EQ(moved.subject, u"Plans");
  // Changing the account back and comparing whole records checks all the other fields at once,
  // without naming them.
  EXPECT_EQ(moved.copyWith({.accountId = u"a1"_qs}), input);
  const ComposeInput retitled =
      input.copyWith({.accountId = u"a2"_qs, .subject = u"unsubscribe"_qs});
  EXPECT_EQ(retitled.subject, u"unsubscribe");
  EXPECT_EQ(retitled.to, input.to);
  EXPECT_EQ(retitled.attachmentIds, input.attachmentIds);
}

TEST(CancelledSendTest, RoundTripsWithNestedRecords) {
  const CancelledSend cancelled{OutboxItem::fromJson(parse(kItem)), sampleInput()};
  expectRoundTrip(cancelled);
  const Json json = cancelled.toJson();
  // The nested records must use the same form as when written alone, so a change to OutboxItem or
  // ComposeInput output carries over to CancelledSend.
  EXPECT_EQ(json.at("item"), cancelled.item.toJson());
  EXPECT_EQ(json.at("draft"), cancelled.draft.toJson());
}

TEST(UploadTest, RoundTripsLargeSizes) {
  // 5,000,000,000 is above 4,294,967,295, the largest unsigned 32-bit value, so a size narrowed to
  // 32 bits anywhere on the way would fail here.
  const Upload upload{u"up1"_qs, u"report.pdf"_qs, u"application/pdf"_qs, 5'000'000'000};
  expectRoundTrip(upload);
  EXPECT_EQ(upload.toJson().dump(),
            R"({"id":"up1","filename":"report.pdf","mimeType":"application/pdf",)"
            R"("size":5000000000})");
}

// One failing read. The text in what becomes the test name unchanged, so it must be unique and
// hold just letters, digits and underscores. The key is the full path from the outermost record,
// such as "to[0].email".
struct BadOutbox {
  const char* what;
  std::function<void()> read;
  std::string key;
  Problem problem;
};

class OutboxReadErrorTest : public ::testing::TestWithParam<BadOutbox> {};

TEST_P(OutboxReadErrorTest, FailsAsAWhole) {
  expectReadError(GetParam().read, GetParam().key, GetParam().problem);
}

// Parses a fresh copy for each call, so a case carries a single defect. Erasing a key that kItem
// lacks would leave the item valid, and expectReadError would then report that the read succeeded.
Json itemWithout(const char* key) {
  Json json = parse(kItem);
  json.erase(key);
  return json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutboxReadErrorTest,
    ::testing::Values(
        BadOutbox{"item_without_sendAt", [] { OutboxItem::fromJson(itemWithout("sendAt")); },
                  "sendAt", Problem::missing},
        BadOutbox{"item_without_subject", [] { OutboxItem::fromJson(itemWithout("subject")); },
                  "subject", Problem::missing},
        BadOutbox{"item_without_createdAt", [] { OutboxItem::fromJson(itemWithout("createdAt")); },
                  "createdAt", Problem::missing},
        BadOutbox{"item_recipient_without_email",
                  [] {
                    Json json = parse(kItem);
                    // The recipient keeps its name, so the missing email is the sole defect, and
                    // the zero-based list index has to appear in the path.
                    json["to"][0].erase("email");
                    OutboxItem::fromJson(json);
                  },
                  "to[0].email", Problem::missing},
        BadOutbox{"cancel_without_draft",
                  [] {
                    CancelledSend::fromJson(Json{{"item", parse(kItem)}});
                  },
                  "draft", Problem::missing},
        BadOutbox{
            "cancel_without_item",
            [] {
              // An accountId and a subject are enough for a valid draft, so the missing item is
              // the one thing that can fail.
              CancelledSend::fromJson(Json{{"draft", Json{{"accountId", "a"}, {"subject", "s"}}}});
            },
            "item", Problem::missing},
        BadOutbox{"cancel_draft_without_subject",
                  [] {
                    // The nested reader misses "subject", and the outer record must put "draft."
                    // in front of it.
                    CancelledSend::fromJson(
                        Json{{"item", parse(kItem)}, {"draft", Json{{"accountId", "a"}}}});
                  },
                  "draft.subject", Problem::missing},
        BadOutbox{"input_attachment_id_number",
                  [] {
                    // The first id is valid and the second is a number, so the path must name
                    // index 1 and not just the list.
                    ComposeInput::fromJson(
                        parse(R"({"accountId":"a","subject":"s","attachmentIds":["x",1]})"));
                  },
                  "attachmentIds[1]", Problem::wrongType},
        BadOutbox{"input_flag_as_text",
                  [] {
                    // Text is not converted to a boolean: the flag may be absent, but if present
                    // it must have the right type.
                    ComposeInput::fromJson(parse(
                        R"({"accountId":"a","subject":"s","includeOriginalAttachments":"yes"})"));
                  },
                  "includeOriginalAttachments", Problem::wrongType},
        BadOutbox{"upload_without_size",
                  [] { Upload::fromJson(parse(R"({"id":"u","filename":"f","mimeType":"m"})")); },
                  "size", Problem::missing},
        BadOutbox{"upload_size_fraction",
                  [] {
                    Upload::fromJson(
                        parse(R"({"id":"u","filename":"f","mimeType":"m","size":1.5})"));
                  },
                  "size", Problem::wrongType}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qp
