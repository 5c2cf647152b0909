// Built for Linux and, cross-compiled, run under wine beside the library that uses it.
#include "notify/toast_xml.h"

#include <gtest/gtest.h>

namespace qp::notify {
namespace {

// Compares the complete XML, so an element too many fails as surely as a missing escape. The
// payload is checked as an attribute and the other texts as element content. In the last case the
// control character 0x01 turns into a space while the tab stays.
TEST(ToastXml, EscapesEveryTextAndAddsOnlyTheGivenLines) {
  const struct {
    const char* name;
    const char* title;
    const char* body;
    // Null means no third line: the element is left out, not written empty.
    const char* third;
    const char* payload;
    const char* xml;
  } cases[] = {
      {"plain", "Ada", "Lunch?", "Work", "m1",
       "<toast launch=\"m1\"><visual><binding template=\"ToastGeneric\"><text>Ada</text>"
       "<text>Lunch?</text><text>Work</text></binding></visual></toast>"},
      {"no third line", "Ada", "Lunch?", nullptr, "outbox:o1",
       "<toast launch=\"outbox:o1\"><visual><binding template=\"ToastGeneric\"><text>Ada</text>"
       "<text>Lunch?</text></binding></visual></toast>"},
      {"a subject that brings its own image and button",
       "Eve", "</text><image src=\"https://track.example/p.gif\"/><text>", "A & B",
       "m\"><actions><action arguments=\"x",
       "<toast launch=\"m&quot;&gt;&lt;actions&gt;&lt;action arguments=&quot;x\"><visual>"
       "<binding template=\"ToastGeneric\"><text>Eve</text><text>&lt;/text&gt;&lt;image "
       "src=&quot;https://track.example/p.gif&quot;/&gt;&lt;text&gt;</text><text>A &amp; B"
       "</text></binding></visual></toast>"},
      {"quotes, apostrophes, UTF-8 and control characters", "O'Brien \xe2\x80\x9cHi\xe2\x80\x9d",
       "a\x01" "b\tc", nullptr, "m2",
       "<toast launch=\"m2\"><visual><binding template=\"ToastGeneric\"><text>O&apos;Brien "
       "\xe2\x80\x9cHi\xe2\x80\x9d</text><text>a b\tc</text></binding></visual></toast>"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since all cases share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toastXml(c.title, c.body, c.third, c.payload), c.xml);
  }
}

// A subject with U+FFFE or U+FFFF, or bytes that are no UTF-8, made the toast fail to load:
// those are dropped from every text and the rest shows.
TEST(ToastXml, DropsWhatXmlCannotHold) {
  // Here escapeXml is called directly, so each case isolates one kind of input. Neighbouring
  // letters must survive, which shows that a bad sequence takes nothing else with it. The overlong
  // case matters for markup: C0 BC carries the value 0x3C, the sign that opens a tag, and has to
  // vanish instead of being decoded.
  const struct {
    const char* name;
    const char* text;
    const char* escaped;
  } cases[] = {
      {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "abc"},
      {"U+FFFD and a last-plane character stay", "\xEF\xBF\xBD\xF4\x8F\xBF\xBD",
       "\xEF\xBF\xBD\xF4\x8F\xBF\xBD"},
      {"emoji stays", "hi \xF0\x9F\x98\x80", "hi \xF0\x9F\x98\x80"},
      {"stray continuation byte", "a\x80" "b", "ab"},
      {"cut sequence", "a\xE2\x82", "a"},
      {"encoded surrogate", "a\xED\xA0\x80" "b", "ab"},
      {"overlong", "\xC0\xBC" "x", "x"},
  };
  // Literals above are split where a letter such as "b" would otherwise extend the hex escape
  // before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escapeXml(c.text), c.escaped);
  }
  // Repeats the check through toastXml with a bad character in each of the four arguments, so none
  // of them can bypass the filter. The payload "m", U+FFFE, "1" becomes "m1" in the launch
  // attribute.
  EXPECT_EQ(toastXml("New \xEF\xBF\xBF", "Re: \xEF\xBF\xBE" "x", "W\xEF\xBF\xBF", "m\xEF\xBF\xBE" "1"),
            "<toast launch=\"m1\"><visual><binding template=\"ToastGeneric\"><text>New </text>"
            "<text>Re: x</text><text>W</text></binding></visual></toast>");
}

}  // namespace
}  // namespace qp::notify
