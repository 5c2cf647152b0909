/*
 * Converts the message records between JSON and their structs, renders them as diagnostic text,
 * and makes changed copies and hashes. Reading goes through a json::ObjectReader and writing
 * through a json::ObjectWriter under the same keys, so a record that is written out can be read in
 * again. MessageDetail builds on MessageSummary: it reads its summary from the same JSON object
 * and starts its own output from the summary's. Attachment takes a further step while reading,
 * choosing a file name from the media type when none was sent. A new field therefore has to be
 * added to the reader, the writer and the hash together.
 */
#include "core/models/message.h"

#include <QHash>

namespace qp {

// --- MessageSummary ---

MessageSummary MessageSummary::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // Designated initializers must follow the order in which the struct declares its members, so a
  // new field goes at the same place here as in the header. One left out here still compiles and
  // silently keeps its default value.
  return MessageSummary{
      .id = r.string("id"),
      .accountId = r.string("accountId"),
      .threadId = r.string("threadId"),
      .subject = r.string("subject"),
      .snippet = r.string("snippet"),
      .from = r.optionalRecord<Address>("from"),
      .to = r.list<Address>("to"),
      .cc = r.list<Address>("cc"),
      .date = r.date("date"),
      .receivedAt = r.date("receivedAt"),
      .location = r.enumeration<Location>("location"),
      .isRead = r.boolean("isRead"),
      .isFlagged = r.boolean("isFlagged"),
      .isPinned = r.boolean("isPinned"),
      .isAnswered = r.boolean("isAnswered"),
      .hasAttachments = r.boolean("hasAttachments"),
      .tagIds = r.strings("tagIds"),
      .snoozedUntil = r.optionalDate("snoozedUntil"),
      .deletedAt = r.optionalDate("deletedAt"),
      .purgeAt = r.optionalDate("purgeAt"),
      .threadCount = r.integer("threadCount"),
  };
}

// MessageDetail::toJson takes this object as its starting point, so a key added here also appears
// at the top level of a detail.
Json MessageSummary::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("accountId", accountId)
      .add("threadId", threadId)
      .add("subject", subject)
      .add("snippet", snippet)
      .add("from", from)
      .add("to", to)
      .add("cc", cc)
      .add("date", date)
      .add("receivedAt", receivedAt)
      .add("location", location)
      .add("isRead", isRead)
      .add("isFlagged", isFlagged)
      .add("isPinned", isPinned)
      .add("isAnswered", isAnswered)
      .add("hasAttachments", hasAttachments)
      .add("tagIds", tagIds)
      .add("snoozedUntil", snoozedUntil)
      .add("deletedAt", deletedAt)
      .add("purgeAt", purgeAt)
      .add("threadCount", threadCount)
      .take();
}

QString MessageSummary::toString() const {
  return DiagnosticText(u"MessageSummary")
      .field(u"id", id)
      .field(u"accountId", accountId)
      .field(u"threadId", threadId)
      .field(u"subject", subject)
      .field(u"snippet", snippet)
      .field(u"from", from)
      .field(u"to", to)
      .field(u"cc", cc)
      .field(u"date", date)
      .field(u"receivedAt", receivedAt)
      .field(u"location", location)
      .field(u"isRead", isRead)
      .field(u"isFlagged", isFlagged)
      .field(u"isPinned", isPinned)
      .field(u"isAnswered", isAnswered)
      .field(u"hasAttachments", hasAttachments)
      .field(u"tagIds", tagIds)
      .field(u"snoozedUntil", snoozedUntil)
      .field(u"deletedAt", deletedAt)
      .field(u"purgeAt", purgeAt)
      .field(u"threadCount", threadCount)
      .text();
}

// Starts from a full copy, so whatever Changes cannot express, such as the subject, the received
// date or the thread count, carries over untouched. The original is not modified.
MessageSummary MessageSummary::copyWith(const Changes& changes) const {
  MessageSummary copy = *this;
  copy.location = keepOr(changes.location, location);
  copy.isRead = keepOr(changes.isRead, isRead);
  copy.isFlagged = keepOr(changes.isFlagged, isFlagged);
  copy.isPinned = keepOr(changes.isPinned, isPinned);
  copy.tagIds = keepOr(changes.tagIds, tagIds);
  // The dates are optional themselves, so a plain optional in Changes could not tell "leave the
  // date alone" from "remove the date". Clearable keeps those two apart, and applyTo works out the
  // result from the current value.
  copy.snoozedUntil = changes.snoozedUntil.applyTo(snoozedUntil);
  copy.deletedAt = changes.deletedAt.applyTo(deletedAt);
  copy.purgeAt = changes.purgeAt.applyTo(purgeAt);
  return copy;
}

