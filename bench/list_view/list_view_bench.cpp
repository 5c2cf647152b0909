// The message list view with 10,000 realistic messages loaded (three recipients, two in copy,
// three tags, a long snippet and long ids), measured beside bare Qt yardsticks in the same run:
//   - scrolling page by page, against a fixed-height QListView of 10,000 plain strings;
//   - one update event until the model has signalled, and the repaint after it;
//   - the heap the loaded list takes per message, and the peak resident memory of a process
//     showing the list against one showing a bare window with a label (the program starts
//     itself again for each, the server staying in this process).

#include "core/models/server_event.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/retry_policy.h"
#include "core/providers/session_providers.h"
#include "core/providers/tags_controller.h"
#include "fakeserver/fake_server.h"
#include "features/mailbox/list_texts.h"
#include "features/mailbox/list_view.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/memory_secure_storage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimeZone>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;
using qp::test::FakeAnswer;
using qp::test::FakeStore;
using qp::test::Json;

// kLoaded must stay a multiple of kPage: rearm() builds whole pages, so 10,000 messages at 50 each
// make 200 answers. kPages counts screen pages in the scrolling benchmark, not these server pages.
constexpr int kLoaded = 10'000;
constexpr int kPage = 50;
constexpr int kPages = 200;
constexpr int kEvents = 400;
const QSize kWindow(480, 900);

// Polls the event loop in slices of up to 10 ms, so work queued on this thread goes on while the
// caller waits. After 60 seconds the loop ends and result() is called whether or not the future
// has settled. decltype(auto) hands on a reference if result() gives one, so a caller that keeps
// the value copies it with plain auto.
template <class T>
decltype(auto) wait(const qp::Future<T>& future) {
  QElapsedTimer clock;
  clock.start();
  while (!future.isSettled() && clock.elapsed() < 60'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return future.result();
}

// The condition is asked once more after the loop, so true means it holds now and false means the
// 60 seconds ran out.
bool spin(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. An even count gives the
// upper of the two middle values: 600 samples give index 300. No samples give 0, which the ratio
// counters check before dividing.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The index is padded to six digits (42 becomes 000042), so the ids have one length and sort as
// their numbers do.
QString messageId(int i) {
  return u"msg_01HZX3K9Q7%1_a7c2e1f0b9d84c36e5f1"_s.arg(i, 6, 10, QLatin1Char('0'));
}

Json address(const char* name, int i) {
  const std::string who = name;
  return {{"name", who + " " + std::to_string(i % 97)},
          {"email", who + "." + std::to_string(i % 97) + "@mail.example.org"}};
}

// The result depends on the index alone, so updateEvents() can rebuild the very message the server
// sent. Messages lie one minute apart, newest first: 0 is at 12:00 UTC and 60 at 11:00, so index
// order is also date order.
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
       {"isRead", i % 3 != 0},
       {"isFlagged", i % 11 == 0},
       {"tagIds", Json::array({"tag_01HZX3K9Q7work", "tag_01HZX3K9Q7planning",
                               "tag_01HZX3K9Q7q" + std::to_string(i % 4)})},
       {"hasAttachments", i % 5 == 0},
       {"threadCount", 1 + i % 4}});
}

Json tagJson(const std::string& id, const std::string& name, const char* color, int order) {
  return {{"id", id}, {"name", name}, {"color", color}, {"sortOrder", order},
          {"createdAt", "2024-01-01T00:00:00.000Z"}};
}

// The fake server with 10,000 messages and their tags, answering the first page with all of them.
struct Server {
  qp::test::FakeServer server;
  QString token;

  Server() {
    server.start();
    auto& store = server.store();
    store.users.push_back({{"id", "usr_ada"}, {"username", "ada"}});
    token = store.openSession(u"usr_ada"_s, Json::object());
    // These ids, with the four quarter tags below, must match the tagIds written by messageJson(),
    // where i % 4 picks q0 to q3.
    store.tags = Json::array({tagJson("tag_01HZX3K9Q7work", "Work", "#4A6FA5", 0),
                              tagJson("tag_01HZX3K9Q7planning", "Planning", "#E57373", 1)});
    for (int q = 0; q < 4; ++q)
      store.tags.push_back(tagJson("tag_01HZX3K9Q7q" + std::to_string(q),
                                   "Quarter " + std::to_string(q + 1), "#81C784", 2 + q));
    rearm();
  }
  // Pages of 50, as many as the client asks for; the last one still with a cursor.
  void rearm() {
    // Answers left from an earlier load go first, so the next list starts again at message 0. Each
    // benchmark calls rearm() before it loads a list.
    server.clearScripts();
    for (int start = 0; start < kLoaded; start += kPage) {
      Json page = Json::array();
      for (int i = start; i < start + kPage; ++i)
        page.push_back(FakeStore::summaryOf(messageJson(i)));
      // The cursor is the index at which the next page starts: "50" after the first page, "10000"
      // after the last. The client therefore never learns that the list has ended, and ShownList
      // stops by its own count.
      server.script("GET", u"/messages"_s,
                    FakeAnswer::json({{"items", page}, {"nextCursor", std::to_string(start + kPage)}}));
    }
  }
};

