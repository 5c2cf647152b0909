#pragma once

#include "fakeserver/fake_answer.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qp::test {

// The fake server's in-memory data, in the server's JSON shapes. Tests and the development server
// fill it directly; the routes read and change it.
struct FakeStore {
  struct File {
    QByteArray bytes;
    QByteArray contentType;         // empty: no Content-Type header
    QByteArray contentDisposition;  // empty: no Content-Disposition header
  };

  QString serverVersion = QStringLiteral("0.9.0");
  bool registrationOpen = false;
  Json oauthProviders = Json::array({"gmail", "outlook"});

  Json users = Json::array();      // {id, username, createdAt} plus "password"
  QHash<QString, QString> tokens;  // bearer token -> user id
  Json sessions =
      Json::array();  // devices: {id, deviceName, platform, createdAt, lastSeenAt} + "token"

  Json settings = {{"trashRetentionDays", 30},
                   {"undoSendSeconds", 10},
                   {"blockRemoteImages", true},
                   {"defaultAccountId", nullptr},
                   {"notificationsEnabled", true}};
  Json accounts = Json::array();
  Json tags = Json::array();
  Json messages = Json::array();  // every key of a message detail
  Json outbox = Json::array();
  Json rules = Json::array();
  Json contacts = Json::array();
  Json uploads = Json::array();
  // The server refuses an upload whose file holds more bytes (413).
  qint64 maxUploadBytes = 26214400;
  // "<messageId>/<attachmentId>", "<messageId>/raw" and "<uploadId>" (an uploaded file)
  QHash<QString, File> files;
  // Served to anyone outside the API, by the path after the prefix ("/sample/chart.png").
  QHash<QString, File> assets;

  // When set, a search carrying "tz" is refused with a validation error on the path "tz".
  bool rejectTimeZone = false;

  // When set, the draft and outbox routes tell it each change they make as the server's event
  // stream does ({"type", "data"}); tests that script their own events leave it unset.
  std::function<void(const Json& event)> announce;
  // When set, called after a sign-in, a sign-out or a revoked device changed `tokens` and
  // `sessions`.
  std::function<void()> sessionsChanged;
  void tell(const std::string& type, Json data) const;
  // Tells of each message of `ids` as updated.
  void tellUpdated(const QStringList& ids);
  // Removes the message `id` and tells of it; answers its thread (null when there was none).
  Json removeMessage(const Json& id);
  // Tells of the stored message `id` as created, of the others of `changed` as updated, and that
  // the counts changed; answers its summary.
  Json tellCreated(const QString& id, QStringList changed);

  // A complete message (every key of a detail) with `overrides` laid over it; not stored.
  static Json messageJson(const QString& id, const Json& overrides = Json::object());
  // The keys of a message summary, in order.
  static const std::vector<std::string>& summaryKeys();
  static Json summaryOf(const Json& message);

  QString newId(const QString& kind);
  static QString now();  // the current time as the server writes it
  // Signs a user in: a new token and device entry; answers the token.
  QString openSession(const QString& userId, const Json& credentials);
  const Json* userOfToken(const QString& token) const;
  Json* find(Json& list, const QString& id);

  // Files `message` in the conversation of the message that `input` answers ("inReplyToId"), as
  // the server does: its thread, its Message-ID as In-Reply-To and after its References. Answers
  // the id of the message answered, none when there is no such message.
  std::optional<QString> fileAsReply(Json& message, const Json& input);
  // Gives `message`, the copy of the sent `input`, that input's attachments: its uploads
  // ("attachmentIds") and, when it forwards with them, the forwarded message's; each one
  // downloadable from `files` under the message's id.
  void attachSent(Json& message, const Json& input);
  // Sets "threadCount" of every message of the thread to its size; answers the ids it changed.
  QStringList recountThread(const Json& threadId);

 private:
  int nextId_ = 1001;  // clear of the small ids tests seed by hand
};

}  // namespace qp::test
