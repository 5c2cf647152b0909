// A loaded message list of 10,000 realistic messages (long ids, several recipients, tags, a long
// snippet): the cost of one server event, and of one action on 500 selected messages, as a
// screen that follows the list sees them; beside it, in the same run, the cost of copying every
// message once, which each change used to pay.

#include "core/models/server_event.h"
#include "core/providers/local_state.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/retry_policy.h"
#include "core/providers/session_providers.h"
#include "fakeserver/fake_server.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/memory_secure_storage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using qp::test::FakeAnswer;
using qp::test::FakeStore;
using qp::test::Json;

constexpr int kLoaded = 10'000;
constexpr int kEvents = 1'000;
constexpr int kSelected = 500;

void app() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quillpost_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
}

template <class T>
decltype(auto) wait(const qp::Future<T>& future) {
  QElapsedTimer clock;
  clock.start();
  while (!future.isSettled() && clock.elapsed() < 60'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return future.result();
}

QString messageId(int i) {
  return u"msg_01HZX3K9Q7%1_a7c2e1f0b9d84c36e5f1"_s.arg(i, 6, 10, QLatin1Char('0'));
}

Json address(const char* name, int i) {
  const std::string who = name;
  return {{"name", who + " " + std::to_string(i % 97)},
          {"email", who + "." + std::to_string(i % 97) + "@mail.example.org"}};
}

// As a real inbox holds them: three recipients, two in copy, three tags, a full snippet.
Json messageJson(int i) {
  const QString at = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)
                         .addSecs(-60LL * i)
                         .toString(Qt::ISODateWithMs);
  const std::string n = std::to_string(i);
  return FakeStore::messageJson(
      messageId(i),
      {{"date", at.toStdString()},
       {"receivedAt", at.toStdString()},
       {"threadId", "thr_01HZX3K9Q7" + n + "_5d1c9a7e3b2f4a60"},
       {"subject", "Re: Quarterly planning for the infrastructure migration, part " + n},
       {"snippet",
        "Thanks for the notes from yesterday. I went through the open points and added the "
        "numbers we discussed; the storage estimate is still missing, and I would like to "
        "settle the timeline before Friday so the team can plan the next sprint around it."},
       {"from", address("Grace Hopper", i)},
       {"to", Json::array({address("Ada Lovelace", i), address("Alan Turing", i + 1),
                           address("Edsger Dijkstra", i + 2)})},
       {"cc", Json::array({address("Barbara Liskov", i), address("Donald Knuth", i + 3)})},
       {"tagIds", Json::array({"tag_01HZX3K9Q7work", "tag_01HZX3K9Q7planning",
                               "tag_01HZX3K9Q7q" + std::to_string(i % 4)})},
       {"hasAttachments", i % 5 == 0},
       {"threadCount", 1 + i % 4}});
}

// The fake server on loopback with 10,000 messages, a signed-in scope and one list loaded with
// all of them and a further page, followed by a listener as a screen follows it.
struct LoadedList {
  QTemporaryDir dir;
  qp::test::FakeServer server;
  qp::FakeTimerService timers;
  std::unique_ptr<qp::state::Scope> scope;
  qp::state::Subscription screen;
  qp::MessageQuery query{.view = qp::MailView::inbox, .accountIds = {u"acc_1"_s}};
  std::shared_ptr<qp::MessageListController> list;
  int renders = 0;