// A signed-in scope on that server and the real list view of its inbox, shown.
struct ShownList {
  // Members are destroyed in reverse order, and that order matters: the window with its view goes
  // before the scope the view was built on, and the scope before the timers it holds a pointer to.
  QTemporaryDir dir;
  qp::FakeTimerService timers;
  std::unique_ptr<qp::state::Scope> scope;
  std::unique_ptr<QWidget> window;
  qp::MessageListView* view = nullptr;
  qp::MessageQuery query{.view = qp::MailView::inbox, .accountIds = {u"acc_1"_s}};

  ShownList(const QString& serverUrl, const QString& token) {
    auto prefs = wait(qp::PreferencesStore::open(dir.filePath(u"preferences.json"_s)));
    auto store = std::make_shared<qp::SecureSessionStore>(
        prefs, std::make_shared<qp::os::MemorySecureStorage>(), [] { return qp::ready(); });
    const qp::StoredSession session{QUrl(serverUrl), token, qp::User{u"usr_ada"_s, u"ada"_s, {}}};
    scope = std::make_unique<qp::state::Scope>(
        std::vector<qp::state::Override>{
            qp::sharedPreferencesProvider.overrideWithValue(prefs),
            qp::sessionStoreProvider.overrideWithValue(store),
            qp::initialSessionProvider.overrideWithValue(std::optional(session))},
        qp::retryPolicy, &timers);
    window = std::make_unique<QWidget>();
    window->resize(kWindow);
    view = new qp::MessageListView(*scope, query, qp::emptyListText(query), {}, nullptr,
                                   window.get());
    view->setGeometry(window->rect());
    window->show();
    // Showing the view is enough to start the first page; the rest is asked for below, once there
    // is something to continue from.
    spin([&] { return view->listModel()->messageCount() > 0; });
    auto controller = scope->notifier(qp::messageListProvider(query));
    // With 50 messages there after the first page, 199 more loads reach 10,000.
    while (view->listModel()->messageCount() < kLoaded) {
      const int before = view->listModel()->messageCount();
      auto more = controller->loadMore();
      wait(more);
      // A load that adds nothing ends the loop, since a failing request would otherwise be
      // repeated forever. Callers compare loaded() with kLoaded to notice a short list.
      if (view->listModel()->messageCount() == before) break;
    }
    // The reason goes to stderr because a child process keeps stdout for its one number.
    if (const auto v = scope->read(qp::messageListProvider(query)); v.hasError()) {
      try {
        std::rethrow_exception(v.error);
      } catch (const std::exception& e) {
        std::cerr << "list failed: " << e.what() << std::endl;
      }
    }
    // Waiting for the tags here keeps their arrival out of the measured steps.
    auto tags = scope->future(qp::tagsProvider);
    wait(tags);
    // Item views put their layout off until later; forcing it now gives the scroll bar its full
    // range before a caller reads it.
    view->doItemsLayout();
    QCoreApplication::processEvents();
  }
  int loaded() const { return view->listModel()->messageCount(); }
};

// The yardstick: a bare fixed-height list of 10,000 plain strings.
struct BareList {
  // The window has to be declared before the view, whose initializer takes it as parent.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QStringListModel model;
  QListView* view = new QListView(window.get());

  BareList() {
    QStringList rows;
    for (int i = 0; i < kLoaded; ++i)
      rows << u"Grace Hopper — Re: Quarterly planning for the infrastructure migration, part %1"_s
                  .arg(i);
    model.setStringList(rows);
    // One row is measured and its size used for all, which makes this the cheapest list Qt offers
    // to compare with.
    view->setUniformItemSizes(true);
    // Scroll values are then pixels, so a page step is a viewport's height and not a number of
    // rows.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setModel(&model);
    window->resize(kWindow);
    view->setGeometry(window->rect());
    window->show();
    QCoreApplication::processEvents();
  }
};

