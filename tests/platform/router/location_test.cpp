/*
 * Checks the way from a location string to a route. parseLocation cuts the string into path,
 * segments and query, withQuery builds such a string in the other direction, and matchRoute looks
 * up the segments in a table of plain, nested and shell routes, answering the leaf and its
 * parameters. Everything works on values: the page builders in the table return null and no widget
 * is needed.
 */
#include "platform/router/location.h"
#include "platform/router/matcher.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace qp::nav {
namespace {

TEST(FormEncoding, RoundTripsTextsThatQUrlQueryWouldNot) {
  const QString samples[] = {u"a+b c&d"_s, u"100%"_s, u"x=y"_s,   u"grüße ✓"_s,
                             u""_s,        u"  "_s,   u"#hash?"_s};
  for (const auto& text : samples) {
    SCOPED_TRACE(text.toStdString());
    const auto location = withQuery(u"/search"_s, {{u"q"_s, text}});
    EXPECT_EQ(parseLocation(location).query.value(u"q"_s), text);
  }
  // A real plus has to become %2B because a bare plus stands for a space in this encoding.
  EXPECT_EQ(formEncode(u"a+b c&d"_s), u"a%2Bb+c%26d"_s);
  // Pluses turn into spaces before the percent codes are decoded. In the other order %2B would
  // first become a plus and then a space, giving "a b c".
  EXPECT_EQ(formDecode(u"a+b%2Bc"_s), u"a b+c"_s);
  EXPECT_EQ(withQuery(u"/search"_s, {}), u"/search"_s);
}

TEST(ParseLocation, SplitsBeforeDecodingAndDropsTheFragment) {
  const auto parsed = parseLocation(u"/message/a%2Fb%20c?x=1&y=two+words#top"_s);
  EXPECT_EQ(parsed.path, u"/message/a%2Fb%20c"_s);
  // The encoded slash does not split the segment: the path is cut at its slashes first and each
  // piece decoded afterwards. The path field above keeps its encoded form.
  EXPECT_EQ(parsed.segments, (QStringList{u"message"_s, u"a/b c"_s}));
  EXPECT_EQ(parsed.query.value(u"y"_s), u"two words"_s);
  EXPECT_TRUE(parseLocation(u"/"_s).segments.isEmpty());
  // A trailing slash leaves an empty last segment, whereas the root alone has none. The table
  // below expects /view/ to match no route, so an empty segment does not fill :view.
  EXPECT_EQ(parseLocation(u"/view/"_s).segments, (QStringList{u"view"_s, u""_s}));
}

RouterConfig table() {
  auto page = [](const RouteState&) -> QWidget* { return nullptr; };
  RouterConfig config;
  config.routes.push_back(RouteDef{u"/"_s, page});
  config.routes.push_back(RouteDef{u"/login"_s, page});
  config.routes.push_back(
      ShellDef{nullptr,
               {RouteDef{u"/view/:view"_s, page}, RouteDef{u"/tag/:tagId"_s, page},
                RouteDef{u"/search"_s, page}}});
  config.routes.push_back(RouteDef{u"/message/:id"_s, page});
  // Nested paths have no leading slash and continue their parent's. Both add and :id would fit
  // /settings/accounts/add; the fixed word is listed first and is the one expected to win.
  config.routes.push_back(RouteDef{u"/settings"_s,
                                   page,
                                   Transition::Standard,
                                   {RouteDef{u"accounts"_s,
                                             page,
                                             Transition::Standard,
                                             {RouteDef{u"add"_s, page}, RouteDef{u":id"_s, page}}},
                                    RouteDef{u"rules"_s, page}}});
  return config;
}

struct MatchCase {
  const char* location;
  const char* leaf;  // nullptr: no route matches
  bool inShell;
  const char* param;
  const char* value;
};

class RouteMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RouteMatching, FindsTheLeafAndItsParameters) {
  const auto& c = GetParam();
  const auto config = table();
  const auto parsed = parseLocation(QString::fromUtf8(c.location));
  const auto match = matchRoute(config, parsed.segments, parsed.rawSegments);
  if (!c.leaf) {
    EXPECT_FALSE(match.has_value());
    // Without a match there is no leaf to look at, so the remaining checks are left out.
    return;
  }
  ASSERT_TRUE(match.has_value());
  // The leaf carries its own piece of the path, for example "add", not the whole
  // /settings/accounts/add.
  EXPECT_EQ(match->leaf().path, QString::fromUtf8(c.leaf));
  EXPECT_EQ(match->shell != nullptr, c.inShell);
  if (c.param) {
    EXPECT_EQ(match->params.value(QString::fromUtf8(c.param)), QString::fromUtf8(c.value));
  }
}

// The cases without a leaf show that a route must use up the whole path, that a known parent does
// not stand in for an unknown child, and that case counts, as in /Login.
INSTANTIATE_TEST_SUITE_P(
    Table, RouteMatching,
    ::testing::Values(MatchCase{"/", "/", false, nullptr, nullptr},
                      MatchCase{"/login", "/login", false, nullptr, nullptr},
                      MatchCase{"/view/inbox", "/view/:view", true, "view", "inbox"},
                      MatchCase{"/tag/t%201", "/tag/:tagId", true, "tagId", "t 1"},
                      MatchCase{"/search?q=a+b", "/search", true, nullptr, nullptr},
                      MatchCase{"/view/", nullptr, false, nullptr, nullptr},
                      MatchCase{"/view/inbox/extra", nullptr, false, nullptr, nullptr},
                      MatchCase{"/message/a%2Fb", "/message/:id", false, "id", "a/b"},
                      MatchCase{"/settings", "/settings", false, nullptr, nullptr},
                      MatchCase{"/settings/accounts/add", "add", false, nullptr, nullptr},
                      MatchCase{"/settings/accounts/acc%2F7", ":id", false, "id", "acc/7"},
                      MatchCase{"/settings/rules", "rules", false, nullptr, nullptr},
                      MatchCase{"/settings/unknown", nullptr, false, nullptr, nullptr},
                      MatchCase{"/Login", nullptr, false, nullptr, nullptr},
                      MatchCase{"/nowhere", nullptr, false, nullptr, nullptr}));

}  // namespace
}  // namespace qp::nav
