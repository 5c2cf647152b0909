#pragma once

// What the server's event stream tells the client, one value per text frame: a closed family of
// kinds. Events are shared, immutable and compared by identity (a pointer), never by value: two
// arrivals of the same frame are two events.
//
//   const ServerEventPtr event = ServerEvent::fromJson(frame);
//   if (const auto* created = event->as<MessageCreatedEvent>()) place(created->message);
//   switch (event->kind()) { ... }

#include "core/models/account.h"
#include "core/models/json.h"
#include "core/models/message.h"
#include "core/models/outbox.h"
#include "core/models/settings.h"
#include "core/models/tag.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace qp {

class ServerEvent;
using ServerEventPtr = std::shared_ptr<const ServerEvent>;

class ServerEvent {
 public:
  // In the order in which the reader compares "type".
  enum class Kind {
    hello,
    messageCreated,
    messageUpdated,
    messageDeleted,
    messagesChanged,
    countsChanged,
    accountCreated,
    accountUpdated,
    accountDeleted,
    tagCreated,
    tagUpdated,
    tagDeleted,
    outboxUpdated,
    settingsUpdated,
    pong,
    unknown,
    reconnected,  // never on the wire: the event stream client makes it
  };

  virtual ~ServerEvent() = default;
  ServerEvent(const ServerEvent&) = delete;
  ServerEvent& operator=(const ServerEvent&) = delete;

  // One decoded frame: {"type": text, "data": object, null or absent}. Throws JsonReadError.
  static ServerEventPtr fromJson(const Json& frame);

  // The kinds without fields are single shared values.
  static ServerEventPtr countsChanged();
  static ServerEventPtr pong();
  static ServerEventPtr reconnected();

  Kind kind() const { return kind_; }
  bool isPong() const { return kind_ == Kind::pong; }

  // The event as kind E, or null when it is another kind.
  template <class E>
  const E* as() const {
    return kind_ == E::kKind ? static_cast<const E*>(this) : nullptr;
  }

  QString toString() const;

 private:
  explicit ServerEvent(Kind kind) : kind_(kind) {}

  // Only these derive: the family is closed.
  friend class HelloEvent;
  friend class MessageCreatedEvent;
  friend class MessageUpdatedEvent;
  friend class MessageDeletedEvent;
  friend class MessagesChangedEvent;
  friend class CountsChangedEvent;
  friend class AccountCreatedEvent;
  friend class AccountUpdatedEvent;
  friend class AccountDeletedEvent;
  friend class TagCreatedEvent;
  friend class TagUpdatedEvent;
  friend class TagDeletedEvent;
  friend class OutboxUpdatedEvent;
  friend class SettingsUpdatedEvent;
  friend class PongEvent;
  friend class UnknownEvent;
  friend class ReconnectedEvent;

  const Kind kind_;
};

// The server greets a new stream; its version is checked and dropped.
class HelloEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::hello;
  HelloEvent() : ServerEvent(kKind) {}
};

class MessageCreatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::messageCreated;
  explicit MessageCreatedEvent(MessageSummary message)
      : ServerEvent(kKind), message(std::move(message)) {}
  const MessageSummary message;
};

// Also made by the message view for its own changes.
class MessageUpdatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::messageUpdated;
  explicit MessageUpdatedEvent(MessageSummary message)
      : ServerEvent(kKind), message(std::move(message)) {}
  const MessageSummary message;
};

// Also made by the message view for its own changes.
class MessageDeletedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::messageDeleted;
  explicit MessageDeletedEvent(QString id) : ServerEvent(kKind), id(std::move(id)) {}
  const QString id;
};

// Many messages at once: listeners reload.
class MessagesChangedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::messagesChanged;
  explicit MessagesChangedEvent(QStringList ids) : ServerEvent(kKind), ids(std::move(ids)) {}
  const QStringList ids;
};

class AccountCreatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::accountCreated;
  explicit AccountCreatedEvent(Account account) : ServerEvent(kKind), account(std::move(account)) {}
  const Account account;
};

class AccountUpdatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::accountUpdated;
  explicit AccountUpdatedEvent(Account account) : ServerEvent(kKind), account(std::move(account)) {}
  const Account account;
};

class AccountDeletedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::accountDeleted;
  explicit AccountDeletedEvent(QString id) : ServerEvent(kKind), id(std::move(id)) {}
  const QString id;
};

class TagCreatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::tagCreated;
  explicit TagCreatedEvent(Tag tag) : ServerEvent(kKind), tag(std::move(tag)) {}
  const Tag tag;
};

class TagUpdatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::tagUpdated;
  explicit TagUpdatedEvent(Tag tag) : ServerEvent(kKind), tag(std::move(tag)) {}
  const Tag tag;
};

class TagDeletedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::tagDeleted;
  explicit TagDeletedEvent(QString id) : ServerEvent(kKind), id(std::move(id)) {}
  const QString id;
};

class OutboxUpdatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::outboxUpdated;
  explicit OutboxUpdatedEvent(OutboxItem item) : ServerEvent(kKind), item(std::move(item)) {}
  const OutboxItem item;
};

class SettingsUpdatedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::settingsUpdated;
  explicit SettingsUpdatedEvent(Settings settings)
      : ServerEvent(kKind), settings(std::move(settings)) {}
  const Settings settings;
};

// A type this client does not know; listeners ignore it.
class UnknownEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::unknown;
  UnknownEvent() : ServerEvent(kKind) {}
};

// Reached through ServerEvent::countsChanged(): one shared value.
class CountsChangedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::countsChanged;

 private:
  friend class ServerEvent;
  CountsChangedEvent() : ServerEvent(kKind) {}
};

// The answer to the client's ping; ServerEvent::pong() is the one shared value.
class PongEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::pong;

 private:
  friend class ServerEvent;
  PongEvent() : ServerEvent(kKind) {}
};

// After a lost stream is open again, or a long time in the background: listeners reload.
// ServerEvent::reconnected() is the one shared value.
class ReconnectedEvent final : public ServerEvent {
 public:
  static constexpr Kind kKind = Kind::reconnected;

 private:
  friend class ServerEvent;
  ReconnectedEvent() : ServerEvent(kKind) {}
};

}  // namespace qp
