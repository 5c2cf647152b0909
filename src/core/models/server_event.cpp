/*
 * Decodes one frame of the server's stream into an immutable, shared event. The frame's type text
 * is looked up in a table to get a kind, and the kind decides which field is read from the data
 * and which event class is built. Types outside the table still produce an event, so a newer
 * server does not break the stream with them. A new kind needs an entry in the table, in the
 * reading switch and in the name switch, and one in the field text if it carries data.
 */
#include "core/models/server_event.h"

#include "core/models/record.h"

#include <string_view>

namespace qp {

namespace {

using Kind = ServerEvent::Kind;

// The wire types, in the order in which they are compared.
constexpr std::pair<std::string_view, Kind> kWireTypes[] = {
    {"hello", Kind::hello},
    {"message.created", Kind::messageCreated},
    {"message.updated", Kind::messageUpdated},
    {"message.deleted", Kind::messageDeleted},
    {"messages.changed", Kind::messagesChanged},
    {"counts.changed", Kind::countsChanged},
    {"account.created", Kind::accountCreated},
    {"account.updated", Kind::accountUpdated},
    {"account.deleted", Kind::accountDeleted},
    {"tag.created", Kind::tagCreated},
    {"tag.updated", Kind::tagUpdated},
    {"tag.deleted", Kind::tagDeleted},
    {"outbox.updated", Kind::outboxUpdated},
    {"settings.updated", Kind::settingsUpdated},
    {"pong", Kind::pong},
};

// The match is exact and case-sensitive: "tag.created" gives tagCreated, "Tag.Created" gives
// unknown. A frame of type "reconnected" also ends as unknown, because the table has no entry for
// that local kind.
Kind kindOf(const QString& type) {
  const std::string text = json::toUtf8(type);
  for (const auto& [wire, kind] : kWireTypes) {
    if (wire == text) return kind;
  }
  return Kind::unknown;
}

// Works only for events with a public constructor. Those with a private one befriend ServerEvent,
// not std::make_shared, and are reached through its static functions instead.
template <class E, class... Args>
ServerEventPtr make(Args&&... args) {
  return std::make_shared<const E>(std::forward<Args>(args)...);
}

ServerEventPtr readKind(Kind kind, const json::ObjectReader& data) {
  switch (kind) {
    case Kind::hello:
      // The result is dropped on purpose; the read is there so that a greeting without a proper
      // version text is rejected.
      data.string("serverVersion");
      return make<HelloEvent>();
    case Kind::messageCreated:
      return make<MessageCreatedEvent>(data.record<MessageSummary>("message"));
    case Kind::messageUpdated:
      return make<MessageUpdatedEvent>(data.record<MessageSummary>("message"));
    case Kind::messageDeleted:
      return make<MessageDeletedEvent>(data.string("id"));
    case Kind::messagesChanged:
      return make<MessagesChangedEvent>(data.strings("ids"));
    // Whatever the data holds is ignored here, as the event carries no fields.
    case Kind::countsChanged:
      return ServerEvent::countsChanged();
    case Kind::accountCreated:
      return make<AccountCreatedEvent>(data.record<Account>("account"));
    case Kind::accountUpdated:
      return make<AccountUpdatedEvent>(data.record<Account>("account"));
    case Kind::accountDeleted:
      return make<AccountDeletedEvent>(data.string("id"));
    case Kind::tagCreated:
      return make<TagCreatedEvent>(data.record<Tag>("tag"));
    case Kind::tagUpdated:
      return make<TagUpdatedEvent>(data.record<Tag>("tag"));
    case Kind::tagDeleted:
      return make<TagDeletedEvent>(data.string("id"));
    case Kind::outboxUpdated:
      return make<OutboxUpdatedEvent>(data.record<OutboxItem>("item"));
    case Kind::settingsUpdated:
      return make<SettingsUpdatedEvent>(data.record<Settings>("settings"));
    case Kind::pong:
      return ServerEvent::pong();
    case Kind::unknown:
    // The lookup does not yield this kind. It is listed so that the switch names every enumerator
    // and needs no default, which lets a compiler warn when a new kind is not handled.
    case Kind::reconnected:
      break;
  }
  return make<UnknownEvent>();
}

// The fields of the kinds that carry one, for the diagnostic text.
QString describeFields(const ServerEvent& event) {
  // Each test compares the stored kind with the class's own, so at most one branch applies and the
  // cast inside is to the real type.
  if (auto* e = event.as<MessageCreatedEvent>()) return u"message: " + e->message.toString();
  if (auto* e = event.as<MessageUpdatedEvent>()) return u"message: " + e->message.toString();
  if (auto* e = event.as<MessageDeletedEvent>()) return u"id: " + e->id;
  if (auto* e = event.as<MessagesChangedEvent>()) return u"ids: " + diagnostic::describe(e->ids);
  if (auto* e = event.as<AccountCreatedEvent>()) return u"account: " + e->account.toString();
  if (auto* e = event.as<AccountUpdatedEvent>()) return u"account: " + e->account.toString();
  if (auto* e = event.as<AccountDeletedEvent>()) return u"id: " + e->id;
  if (auto* e = event.as<TagCreatedEvent>()) return u"tag: " + e->tag.toString();
  if (auto* e = event.as<TagUpdatedEvent>()) return u"tag: " + e->tag.toString();
  if (auto* e = event.as<TagDeletedEvent>()) return u"id: " + e->id;
  if (auto* e = event.as<OutboxUpdatedEvent>()) return u"item: " + e->item.toString();
  if (auto* e = event.as<SettingsUpdatedEvent>()) return u"settings: " + e->settings.toString();
  // Kinds without fields give an empty text, which later prints as bare parentheses.
  return {};
}

const char* typeName(Kind kind) {
  switch (kind) {
    case Kind::hello:
      return "HelloEvent";
    case Kind::messageCreated:
      return "MessageCreatedEvent";
    case Kind::messageUpdated:
      return "MessageUpdatedEvent";
    case Kind::messageDeleted:
      return "MessageDeletedEvent";
    case Kind::messagesChanged:
      return "MessagesChangedEvent";
    case Kind::countsChanged:
      return "CountsChangedEvent";
    case Kind::accountCreated:
      return "AccountCreatedEvent";
    case Kind::accountUpdated:
      return "AccountUpdatedEvent";
    case Kind::accountDeleted:
      return "AccountDeletedEvent";
    case Kind::tagCreated:
      return "TagCreatedEvent";
    case Kind::tagUpdated:
      return "TagUpdatedEvent";
    case Kind::tagDeleted:
      return "TagDeletedEvent";
    case Kind::outboxUpdated:
      return "OutboxUpdatedEvent";
    case Kind::settingsUpdated:
      return "SettingsUpdatedEvent";
    case Kind::pong:
      return "PongEvent";
    case Kind::unknown:
      return "UnknownEvent";
    case Kind::reconnected:
      return "ReconnectedEvent";
  }
  // Reached only by a value outside the enumerators, since every one of them returns above.
  return "ServerEvent";
}

}  // namespace

// The type is read before the data, so a frame without a usable type fails whatever else it holds.
ServerEventPtr ServerEvent::fromJson(const Json& frame) {
  const json::ObjectReader reader(frame);
  const Kind kind = kindOf(reader.string("type"));
  // Static because the data is held by reference and needs an object that outlives the expression.
  // With it, {"type": "pong"} is read like a frame with empty data, while a "message.deleted"
  // without data still fails for lack of its id.
  static const Json kNoData = Json::object();
  const Json& given = reader.value("data");
  const Json& data = given.is_null() ? kNoData : given;
  // Also for a type this client does not know, "data" must be an object.
  return json::ObjectReader::within("data",
                                    [&] { return readKind(kind, json::ObjectReader(data)); });
}

// The local static is built once, on first use, even with several threads calling. It uses plain
// new because the constructor is open to this class alone. All such frames yield the same pointer,
// so identity cannot tell two arrivals apart, unlike events that carry data.
ServerEventPtr ServerEvent::countsChanged() {
  static const ServerEventPtr shared(new CountsChangedEvent());
  return shared;
}

ServerEventPtr ServerEvent::pong() {
  static const ServerEventPtr shared(new PongEvent());
  return shared;
}

ServerEventPtr ServerEvent::reconnected() {
  static const ServerEventPtr shared(new ReconnectedEvent());
  return shared;
}

// Gives, for example, "MessageDeletedEvent(id: 42)" or "PongEvent()".
QString ServerEvent::toString() const {
  return QLatin1StringView(typeName(kind_)) + u'(' + describeFields(*this) + u')';
}

}  // namespace qp
