// Selecting in a long laid-out body: 100,000 runs (10,000 lines of ten words). Each figure is
// the window thread's work for one step: indexing a new layout, one mouse move of a drag (the
// place under the pointer and the highlight of the part on screen), Select All with its text.

#include "features/message/body/text_selection.h"

#include <benchmark/benchmark.h>

#include <QFontMetricsF>
#include <QGuiApplication>

namespace {

using namespace Qt::StringLiterals;

void app() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quillpost_selection_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

constexpr int kLines = 10'000;
constexpr qreal kLineHeight = 20;

QList<qp::TextRun> longBody() {
  app();
  QFont font(u"DejaVu Sans"_s);
  font.setPixelSize(14);
  const QFontMetricsF metrics(font);
  const QStringList words = {u"Quarterly"_s, u"report:"_s, u"revenue"_s, u"grew"_s, u"by"_s};
  QList<qp::TextRun> runs;
  runs.reserve(kLines * 10);
  for (int line = 0; line < kLines; ++line) {
    qreal x = 0;
    const qreal y = line * kLineHeight + (line / 5) * 14;  // a paragraph of five lines
    for (int w = 0; w < 5; ++w) {
      for (const QString& text : {words[(line + w) % 5], u" "_s}) {
        const qreal width = metrics.horizontalAdvance(text);
        runs.append({text, QRectF(x, y, width, metrics.height()), font, w == 2 ? line : -1});
        x += width;
      }
    }
  }
  return runs;
}

void BM_IndexNewLayout(benchmark::State& state) {
  const QList<qp::TextRun> runs = longBody();
  for (auto _ : state) {
    qp::TextSelection selection;
    selection.setRuns(runs);
    benchmark::DoNotOptimize(selection.text().size());
  }
}
BENCHMARK(BM_IndexNewLayout)->Unit(benchmark::kMillisecond);

void BM_DragMove(benchmark::State& state) {
  qp::TextSelection selection;
  selection.setRuns(longBody());
  selection.press({30, 10});
  qreal y = 10;
  for (auto _ : state) {
    y = y > kLines * kLineHeight ? 10 : y + 97;
    selection.dragTo({150, y});
    // What a turn paints: the 900 px of the pane around the pointer.
    benchmark::DoNotOptimize(selection.highlightRects(QRectF(0, y - 450, 800, 900)).size());
  }
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond);

void BM_SelectAllAndCopy(benchmark::State& state) {
  qp::TextSelection selection;
  selection.setRuns(longBody());
  for (auto _ : state) {
    selection.selectAll();
    benchmark::DoNotOptimize(selection.selectedText().size());
    benchmark::DoNotOptimize(selection.highlightRects(QRectF(0, 0, 800, 900)).size());
  }
}
BENCHMARK(BM_SelectAllAndCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
