/*
 * Checks which time zone names are valid, how a name is chosen from two sources, and how a message
 * search sends it. The TimeZoneRule fixture gives the client a lookup that counts its calls, and
 * the fake server records the requests, so a test sees both whether the zone was asked for and
 * what was sent. When the server refuses the zone, the client repeats the search once without it
 * and leaves it out of later searches. The other failures tested here reach the caller after a
 * single request.
 */
#include "api_fixture.h"

#include "core/api/time_zone.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

TEST(TimeZoneName, FollowsTheValidityRule) {
  // The two rows built with QString(n, u'b') mark the length limit: 2 + 62 = 64 characters pass,
  // 65 do not. The rows with line breaks matter because a pattern ending in $ may also match just
  // before a final line break.
  const struct {
    QString name;
    bool valid;
  } cases[] = {
      {u"UTC"_s, true},
      {u"Europe/Berlin"_s, true},
      {u"America/Argentina/Buenos_Aires"_s, true},
      {u"Etc/GMT+5"_s, true},
      {u"America/Port-au-Prince"_s, true},
      {u"utc"_s, false},
      {u"Europe"_s, false},
      {u"europe/Berlin"_s, false},
      {u"Europe/"_s, false},
      {u"W. Europe Standard Time"_s, false},
      {u"CET-1CEST,M3.5.0,M10.5.0/3"_s, false},
      {u"A/"_s + QString(63, u'b'), false},
      {u"A/"_s + QString(62, u'b'), true},
      {u"Europe/Berlin\n"_s, false},
      {u"Europe/Berlin\nX"_s, false},
      {u"\nEurope/Berlin"_s, false},
      {u"UTC\n"_s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(isValidTimeZoneName(c.name), c.valid);
  }
}

TEST(TimeZoneName, ComesFromTheSystemElseFromTz) {
  // A usable system name wins over tz and is trimmed first. With an empty system name, tz is
  // trimmed, a leading colon is dropped and a path is cut down to the part after zoneinfo/, also
  // without posix/ or right/. POSIX rules such as EST5EDT give no name.
  const struct {
    QString system;
    std::optional<QString> tz;
    std::optional<QString> name;
  } cases[] = {
      {u" Europe/Berlin "_s, u"Asia/Tokyo"_s, u"Europe/Berlin"_s},
      {u"UTC"_s, std::nullopt, u"UTC"_s},
      {u"W. Europe Standard Time"_s, std::nullopt, std::nullopt},
      {u"W. Europe Standard Time"_s, u"  "_s, std::nullopt},
      {u""_s, u" :Asia/Tokyo "_s, u"Asia/Tokyo"_s},
      {u""_s, u":/usr/share/zoneinfo/posix/Europe/Paris"_s, u"Europe/Paris"_s},
      {u""_s, u"/usr/share/zoneinfo/right/America/New_York"_s, u"America/New_York"_s},
      {u""_s, u"/etc/zoneinfo/Europe/Rome"_s, u"Europe/Rome"_s},
      {u""_s, u"CET-1CEST,M3.5.0,M10.5.0/3"_s, std::nullopt},
      {u""_s, u"EST5EDT"_s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz.value_or(u"(unset)"_s).toStdString());
    EXPECT_EQ(timeZoneNameFrom(c.system, c.tz), c.name);
  }
}

TEST(TimeZoneName, TheDeviceLookupAnswersTheSameResultEveryTime) {
  // The answer depends on the machine and may be empty, so the test only asks that it repeats and,
  // if there is one, that it is valid.
  const auto first = await(deviceTimeZone());
  EXPECT_EQ(await(deviceTimeZone()), first);
  if (first) {
    EXPECT_TRUE(isValidTimeZoneName(*first));
  }
}

class TimeZoneRule : public ApiFixture {
 protected:
  std::shared_ptr<HttpQuillpostApi> clientWithZone(std::optional<QString> zone) {
    HttpApiOptions options;
    // The lambda copies the zone but reaches the counter through this, so no lookup may run after
    // the fixture is gone.
    options.timeZone = [zone, this] {
      ++lookups;
      return ready(zone);
    };
    return client(QString::fromLatin1(kToken), std::move(options));
  }

  static MessageQuery search(const QString& text) {
    MessageQuery q;
    q.view = MailView::all;
    q.q = text;
    return q;
  }

  // Answers nullopt only when the query has no tz at all. An empty "tz=" would come back as empty
  // text and still fail the nullopt checks.
  static std::optional<QString> tzOf(const RecordedRequest& r) {
    for (const auto& [name, value] : r.queryItems()) {
      if (name == u"tz") return value;
    }
    return std::nullopt;
  }

  int lookups = 0;
};

TEST_F(TimeZoneRule, ASearchSendsTheZoneBetweenTheQueryAndTheCursor) {
  await(clientWithZone(u"Europe/Berlin"_s)->listMessages(search(u"invoice"_s), 50, u"5"_s));
  // The whole text is compared, so the order of the parameters and the encoding of the slash as
  // %2F are part of the check.
  EXPECT_EQ(lastRequest().query, "view=all&q=invoice&tz=Europe%2FBerlin&cursor=5&limit=50");
}

TEST_F(TimeZoneRule, AListThatIsNoSearchNeverSendsNorLooksUpTheZone) {
  auto api = clientWithZone(u"Europe/Berlin"_s);
  await(api->listMessages(MessageQuery{}, 50));
  // A text of blanks only counts as no search, although q is set.
  await(api->listMessages(search(u"   "_s), 50));
  EXPECT_EQ(lookups, 0);
  for (const auto& r : server.requests()) EXPECT_EQ(tzOf(r), std::nullopt);
}

TEST_F(TimeZoneRule, NoZoneFromTheLookupSendsNone) {
  await(clientWithZone(std::nullopt)->listMessages(search(u"x"_s), 50));
  EXPECT_EQ(tzOf(lastRequest()), std::nullopt);
}

TEST_F(TimeZoneRule, ARefusedZoneRepeatsTheSearchOnceWithoutItAndNeverSendsItAgain) {
  server.store().rejectTimeZone = true;
  server.store().messages.push_back(FakeStore::messageJson(u"m1"_s, {{"subject", "invoice"}}));
  auto api = clientWithZone(u"Europe/Berlin"_s);

  // The cursor is given so that the checks below can show the repeat asks for the same page.
  const auto page = await(api->listMessages(search(u"invoice"_s), 50, u"0"_s));

  ASSERT_EQ(page.items.size(), 1);
  const auto sent = server.requestsTo("GET", u"/messages"_s);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].query, "view=all&q=invoice&tz=Europe%2FBerlin&cursor=0&limit=50");
  EXPECT_EQ(sent[1].query, "view=all&q=invoice&cursor=0&limit=50");
  EXPECT_TRUE(api->timeZoneRejected());

  await(api->listMessages(search(u"other"_s), 50));
  // Two requests come from the first search and one from this one. Sending the zone again would
  // have brought another refusal and a fourth request.
  EXPECT_EQ(server.requestsTo("GET", u"/messages"_s).size(), 3);
  EXPECT_EQ(tzOf(lastRequest()), std::nullopt);
  EXPECT_EQ(lookups, 1);
}