// repaint() paints before it returns, where update() would only queue the work and leave it out of
// the time. With a page step of 900, page 3 goes to 2,700; the scroll bar clamps values past its
// end, and the last position is then painted again.
double pageStep(QAbstractItemView* view, int page) {
  QScrollBar* bar = view->verticalScrollBar();
  const auto start = Clock::now();
  bar->setValue(bar->pageStep() * page);
  view->viewport()->repaint();
  return ms(Clock::now() - start);
}

// Built on first use, after main() has made the application. A child process never calls this and
// talks to its parent's server instead.
Server& server() {
  static Server s;
  return s;
}

void BM_ScrollPagesAgainstBareList(benchmark::State& state) {
  server().rearm();
  ShownList list(server().server.serverUrl().toString(), server().token);
  BareList bare;
  std::vector<double> real, plain;
  for (auto _ : state) {
    for (int page = 1; page <= kPages; ++page) {
      // The two lists take turns page by page, so a slow spell of the machine touches both. Three
      // iterations of 200 pages give 600 samples each; the medians are the result, while the
      // benchmark's own time covers both lists together.
      real.push_back(pageStep(list.view, page));
      plain.push_back(pageStep(bare.view, page));
    }
    // Back to the top outside the timed steps, so page 1 of the next iteration is a real move
    // again.
    list.view->verticalScrollBar()->setValue(0);
    bare.view->verticalScrollBar()->setValue(0);
  }
  if (list.loaded() != kLoaded) state.SkipWithError("the list did not load");
  const double r = median(real), b = median(plain);
  state.counters["list_page_ms"] = r;
  state.counters["bare_page_ms"] = b;
  state.counters["ratio"] = b > 0 ? r / b : 0;
  state.counters["measured_rows"] = list.view->rowDelegate()->measuredRows();
}
BENCHMARK(BM_ScrollPagesAgainstBareList)->Iterations(3)->Unit(benchmark::kMillisecond);

// Each event changes one message in place (read state, flag); every fourth moves it in time.
std::vector<qp::ServerEventPtr> updateEvents(bool moving) {
  std::vector<qp::ServerEventPtr> events;
  for (int e = 0; e < kEvents; ++e) {
    // 7919 shares no factor with 10,000, so the 400 events hit 400 different messages spread over
    // the list: 0, 7,919, 5,838 and so on.
    const int i = (e * 7919) % kLoaded;
    auto m = qp::MessageSummary::fromJson(FakeStore::summaryOf(messageJson(i)));
    // The flags are set from e, not flipped, so an event can bring what the message already has: e
    // = 4 picks message 1,676, which is read and unflagged before and after.
    m = m.copyWith({.isRead = e % 2 == 0, .isFlagged = e % 3 == 0});
    // When moving is set, every event shifts its message by an hour, later for even e and earlier
    // for odd. At one message a minute that is about 60 rows, less near the ends.
    if (moving) m.receivedAt = m.receivedAt.addSecs(e % 2 == 0 ? 3600 : -3600);
    events.push_back(std::make_shared<const qp::MessageUpdatedEvent>(m));
  }
  return events;
}

void updateEventBench(benchmark::State& state, bool moving) {
  server().rearm();
  ShownList list(server().server.serverUrl().toString(), server().token);
  // A third of the way down, there are rows above, inside and below the visible part for events to
  // hit.
  list.view->verticalScrollBar()->setValue(list.view->verticalScrollBar()->maximum() / 3);
  QCoreApplication::processEvents();
  auto controller = list.scope->notifier(qp::messageListProvider(list.query));
  const auto events = updateEvents(moving);
  std::vector<double> signalled, repainted;
  std::vector<double> followed;
  int changes = 0;
  Clock::time_point lastSignal;
  // One event may raise several signals; the time kept is that of the last.
  const auto signal = [&] {
    ++changes;
    lastSignal = Clock::now();
  };
  QAbstractItemModel* model = list.view->listModel();
  QObject::connect(model, &QAbstractItemModel::dataChanged, signal);
  QObject::connect(model, &QAbstractItemModel::rowsMoved, signal);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, signal);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, signal);
  QObject::connect(model, &QAbstractItemModel::modelReset, signal);
  std::size_t next = 0;
  for (auto _ : state) {
    const int before = changes;
    const auto start = Clock::now();
    controller->applyEvent(events[next]);  // the view follows synchronously
    const auto returned = Clock::now();
    list.view->viewport()->repaint();
    const auto painted = Clock::now();
    // An event without a signal is left out, because lastSignal would still hold the time of an
    // earlier one.
    if (changes > before) signalled.push_back(ms(lastSignal - start));
    followed.push_back(ms(returned - start));
    repainted.push_back(ms(painted - returned));
    next = (next + 1) % events.size();
  }
  if (list.loaded() != kLoaded) state.SkipWithError("the list lost messages");
  state.counters["until_model_signalled_ms"] = median(signalled);
  state.counters["until_view_followed_ms"] = median(followed);
  state.counters["repaint_ms"] = median(repainted);
  state.counters["model_signals"] = changes;
}