  LoadedList() {
    server.start();
    server.store().users.push_back({{"id", "usr_ada"}, {"username", "ada"}});
    const QString token = server.store().openSession(u"usr_ada"_s, Json::object());
    Json page = Json::array();
    for (int i = 0; i < kLoaded; ++i) {
      server.store().messages.push_back(messageJson(i));
      page.push_back(FakeStore::summaryOf(server.store().messages.back()));
    }
    server.script("GET", u"/messages"_s,
                  FakeAnswer::json({{"items", page}, {"nextCursor", "more"}}));

    auto prefs = wait(qp::PreferencesStore::open(dir.filePath(u"preferences.json"_s)));
    auto store = std::make_shared<qp::SecureSessionStore>(
        prefs, std::make_shared<qp::os::MemorySecureStorage>(), [] { return qp::ready(); });
    const qp::StoredSession session{server.serverUrl(), token,
                                    qp::User{u"usr_ada"_s, u"ada"_s, {}}};
    scope = std::make_unique<qp::state::Scope>(
        std::vector<qp::state::Override>{
            qp::sharedPreferencesProvider.overrideWithValue(prefs),
            qp::sessionStoreProvider.overrideWithValue(store),
            qp::initialSessionProvider.overrideWithValue(std::optional(session))},
        qp::retryPolicy, &timers);
    screen = scope->listen(qp::messageListProvider(query), [this](const auto&) { ++renders; });
    auto first = scope->future(qp::messageListProvider(query));
    wait(first);
    list = scope->notifier(qp::messageListProvider(query));
  }

  qsizetype size() { return items().size(); }
  qp::MessageRows items() { return scope->read(qp::messageListProvider(query)).value->items; }
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each event changes one message: read state and flags stay in place, a new time moves it.
std::vector<qp::ServerEventPtr> updateEvents() {
  std::vector<qp::ServerEventPtr> events;
  for (int e = 0; e < kEvents; ++e) {
    const int i = (e * 7919) % kLoaded;
    auto m = qp::MessageSummary::fromJson(FakeStore::summaryOf(messageJson(i)));
    m = m.copyWith({.isRead = e % 2 == 0, .isFlagged = e % 3 == 0});
    if (e % 4 == 0) m.receivedAt = m.receivedAt.addSecs(e % 8 == 0 ? 3600 : -3600);
    events.push_back(std::make_shared<const qp::MessageUpdatedEvent>(m));
  }
  return events;
}

void BM_UpdateEventOnLoadedList(benchmark::State& state) {
  app();
  LoadedList fixture;
  const auto events = updateEvents();
  std::size_t next = 0;
  for (auto _ : state) {
    fixture.list->applyEvent(events[next]);
    next = (next + 1) % events.size();
  }
  if (fixture.size() != kLoaded) state.SkipWithError("the list lost messages");
  state.counters["loaded"] = double(fixture.size());
}
BENCHMARK(BM_UpdateEventOnLoadedList)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);

// One update event against a full copy of the loaded messages (and its destruction), the cost
// each change used to pay on top of the placement, measured in turn in the same run.
void BM_UpdateEventAgainstAFullCopy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  app();
  LoadedList fixture;
  const auto events = updateEvents();
  const QList<qp::MessageSummary> plain = fixture.items().toList();
  std::vector<double> eventUs, copyUs;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    fixture.list->applyEvent(events[next]);
    const auto applied = Clock::now();
    {
      QList<qp::MessageSummary> copy = plain;
      copy.detach();  // every message copied, as a change of the old list copied it
      benchmark::DoNotOptimize(copy.data());
    }
    const auto copied = Clock::now();
    eventUs.push_back(std::chrono::duration<double, std::micro>(applied - start).count());
    copyUs.push_back(std::chrono::duration<double, std::micro>(copied - applied).count());
    next = (next + 1) % events.size();
  }
  if (fixture.size() != kLoaded) state.SkipWithError("the list lost messages");
  const double event = median(eventUs), copy = median(copyUs);
  state.counters["event_median_us"] = event;
  state.counters["full_copy_median_us"] = copy;
  state.counters["event_per_copy"] = copy > 0 ? event / copy : 0;
  state.counters["loaded"] = double(fixture.size());
}
BENCHMARK(BM_UpdateEventAgainstAFullCopy)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);

// The server's events after an action of this client bring copies the list already shows.
void BM_EchoEventOnLoadedList(benchmark::State& state) {
  app();
  LoadedList fixture;
  std::vector<qp::ServerEventPtr> events;
  for (int e = 0; e < kEvents; ++e) {
    const auto m =
        qp::MessageSummary::fromJson(FakeStore::summaryOf(messageJson((e * 7919) % kLoaded)));
    events.push_back(std::make_shared<const qp::MessageUpdatedEvent>(m));
  }
  std::size_t next = 0;
  for (auto _ : state) {
    fixture.list->applyEvent(events[next]);
    next = (next + 1) % events.size();
  }
  if (fixture.size() != kLoaded) state.SkipWithError("the list lost messages");
}
BENCHMARK(BM_EchoEventOnLoadedList)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);

