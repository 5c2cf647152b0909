/*
 * Checks the path builders, the test for list routes and the rule for when a compose page loads
 * its message. These are plain values and functions, so the cases need no router, scope or server.
 * The encoded paths matter to the router, which has to get the original id back from a single
 * segment.
 */
#include "core/router/routes.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// In a path a space becomes "%20", in the search query "+". Encoding the slash keeps "../settings"
// a single segment, so it can't climb to another path. A search without text has no "?q=" at all.
TEST(Routes, BuildPathsWithIdsAsOneSegment) {
  const std::pair<QString, QString> cases[] = {
      {Routes::inbox, QStringLiteral("/view/inbox")},
      {Routes::view(MailView::trash), QStringLiteral("/view/trash")},
      {Routes::view(MailView::all), QStringLiteral("/view/all")},
      {Routes::tag(QStringLiteral("tag_1")), QStringLiteral("/tag/tag_1")},
      // A "/" or "?" inside an id can never reach another route.
      {Routes::tag(QStringLiteral("a/b?c")), QStringLiteral("/tag/a%2Fb%3Fc")},
      {Routes::account(QStringLiteral("acc 1")), QStringLiteral("/account/acc%201")},
      {Routes::message(QStringLiteral("../settings")), QStringLiteral("/message/..%2Fsettings")},
      {Routes::editAccount(QStringLiteral("acc_1")), QStringLiteral("/settings/accounts/acc_1")},
      {Routes::search(), QStringLiteral("/search")},
      {Routes::search(QStringLiteral("from:bob & alice")),
       QStringLiteral("/search?q=from%3Abob+%26+alice")},
  };
  for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

// "/viewer" guards against a bare prefix match on "/view". Search is not a list route, with or
// without a query.
TEST(Routes, IsListKnowsTheListRoutes) {
  const std::pair<const char*, bool> cases[] = {
      {"/view/inbox", true},  {"/tag/t1", true},
      {"/account/a1", true},  {"/search", false},
      {"/search?q=x", false}, {"/message/m1", false},
      {"/settings", false},   {"/settings/accounts", false},
      {"/login", false},      {"/viewer", false},
  };
  for (const auto& [path, isList] : cases)
    EXPECT_EQ(Routes::isList(QString::fromLatin1(path)), isList) << path;
}

TEST(ComposeArgs, LoadsTheMessageOnlyWhenItAnswersWithoutAPrefill) {
  EXPECT_FALSE(ComposeArgs{}.loadsMessage());
  // The outer parentheses are for the macro: the preprocessor would split its arguments at the
  // comma between the braces. An id alone isn't enough, as a new message loads nothing.
  EXPECT_FALSE((ComposeArgs{.mode = ComposeMode::newMessage, .messageId = QStringLiteral("m1")})
                   .loadsMessage());
  EXPECT_TRUE(
      (ComposeArgs{.mode = ComposeMode::reply, .messageId = QStringLiteral("m1")}).loadsMessage());
  EXPECT_FALSE(ComposeArgs{.mode = ComposeMode::reply}.loadsMessage());
  // A prefill already supplies the content, so it wins even when a draft id is present.
  EXPECT_FALSE((ComposeArgs{.mode = ComposeMode::editDraft,
                            .messageId = QStringLiteral("m1"),
                            .prefill = ComposeInput{}})
                   .loadsMessage());
}

}  // namespace
}  // namespace qp
