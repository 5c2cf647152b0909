#pragma once

// What the client hands to the server's outbox: a message to send or keep as a draft, an entry of
// the outbox, the answer to cancelling a send, and an uploaded attachment.

#include "core/models/address.h"
#include "core/models/enums.h"
#include "core/models/json.h"
#include "core/models/record.h"
#include "core/models/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qp {

struct OutboxItem {
  QString id;
  QString accountId;
  OutboxStatus status = OutboxStatus::unknown;
  Timestamp sendAt;
  std::optional<Timestamp> sentAt;
  std::optional<QString> error;  // the server's text of the last failure
  QList<Address> to;
  QList<Address> cc;
  QList<Address> bcc;
  QString subject;
  Timestamp createdAt;

  static OutboxItem fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const OutboxItem&, const OutboxItem&) = default;
  friend size_t qHash(const OutboxItem& o, size_t seed = 0) {
    return hashFields(seed, o.id, o.accountId, o.status, o.sendAt, o.sentAt, o.error, o.to, o.cc,
                      o.bcc, o.subject, o.createdAt);
  }
};

// A message to send or to save as a draft. Its writer is the body of both requests.
struct ComposeInput {
  QString accountId;
  QList<Address> to;
  QList<Address> cc;
  QList<Address> bcc;
  QString subject;
  std::optional<QString> bodyText;
  std::optional<QString> bodyHtml;
  std::optional<QString> inReplyToId;
  std::optional<QString> forwardOfId;
  bool includeOriginalAttachments = false;
  QStringList attachmentIds;  // ids of uploads
  std::optional<QString> draftId;
  std::optional<Timestamp> sendAt;  // a scheduled send

  // Unset fields keep their value.
  struct Changes {
    std::optional<QString> accountId;
    std::optional<QString> subject;
  };

  static ComposeInput fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;
  ComposeInput copyWith(const Changes& changes) const;

  friend bool operator==(const ComposeInput&, const ComposeInput&) = default;
  friend size_t qHash(const ComposeInput& c, size_t seed = 0) {
    return hashFields(seed, c.accountId, c.to, c.cc, c.bcc, c.subject, c.bodyText, c.bodyHtml,
                      c.inReplyToId, c.forwardOfId, c.includeOriginalAttachments, c.attachmentIds,
                      c.draftId, c.sendAt);
  }
};

// The answer to cancelling a send: the entry as it is now, and the message to open again.
struct CancelledSend {
  OutboxItem item;
  ComposeInput draft;

  static CancelledSend fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const CancelledSend&, const CancelledSend&) = default;
  friend size_t qHash(const CancelledSend& c, size_t seed = 0) {
    return hashFields(seed, c.item, c.draft);
  }
};

struct Upload {
  QString id;
  QString filename;
  QString mimeType;
  qint64 size = 0;  // bytes

  static Upload fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Upload&, const Upload&) = default;
  friend size_t qHash(const Upload& u, size_t seed = 0) {
    return hashFields(seed, u.id, u.filename, u.mimeType, u.size);
  }
};

}  // namespace qp
