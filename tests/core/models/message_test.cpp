/*
 * Checks how messages, addresses, attachments and unsubscribe data are read from JSON, written
 * back, copied, compared and printed. Two full sample objects are the base; most cases change or
 * erase one key in a fresh copy and look at the effect. Reading is lenient in some places, such as
 * absent lists, blank attachment names or an unknown location, and strict elsewhere, where it
 * throws a JsonReadError with the path of the bad value. Round trips through toJson compare key
 * order as well as values.
 */
#include "core/models/message.h"

#include "record_checks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using Problem = JsonReadError::Problem;
using testing::changed;
using testing::erased;
using testing::keysOf;

// The keys stand in the order in which toJson writes them, because the write test compares the two
// key lists; a new field must go in at the same place. Each call parses anew, so callers may alter
// the result freely.
Json summaryJson() {
  return Json::parse(R"({
    "id": "m1", "accountId": "a1", "threadId": "t1", "subject": "Lunch?", "snippet": "Are you",
    "from": {"name": "Ann", "email": "ann@example.com"},
    "to": [{"name": null, "email": "bob@example.com"}], "cc": [],
    "date": "2024-05-01T09:30:00.123Z", "receivedAt": "2024-05-01T09:31:00Z",
    "location": "inbox", "isRead": false, "isFlagged": true, "isPinned": false,
    "isAnswered": false, "hasAttachments": true, "tagIds": ["work", "home"],
    "snoozedUntil": null, "deletedAt": null, "purgeAt": null, "threadCount": 3
  })");
}

// Adds the detail keys to the summary object at the same level, after the summary's own. None of
// them repeats a summary key, so update adds and replaces nothing.
Json detailJson() {
  Json j = summaryJson();
  j.update(Json::parse(R"({
    "bcc": [{"email": "c@example.com"}], "replyTo": [],
    "messageIdHeader": "<x@y>", "inReplyTo": null, "references": ["<a@b>"],
    "bodyText": "Are you free?", "bodyHtml": null,
    "hasRemoteImages": true, "remoteImagesBlocked": true,
    "attachments": [{"id": "f1", "filename": "menu.pdf", "mimeType": "application/pdf",
                     "size": 2048, "inline": false, "contentId": null}],
    "unsubscribe": {"url": "https://example.com/u", "mailto": null, "oneClick": true},
    "restoreLocation": "inbox"
  })"));
  return j;
}

// --- MessageSummary ---

TEST(MessageSummary, ReadsEveryField) {
  const MessageSummary m = MessageSummary::fromJson(summaryJson());
  EXPECT_EQ(m.id, u"m1"_s);
  EXPECT_EQ(m.from, (Address{u"Ann"_s, u"ann@example.com"_s}));
  // ASSERT stops here if the list has another size, so the next line can't index past its end.
  ASSERT_EQ(m.to.size(), 1);
  // A null name reads as no name, which is different from an empty one.
  EXPECT_EQ(m.to[0].name, std::nullopt);
  // 09:30:00 on that day is 1714555800 seconds since the epoch; the .123 adds 123000 microseconds,
  // so the fraction is kept.
  EXPECT_EQ(m.date.microsSinceEpoch(), 1714555800123000LL);
  EXPECT_EQ(m.location, Location::inbox);
  EXPECT_TRUE(m.isFlagged);
  EXPECT_TRUE(m.hasAttachments);
  EXPECT_EQ(m.tagIds, (QStringList{u"work"_s, u"home"_s}));
  EXPECT_EQ(m.threadCount, 3);
}

TEST(MessageSummary, WritesKeysInOrderAndReadsBackEqual) {
  const MessageSummary m = MessageSummary::fromJson(summaryJson());
  const Json written = m.toJson();
  // Compares the keys in order, so a moved key fails as well as a missing one.
  EXPECT_EQ(keysOf(written), keysOf(summaryJson()));
  EXPECT_EQ(written["date"], "2024-05-01T09:30:00.123Z");
  // An unset optional is written as a null value and its key is kept.
  EXPECT_TRUE(written["snoozedUntil"].is_null());
  EXPECT_EQ(MessageSummary::fromJson(written), m);
}

