// The tools that let tests sequence the network instead of waiting: the fake server's gate
// holds answers, the probe tells what the client has sent and when all of it is taken in.
#include "api_fixture.h"
#include "helpers/network_probe.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class FakeGateTest : public ApiFixture {
 protected:
  NetworkProbe probe{*network};
};

TEST_F(FakeGateTest, AHeldAnswerWaitsForTheReleaseAndLaterOnesPass) {
  auto gate = server.hold("GET", u"/settings"_s);
  auto api = client();
  auto first = api->getSettings();
  auto tags = api->listTags();  // another route is not held
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  await(tags);
  EXPECT_FALSE(first.isSettled());
  EXPECT_EQ(probe.sent("GET", u"/settings"_s), 1);
  EXPECT_EQ(probe.inFlight(), 1);

  gate->release();
  ASSERT_TRUE(probe.settle());
  EXPECT_TRUE(first.isSettled());
  EXPECT_NO_THROW(first.result());
  EXPECT_EQ(probe.inFlight(), 0);

  auto second = api->getSettings();
  EXPECT_NO_THROW(await(second));
  EXPECT_EQ(gate->held(), 0);
}

TEST_F(FakeGateTest, SettlingWaitsForWhatTheAnswersThemselvesSend) {
  auto gate = server.hold("GET", u"/accounts"_s);
  auto api = client();
  bool accountsLoaded = false;
  auto chain = api->getSettings().then([api, &accountsLoaded](const Settings&) {
    return api->listAccounts().then([&accountsLoaded](const QList<Account>&) { accountsLoaded = true; });
  });
  ASSERT_TRUE(spinUntil([&] { return gate->held() == 1; }));
  EXPECT_EQ(probe.sent(), 2);
  gate->release();
  ASSERT_TRUE(probe.settle());
  EXPECT_TRUE(accountsLoaded);
  EXPECT_EQ(probe.sent("GET", u"/accounts"_s), 1);
  EXPECT_EQ(probe.sent("POST", u"/accounts"_s), 0);

  probe.clear();
  EXPECT_EQ(probe.sent(), 0);
  ASSERT_TRUE(probe.settle()) << "nothing in flight: settled at once";
}

}  // namespace
}  // namespace qp::test
