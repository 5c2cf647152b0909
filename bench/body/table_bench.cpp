// What nested tables cost the engine: the same text laid out inside tables nested 0 to 6 deep,
// in the table shapes mail is made of (and boxes that are laid out twice), with nothing
// flattened. Each figure is the layout alone (parse and render at the pane's width); the
// counters give the time per word, whose growth from one depth to the next is what each level
// of that shape multiplies its content by.
//
//   quillpost_body_bench --benchmark_filter=NestedTables

#include "bench_app.h"
#include "features/message/body/html_layout.h"
#include "features/message/body/html_prepass.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <string>

#include <QElapsedTimer>

namespace {

using namespace Qt::StringLiterals;

struct Shape {
  const char* name;
  QString open;
  QString close;
  bool table = true;
};

const Shape kShapes[] = {
    {"auto width", u"<table><tr><td>"_s, u"</td></tr></table>"_s},
    {"full width", u"<table width=\"100%\"><tr><td>"_s, u"</td></tr></table>"_s},
    {"fixed width", u"<table width=\"600\"><tr><td>"_s, u"</td></tr></table>"_s},
    {"two columns of 50%",
     u"<table width=\"100%\"><tr><td width=\"50%\">a b c</td><td width=\"50%\">"_s,
     u"</td></tr></table>"_s},
    {"two columns of px", u"<table width=\"600\"><tr><td width=\"300\">a b c</td><td width=\"300\">"_s,
     u"</td></tr></table>"_s},
    {"two columns, no widths", u"<table><tr><td>a b c</td><td>"_s, u"</td></tr></table>"_s},
    {"a button", u"<table cellpadding=\"0\"><tr><td style=\"padding:10px 18px\">"_s,
     u"</td></tr></table>"_s},
    // Boxes the engine also lays out twice: at the width offered, then at their own.
    {"inline blocks", u"<div style=\"display:inline-block\">"_s, u"</div>"_s, false},
    {"floats", u"<div style=\"float:left\">"_s, u"</div>"_s, false},
};

constexpr int kWords = 4000;

void BM_NestedTables(benchmark::State& state) {
  benchApp();
  const Shape& shape = kShapes[state.range(0)];
  const int depth = int(state.range(1));
  // Paragraphs wider than the pane, or short lines: a box of no width of its own is laid out
  // again at its content's width when that is narrower.
  const bool shortLines = state.range(2) != 0;
  QString inside;
  for (int i = 0; i < kWords / 8; ++i)
    inside += shortLines ? u"word word word word<br>word word word word<br>"_s
                         : u"<p>word word word word word word word word</p>"_s;
  QString html;
  for (int i = 0; i < depth; ++i) html += shape.open;
  html += inside;
  for (int i = 0; i < depth; ++i) html += shape.close;
  qp::HtmlLimits limits;
  limits.maxTableDepth = 20;
  limits.tableWorkBudget = std::numeric_limits<double>::infinity();
  limits.layoutWorkBudget = std::numeric_limits<double>::infinity();
  const qp::PreparedHtml prepared = qp::prepareHtml(html, limits);
  if (!prepared.usable || prepared.html.count(u"<table"_s) != (shape.table ? depth : 0)) {
    state.SkipWithError("the tables were not kept");
    return;
  }
  double ms = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    qp::HtmlLayout layout(prepared.html, {}, {});
    layout.render(720);
    ms = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["us_per_word"] = ms * 1e3 / kWords;
  state.SetLabel(std::string(shape.name) + (shortLines ? ", short lines" : ""));
  state.counters["estimate"] = prepared.layoutWork;
}
BENCHMARK(BM_NestedTables)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kShapes) - 1, 1),
                   benchmark::CreateDenseRange(0, 6, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

// Thirty tables of no width around one word, as the pre-pass keeps them at its cap of nine
// levels, with the table budget set aside: how long the deepest shape that the cap alone
// allows takes.
void BM_NineTablesAroundAWord(benchmark::State& state) {
  benchApp();
  const QString html = QString(u"<table><tr><td>"_s).repeated(30) + u"core"_s +
                       QString(u"</td></tr></table>"_s).repeated(30);
  qp::HtmlLimits limits;
  limits.maxTableDepth = int(state.range(0));
  limits.tableWorkBudget = std::numeric_limits<double>::infinity();
  const qp::PreparedHtml prepared = qp::prepareHtml(html, limits);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    qp::HtmlLayout layout(prepared.html, {}, {});
    layout.render(720);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["tables"] = double(prepared.html.count(u"<table"_s));
  state.counters["estimate"] = prepared.layoutWork;
}
BENCHMARK(BM_NineTablesAroundAWord)->DenseRange(3, 9, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
