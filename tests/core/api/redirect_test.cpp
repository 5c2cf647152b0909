/*
 * Scripts redirects on a fake server and checks what the client makes of them: where it goes next,
 * which method and body it sends there, whether the bearer token goes along and when it gives up.
 * A script has to be in place before the call is made; after the call, the requests the server
 * recorded are the evidence.
 */
#include "api_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The bearer token must never follow a redirect to another origin.
TEST_F(ApiFixture, ARedirectToAnotherOriginIsNotFollowed) {
  // A second server listens on its own port, and a different port alone makes it another origin.
  FakeServer elsewhere;
  ASSERT_TRUE(elsewhere.start());
  const QByteArray target = elsewhere.serverUrl().toEncoded() + "/api/v1/settings";
  server.script("GET", u"/settings"_s, FakeAnswer::raw(302, {}, {{"Location", target}}));

  const ApiException e = awaitApiError(client()->getSettings());

  // The refused redirect surfaces as a transport failure with status 0, not as an answer with
  // status 302.
  EXPECT_EQ(e.statusCode(), 0);
  EXPECT_EQ(e.code(), u"network_error");
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ApiFixture, ARedirectWithinTheServerIsFollowedWithTheToken) {
  const QByteArray target = server.serverUrl().toEncoded() + "/api/v1/settings";
  auto api = client();
  const qsizetype before = server.requests().size();
  server.script("GET", u"/settings"_s,
                FakeAnswer::raw(307, {}, {{"Location", target + "?again=1"}}));

  const Settings settings = await(api->getSettings());

  EXPECT_EQ(settings.trashRetentionDays, 30);
  // One call makes two requests, the scripted 307 and its follow-up. The query again=1 proves that
  // the last one is the follow-up.
  ASSERT_EQ(server.requests().size(), before + 2);
  EXPECT_EQ(lastRequest().query, "again=1");
  EXPECT_EQ(lastRequest().header("authorization"), QByteArray("Bearer ") + kToken);
}

TEST_F(ApiFixture, ARedirectKeepsTheBodyFor307AndTurnsIntoAGetFor303) {
  const QByteArray base = server.serverUrl().toEncoded() + "/api/v1";
  auto api = client();

  server.script("POST", u"/tags"_s, FakeAnswer::raw(307, {}, {{"Location", base + "/tags"}}));
  const Tag tag = await(api->createTag(u"Work"_s, u"#112233"_s));
  EXPECT_EQ(tag.name, u"Work");
  const auto posts = server.requestsTo("POST", u"/tags"_s);
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(posts[1].body, posts[0].body);

  server.script("POST", u"/messages/trash/empty"_s,
                FakeAnswer::raw(303, {}, {{"Location", base + "/settings"}}));
  // This answer has the shape emptyTrash() reads, so the 2 can only come from the redirect's
  // target.
  server.script("GET", u"/settings"_s, FakeAnswer::json({{"purged", 2}}));
  EXPECT_EQ(await(api->emptyTrash()), 2);
  EXPECT_EQ(lastRequest().method, "GET");
  EXPECT_TRUE(lastRequest().body.isEmpty());
  EXPECT_FALSE(lastRequest().hasHeader("content-type"));
}

TEST_F(ApiFixture, ARedirectLoopEnds) {
  const QByteArray target = server.serverUrl().toEncoded() + "/api/v1/settings";
  // With -1 the script does not run out. The six requests are the first one plus five followed
  // redirects.
  server.script("GET", u"/settings"_s, FakeAnswer::raw(302, {}, {{"Location", target}}), -1);
  const ApiException e = awaitApiError(client()->getSettings());
  EXPECT_EQ(e.code(), u"network_error");
  EXPECT_EQ(server.requests().size(), 6);
}

}  // namespace
}  // namespace qp::test