TEST_F(TimeZoneRule, TheRepeatFailsWithItsOwnFailure) {
  // The answers are used in the order they are scripted: the 400 sets off the repeat, the 503
  // meets it. The caller must see the 503, and no third request may follow.
  server.script(
      "GET", u"/messages"_s,
      FakeAnswer::error(400, u"validation_error"_s, u"Bad"_s, Json::array({{{"path", "tz"}}})));
  server.script("GET", u"/messages"_s, FakeAnswer::bare(503));
  const ApiException e = awaitApiError(clientWithZone(u"UTC"_s)->listMessages(search(u"x"_s), 50));
  EXPECT_EQ(e.code(), u"http_503");
  EXPECT_EQ(server.requestsTo("GET", u"/messages"_s).size(), 2);
}

TEST_F(TimeZoneRule, OtherValidationErrorsArePassedOnWithoutARepeat) {
  // A refusal of the zone needs an array holding an object whose path is tz. These are near
  // misses: another path, the object without an array, a plain string in the array, and null.
  const Json details[] = {Json::array({{{"path", "q"}}}), Json{{"path", "tz"}}, Json::array({"tz"}),
                          Json(nullptr)};
  for (const Json& d : details) {
    SCOPED_TRACE(d.dump());
    server.clearRequests();
    server.script("GET", u"/messages"_s,
                  FakeAnswer::error(400, u"validation_error"_s, u"Bad"_s, d));
    // A new client for each case keeps a refusal remembered in one from hiding a repeat in the
    // next.
    auto api = clientWithZone(u"UTC"_s);
    const ApiException e = awaitApiError(api->listMessages(search(u"x"_s), 50));
    EXPECT_EQ(e.code(), u"validation_error");
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(api->timeZoneRejected());
  }
  server.clearRequests();
  // Here the details do name tz, but the code is not validation_error, so both have to match
  // before a repeat.
  server.script(
      "GET", u"/messages"_s,
      FakeAnswer::error(400, u"bad_request"_s, u"Bad"_s, Json::array({{{"path", "tz"}}})));
  EXPECT_EQ(awaitApiError(clientWithZone(u"UTC"_s)->listMessages(search(u"x"_s), 50)).code(),
            u"bad_request");
  EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
}  // namespace qp::test
