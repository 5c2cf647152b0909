/*
 * Checks the text handling that the plug-ins share: which URLs may be launched, which command-line
 * arguments count as Quillpost links, and how JSON method calls are parsed and answered. Each test
 * passes plain strings to functions in qp::plugins and compares what they return, so no engine,
 * window or channel takes part and the tests can run in any order.
 */
#include "plugins/common/links.h"

#include <gtest/gtest.h>

#include "plugins/common/method_call.h"

namespace {

struct UrlCase {
  const char* url;
  bool launchable;
};
void PrintTo(const UrlCase& c, std::ostream* out) {
  *out << c.url;
}

class LaunchableUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(LaunchableUrl, OnlyTheAllowedSchemesLeave) {
  EXPECT_EQ(qp::plugins::isLaunchableUrl(GetParam().url), GetParam().launchable);
}

// The accepted rows show that the scheme is matched without regard to case. An allowed scheme
// alone is not enough: https is still refused with backslashes, with an empty host, or with a
// space or control byte in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchableUrl,
    testing::Values(UrlCase{"https://example.com/a?b=c#d", true},
                    UrlCase{"HTTP://example.com", true}, UrlCase{"mailto:a@example.com", true},
                    UrlCase{"tel:+4930123", true}, UrlCase{"sms:+4930123", true},
                    UrlCase{"file:///C:/Windows/System32/calc.exe", false},
                    UrlCase{"C:\\Windows\\System32\\calc.exe", false},
                    UrlCase{"\\\\server\\share\\run.exe", false}, UrlCase{"calc.exe", false},
                    UrlCase{"/usr/bin/xterm", false}, UrlCase{"javascript:alert(1)", false},
                    UrlCase{"ftp://example.com", false}, UrlCase{"ms-settings:privacy", false},
                    UrlCase{"https://exa mple.com", false}, UrlCase{"https://a\x01.com", false},
                    UrlCase{"https:\\\\example.com", false}, UrlCase{"http:/local", false},
                    UrlCase{"https:///etc/passwd", false}, UrlCase{"", false},
                    UrlCase{":no-scheme", false}));

// Two near misses are dropped: a bare "quillpost:" with nothing after it, and a link holding a
// space. "QuillPost:second" passes without slashes and comes back in its original spelling.
TEST(QuillpostLinks, KeepsOnlyQuillpostUrisInOrder) {
  EXPECT_EQ(
      qp::plugins::quillpostLinks({"--flag", "quillpost://oauth-complete?accountId=1",
                                   "https://x.example", "QuillPost:second",
                                   "quillpost:", "quillpost://a b", "xquillpost://no"}),
      (std::vector<std::string>{"quillpost://oauth-complete?accountId=1", "QuillPost:second"}));
}

TEST(MethodCall, ParsesCallsAndRefusesOtherText) {
  const std::string text = R"({"method":"launch","args":{"url":"https://a.example"}})";
  const auto call =
      qp::plugins::parseMethodCall(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method, "launch");
  EXPECT_EQ(qp::plugins::stringArgument(*call, "url"), "https://a.example");
  // A missing argument gives nullopt, which callers can tell apart from an argument that is
  // present but empty.
  EXPECT_EQ(qp::plugins::stringArgument(*call, "other"), std::nullopt);

  // In turn: no text, a root that is not an object, no method, a method that is not a string, and
  // an object cut short.
  for (const std::string bad : {"", "[]", R"({"args":{}})", R"({"method":3})", "{"}) {
    EXPECT_FALSE(
        qp::plugins::parseMethodCall(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()))
        << bad;
  }
}

TEST(MethodCall, AnswersEscapeTheirText) {
  EXPECT_EQ(qp::plugins::linkEvent("quillpost://x?q=\"a\"\\"),
            R"({"link":"quillpost://x?q=\"a\"\\"})");
  EXPECT_EQ(qp::plugins::errorMessage("storage", "no"),
            R"({"error":{"code":"storage","message":"no"}})");
  // Text that is not UTF-8 is answered, not thrown on.
  EXPECT_FALSE(qp::plugins::linkEvent(std::string("quillpost://\xFF", 13)).empty());
}

}  // namespace