// These seven keys may be absent without making the message unreadable, unlike subject or
// receivedAt in the failure table below.
TEST(MessageSummary, AbsentOptionalsAndListsReadAsNoneAndEmpty) {
  Json j = summaryJson();
  for (const char* key : {"from", "to", "cc", "tagIds", "snoozedUntil", "deletedAt", "purgeAt"})
    j.erase(key);
  const MessageSummary m = MessageSummary::fromJson(j);
  EXPECT_EQ(m.from, std::nullopt);
  EXPECT_TRUE(m.to.isEmpty());
  EXPECT_TRUE(m.tagIds.isEmpty());
  EXPECT_EQ(m.purgeAt, std::nullopt);
}

// An unknown word, an absent key and a value of the wrong type all end up as archive, so location
// does not throw where the other required fields would.
TEST(MessageSummary, UnknownOrMissingLocationReadsAsArchive) {
  EXPECT_EQ(MessageSummary::fromJson(changed(summaryJson(), "location", "spam")).location,
            Location::archive);
  EXPECT_EQ(MessageSummary::fromJson(erased(summaryJson(), "location")).location,
            Location::archive);
  EXPECT_EQ(MessageSummary::fromJson(changed(summaryJson(), "location", 4)).location,
            Location::archive);
}

struct BadSummary {
  const char* name;
  Json json;
  // Path to the bad value from the top of the object, with a dot for a nested key and a zero-based
  // index for a list, as in from.email or to[1].
  std::string key;
  Problem problem;
};

class MessageSummaryFailure : public ::testing::TestWithParam<BadSummary> {};

// One bad field, however deep, must stop the whole read; no partly filled message comes back.
TEST_P(MessageSummaryFailure, MakesTheWholeMessageUnreadable) {
  try {
    MessageSummary::fromJson(GetParam().json);
    // Reached only when nothing was thrown, so a bad value that is accepted counts as a failure.
    FAIL() << "read";
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.key(), GetParam().key);
    EXPECT_EQ(e.problem(), GetParam().problem);
  }
}

