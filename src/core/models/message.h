#pragma once

// A message as lists show it, one opened message with its bodies, and its attached files.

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

struct MessageSummary {
  QString id;
  QString accountId;
  QString threadId;
  QString subject;
  QString snippet;
  std::optional<Address> from;
  QList<Address> to;
  QList<Address> cc;
  Timestamp date;
  Timestamp receivedAt;  // lists order by it
  Location location = Location::archive;
  bool isRead = false;
  bool isFlagged = false;
  bool isPinned = false;
  bool isAnswered = false;
  bool hasAttachments = false;
  QStringList tagIds;  // in the server's order
  std::optional<Timestamp> snoozedUntil;
  std::optional<Timestamp> deletedAt;
  std::optional<Timestamp> purgeAt;
  int threadCount = 0;

  // Unset fields keep their value; the three dates can also be cleared.
  struct Changes {
    std::optional<Location> location;
    std::optional<bool> isRead;
    std::optional<bool> isFlagged;
    std::optional<bool> isPinned;
    std::optional<QStringList> tagIds;
    Clearable<Timestamp> snoozedUntil;
    Clearable<Timestamp> deletedAt;
    Clearable<Timestamp> purgeAt;
  };

  static MessageSummary fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;
  MessageSummary copyWith(const Changes& changes) const;

  // Snoozed until strictly after `time`.
  bool isSnoozedAt(Timestamp time) const { return snoozedUntil && *snoozedUntil > time; }

  friend bool operator==(const MessageSummary&, const MessageSummary&) = default;
};

size_t qHash(const MessageSummary& m, size_t seed = 0);

struct Attachment {
  QString id;
  QString filename;  // never blank: a name made from the media type stands in
  QString mimeType;
  qint64 size = 0;       // bytes
  bool inline_ = false;  // "inline" on the wire
  std::optional<QString> contentId;

  static Attachment fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Attachment&, const Attachment&) = default;
  friend size_t qHash(const Attachment& a, size_t seed = 0) {
    return hashFields(seed, a.id, a.filename, a.mimeType, a.size, a.inline_, a.contentId);
  }
};

// A file name for an attachment that came without one, from its media type.
QString fallbackAttachmentName(const QString& mimeType);

// What a message offers for leaving a mailing list.
struct Unsubscribe {
  std::optional<QString> url;
  std::optional<QString> mailto;
  bool oneClick = false;

  static Unsubscribe fromJson(const Json& json);
  Json toJson() const;
  QString toString() const;

  friend bool operator==(const Unsubscribe&, const Unsubscribe&) = default;
  friend size_t qHash(const Unsubscribe& u, size_t seed = 0) {
    return hashFields(seed, u.url, u.mailto, u.oneClick);
  }
};

// One opened message. Its summary's keys stand at the top level of the same JSON object.
struct MessageDetail {
  MessageSummary summary;
  QList<Address> bcc;
  QList<Address> replyTo;
  std::optional<QString> messageIdHeader;
  std::optional<QString> inReplyTo;
  QStringList references;
  std::optional<QString> bodyText;
  std::optional<QString> bodyHtml;
  bool hasRemoteImages = false;      // the HTML body refers to remote images
  bool remoteImagesBlocked = false;  // the server held them back in this answer
  QList<Attachment> attachments;
  std::optional<Unsubscribe> unsubscribe;
  std::optional<Location> restoreLocation;  // where a trashed message goes back to

  struct Changes {
    std::optional<MessageSummary> summary;
    Clearable<Location> restoreLocation;
  };

  static MessageDetail fromJson(const Json& json);
  Json toJson() const;
  // Shows only the summary, attachments, unsubscribe and restore location: bodies are long.
  QString toString() const;
  MessageDetail copyWith(const Changes& changes) const;

  friend bool operator==(const MessageDetail&, const MessageDetail&) = default;
};

size_t qHash(const MessageDetail& d, size_t seed = 0);

}  // namespace qp