void BM_UpdateEventInPlace(benchmark::State& state) {
  updateEventBench(state, false);
}
// As many iterations as events, so each is applied once; a second round would bring copies the
// list already has.
BENCHMARK(BM_UpdateEventInPlace)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);

void BM_UpdateEventMovingTheRow(benchmark::State& state) {
  updateEventBench(state, true);
}
BENCHMARK(BM_UpdateEventMovingTheRow)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);

void BM_HeapPerLoadedMessage(benchmark::State& state) {
  for (auto _ : state) {
    // The scripted pages are built before the first reading, so their memory is not charged to the
    // list.
    server().rearm();
    const QString url = server().server.serverUrl().toString();
    malloc_trim(0);
    const auto before = mallinfo2().uordblks;
    auto list = std::make_unique<ShownList>(url, server().token);
    QCoreApplication::processEvents();
    const auto after = mallinfo2().uordblks;
    // The whole ShownList is counted, window and scope included, and spread over the messages: 20
    // MB of growth would read as 2,000 bytes each.
    state.counters["bytes_per_message"] = double(after - before) / kLoaded;
    state.counters["loaded"] = list->loaded();
  }
}
BENCHMARK(BM_HeapPerLoadedMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

// VmHWM is Linux's peak resident size of the process. From "VmHWM:  123456 kB" the label is cut
// and the first field kept, giving 123456; a failed read gives 0.
long peakKiB() {
  QFile status(u"/proc/self/status"_s);
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// Each peak needs a new process, because the mark covers a process's whole life and would include
// earlier benchmarks here. A child that fails prints no number, which reads as 0.
long childPeak(const QStringList& args) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // QP_BENCH_CHILD_WRAPPER (say "heaptrack -o /tmp/list") profiles the children.
  QStringList command = QString::fromLocal8Bit(qgetenv("QP_BENCH_CHILD_WRAPPER"))
                            .split(u' ', Qt::SkipEmptyParts);
  command << QCoreApplication::applicationFilePath() << args;
  // start() takes the arguments by reference, so they no longer contain the program name that
  // takeFirst() removed.
  child.start(command.takeFirst(), command);
  // The server answers from this process while the child loads.
  spin([&] { return child.state() == QProcess::NotRunning; });
  return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLong();
}

void BM_PeakMemoryAgainstBareWindow(benchmark::State& state) {
  const QString url = server().server.serverUrl().toString();
  std::vector<double> lists, bares;
  for (auto _ : state) {
    server().rearm();
    // The address and token let the child sign in to this process's server; the bare window needs
    // neither.
    lists.push_back(double(childPeak({u"--peak=list"_s, url, server().token})));
    bares.push_back(double(childPeak({u"--peak=bare"_s})));
  }
  const double l = median(lists), b = median(bares);
  state.counters["list_peak_MiB"] = l / 1024;
  state.counters["bare_peak_MiB"] = b / 1024;
  state.counters["ratio"] = b > 0 ? l / b : 0;
}
BENCHMARK(BM_PeakMemoryAgainstBareWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

// The children: print the peak in KiB and end.
int runChild(const QStringList& args) {
  if (args.value(1) == u"--peak=bare") {
    QWidget window;
    window.resize(kWindow);
    auto* label = new QLabel(u"Quillpost"_s, &window);
    label->move(20, 20);
    window.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    window.repaint();
  } else {
    ShownList list(args.value(2), args.value(3));
    // Fifty pages are painted first, so the peak includes what scrolling adds and not just
    // loading.
    for (int page = 1; page <= 50; ++page) pageStep(list.view, page);
    // Leaving without printing keeps the peak of a half-loaded list from passing as a result.
    if (list.loaded() != kLoaded) return 1;
  }
  std::cout << peakKiB() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is built, so this must come first; no
  // display is then needed, in the children either.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // Children leave before the benchmark library starts, so they run no benchmarks and print
  // nothing but their peak.
  if (args.size() > 1 && args[1].startsWith(u"--peak="_s)) return runChild(args);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
