#pragma once

// The body of a push message from the server: new mail to announce, or mail read elsewhere
// whose notifications go.
//
//   auto payload = qp::parsePushPayload(bytes);
//   if (const auto* mail = payload ? std::get_if<qp::NewMailPush>(&*payload) : nullptr) ...

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace qp {

struct PushMail {
  QString id;  // the message id, also its notification's payload
  int nid = 0;
  QString accountId;
  QString from;  // empty when not given
  QString subject;

  friend bool operator==(const PushMail&, const PushMail&) = default;
};

struct NewMailPush {
  int count = 0;  // never below mails.size()
  QList<PushMail> mails;

  friend bool operator==(const NewMailPush&, const NewMailPush&) = default;
};

struct MailReadPush {
  QList<int> nids;

  friend bool operator==(const MailReadPush&, const MailReadPush&) = default;
};

using PushPayload = std::variant<NewMailPush, MailReadPush>;

// None for anything but a version-1 object of a known type (or bytes that are no UTF-8 JSON).
std::optional<PushPayload> parsePushPayload(const QByteArray& bytes);

}  // namespace qp