// Takes in the same fields that the defaulted operator== compares, so equal summaries hash alike.
// The hash follows content and not just the id: the same message before and after being marked
// read counts as two different keys.
size_t qHash(const MessageSummary& m, size_t seed) {
  seed = hashFields(seed, m.id, m.accountId, m.threadId, m.subject, m.snippet, m.from, m.to, m.cc,
                    m.date, m.receivedAt, m.location);
  // The first call's result is the seed of this one, which chains both groups of fields into a
  // single hash.
  return hashFields(seed, m.isRead, m.isFlagged, m.isPinned, m.isAnswered, m.hasAttachments,
                    m.tagIds, m.snoozedUntil, m.deletedAt, m.purgeAt, m.threadCount);
}

// --- Attachment ---

namespace {

// Both views point at string literals, which live as long as the program, so the table owns no
// memory.
struct FallbackName {
  QLatin1StringView mimeType;
  QLatin1StringView filename;
};

// Media types must be written in lower case here, because the lookup lowers the incoming type and
// then compares exactly. The first matching row wins, and several types may share one name.
constexpr FallbackName kFallbackNames[] = {
    {QLatin1StringView("text/calendar"), QLatin1StringView("invite.ics")},
    {QLatin1StringView("application/ics"), QLatin1StringView("invite.ics")},
    {QLatin1StringView("message/rfc822"), QLatin1StringView("message.eml")},
    {QLatin1StringView("message/global"), QLatin1StringView("message.eml")},
    {QLatin1StringView("text/rfc822-headers"), QLatin1StringView("headers.txt")},
    {QLatin1StringView("message/rfc822-headers"), QLatin1StringView("headers.txt")},
    {QLatin1StringView("message/delivery-status"), QLatin1StringView("delivery-status.txt")},
    {QLatin1StringView("message/global-delivery-status"), QLatin1StringView("delivery-status.txt")},
    {QLatin1StringView("message/disposition-notification"), QLatin1StringView("read-receipt.txt")},
    {QLatin1StringView("text/plain"), QLatin1StringView("attachment.txt")},
    {QLatin1StringView("text/vcard"), QLatin1StringView("contact.vcf")},
    {QLatin1StringView("text/x-vcard"), QLatin1StringView("contact.vcf")},
    {QLatin1StringView("application/pdf"), QLatin1StringView("attachment.pdf")},
    {QLatin1StringView("image/png"), QLatin1StringView("image.png")},
    {QLatin1StringView("image/jpeg"), QLatin1StringView("image.jpg")},
    {QLatin1StringView("image/gif"), QLatin1StringView("image.gif")},
    {QLatin1StringView("image/webp"), QLatin1StringView("image.webp")},
};

}  // namespace

// Reduces the media type to its bare form before the lookup. For example, "Text/Calendar;
// method=REQUEST" is cut at the semicolon to "Text/Calendar", lowered to "text/calendar", and
// gives "invite.ics".
QString fallbackAttachmentName(const QString& mimeType) {
  // indexOf gives -1 when there are no parameters; the whole string is then taken as the type.
  const qsizetype semicolon = mimeType.indexOf(u';');
  // Trimming comes after the cut, so that a blank before the semicolon goes too: "image/png ;
  // name=x" still matches "image/png".
  const QString type = QStringView(mimeType)
                           .left(semicolon < 0 ? mimeType.size() : semicolon)
                           .trimmed()
                           .toString()
                           .toLower();
  for (const FallbackName& entry : kFallbackNames) {
    if (entry.mimeType == type) return entry.filename;
  }
  // An empty or unlisted type ends up here and gets a name without an extension, so the result is
  // never empty.
  return QStringLiteral("attachment");
}

Attachment Attachment::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // These are read into locals ahead of the rest because the file name may have to be derived from
  // the media type. With no file name and "application/pdf", the attachment is called
  // "attachment.pdf".
  QString id = r.string("id");
  QString mimeType = r.string("mimeType");
  std::optional<QString> filename = r.optionalString("filename");
  // Kept exactly as sent, blanks included, unless nothing but blanks came.
  if (!filename || filename->trimmed().isEmpty()) filename = fallbackAttachmentName(mimeType);
  // The media type may be moved from only now, after the fallback name has been worked out from
  // it. Dereferencing filename is valid because the step above fills it whenever it was missing.
  return Attachment{
      .id = std::move(id),
      .filename = std::move(*filename),
      .mimeType = std::move(mimeType),
      .size = r.integer64("size"),
      .inline_ = r.boolean("inline"),
      .contentId = r.optionalString("contentId"),
  };
}

