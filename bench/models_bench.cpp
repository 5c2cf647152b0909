// Reading and writing pages of message summaries, against a bare JSON parse of the same text.

#include "core/models/json.h"
#include "core/models/message.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using qp::Json;
using qp::MessageSummary;

// Every third person has a null name, so a page mixes missing names with ones holding a two-byte
// letter: address(3) has null, address(4) has "Ann Müller 4".
Json address(int i) {
  return Json{{"name", i % 3 == 0 ? Json(nullptr) : Json("Ann Müller " + std::to_string(i))},
              {"email", "person" + std::to_string(i) + "@example.com"}};
}

// Depends on the index alone, so every run works on the same text. The remainders vary the shape:
// summary(5) has three recipients (5, 6 and 7, the second without a name), one tag, one cc entry
// and the thread id thr-50002, which it shares with summary(4).
Json summary(int i) {
  Json to = Json::array();
  for (int k = 0; k < 1 + i % 3; ++k) to.push_back(address(i + k));
  Json tags = Json::array();
  for (int k = 0; k < i % 4; ++k) tags.push_back("tag-" + std::to_string(k));
  // Runs from 10 to 27, so the day has two digits without padding and exists in May.
  const std::string day = std::to_string(10 + i % 18);
  return Json{
      {"id", "msg-" + std::to_string(100000 + i)},
      {"accountId", "acc-" + std::to_string(i % 3)},
      {"threadId", "thr-" + std::to_string(50000 + i / 2)},
      {"subject", "Re: Quarterly planning – draft " + std::to_string(i)},
      {"snippet",
       "Hi all, attached is the latest version of the plan. Please review the "
       "numbers before Thursday’s meeting and send comments."},
      {"from", address(i)},
      {"to", to},
      {"cc", i % 5 == 0 ? Json::array({address(i + 7)}) : Json::array()},
      {"date", "2024-05-" + day + "T09:30:12.345Z"},
      {"receivedAt", "2024-05-" + day + "T09:30:14.001Z"},
      {"location", i % 7 == 0 ? "archive" : "inbox"},
      {"isRead", i % 2 == 0},
      {"isFlagged", i % 11 == 0},
      {"isPinned", false},
      {"isAnswered", i % 5 == 1},
      {"hasAttachments", i % 6 == 0},
      {"tagIds", tags},
      {"snoozedUntil", nullptr},
      {"deletedAt", nullptr},
      {"purgeAt", nullptr},
      {"threadCount", 1 + i % 4},
  };
}

std::string pageText(int count) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) items.push_back(summary(i));
  return Json{{"items", items}, {"nextCursor", "cursor-abc"}}.dump();
}

void setCounters(benchmark::State& state, int count, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_BareParse(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = pageText(count);
  // Freeing the parsed value falls inside the iteration and is timed too; DoNotOptimize keeps the
  // compiler from dropping a result nobody reads.
  for (auto _ : state) {
    Json parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  setCounters(state, count, text.size());
}

void BM_ReadSummaries(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = pageText(count);
  for (auto _ : state) {
    // The parse is timed again here, so the excess over BM_BareParse at the same count is the cost
    // of turning the items into summaries.
    const Json parsed = Json::parse(text);
    QList<MessageSummary> page = qp::json::parseList(parsed["items"], &MessageSummary::fromJson);
    benchmark::DoNotOptimize(page);
  }
  setCounters(state, count, text.size());
}

void BM_WriteSummaries(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = pageText(count);
  // Built once ahead of the timed loop, which leaves toJson, the collecting array and dump as the
  // work measured.
  const QList<MessageSummary> page =
      qp::json::parseList(Json::parse(text)["items"], &MessageSummary::fromJson);
  for (auto _ : state) {
    Json items = Json::array();
    for (const MessageSummary& m : page) items.push_back(m.toJson());
    std::string written = Json{{"items", std::move(items)}}.dump();
    benchmark::DoNotOptimize(written);
  }
  // The byte rate counts the source text, as in the reading runs, and not the length of written,
  // which carries no nextCursor.
  setCounters(state, count, text.size());
}

BENCHMARK(BM_BareParse)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSummaries)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSummaries)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
