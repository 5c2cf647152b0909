// Built for Linux and, cross-compiled, run under wine beside the library that uses it.
#include "notify/toast_xml.h"

#include <gtest/gtest.h>

namespace qp::notify {
namespace {

TEST(ToastXml, EscapesEveryTextAndAddsOnlyTheGivenLines) {
  const struct {
    const char* name;
    const char* title;
    const char* body;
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
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toastXml(c.title, c.body, c.third, c.payload), c.xml);
  }
}

}  // namespace
}  // namespace qp::notify
