/*
 * Turns the outbox records into JSON, back into records, and into diagnostic text. Reader, writer
 * and text builder of a record name the same fields, and the cancel answer nests two of the other
 * records, so a draft that comes back from the server can be changed and written out again. A new
 * field has to be added by hand to reading, writing, text and hashing; only the defaulted equality
 * picks it up by itself.
 */
#include "core/models/outbox.h"

namespace qp {

// The initializers must follow the order of declaration, so moving a field in the struct means
// moving it here too. A member left out would still compile and keep its default.
OutboxItem OutboxItem::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return OutboxItem{
      .id = r.string("id"),
      .accountId = r.string("accountId"),
      .status = r.enumeration<OutboxStatus>("status"),
      .sendAt = r.date("sendAt"),
      .sentAt = r.optionalDate("sentAt"),
      .error = r.optionalString("error"),
      .to = r.list<Address>("to"),
      .cc = r.list<Address>("cc"),
      .bcc = r.list<Address>("bcc"),
      .subject = r.string("subject"),
      .createdAt = r.date("createdAt"),
  };
}

Json OutboxItem::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("accountId", accountId)
      .add("status", status)
      .add("sendAt", sendAt)
      .add("sentAt", sentAt)
      .add("error", error)
      .add("to", to)
      .add("cc", cc)
      .add("bcc", bcc)
      .add("subject", subject)
      .add("createdAt", createdAt)
      .take();
}

// Unset optionals print as null and lists in brackets, so an entry still waiting can show "sentAt:
// null, error: null". Text is neither quoted nor escaped, which makes the result fit for reading,
// not for parsing.
QString OutboxItem::toString() const {
  return DiagnosticText(u"OutboxItem")
      .field(u"id", id)
      .field(u"accountId", accountId)
      .field(u"status", status)
      .field(u"sendAt", sendAt)
      .field(u"sentAt", sentAt)
      .field(u"error", error)
      .field(u"to", to)
      .field(u"cc", cc)
      .field(u"bcc", bcc)
      .field(u"subject", subject)
      .field(u"createdAt", createdAt)
      .text();
}

// The text and HTML bodies are read independently, so a draft may hold either, both or neither.
ComposeInput ComposeInput::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return ComposeInput{
      .accountId = r.string("accountId"),
      .to = r.list<Address>("to"),
      .cc = r.list<Address>("cc"),
      .bcc = r.list<Address>("bcc"),
      .subject = r.string("subject"),
      .bodyText = r.optionalString("bodyText"),
      .bodyHtml = r.optionalString("bodyHtml"),
      .inReplyToId = r.optionalString("inReplyToId"),
      .forwardOfId = r.optionalString("forwardOfId"),
      .includeOriginalAttachments = r.booleanOrFalse("includeOriginalAttachments"),
      .attachmentIds = r.strings("attachmentIds"),
      .draftId = r.optionalString("draftId"),
      .sendAt = r.optionalDate("sendAt"),
  };
}

Json ComposeInput::toJson() const {
  return json::ObjectWriter()
      .add("accountId", accountId)
      .add("to", to)
      .add("cc", cc)
      .add("bcc", bcc)
      .add("subject", subject)
      .add("bodyText", bodyText)
      .add("bodyHtml", bodyHtml)
      .add("inReplyToId", inReplyToId)
      .add("forwardOfId", forwardOfId)
      .add("includeOriginalAttachments", includeOriginalAttachments)
      .add("attachmentIds", attachmentIds)
      .add("draftId", draftId)
      .add("sendAt", sendAt)
      .take();
}

QString ComposeInput::toString() const {
  return DiagnosticText(u"ComposeInput")
      .field(u"accountId", accountId)
      .field(u"to", to)
      .field(u"cc", cc)
      .field(u"bcc", bcc)
      .field(u"subject", subject)
      .field(u"bodyText", bodyText)
      .field(u"bodyHtml", bodyHtml)
      .field(u"inReplyToId", inReplyToId)
      .field(u"forwardOfId", forwardOfId)
      .field(u"includeOriginalAttachments", includeOriginalAttachments)
      .field(u"attachmentIds", attachmentIds)
      .field(u"draftId", draftId)
      .field(u"sendAt", sendAt)
      .text();
}

// Starts from a full copy, so recipients, bodies, attachments and schedule carry over. An empty
// string counts as given: with subject "Hi", a change holding "" yields "", while an unset one
// yields "Hi".
ComposeInput ComposeInput::copyWith(const Changes& changes) const {
  ComposeInput copy = *this;
  copy.accountId = keepOr(changes.accountId, accountId);
  copy.subject = keepOr(changes.subject, subject);
  return copy;
}

CancelledSend CancelledSend::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return CancelledSend{
      .item = r.record<OutboxItem>("item"),
      .draft = r.record<ComposeInput>("draft"),
  };
}

Json CancelledSend::toJson() const {
  return json::ObjectWriter().add("item", item).add("draft", draft).take();
}

// Nested records print through their own toString: "CancelledSend(item: OutboxItem(...), draft:
// ComposeInput(...))".
QString CancelledSend::toString() const {
  return DiagnosticText(u"CancelledSend").field(u"item", item).field(u"draft", draft).text();
}

// The 64-bit read lets a size pass 2,147,483,647, the largest 32-bit int, so 3,000,000,000 bytes
// is kept as it is.
Upload Upload::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  return Upload{
      .id = r.string("id"),
      .filename = r.string("filename"),
      .mimeType = r.string("mimeType"),
      .size = r.integer64("size"),
  };
}

Json Upload::toJson() const {
  return json::ObjectWriter()
      .add("id", id)
      .add("filename", filename)
      .add("mimeType", mimeType)
      .add("size", size)
      .take();
}

QString Upload::toString() const {
  return DiagnosticText(u"Upload")
      .field(u"id", id)
      .field(u"filename", filename)
      .field(u"mimeType", mimeType)
      .field(u"size", size)
      .text();
}

}  // namespace qp
