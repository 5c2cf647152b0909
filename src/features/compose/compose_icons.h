/*
 * Turns code points into ui::Icon constants at compile time, for use wherever the icon functions
 * take a ui::Icon.
 */
#pragma once

// The glyphs of the compose screen in the Material Icons font.

#include "platform/ui/icons.h"

namespace qp::compose_icons {

// Relies on ui::Icon values being code points themselves: the cast changes nothing, so
// glyph(0xe163) has the value 0xe163.
inline constexpr ui::Icon glyph(char16_t codepoint) { return static_cast<ui::Icon>(codepoint); }

inline constexpr ui::Icon attachFile = glyph(0xe226);
inline constexpr ui::Icon scheduleSend = glyph(0xea0a);
inline constexpr ui::Icon moreVert = glyph(0xe5d4);
inline constexpr ui::Icon send = glyph(0xe163);
inline constexpr ui::Icon drafts = glyph(0xe151);
inline constexpr ui::Icon alternateEmail = glyph(0xe0e6);
inline constexpr ui::Icon twilight = glyph(0xe1c6);
inline constexpr ui::Icon sunny = glyph(0xe430);
inline constexpr ui::Icon nextWeek = glyph(0xe16a);

}  // namespace qp::compose_icons