Json Attachment::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("filename", filename)
      .add("mimeType", mimeType)
      .add("size", size)
      .add("inline", inline_)
      .add("contentId", contentId)
      .take();
}

QString Attachment::toString() const {
  return DiagnosticText(u"Attachment")
      .field(u"id", id)
      .field(u"filename", filename)
      .field(u"mimeType", mimeType)
      .field(u"size", size)
      .field(u"inline", inline_)
      .field(u"contentId", contentId)
      .text();
}

// --- Unsubscribe ---

Unsubscribe Unsubscribe::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // The two addresses are read independently, so either, both or neither may be present, and users
  // of the record must test each one.
  return Unsubscribe{
      .url = r.optionalString("url"),
      .mailto = r.optionalString("mailto"),
      .oneClick = r.boolean("oneClick"),
  };
}

Json Unsubscribe::toJson() const {
  return json::ObjectWriter()
      .add("url", url)
      .add("mailto", mailto)
      .add("oneClick", oneClick)
      .take();
}

QString Unsubscribe::toString() const {
  return DiagnosticText(u"Unsubscribe")
      .field(u"url", url)
      .field(u"mailto", mailto)
      .field(u"oneClick", oneClick)
      .text();
}

// --- MessageDetail ---

MessageDetail MessageDetail::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // The whole object is handed to MessageSummary::fromJson and then read again for the detail's
  // own keys. Neither pass consumes anything, so their order does not matter to the result.
  return MessageDetail{
      .summary = MessageSummary::fromJson(json),
      .bcc = r.list<Address>("bcc"),
      .replyTo = r.list<Address>("replyTo"),
      .messageIdHeader = r.optionalString("messageIdHeader"),
      .inReplyTo = r.optionalString("inReplyTo"),
      .references = r.strings("references"),
      .bodyText = r.optionalString("bodyText"),
      .bodyHtml = r.optionalString("bodyHtml"),
      .hasRemoteImages = r.booleanOrFalse("hasRemoteImages"),
      .remoteImagesBlocked = r.booleanOrFalse("remoteImagesBlocked"),
      .attachments = r.list<Attachment>("attachments"),
      .unsubscribe = r.optionalRecord<Unsubscribe>("unsubscribe"),
      .restoreLocation = r.optionalEnumeration<Location>("restoreLocation"),
  };
}

Json MessageDetail::toJson() const {
  // Seeding the writer with the summary's object puts the detail's keys beside the summary's
  // instead of nesting them. A key added below must therefore not reuse a name that the summary
  // already writes.
  return json::ObjectWriter(summary.toJson())
      .add("bcc", bcc)
      .add("replyTo", replyTo)
      .add("messageIdHeader", messageIdHeader)
      .add("inReplyTo", inReplyTo)
      .add("references", references)
      .add("bodyText", bodyText)
      .add("bodyHtml", bodyHtml)
      .add("hasRemoteImages", hasRemoteImages)
      .add("remoteImagesBlocked", remoteImagesBlocked)
      .add("attachments", attachments)
      .add("unsubscribe", unsubscribe)
      .add("restoreLocation", restoreLocation)
      .take();
}

// Two details that differ only in a body, bcc or a header field print the same text, so this
// output cannot be used to compare them.
QString MessageDetail::toString() const {
  return DiagnosticText(u"MessageDetail")
      .field(u"summary", summary)
      .field(u"attachments", attachments)
      .field(u"unsubscribe", unsubscribe)
      .field(u"restoreLocation", restoreLocation)
      .text();
}

MessageDetail MessageDetail::copyWith(const Changes& changes) const {
  MessageDetail copy = *this;
  // The summary is replaced as a whole, not merged field by field. To change one flag, first make
  // a new summary with MessageSummary::copyWith and pass that in.
  if (changes.summary) copy.summary = *changes.summary;
  // Independent of the summary: moving the message to another location there does not touch the
  // restore location.
  copy.restoreLocation = changes.restoreLocation.applyTo(restoreLocation);
  return copy;
}

// Both bodies go into the hash, as they do into operator==, so details with the same summary but
// different text are different keys.
size_t qHash(const MessageDetail& d, size_t seed) {
  return hashFields(seed, d.summary, d.bcc, d.replyTo, d.messageIdHeader, d.inReplyTo, d.references,
                    d.bodyText, d.bodyHtml, d.hasRemoteImages, d.remoteImagesBlocked, d.attachments,
                    d.unsubscribe, d.restoreLocation);
}

}  // namespace qp
