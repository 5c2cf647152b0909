#include "platform/os/url_launcher.h"

#include <gtest/gtest.h>

namespace qp::os {
namespace {

struct SchemeCase {
  const char* url;
  bool allowed;
};

class UrlAllowList : public testing::TestWithParam<SchemeCase> {};

TEST_P(UrlAllowList, OpensOnlyWebMailAndPhoneAddresses) {
  const auto& c = GetParam();
  EXPECT_EQ(UrlLauncher::isAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, UrlAllowList,
    testing::Values(SchemeCase{"https://example.com/a", true},
                    SchemeCase{"http://example.com", true}, SchemeCase{"HTTPS://EXAMPLE.COM", true},
                    SchemeCase{"mailto:a@b.c", true}, SchemeCase{"tel:+4912345", true},
                    SchemeCase{"sms:+4912345", true}, SchemeCase{"file:///etc/passwd", false},
                    SchemeCase{"javascript:alert(1)", false},
                    SchemeCase{"ms-settings:privacy", false}, SchemeCase{"quillpost://x", false},
                    SchemeCase{"C:/Windows/system32/cmd.exe", false}, SchemeCase{"", false},
                    // A web address without a host is handed to no browser.
                    SchemeCase{"http:/local", false}, SchemeCase{"https:///etc/passwd", false},
                    SchemeCase{"https:relative", false},
                    SchemeCase{"https://example.com/a%5Cb?q=a%20b", true}));

TEST(FakeUrlLauncher, RefusedSchemesNeverReachTheSystem) {
  FakeUrlLauncher launcher;
  const Future<bool> answer = launcher.launch(QUrl(QStringLiteral("file:///tmp/x")));
  ASSERT_TRUE(answer.isSettled());
  EXPECT_FALSE(answer.result());
  EXPECT_TRUE(launcher.launched.isEmpty());
}

}  // namespace
}  // namespace qp::os
