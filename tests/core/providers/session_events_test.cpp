// The session's event bus: the server's events and a second, local source reach the holders
// that follow them, each holder only what it asked for, and only for its session.

#include "core/providers/events_providers.h"
#include "core/providers/local_message_events.h"
#include "local_event_source.h"
#include "providers_fixture.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Keeps the event pointers themselves, so a test can tell whether the very same object arrived.
struct Heard {
  std::vector<std::pair<ServerEventPtr, EventOrigin>> events;
  // Reduces the events to short texts in order of arrival, such as "deleted" or "deleted (local)".
  QStringList types() const {
    QStringList out;
    for (const auto& [event, origin] : events)
      out << QString::fromLatin1(event->as<MessageDeletedEvent>() ? "deleted" : "other") +
                 (origin == EventOrigin::local ? u" (local)"_s : u""_s);
    return out;
  }
};

const state::Provider<std::shared_ptr<Heard>> everythingHeard{
    "everythingHeard", [](state::Ref& ref) {
      auto heard = std::make_shared<Heard>();
      // The callback holds the record weakly, so the subscription does not keep it alive once the
      // holder has dropped it.
      onSessionEvents(ref, [weak = std::weak_ptr(heard)](const ServerEventPtr& e, EventOrigin o) {
        if (auto h = weak.lock()) h->events.emplace_back(e, o);
      });
      return heard;
    }};

const state::Provider<std::shared_ptr<Heard>> serverHeard{
    "serverHeard", [](state::Ref& ref) {
      auto heard = std::make_shared<Heard>();
      // This subscription passes no origin, so the record fills in the server. A local event that
      // slipped through would appear here as a plain "deleted".
      onEvents(ref, [weak = std::weak_ptr(heard)](const ServerEventPtr& e) {
        if (auto h = weak.lock()) h->events.emplace_back(e, EventOrigin::server);
      });
      return heard;
    }};

class SessionEventsTest : public ProvidersFixture {
 protected:
  // The sign-in comes before the two holders are kept, because there is no bus to follow while
  // signed out.
  void SetUp() override {
    ProvidersFixture::SetUp();
    makeScope();
    signIn();
    keep(everythingHeard);
    keep(serverHeard);
  }
  const Heard& heard(const state::Provider<std::shared_ptr<Heard>>& holder) {
    return *scope().read(holder);
  }
  static ServerEventPtr localDeletion() {
    return std::make_shared<const MessageDeletedEvent>(u"m1"_s);
  }
};

TEST_F(SessionEventsTest, ServerAndLocalEventsReachEachHolderAsItAsked) {
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m0"}}}});
  LocalEventSource local;
  // Ties the source's signal to the bus under the local origin. The checks come right after the
  // send without spinning, so delivery has to be immediate.
  scope().read(sessionEventsProvider)->follow(&local, &LocalEventSource::changed, EventOrigin::local);
  const ServerEventPtr mine = localDeletion();
  local.send(mine);

  EXPECT_EQ(heard(everythingHeard).types(), (QStringList{u"deleted"_s, u"deleted (local)"_s}));
  EXPECT_EQ(heard(everythingHeard).events.back().first, mine);  // the same event, not a copy
  EXPECT_EQ(heard(serverHeard).types(), QStringList{u"deleted"_s});
}

TEST_F(SessionEventsTest, TheMessageViewsLocalChangesReachTheBusAsLocal) {
  const ServerEventPtr mine = localDeletion();
  // Nothing is connected by hand in this test: publishing through the provider must reach the
  // session's bus by itself.
  scope().read(localMessageEventsProvider)->publish(mine);
  EXPECT_EQ(heard(everythingHeard).types(), QStringList{u"deleted (local)"_s});
  EXPECT_EQ(heard(everythingHeard).events.back().first, mine);
  EXPECT_TRUE(heard(serverHeard).events.empty());
}

TEST_F(SessionEventsTest, TheBusEndsWithItsSession) {
  const auto adasBus = scope().read(sessionEventsProvider);
  // Holding Ada's record keeps the weak pointer in its callback valid, so an event that still got
  // through would be written down. Its emptiness after the sign-out therefore means that none was
  // delivered.
  const auto adasHeard = scope().read(everythingHeard);
  LocalEventSource local;
  adasBus->follow(&local, &LocalEventSource::changed, EventOrigin::local);

  await(session().logout());
  EXPECT_THROW(scope().read(sessionEventsProvider), StateError);
  local.send(localDeletion());  // the ended session's bus tells no holder
  EXPECT_TRUE(adasHeard->events.empty());

  addUser(u"bob"_s);
  signIn(u"bob"_s);
  EXPECT_NE(scope().read(sessionEventsProvider), adasBus);
  // The source was tied to Ada's bus and is not connected again, so Bob's new bus must not hear
  // it.
  local.send(localDeletion());
  EXPECT_TRUE(heard(everythingHeard).events.empty()) << "Ada's source never reaches Bob's holders";
}

TEST(SessionEventBus, AListenerMayDropTheLastReferenceWhileTheBusPublishes) {
  auto bus = std::make_shared<SessionEventBus>();
  std::weak_ptr<SessionEventBus> watch = bus;
  int told = 0;
  // Listeners run in the order they were connected, so the first one gives up the reference while
  // the second has yet to be told.
  QObject::connect(bus.get(), &SessionEventBus::eventPublished, bus.get(), [&] {
    ++told;
    bus.reset();  // the session ends inside the event
  });
  QObject::connect(bus.get(), &SessionEventBus::eventPublished, bus.get(), [&] { ++told; });
  SessionEventBus* raw = bus.get();
  // Called through a raw pointer so that the test itself holds no reference. Two notices show that
  // the bus outlived its own publishing, and the expired watch shows that it was released
  // afterwards.
  raw->publish(std::make_shared<const MessageDeletedEvent>(u"m1"_s), EventOrigin::server);
  EXPECT_EQ(told, 2);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qp::test
