/*
 * Checks how text travels in a request's address: first formEncode alone, then real calls whose
 * path and query are read back from what the fake server received.
 */
#include "api_fixture.h"

#include "core/api/url_encoding.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

TEST(FormEncoding, EncodesEveryByteButTheUnreservedOnesAndABlankAsPlus) {
  const struct {
    QString text;
    const char* encoded;
  } cases[] = {
      {u"a b"_s, "a+b"},
      {u"a+b"_s, "a%2Bb"},
      {u"AZaz09-._~"_s, "AZaz09-._~"},
      {u"x&y=z/?#%"_s, "x%26y%3Dz%2F%3F%23%25"},
      {u"caf\u00e9 \U0001F600"_s, "caf%C3%A9+%F0%9F%98%80"},
      {QString(), ""},
  };
  // Text is encoded as UTF-8 bytes, so é becomes %C3%A9 and the emoji four escapes; a null string
  // gives empty output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(formEncode(c.text), QByteArray(c.encoded));
  }
}

TEST_F(ApiFixture, SearchTextArrivesFormEncodedAfterTheViewAndBeforeTheLimit) {
  MessageQuery query;
  query.view = MailView::all;
  // The ids go in unsorted and arrive as acc_1,acc_2, with the comma escaped as %2C.
  query.accountIds = {u"acc_2"_s, u"acc_1"_s};
  query.tagId = u"tag 1"_s;
  // The outer blanks are trimmed before encoding, while the inner one becomes "+".
  query.q = u"  a+b c&d=\u00e9  "_s;

  await(client()->listMessages(query, 50, u"c/1"_s));

  EXPECT_EQ(
      lastRequest().query,
      "view=all&accountIds=acc_1%2Cacc_2&tagId=tag+1&q=a%2Bb+c%26d%3D%C3%A9&cursor=c%2F1&limit=50");
}

TEST_F(ApiFixture, AnIdStaysOnePathSegment) {
  server.store().messages.push_back(FakeStore::messageJson(u"a/b c?d"_s));

  const MessageDetail detail = await(client()->getMessage(u"a/b c?d"_s));

  EXPECT_EQ(detail.summary.id, u"a/b c?d");
  // In a path a blank must be %20, since "+" stands for itself there.
  EXPECT_EQ(lastRequest().path, "/api/v1/messages/a%2Fb%20c%3Fd");
  EXPECT_EQ(lastRequest().query, "loadImages=false");
}

TEST_F(ApiFixture, ACallWithoutParametersHasNoQueryAtAll) {
  server.store().accounts.push_back({{"id", "acc_1"}});
  await(client()->deleteAccount(u"acc_1"_s));
  EXPECT_FALSE(lastRequest().hasQuery);
  EXPECT_EQ(lastRequest().target(), "/api/v1/accounts/acc_1");
}

}  // namespace
}  // namespace qp::test
