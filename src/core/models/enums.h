/*
 * Defines the enums that the records carry, together with the EnumInfo tables that turn their
 * values into text and back. The generic helpers of json.h use a value's position as an index into
 * names, or into wireNames where a table has one, and read by searching the same texts in order.
 * An enum and its table therefore have to change together, and the assertions near the end compare
 * their lengths. A table without a fallback makes its enum write-only.
 */
#pragma once

// Every enum of the data model, in declaration order (their natural order wherever values are
// listed or compared by position). Each travels by its value's name, except the two
// AccountStatus values with a wire text of their own. Read with enumFromJson<E>, which answers
// the enum's fallback for any unknown text, a number, null or an absent key.

#include "core/models/json.h"

#include <array>
#include <string_view>

namespace qp {

// The fixed views of the message lists; also the view segment of a list route.
enum class MailView {
  // Each position picks the text in EnumInfo<MailView>::names, so a new view goes at the same
  // place in both lists.
  inbox,
  pinned,
  flagged,
  unread,
  snoozed,
  sent,
  drafts,
  archive,
  all,
  junk,
  trash
};

// The place a message is in.
enum class Location { inbox, archive, sent, drafts, junk, trash };

// An action that the server performs on messages; only ever sent. `delete_` travels as "delete".
enum class MessageAction {
  markRead,
  markUnread,
  flag,
  unflag,
  pin,
  unpin,
  addTags,
  removeTags,
  setTags,
  archive,
  moveToInbox,
  delete_,
  restore,
  purge,
  spam,
  notSpam,
  snooze,
  unsnooze
};

enum class MailProvider { gmail, outlook, imap };
// unknown is a value of its own that reading falls back to. It has a name too, so a record holding
// it is written with "unknown", and the text first received is lost.
enum class AuthType { oauth2, password, unknown };
// none is matched from the text "none"; an absent key or null reads as unknown instead.
enum class Security { tls, starttls, none, unknown };
enum class AccountStatus { initialSync, ok, syncing, error, reauthRequired, paused, unknown };
enum class AutoconfigSource { preset, ispdb, guess, none, unknown };
enum class OutboxStatus { scheduled, sending, sent, failed, cancelled, unknown };
enum class RuleMatch { all, any, unknown };
enum class RuleField { from, to, cc, subject, body, any, unknown };
enum class RuleOp { contains, equals, startsWith, endsWith, matchesRegex, unknown };
// other is both a platform name and the fallback, so the two cannot be told apart after reading.
enum class DevicePlatform { android, ios, windows, macos, linux, web, other };

template <>
struct EnumInfo<MailView> {
  static constexpr std::string_view typeName = "MailView";
  static constexpr auto names =
      std::to_array<std::string_view>({"inbox", "pinned", "flagged", "unread", "snoozed", "sent",
                                       "drafts", "archive", "all", "junk", "trash"});
  // Text that matches none of the names reads as this. The comparison is case-sensitive, so
  // "Trash" ends up here too.
  static constexpr MailView fallback = MailView::inbox;
};

template <>
struct EnumInfo<Location> {
  static constexpr std::string_view typeName = "Location";
  static constexpr auto names =
      std::to_array<std::string_view>({"inbox", "archive", "sent", "drafts", "junk", "trash"});
  // A message whose place cannot be recognised reads as archived rather than as inbox mail.
  static constexpr Location fallback = Location::archive;
};

template <>
struct EnumInfo<MessageAction> {
  static constexpr std::string_view typeName = "MessageAction";
  // delete is a C++ keyword, so the enumerator delete_ at position 11 takes its text from
  // names[11], "delete". With no fallback here, MessageAction does not satisfy ReadableEnum, and
  // enumFromJson<MessageAction> does not compile.
  static constexpr auto names = std::to_array<std::string_view>(
      {"markRead", "markUnread", "flag", "unflag", "pin", "unpin", "addTags", "removeTags",
       "setTags", "archive", "moveToInbox", "delete", "restore", "purge", "spam", "notSpam",
       "snooze", "unsnooze"});
};

template <>
struct EnumInfo<MailProvider> {
  static constexpr std::string_view typeName = "MailProvider";
  static constexpr auto names = std::to_array<std::string_view>({"gmail", "outlook", "imap"});
  static constexpr MailProvider fallback = MailProvider::imap;
};

template <>
struct EnumInfo<AuthType> {
  static constexpr std::string_view typeName = "AuthType";
  static constexpr auto names = std::to_array<std::string_view>({"oauth2", "password", "unknown"});
  static constexpr AuthType fallback = AuthType::unknown;
};

template <>
struct EnumInfo<Security> {
  static constexpr std::string_view typeName = "Security";
  static constexpr auto names =
      std::to_array<std::string_view>({"tls", "starttls", "none", "unknown"});
  static constexpr Security fallback = Security::unknown;
};

template <>
struct EnumInfo<AccountStatus> {
  static constexpr std::string_view typeName = "AccountStatus";
  // These texts serve enumName and the diagnostic text; with wireNames present, wireName does not
  // look here.
  static constexpr auto names = std::to_array<std::string_view>(
      {"initialSync", "ok", "syncing", "error", "reauthRequired", "paused", "unknown"});
  // Same order as names. Position 4 is reauthRequired in code and "reauth_required" in JSON; the
  // text "reauthRequired" would match nothing and read as unknown.
  static constexpr auto wireNames = std::to_array<std::string_view>(
      {"initial_sync", "ok", "syncing", "error", "reauth_required", "paused", "unknown"});
  static constexpr AccountStatus fallback = AccountStatus::unknown;
};

template <>
struct EnumInfo<AutoconfigSource> {
  static constexpr std::string_view typeName = "AutoconfigSource";
  static constexpr auto names =
      std::to_array<std::string_view>({"preset", "ispdb", "guess", "none", "unknown"});
  static constexpr AutoconfigSource fallback = AutoconfigSource::unknown;
};

template <>
struct EnumInfo<OutboxStatus> {
  static constexpr std::string_view typeName = "OutboxStatus";
  static constexpr auto names = std::to_array<std::string_view>(
      {"scheduled", "sending", "sent", "failed", "cancelled", "unknown"});
  static constexpr OutboxStatus fallback = OutboxStatus::unknown;
};

template <>
struct EnumInfo<RuleMatch> {
  static constexpr std::string_view typeName = "RuleMatch";
  static constexpr auto names = std::to_array<std::string_view>({"all", "any", "unknown"});
  static constexpr RuleMatch fallback = RuleMatch::unknown;
};

template <>
struct EnumInfo<RuleField> {
  static constexpr std::string_view typeName = "RuleField";
  static constexpr auto names =
      std::to_array<std::string_view>({"from", "to", "cc", "subject", "body", "any", "unknown"});
  static constexpr RuleField fallback = RuleField::unknown;
};

template <>
struct EnumInfo<RuleOp> {
  static constexpr std::string_view typeName = "RuleOp";
  static constexpr auto names = std::to_array<std::string_view>(
      {"contains", "equals", "startsWith", "endsWith", "matchesRegex", "unknown"});
  static constexpr RuleOp fallback = RuleOp::unknown;
};

template <>
struct EnumInfo<DevicePlatform> {
  static constexpr std::string_view typeName = "DevicePlatform";
  static constexpr auto names = std::to_array<std::string_view>(
      {"android", "ios", "windows", "macos", "linux", "web", "other"});
  static constexpr DevicePlatform fallback = DevicePlatform::other;
};

// Every value has a name, and no name more.
static_assert(EnumInfo<MailView>::names.size() == std::size_t(MailView::trash) + 1);
// Positions start at 0, so the last one plus one is the count: trash is 5 and Location has six
// names. Each assertion relies on its enumerator being the last, so a value appended behind it
// needs the assertion changed too. Only lengths are compared; the order of the names has to be
// kept by hand.
static_assert(EnumInfo<Location>::names.size() == std::size_t(Location::trash) + 1);
static_assert(EnumInfo<MessageAction>::names.size() == std::size_t(MessageAction::unsnooze) + 1);
static_assert(EnumInfo<MailProvider>::names.size() == std::size_t(MailProvider::imap) + 1);
static_assert(EnumInfo<AuthType>::names.size() == std::size_t(AuthType::unknown) + 1);
static_assert(EnumInfo<Security>::names.size() == std::size_t(Security::unknown) + 1);
static_assert(EnumInfo<AccountStatus>::names.size() == std::size_t(AccountStatus::unknown) + 1);
// wireName indexes wireNames just as enumName indexes names, so a shorter table would be read past
// its end.
static_assert(EnumInfo<AccountStatus>::wireNames.size() == EnumInfo<AccountStatus>::names.size());
static_assert(EnumInfo<AutoconfigSource>::names.size() ==
              std::size_t(AutoconfigSource::unknown) + 1);
static_assert(EnumInfo<OutboxStatus>::names.size() == std::size_t(OutboxStatus::unknown) + 1);
static_assert(EnumInfo<RuleMatch>::names.size() == std::size_t(RuleMatch::unknown) + 1);
static_assert(EnumInfo<RuleField>::names.size() == std::size_t(RuleField::unknown) + 1);
static_assert(EnumInfo<RuleOp>::names.size() == std::size_t(RuleOp::unknown) + 1);
static_assert(EnumInfo<DevicePlatform>::names.size() == std::size_t(DevicePlatform::other) + 1);

// AccountStatus's own wire text ("initial_sync" for initialSync).
inline Json toJson(AccountStatus status) {
  // enumToJson asks wireName, which takes wireNames where the table has it.
  return enumToJson(status);
}

}  // namespace qp
