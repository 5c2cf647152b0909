#pragma once

// Every enum of the data model, in declaration order (their natural order wherever values are
// listed or compared by position). Each travels by its value's name, except the two
// AccountStatus values with a wire text of their own. Read with enumFromJson<E>, which answers
// the enum's fallback for any unknown text, a number, null or an absent key.

#include "core/models/json.h"

#include <array>
#include <string_view>

namespace qp {

using namespace std::string_view_literals;

// The fixed views of the message lists; also the view segment of a list route.
enum class MailView {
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
enum class AuthType { oauth2, password, unknown };
enum class Security { tls, starttls, none, unknown };
enum class AccountStatus { initialSync, ok, syncing, error, reauthRequired, paused, unknown };
enum class AutoconfigSource { preset, ispdb, guess, none, unknown };
enum class OutboxStatus { scheduled, sending, sent, failed, cancelled, unknown };
enum class RuleMatch { all, any, unknown };
enum class RuleField { from, to, cc, subject, body, any, unknown };
enum class RuleOp { contains, equals, startsWith, endsWith, matchesRegex, unknown };
enum class DevicePlatform { android, ios, windows, macos, linux, web, other };

template <>
struct EnumInfo<MailView> {
  static constexpr auto typeName = "MailView"sv;
  static constexpr std::array names{"inbox"sv,   "pinned"sv, "flagged"sv, "unread"sv,
                                    "snoozed"sv, "sent"sv,   "drafts"sv,  "archive"sv,
                                    "all"sv,     "junk"sv,   "trash"sv};
  static constexpr MailView fallback = MailView::inbox;
};

template <>
struct EnumInfo<Location> {
  static constexpr auto typeName = "Location"sv;
  static constexpr std::array names{"inbox"sv,  "archive"sv, "sent"sv,
                                    "drafts"sv, "junk"sv,    "trash"sv};
  static constexpr Location fallback = Location::archive;
};

template <>
struct EnumInfo<MessageAction> {
  static constexpr auto typeName = "MessageAction"sv;
  static constexpr std::array names{
      "markRead"sv, "markUnread"sv, "flag"sv,    "unflag"sv,  "pin"sv,         "unpin"sv,
      "addTags"sv,  "removeTags"sv, "setTags"sv, "archive"sv, "moveToInbox"sv, "delete"sv,
      "restore"sv,  "purge"sv,      "spam"sv,    "notSpam"sv, "snooze"sv,      "unsnooze"sv};
};

template <>
struct EnumInfo<MailProvider> {
  static constexpr auto typeName = "MailProvider"sv;
  static constexpr std::array names{"gmail"sv, "outlook"sv, "imap"sv};
  static constexpr MailProvider fallback = MailProvider::imap;
};

template <>
struct EnumInfo<AuthType> {
  static constexpr auto typeName = "AuthType"sv;
  static constexpr std::array names{"oauth2"sv, "password"sv, "unknown"sv};
  static constexpr AuthType fallback = AuthType::unknown;
};

template <>
struct EnumInfo<Security> {
  static constexpr auto typeName = "Security"sv;
  static constexpr std::array names{"tls"sv, "starttls"sv, "none"sv, "unknown"sv};
  static constexpr Security fallback = Security::unknown;
};

template <>
struct EnumInfo<AccountStatus> {
  static constexpr auto typeName = "AccountStatus"sv;
  static constexpr std::array names{"initialSync"sv,    "ok"sv,     "syncing"sv, "error"sv,
                                    "reauthRequired"sv, "paused"sv, "unknown"sv};
  static constexpr std::array wireNames{"initial_sync"sv,    "ok"sv,     "syncing"sv, "error"sv,
                                        "reauth_required"sv, "paused"sv, "unknown"sv};
  static constexpr AccountStatus fallback = AccountStatus::unknown;
};

template <>
struct EnumInfo<AutoconfigSource> {
  static constexpr auto typeName = "AutoconfigSource"sv;
  static constexpr std::array names{"preset"sv, "ispdb"sv, "guess"sv, "none"sv, "unknown"sv};
  static constexpr AutoconfigSource fallback = AutoconfigSource::unknown;
};

template <>
struct EnumInfo<OutboxStatus> {
  static constexpr auto typeName = "OutboxStatus"sv;
  static constexpr std::array names{"scheduled"sv, "sending"sv,   "sent"sv,
                                    "failed"sv,    "cancelled"sv, "unknown"sv};
  static constexpr OutboxStatus fallback = OutboxStatus::unknown;
};

template <>
struct EnumInfo<RuleMatch> {
  static constexpr auto typeName = "RuleMatch"sv;
  static constexpr std::array names{"all"sv, "any"sv, "unknown"sv};
  static constexpr RuleMatch fallback = RuleMatch::unknown;
};

template <>
struct EnumInfo<RuleField> {
  static constexpr auto typeName = "RuleField"sv;
  static constexpr std::array names{"from"sv, "to"sv,  "cc"sv,     "subject"sv,
                                    "body"sv, "any"sv, "unknown"sv};
  static constexpr RuleField fallback = RuleField::unknown;
};

template <>
struct EnumInfo<RuleOp> {
  static constexpr auto typeName = "RuleOp"sv;
  static constexpr std::array names{"contains"sv, "equals"sv,       "startsWith"sv,
                                    "endsWith"sv, "matchesRegex"sv, "unknown"sv};
  static constexpr RuleOp fallback = RuleOp::unknown;
};

template <>
struct EnumInfo<DevicePlatform> {
  static constexpr auto typeName = "DevicePlatform"sv;
  static constexpr std::array names{"android"sv, "ios"sv, "windows"sv, "macos"sv,
                                    "linux"sv,   "web"sv, "other"sv};
  static constexpr DevicePlatform fallback = DevicePlatform::other;
};

// Every value has a name, and no name more.
static_assert(EnumInfo<MailView>::names.size() == std::size_t(MailView::trash) + 1);
static_assert(EnumInfo<Location>::names.size() == std::size_t(Location::trash) + 1);
static_assert(EnumInfo<MessageAction>::names.size() == std::size_t(MessageAction::unsnooze) + 1);
static_assert(EnumInfo<MailProvider>::names.size() == std::size_t(MailProvider::imap) + 1);
static_assert(EnumInfo<AuthType>::names.size() == std::size_t(AuthType::unknown) + 1);
static_assert(EnumInfo<Security>::names.size() == std::size_t(Security::unknown) + 1);
static_assert(EnumInfo<AccountStatus>::names.size() == std::size_t(AccountStatus::unknown) + 1);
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
  return enumToJson(status);
}

}  // namespace qp
