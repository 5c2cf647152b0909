// Listing a page of messages from the fake server over loopback, end to end, and the share of it
// that is our decoding (JSON text to records).
#include "core/api/http_quillpost_api.h"
#include "core/models/paged.h"
#include "fakeserver/fake_server.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace {

using qp::test::FakeAnswer;
using qp::test::FakeServer;
using qp::test::FakeStore;
using qp::test::Json;

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quillpost_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
}

// The answer to a listing of `count` messages, as the server writes it.
QByteArray pageBody(int count) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    Json m = FakeStore::summaryOf(FakeStore::messageJson(
        QStringLiteral("msg_%1").arg(i),
        {{"subject", "Quarterly report " + std::to_string(i)},
         {"tagIds", Json::array({"tag_1", "tag_2"})},
         {"cc", Json::array({{{"name", "Bob"}, {"email", "bob@example.org"}}})}}));
    items.push_back(std::move(m));
  }
  return QByteArray::fromStdString(Json{{"items", items}, {"nextCursor", "1000"}}.dump());
}

template <class T>
const T& settle(const qp::Future<T>& future) {
  while (!future.isSettled()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return future.result();
}

void BM_ListPageOverLoopback(benchmark::State& state) {
  ensureApplication();
  const int count = static_cast<int>(state.range(0));
  FakeServer server;
  server.start();
  server.store().tokens.insert(QStringLiteral("t"), QStringLiteral("usr_1"));
  const QByteArray body = pageBody(count);
  server.script("GET", QStringLiteral("/messages"),
                FakeAnswer::raw(200, body, {{"Content-Type", "application/json"}}), -1);
  auto network = std::make_shared<QNetworkAccessManager>();
  qp::HttpQuillpostApi api(network, server.serverUrl(), QStringLiteral("t"));
  qp::MessageQuery query;
  query.view = qp::MailView::all;
  for (auto _ : state) {
    auto page = api.listMessages(query, count);
    benchmark::DoNotOptimize(settle(page).items.size());
    server.clearRequests();
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_ListPageOverLoopback)->Arg(1000)->Unit(benchmark::kMillisecond);

// The decoding alone: JSON text to a page of records, as the client does it.
void BM_DecodePage(benchmark::State& state) {
  const QByteArray body = pageBody(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    auto page = qp::Paged<qp::MessageSummary>::fromJson(json);
    benchmark::DoNotOptimize(page.items.size());
  }
  state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodePage)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