QStringList selection() {
  QStringList ids;
  for (int k = 0; k < kSelected; ++k) ids << messageId(k * 20);
  return ids;
}

// What the user waits for: the local change shown at once (the answer never comes here).
void BM_ActionOn500SelectedShown(benchmark::State& state) {
  app();
  LoadedList fixture;
  fixture.server.script("POST", u"/messages/actions"_s, FakeAnswer::hang(), -1);
  const QStringList ids = selection();
  int round = 0;
  for (auto _ : state) {
    const auto action = round++ % 2 ? qp::MessageAction::unflag : qp::MessageAction::flag;
    auto acting = fixture.list->performAction(ids, action);
    benchmark::DoNotOptimize(acting);
  }
  if (fixture.size() != kLoaded) state.SkipWithError("the list lost messages");
}
BENCHMARK(BM_ActionOn500SelectedShown)->Unit(benchmark::kMillisecond);

// The whole action: the local change, the server's 500 copies over loopback, and their merge.
void BM_ActionOn500SelectedAnswered(benchmark::State& state) {
  app();
  LoadedList fixture;
  const QStringList ids = selection();
  int round = 0;
  for (auto _ : state) {
    const auto action = round++ % 2 ? qp::MessageAction::unflag : qp::MessageAction::flag;
    auto acting = fixture.list->performAction(ids, action);
    const auto results = wait(acting);
    benchmark::DoNotOptimize(results);
  }
  if (fixture.size() != kLoaded) state.SkipWithError("the list lost messages");
}
BENCHMARK(BM_ActionOn500SelectedAnswered)->Unit(benchmark::kMillisecond);

// The merge of the server's 500 copies alone, as the answer step runs it.
void BM_MergeOf500ServerCopies(benchmark::State& state) {
  QList<qp::MessageSummary> items;
  for (int i = 0; i < kLoaded; ++i)
    items << qp::MessageSummary::fromJson(FakeStore::summaryOf(messageJson(i)));
  QList<qp::Placement> copies;
  for (int k = 0; k < kSelected; ++k) {
    const auto& m = items[k * 20];
    copies.append({m.id, m.copyWith({.isFlagged = true}), true});
  }
  const qp::MessageQuery query{.view = qp::MailView::inbox};
  const qp::PlacementRules rules{query, qp::Timestamp::now(), true};
  for (auto _ : state) {
    auto out = qp::placeMessages(items, copies, rules);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MergeOf500ServerCopies)->Unit(benchmark::kMillisecond);

// Select all, twice (the second time every id is selected already), at two sizes: eight times
// the ids cost about eight times as much, where a search of the selection for each id would
// cost about sixty times as much.
void BM_SelectAllTwice(benchmark::State& state) {
  app();
  const int n = static_cast<int>(state.range(0));
  QStringList ids;
  for (int i = 0; i < n; ++i) ids << messageId(i);
  QTemporaryDir dir;
  qp::FakeTimerService timers;
  auto prefs = wait(qp::PreferencesStore::open(dir.filePath(u"preferences.json"_s)));
  auto store = std::make_shared<qp::SecureSessionStore>(
      prefs, std::make_shared<qp::os::MemorySecureStorage>(), [] { return qp::ready(); });
  qp::state::Scope scope(
      {qp::sharedPreferencesProvider.overrideWithValue(prefs),
       qp::sessionStoreProvider.overrideWithValue(store),
       qp::initialSessionProvider.overrideWithValue(std::optional<qp::StoredSession>())},
      qp::retryPolicy, &timers);
  auto keep = scope.listen(qp::selectionProvider, [](const QStringList&) {});
  auto selector = scope.notifier(qp::selectionProvider);
  for (auto _ : state) {
    selector->clear();
    selector->selectAll(ids);
    selector->selectAll(ids);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SelectAllTwice)->Arg(2'500)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