// Null in a required field counts as missing, not as a wrong type. Values are not converted: the
// text "false" is no boolean, and 3.0 is refused as a count because it is a JSON float, whole or
// not. An optional field may be absent but not malformed, so purgeAt as 0 still fails. In the
// recipient row the first address is valid without a name, so the error points at to[1].
INSTANTIATE_TEST_SUITE_P(
    Table, MessageSummaryFailure,
    ::testing::Values(
        BadSummary{"noSubject", erased(summaryJson(), "subject"), "subject", Problem::missing},
        BadSummary{"noSnippet", erased(summaryJson(), "snippet"), "snippet", Problem::missing},
        BadSummary{"noThreadCount", erased(summaryJson(), "threadCount"), "threadCount",
                   Problem::missing},
        BadSummary{"fractionalThreadCount", changed(summaryJson(), "threadCount", 3.0),
                   "threadCount", Problem::wrongType},
        BadSummary{"idNull", changed(summaryJson(), "id", nullptr), "id", Problem::missing},
        BadSummary{"isReadText", changed(summaryJson(), "isRead", "false"), "isRead",
                   Problem::wrongType},
        BadSummary{"fromText", changed(summaryJson(), "from", "ann@example.com"), "from",
                   Problem::wrongType},
        BadSummary{"fromWithoutEmail", changed(summaryJson(), "from", Json::object()), "from.email",
                   Problem::missing},
        BadSummary{"secondRecipientNumber",
                   changed(summaryJson(), "to", Json::parse(R"([{"email":"a@b"}, 7])")), "to[1]",
                   Problem::wrongType},
        BadSummary{"tagIdNumber", changed(summaryJson(), "tagIds", Json::array({1})), "tagIds[0]",
                   Problem::wrongType},
        BadSummary{"dateNotIso", changed(summaryJson(), "date", "Wed, 1 May 2024"), "date",
                   Problem::notADate},
        BadSummary{"noReceivedAt", erased(summaryJson(), "receivedAt"), "receivedAt",
                   Problem::missing},
        BadSummary{"purgeAtNumber", changed(summaryJson(), "purgeAt", 0), "purgeAt",
                   Problem::wrongType}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageSummary, IsSnoozedStrictlyAfterTheGivenTime) {
  const Timestamp at = Timestamp::fromMSecsSinceEpoch(1714555800000);
  const MessageSummary m = MessageSummary::fromJson(summaryJson());
  struct Case {
    std::optional<Timestamp> until;
    bool snoozed;
  };
  // Until equal to the given time means no longer snoozed; one microsecond later is still snoozed.
  // The inbox view treats a snooze that ends exactly now in the same way.
  for (const Case& c : {Case{std::nullopt, false}, Case{at, false}, Case{at.addMicros(1), true},
                        Case{at.addSecs(-60), false}}) {
    EXPECT_EQ(m.copyWith({.snoozedUntil = c.until}).isSnoozedAt(at), c.snoozed);
  }
}

// For an optional field copyWith has to tell three things apart: left out keeps the old value,
// nullopt clears it, and a value replaces it.
TEST(MessageSummary, CopyWithKeepsClearsAndReplaces) {
  const Timestamp t = Timestamp::fromMSecsSinceEpoch(5000);
  // Two fields get a time so that clearing one below can show that the other is left alone.
  const MessageSummary m =
      MessageSummary::fromJson(summaryJson()).copyWith({.snoozedUntil = t, .deletedAt = t});

  const MessageSummary kept = m.copyWith({.isRead = true});
  EXPECT_TRUE(kept.isRead);
  EXPECT_EQ(kept.snoozedUntil, t);
  EXPECT_EQ(kept.deletedAt, t);
  EXPECT_EQ(kept.isFlagged, m.isFlagged);

  const MessageSummary cleared = m.copyWith({.snoozedUntil = std::nullopt});
  EXPECT_EQ(cleared.snoozedUntil, std::nullopt);
  EXPECT_EQ(cleared.deletedAt, t);

  // An empty list is a value like any other here: it replaces the tags and is not taken for
  // "keep".
  const MessageSummary moved =
      m.copyWith({.location = Location::trash, .tagIds = QStringList{}, .purgeAt = t.addSecs(60)});
  EXPECT_EQ(moved.location, Location::trash);
  EXPECT_TRUE(moved.tagIds.isEmpty());
  EXPECT_EQ(moved.purgeAt, t.addSecs(60));
  EXPECT_EQ(moved.subject, m.subject);
}

TEST(MessageSummary, EqualityAndHashFollowEveryField) {
  const MessageSummary a = MessageSummary::fromJson(summaryJson());
  const MessageSummary b = MessageSummary::fromJson(summaryJson());
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // The order of tags counts: [work, home] is not equal to [home, work], although both name the
  // same tags.
  EXPECT_NE(a, a.copyWith({.tagIds = QStringList{u"home"_s, u"work"_s}}));
  // Shows that isPinned goes into the hash. Unequal objects may share a hash in general, so this
  // holds for these fixed inputs and is not a rule for callers.
  EXPECT_NE(qHash(a), qHash(a.copyWith({.isPinned = true})));
}

TEST(MessageSummary, DiagnosticTextNamesFieldsInOrder) {
  const QString text = MessageSummary::fromJson(summaryJson()).toString();
  // The text shows six fractional digits, .123000, where the JSON for the same time has .123.
  EXPECT_TRUE(
      text.startsWith(u"MessageSummary(id: m1, accountId: a1, threadId: t1, subject: "
                      u"Lunch?, snippet: Are you, from: Address(name: Ann, email: "
                      u"ann@example.com), to: [Address(name: null, email: "
                      u"bob@example.com)], cc: [], date: 2024-05-01T09:30:00.123000Z"))
      << text.toStdString();
  // The location is printed with its type name in front, while the JSON holds just "inbox".
  EXPECT_TRUE(text.contains(u"location: Location.inbox, isRead: false"));
  EXPECT_TRUE(
      text.endsWith(u"tagIds: [work, home], snoozedUntil: null, deletedAt: null, "
                    u"purgeAt: null, threadCount: 3)"));
}

// --- Address ---

TEST(Address, DisplayNameFallsBackToTheEmail) {
  struct Case {
    std::optional<QString> name;
    QString shown;
  };
  // A name is trimmed for display, tabs and line breaks included. If it is absent or blank the
  // email is shown exactly as stored, so its leading space stays.
  for (const Case& c : {Case{u"  Ann  "_s, u"Ann"_s}, Case{u"\tAnn Lee\n"_s, u"Ann Lee"_s},
                        Case{u"   "_s, u" ann@example.com"_s}, Case{u""_s, u" ann@example.com"_s},
                        Case{std::nullopt, u" ann@example.com"_s}}) {
    EXPECT_EQ((Address{c.name, u" ann@example.com"_s}).displayName(), c.shown);
  }
}

// Compares the exact text, so the null name must be written and must come before the email.
TEST(Address, WritesNameEvenWhenNone) {
  EXPECT_EQ((Address{std::nullopt, u"a@b"_s}).toJson().dump(), R"({"name":null,"email":"a@b"})");
}

// --- Attachment ---

Json attachmentJson(Json filename, const char* mimeType) {
  Json j = Json::parse(R"({"id":"f1","size":10,"inline":false})");
  // A discarded value stands for "leave the key out", because null is already used for a key that
  // is present but null.
  if (!filename.is_discarded()) j["filename"] = std::move(filename);
  j["mimeType"] = mimeType;
  return j;
}

struct NameCase {
  const char* name;
  Json filename;
  const char* mimeType;
  const char* expected;
};

// Reads the attachment through fromJson, so it covers the decision to fall back; the lookup itself
// is tested on its own below.
class AttachmentName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AttachmentName, FallsBackOnlyForBlankNames) {
  const NameCase& c = GetParam();
  EXPECT_EQ(Attachment::fromJson(attachmentJson(c.filename, c.mimeType)).filename.toStdString(),
            c.expected);
}

