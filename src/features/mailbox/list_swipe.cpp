/*
 * Turns a swipe on a message row into an action, gives that action its colour, icon and label, and
 * foretells whether the row will leave the list. The configured swipe is first resolved against
 * the message's state, and the resulting action is what the other functions work from. Nothing
 * here changes a message; the functions keep no state.
 */
#include "features/mailbox/list_swipe.h"

#include "core/models/enums.h"
#include "core/models/settings.h"
#include "features/mailbox/mail_icons.h"

using namespace Qt::StringLiterals;

namespace qp {

// Gives none where the swipe has no meaning for this message, so callers must handle a row that
// offers no action.
std::optional<MessageAction> swipeActionFor(SwipeAction action, const MessageSummary& m) {
  switch (action) {
    case SwipeAction::none:
      return std::nullopt;
    case SwipeAction::archive:
      // The archive swipe depends on where the message is: it archives from the inbox, and brings
      // a message back from the archive or junk.
      switch (m.location) {
        case Location::inbox:
          return MessageAction::archive;
        case Location::archive:
          return MessageAction::moveToInbox;
        case Location::junk:
          return MessageAction::notSpam;
        default:
          return std::nullopt;
      }
    case SwipeAction::delete_:
      // A message already in the trash cannot be deleted again by a swipe.
      if (m.location == Location::trash) return std::nullopt;
      return MessageAction::delete_;
    case SwipeAction::toggleRead:
      return m.isRead ? MessageAction::markUnread : MessageAction::markRead;
    case SwipeAction::toggleFlag:
      return m.isFlagged ? MessageAction::unflag : MessageAction::flag;
    case SwipeAction::togglePin:
      return m.isPinned ? MessageAction::unpin : MessageAction::pin;
    case SwipeAction::snooze:
      if (m.location == Location::inbox || m.location == Location::archive ||
          m.location == Location::sent)
        return MessageAction::snooze;
      return std::nullopt;
  }
  return std::nullopt;
}

// An action and its opposite share a colour, so only icon or label tells them apart.
SwipeLook swipeLook(MessageAction action) {
  switch (action) {
    case MessageAction::archive:
      return {QColor(0x6E, 0xDD, 0xB9), mail_icons::archiveOutline, u"Archive"_s};
    case MessageAction::moveToInbox:
    case MessageAction::notSpam:
      return {QColor(0x6E, 0xDD, 0xB9), mail_icons::moveToInbox, u"Move to inbox"_s};
    case MessageAction::delete_:
      return {QColor(0xC8, 0x7D, 0x6A), mail_icons::deleteOutline, u"Delete"_s};
    case MessageAction::markRead:
      return {QColor(0x8A, 0xB4, 0xF8), mail_icons::markEmailRead, u"Read"_s};
    case MessageAction::markUnread:
      return {QColor(0x8A, 0xB4, 0xF8), mail_icons::markEmailUnread, u"Unread"_s};
    case MessageAction::flag:
      return {QColor(0xF5, 0xE4, 0x85), mail_icons::outlinedFlag, u"Flag"_s};
    case MessageAction::unflag:
      return {QColor(0xF5, 0xE4, 0x85), mail_icons::glyph(0xf0c6), u"Unflag"_s};
    case MessageAction::pin:
      return {QColor(0xBD, 0x94, 0xDC), mail_icons::pushPinOutline, u"Pin"_s};
    case MessageAction::unpin:
      return {QColor(0xBD, 0x94, 0xDC), mail_icons::pushPinOutline, u"Unpin"_s};
    case MessageAction::snooze:
      return {QColor(0xEB, 0xAB, 0x66), mail_icons::snooze, u"Snooze"_s};
    // Actions without a look of their own get a grey one labelled with the enum's name.
    default:
      return {QColor(0x8D, 0x90, 0x95), mail_icons::glyph(0xe5d3),
              QString::fromLatin1(enumName(action).data(), qsizetype(enumName(action).size()))};
  }
}

QColor swipeBackgroundColor(const SwipeLook& look, const ui::Theme& theme) {
  if (!theme.isDark()) return look.color;
  // In dark themes three quarters of the colour mix with a quarter of the surface: a channel of
  // 200 over a surface of 20 becomes 155.
  return ui::blend(ui::withAlpha(look.color, 0.75), theme.colors.surface);
}

// Applies the action to a copy and asks the query about the result. No copy at all counts as
// removed, as does one the query no longer matches.
bool swipeRemovesRow(const MessageSummary& message, MessageAction action,
                     const MessageQuery& query, Timestamp now,
                     std::optional<Timestamp> snoozedUntil) {
  const auto changed =
      applyActionLocally(message, action, now, snoozedUntil, kDefaultTrashRetentionDays);
  return !changed || !query.matches(*changed, now);
}

}  // namespace qp
