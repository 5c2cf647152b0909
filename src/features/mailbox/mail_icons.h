/*
 * Names the mailbox's icons as compile-time constants of type ui::Icon, so they can be passed
 * wherever the UI library takes an icon. Three of them reuse enumerators that ui::Icon already
 * has; the others turn a code point of the font into an Icon through glyph(). Nothing here checks
 * a code point against the font, so a mistyped one still compiles.
 */
#pragma once

// The glyphs of the mailbox's commands and texts in the Material Icons font.

#include "platform/ui/icons.h"

namespace qp::mail_icons {

// The cast gives the Icon whose value is the code point, whether or not ui::Icon has an enumerator
// for it: 0xe15e becomes the Icon of value 0xe15e. It is constexpr, so the constants below need no
// start-up code.
inline constexpr ui::Icon glyph(char16_t codepoint) {
  return static_cast<ui::Icon>(codepoint);
}

inline constexpr ui::Icon openInNew = glyph(0xe89e);
inline constexpr ui::Icon reply = glyph(0xe15e);
inline constexpr ui::Icon replyAll = glyph(0xe15f);
inline constexpr ui::Icon forward = glyph(0xe154);
inline constexpr ui::Icon markEmailRead = glyph(0xf18c);
inline constexpr ui::Icon markEmailUnread = glyph(0xf18a);
inline constexpr ui::Icon flag = glyph(0xe153);
inline constexpr ui::Icon outlinedFlag = glyph(0xe16e);  // the plain outline, without its pole
inline constexpr ui::Icon flagOutline = ui::Icon::FlagOutline;
inline constexpr ui::Icon pushPin = glyph(0xf10d);
inline constexpr ui::Icon pushPinOutline = ui::Icon::PushPinOutline;
inline constexpr ui::Icon labelOutline = glyph(0xe893);
inline constexpr ui::Icon label = glyph(0xe892);
inline constexpr ui::Icon snooze = glyph(0xe046);
inline constexpr ui::Icon alarmOff = glyph(0xe857);
inline constexpr ui::Icon archive = glyph(0xe149);
inline constexpr ui::Icon archiveOutline = ui::Icon::ArchiveOutline;  // drawn: the font lacks it
inline constexpr ui::Icon moveToInbox = glyph(0xe168);
inline constexpr ui::Icon report = glyph(0xe160);
inline constexpr ui::Icon reportOff = glyph(0xe170);
inline constexpr ui::Icon deleteIcon = glyph(0xe872);
inline constexpr ui::Icon deleteOutline = glyph(0xe92e);
inline constexpr ui::Icon restore = glyph(0xe8b3);
inline constexpr ui::Icon deleteForever = glyph(0xe92b);
inline constexpr ui::Icon checkBox = glyph(0xe834);
inline constexpr ui::Icon searchOff = glyph(0xea76);
inline constexpr ui::Icon checkCircle = glyph(0xe86c);
inline constexpr ui::Icon drafts = glyph(0xe151);
inline constexpr ui::Icon send = glyph(0xe163);
inline constexpr ui::Icon allInbox = glyph(0xe97f);
inline constexpr ui::Icon markunread = glyph(0xe159);
inline constexpr ui::Icon hourglass = glyph(0xe88b);

}  // namespace qp::mail_icons