// A null, absent, empty or blank filename is replaced by one chosen from the media type.
// "Text/Calendar; method=REQUEST" loses its parameter and its capitals, becomes text/calendar and
// gives invite.ics. A name with any visible text is kept untouched, so " report.pdf " keeps both
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, AttachmentName,
    ::testing::Values(NameCase{"nullCalendarWithParameter", nullptr, "Text/Calendar; method=REQUEST",
                             "invite.ics"},
                    NameCase{"blanksZip", "   ", "application/zip", "attachment"},
                    NameCase{"keptWithBlanks", " report.pdf ", "application/pdf", " report.pdf "},
                    NameCase{"absentJpeg", Json(Json::value_t::discarded), "image/jpeg",
                             "image.jpg"},
                    NameCase{"emptyRfc822", "", "message/rfc822", "message.eml"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FallbackAttachmentName, LooksUpTheBareMediaType) {
  struct Case {
    const char* mimeType;
    const char* name;
  };
  // The type is cut at the semicolon, trimmed and compared without regard to case, so " TEXT/PLAIN
  // ; charset=utf-8" is looked up as text/plain. There is no general rule for images:
  // image/svg+xml has no entry and gets the plain "attachment". An empty string and a lone ";"
  // both leave an empty type, with the same result.
  for (const Case& c :
       {Case{"text/calendar", "invite.ics"}, Case{"application/ics", "invite.ics"},
        Case{"message/global", "message.eml"}, Case{"text/rfc822-headers", "headers.txt"},
        Case{"message/rfc822-headers", "headers.txt"},
        Case{"message/global-delivery-status", "delivery-status.txt"},
        Case{"message/delivery-status", "delivery-status.txt"},
        Case{"message/disposition-notification", "read-receipt.txt"},
        Case{" TEXT/PLAIN ; charset=utf-8", "attachment.txt"}, Case{"text/x-vcard", "contact.vcf"},
        Case{"text/vcard", "contact.vcf"}, Case{"image/png", "image.png"},
        Case{"image/gif", "image.gif"}, Case{"image/webp", "image.webp"},
        Case{"image/svg+xml", "attachment"}, Case{"", "attachment"}, Case{";", "attachment"}}) {
    EXPECT_EQ(fallbackAttachmentName(QString::fromLatin1(c.mimeType)).toStdString(), c.name)
        << c.mimeType;
  }
}

TEST(Attachment, RequiredKeysAndRoundTrip) {
  // Neither filename nor contentId is listed: the first has a fallback and the second is optional.
  for (const char* key : {"mimeType", "size", "inline", "id"}) {
    EXPECT_THROW(Attachment::fromJson(erased(attachmentJson("a.txt", "text/plain"), key)),
                 JsonReadError)
        << key;
  }
  EXPECT_THROW(Attachment::fromJson(changed(attachmentJson("a", "text/plain"), "size", 1.5)),
               JsonReadError);
  // 5000000000 is above 4294967295, the largest unsigned 32-bit number, so the size must go
  // through 64 bits in both directions.
  const Attachment a =
      Attachment::fromJson(changed(attachmentJson("a.txt", "text/plain"), "size", 5000000000LL));
  EXPECT_EQ(a.size, 5000000000LL);
  const Json written = a.toJson();
  // contentId was not in the input but is written, so the output has the same six keys with or
  // without it.
  EXPECT_EQ(keysOf(written), (std::vector<std::string>{"id", "filename", "mimeType", "size",
                                                       "inline", "contentId"}));
  EXPECT_EQ(Attachment::fromJson(written), a);
}

// Either url or mailto may be absent, but without oneClick the read fails even when there is a
// url.
TEST(Unsubscribe, OneClickIsRequired) {
  EXPECT_THROW(Unsubscribe::fromJson(Json::parse(R"({"url":"https://x"})")), JsonReadError);
  const Unsubscribe u = Unsubscribe::fromJson(Json::parse(R"({"mailto":"u@x","oneClick":false})"));
  EXPECT_EQ(u.mailto, u"u@x"_s);
  EXPECT_EQ(u.url, std::nullopt);
}

// --- MessageDetail ---

TEST(MessageDetail, ReadsTheSummaryFromTheSameObject) {
  const MessageDetail d = MessageDetail::fromJson(detailJson());
  // The summary fields sit beside the detail fields in one object, and reading them must give the
  // same result as reading a summary alone.
  EXPECT_EQ(d.summary, MessageSummary::fromJson(summaryJson()));
  EXPECT_EQ(d.bcc, (QList<Address>{{std::nullopt, u"c@example.com"_s}}));
  EXPECT_EQ(d.references, QStringList{u"<a@b>"_s});
  EXPECT_EQ(d.bodyHtml, std::nullopt);
  EXPECT_TRUE(d.remoteImagesBlocked);
  ASSERT_EQ(d.attachments.size(), 1);
  EXPECT_EQ(d.attachments[0].size, 2048);
  EXPECT_EQ(d.unsubscribe->oneClick, true);
  EXPECT_EQ(d.restoreLocation, Location::inbox);
}

TEST(MessageDetail, WritesOneFlatObjectSummaryKeysFirstAndReadsBackEqual) {
  const MessageDetail d = MessageDetail::fromJson(detailJson());
  const Json written = d.toJson();
  // Matching the flat key list proves that there is no nested "summary" key in the output.
  EXPECT_EQ(keysOf(written), keysOf(detailJson()));
  EXPECT_EQ(written["restoreLocation"], "inbox");
  EXPECT_EQ(MessageDetail::fromJson(written), d);
}

TEST(MessageDetail, DefaultsOfItsOwnKeys) {
  // A bare summary object is enough to read a detail: its own keys fall back to false, empty or
  // none.
  const MessageDetail d = MessageDetail::fromJson(summaryJson());
  EXPECT_FALSE(d.hasRemoteImages);
  EXPECT_FALSE(d.remoteImagesBlocked);
  EXPECT_TRUE(d.attachments.isEmpty());
  EXPECT_EQ(d.unsubscribe, std::nullopt);
  EXPECT_EQ(d.restoreLocation, std::nullopt);
  EXPECT_TRUE(d.toJson()["restoreLocation"].is_null());
}

// Null means that there is no place to restore to, while an unknown word is still a place and
// reads as archive. Treating both alike would lose that difference.
TEST(MessageDetail, RestoreLocationNullIsNoneUnknownIsArchive) {
  EXPECT_EQ(
      MessageDetail::fromJson(changed(detailJson(), "restoreLocation", nullptr)).restoreLocation,
      std::nullopt);
  EXPECT_EQ(
      MessageDetail::fromJson(changed(detailJson(), "restoreLocation", "spam")).restoreLocation,
      Location::archive);
}

TEST(MessageDetail, BadAttachmentsOrSummaryMakeItUnreadable) {
  struct Case {
    Json json;
    std::string key;
  };
  // Errors in summary fields carry no "summary." prefix, since the JSON is flat. The attachment
  // that has just an id lacks several required keys, and mimeType is the one reported, so the
  // order in which fromJson reads them matters here. hasRemoteImages may be absent, but 1 is not
  // accepted as true.
  for (const Case& c :
       {Case{changed(detailJson(), "attachments", Json::array({"menu.pdf"})), "attachments[0]"},
        Case{changed(detailJson(), "attachments", Json::parse(R"([{"id":"f"}])")),
             "attachments[0].mimeType"},
        Case{erased(detailJson(), "subject"), "subject"},
        Case{changed(detailJson(), "hasRemoteImages", 1), "hasRemoteImages"},
        Case{changed(detailJson(), "unsubscribe", Json::object()), "unsubscribe.oneClick"}}) {
    try {
      MessageDetail::fromJson(c.json);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
      ADD_FAILURE() << c.key;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.key(), c.key);
    }
  }
}

TEST(MessageDetail, CopyWithReplacesSummaryAndKeepsOrClearsRestoreLocation) {
  const MessageDetail d = MessageDetail::fromJson(detailJson());
  // A summary field can't be set on the detail directly: the summary is copied with the change
  // first and then handed over whole.
  const MessageSummary read = d.summary.copyWith({.isRead = true});

  const MessageDetail kept = d.copyWith({.summary = read});
  EXPECT_EQ(kept.summary, read);
  EXPECT_EQ(kept.restoreLocation, Location::inbox);
  EXPECT_EQ(kept.bodyText, d.bodyText);

  // As in the summary's copyWith, nullopt clears the field and leaving it out, as above, keeps it.
  const MessageDetail cleared = d.copyWith({.restoreLocation = std::nullopt});
  EXPECT_EQ(cleared.restoreLocation, std::nullopt);
  EXPECT_EQ(cleared.summary, d.summary);
}

TEST(MessageDetail, DiagnosticTextShowsOnlySummaryAttachmentsUnsubscribeAndRestoreLocation) {
  const QString text = MessageDetail::fromJson(detailJson()).toString();
  EXPECT_TRUE(text.startsWith(u"MessageDetail(summary: MessageSummary(id: m1"));
  EXPECT_TRUE(text.contains(u"), attachments: [Attachment(id: f1, filename: menu.pdf"));
  EXPECT_TRUE(text.endsWith(u"oneClick: true), restoreLocation: Location.inbox)"))
      << text.toStdString();
  // The body text and the bcc list must stay out of the diagnostic text, so anyone adding fields
  // to toString has to leave these two out.
  EXPECT_FALSE(text.contains(u"Are you free?"));
  EXPECT_FALSE(text.contains(u"bcc"));
}

}  // namespace
}  // namespace qp
