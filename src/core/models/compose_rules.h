#pragma once

// Pure rules of writing mail: reading and writing address lists, who a reply goes to, reply and
// forward subjects, quoting, signatures, HTML to text and "mailto:" links. No state, no I/O; the
// compose screen and the message view share them.
//
//   auto to = qp::dedupeAddresses(qp::parseAddresses(u"\"Doe, Jane\" <jane@x.org>; bob@y.org"_s));
//   auto [replyTo, replyCc] = qp::replyRecipients(original, true, ownEmails);
//   qp::ComposeInput input = qp::composeInputFromMailto(u"mailto:a@x.org?subject=Hi"_s);

#include "core/models/address.h"
#include "core/models/message.h"
#include "core/models/outbox.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace qp {

// Positions (UTF-16 indexes, ascending) of the ",", ";" and line feeds that separate addresses,
// outside quotes, angle brackets and parenthesised comments.
QList<qsizetype> addressSeparators(const QString& text);
// Every address in the text, in order, duplicates kept, not validated.
QList<Address> parseAddresses(const QString& text);
// One address from one piece, or none for a blank piece.
std::optional<Address> parseAddress(const QString& piece);
// Later entries with an address already seen (ignoring case) dropped.
QList<Address> dedupeAddresses(const QList<Address>& list);
// "Name <email>", or the email alone without a name.
QString formatAddress(const Address& address);
// Whether mail may be sent to the address.
bool isValidEmail(const QString& text);

struct ReplyRecipients {
  QList<Address> to;
  QList<Address> cc;
};
// `own` holds the lower-cased addresses of the user's accounts.
ReplyRecipients replyRecipients(const MessageDetail& original, bool all, const QSet<QString>& own);
bool hasReplyAllRecipients(const MessageDetail& original, const QSet<QString>& own);

QString replySubject(const QString& subject);
QString forwardSubject(const QString& subject);

// The original's body as plain text: its text body, else its HTML body as text.
QString originalText(const MessageDetail& original);
QString quoteForReply(const MessageDetail& original, const QString& dateText);
QString forwardBlock(const MessageDetail& original, const QString& dateText);

// The block that stands for a signature in a body, or an empty text.
QString signatureBlock(const std::optional<QString>& signature);
// The body with the signature block `current` exchanged for `replacement`; none when the body no
// longer holds `current`. `anchor` is the quote or forward block that follows the typed text.
std::optional<QString> swapSignature(const QString& body, const QString& current,
                                     const std::optional<QString>& anchor,
                                     const QString& replacement);

QString htmlToText(const QString& html);
QString decodeHtmlEntities(const QString& text);

// The message a "mailto:" link describes; the account is left for the compose screen to choose.
// Takes the link as written: each part is decoded on its own, so one malformed escape keeps only
// its own part as written (a QUrl re-encodes every "%" of such a link).
ComposeInput composeInputFromMailto(const QString& link);

}  // namespace qp
