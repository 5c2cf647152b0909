// Message bodies as the message view shows them: a 75 KB newsletter with tables and 40 images
// laid out, 100,000 nested divs answered, a 5 MB body handed over to the view. Each figure is
// the time the window's thread is busy, from the HTML text to a laid-out body. Real mail, step
// by step beside litehtml bare, is in corpus_bench.cpp.

#include "bench_app.h"
#include "features/message/body/html_prepass.h"
#include "features/message/body/html_mail_body.h"
#include "features/message/body/plain_text_body.h"
#include "helpers/newsletter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace Qt::StringLiterals;

QString newsletter(qsizetype targetSize) {
  QString html = u"<html><head><style>td{padding:8px}</style></head><body>"
                 u"<table width=\"600\" align=\"center\" cellpadding=\"0\">"_s;
  int image = 0;
  while (html.size() < targetSize) {
    html += u"<tr><td><table width=\"100%\"><tr>"_s;
    for (int i = 0; i < 2; ++i) {
      html += u"<td width=\"50%\" style=\"font-family:Arial;color:#333333;font-size:14px\">"_s;
      if (image < 40) {
        html += u"<img data-zn-blocked-src=\"https://cdn.example/img"_s + QString::number(image++) +
                u".jpg\" width=\"280\" height=\"160\" alt=\"Product photo\">"_s;
      }
      html += u"<h3>Spring collection</h3><p>Fresh picks for the season, with "
              u"<b>free delivery</b> on every order over 50. "
              u"<a href=\"https://shop.example/p?id=123&amp;utm=mail\">See the range</a></p>"
              u"<p style=\"color:#888888;font-size:12px\">Offer valid while stocks last. "
              u"Terms apply. Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p></td>"_s;
    }
    html += u"</tr></table></td></tr>"_s;
  }
  return html + u"</table></body></html>"_s;
}

qp::Future<bool> handled(const QString&, const std::optional<QString>&) {
  qp::Promise<bool> promise;
  promise.resolve(true);
  return promise.future();
}

// Construction, layout at the reading pane's width and one paint, as the view shows it.
double showBody(const QString& html) {
  QElapsedTimer timer;
  timer.start();
  qp::HtmlMailBody body(html, handled);
  body.resize(720, 400);
  // The widget's own layout at its width, and a paint of what a reading pane shows of it.
  body.grab(QRect(0, 0, 720, 900));
  (void)body.documentSize();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_Newsletter75KB(benchmark::State& state) {
  benchApp();
  const QString html = newsletter(75 * 1024);
  for (auto _ : state) state.SetIterationTime(showBody(html));
  state.counters["chars"] = static_cast<double>(html.size());
}
BENCHMARK(BM_Newsletter75KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PrepassOnly75KB(benchmark::State& state) {
  const QString html = newsletter(75 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(qp::prepareHtml(html));
}
BENCHMARK(BM_PrepassOnly75KB)->Unit(benchmark::kMillisecond);

void BM_NestedDivs100k(benchmark::State& state) {
  benchApp();
  const QString html = QString(u"<div>"_s).repeated(100'000) + u"deep"_s +
                       QString(u"</div>"_s).repeated(100'000);
  bool usable = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    qp::HtmlMailBody body(html, handled);
    usable = body.isUsable();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["fellBack"] = usable ? 0 : 1;
}
BENCHMARK(BM_NestedDivs100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Just under the size cap: the deepest the view ever parses and lays out.
void BM_LargestParsedBody(benchmark::State& state) {
  benchApp();
  const QString html = newsletter(qp::HtmlLimits{}.maxInputChars - 4096);
  for (auto _ : state) state.SetIterationTime(showBody(html));
}
BENCHMARK(BM_LargestParsedBody)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FiveMegabyteHtml(benchmark::State& state) {
  benchApp();
  const QString html = newsletter(5 * 1024 * 1024);
  bool usable = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    qp::HtmlMailBody body(html, handled);
    usable = body.isUsable();
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["fellBack"] = usable ? 0 : 1;
}
BENCHMARK(BM_FiveMegabyteHtml)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Shown in a scroll area as the message view does; the figure is the longest the window's
// thread is held at once, from the construction on until all of the text is in the view.
void BM_FiveMegabyteText(benchmark::State& state) {
  benchApp();
  QString text;
  while (text.size() < 5 * 1024 * 1024) {
    text += u"A line of a long log that someone mailed, see https://example.com/x?id=42 for more.\n"_s;
  }
  double longest = 0, whole = 0;
  int turns = 0;
  for (auto _ : state) {
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(720, 600);
    QElapsedTimer clock, turn;
    clock.start();
    turn.start();
    auto* body = new qp::PlainTextBody(text, handled);
    area.setWidget(body);
    area.show();
    QCoreApplication::processEvents();
    longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    // Until the document stops growing: a body built at once is complete after the first turn.
    int still = 0;
    for (turns = 1; still < 3 && turns < 100'000; ++turns) {
      const int before = body->document()->characterCount();
      turn.restart();
      QCoreApplication::processEvents();
      longest = std::max(longest, turn.nsecsElapsed() / 1e6);
      still = body->document()->characterCount() == before ? still + 1 : 0;
    }
    whole = clock.nsecsElapsed() / 1e6;
    state.counters["characters"] = body->document()->characterCount();
    state.SetIterationTime(longest / 1e3);
  }
  state.counters["longest_turn_ms"] = longest;
  state.counters["until_complete_ms"] = whole;
  state.counters["turns"] = turns;
}
BENCHMARK(BM_FiveMegabyteText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Prepass2MiB(benchmark::State& state) {
  const QString html = qp::test::newsletter(2 * 1024 * 1024);
  qp::HtmlLimits limits;
  limits.maxInputChars = 4 * 1024 * 1024;
  qsizetype out = 0, tables = 0;
  for (auto _ : state) {
    auto p = qp::prepareHtml(html, limits);
    out = p.html.size();
    tables = p.html.count(u"<table"_s);
    benchmark::DoNotOptimize(p);
  }
  state.counters["out"] = double(out);
  // Every table of the newsletter is kept.
  state.counters["tables_kept"] = double(tables) / double(html.count(u"<table"_s));
}
BENCHMARK(BM_Prepass2MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A body shown in a scroll area as the message view shows it, turn by turn until all of it is
// in: the longest turn of the window's thread, when the first of it was visible, when all was.
struct Turns {
  double longestMs = 0, firstVisibleMs = 0, completeMs = 0, relayoutMs = 0;
  int turns = 0;
};

Turns showByTurns(const QString& html) {
  QScrollArea area;
  area.setWidgetResizable(true);
  area.resize(760, 700);
  QElapsedTimer clock, turn;
  clock.start();
  turn.start();
  auto* body = new qp::HtmlMailBody(html, handled);
  body->setNetworkImagesEnabled(false);
  area.setWidget(body);
  area.show();
  QCoreApplication::processEvents();
  Turns out;
  const auto endTurn = [&] {
    out.longestMs = std::max(out.longestMs, turn.nsecsElapsed() / 1e6);
    ++out.turns;
    if (out.firstVisibleMs == 0 && body->layout() != nullptr) {
      out.firstVisibleMs = clock.nsecsElapsed() / 1e6;
    }
  };
  endTurn();
  while (!body->isComplete() && body->isUsable() && clock.elapsed() < 120'000) {
    turn.restart();
    // A reader scrolling down meanwhile: each turn also paints what came into view.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() + 40);
    QCoreApplication::processEvents();
    endTurn();
  }
  out.completeMs = clock.nsecsElapsed() / 1e6;
  // A new width lays all of it out again.
  turn.restart();
  area.resize(640, 700);
  QCoreApplication::processEvents();
  out.relayoutMs = turn.nsecsElapsed() / 1e6;
  return out;
}

void reportTurns(benchmark::State& state, const QString& html) {
  benchApp();
  std::vector<double> longest, first, complete, relayout;
  for (auto _ : state) {
    const Turns t = showByTurns(html);
    longest.push_back(t.longestMs);
    first.push_back(t.firstVisibleMs);
    complete.push_back(t.completeMs);
    relayout.push_back(t.relayoutMs);
    state.counters["turns"] = t.turns;
    state.SetIterationTime(t.longestMs / 1e3);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["longest_turn_ms"] = median(longest);
  state.counters["first_visible_ms"] = median(first);
  state.counters["complete_ms"] = median(complete);
  state.counters["new_width_ms"] = median(relayout);
  state.counters["chars"] = double(html.size());
}

// What the window's thread checks itself before a large body goes to the thread pool.
void BM_LimitsCheck2MiB(benchmark::State& state) {
  const QString html = qp::test::newsletter(qp::kMaxHtmlChars - 32 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(qp::withinHtmlLimits(html));
}
BENCHMARK(BM_LimitsCheck2MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The 2 MiB newsletter prepared and laid out off the window's thread, then shown.
void BM_Newsletter2MiBByTurns(benchmark::State& state) {
  reportTurns(state, qp::test::newsletter(qp::kMaxHtmlChars - 32 * 1024));
}
BENCHMARK(BM_Newsletter2MiBByTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Baselines: a 200 KiB newsletter, prepared and laid out on the window's thread as every body
// under 256 K characters is.
void BM_Newsletter200KiBByTurns(benchmark::State& state) {
  reportTurns(state, qp::test::newsletter(200 * 1024));
}
BENCHMARK(BM_Newsletter200KiBByTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The resident memory of a process showing one mail in the reading pane's body, the program
// started again for each so that neither pays for the other: a 200 KiB newsletter against a
// plain mail of a few lines.
long childResidentKiB(const QString& mail) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {u"--resident="_s + mail});
  child.waitForFinished(120'000);
  return QString::fromLatin1(child.readAllStandardOutput()).trimmed().toLong();
}

void BM_ResidentWithNewsletterOpen(benchmark::State& state) {
  benchApp();
  std::vector<double> newsletters, plains;
  for (auto _ : state) {
    newsletters.push_back(double(childResidentKiB(u"newsletter"_s)));
    plains.push_back(double(childResidentKiB(u"plain"_s)));
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double n = median(newsletters), p = median(plains);
  state.counters["newsletter_MiB"] = n / 1024;
  state.counters["plain_MiB"] = p / 1024;
  state.counters["more_MiB"] = (n - p) / 1024;
}
BENCHMARK(BM_ResidentWithNewsletterOpen)->Iterations(5)->Unit(benchmark::kMillisecond);

long residentKiB() {
  QFile status(u"/proc/self/status"_s);
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// The child: the mail in the body widget in a scroll area, laid out and painted, then its
// resident size in KiB.
int showForResident(const QString& mail) {
  benchApp();
  QScrollArea area;
  area.setWidgetResizable(true);
  area.resize(760, 700);
  if (mail == u"newsletter") {
    auto* body = new qp::HtmlMailBody(qp::test::newsletter(200 * 1024), handled);
    body->setNetworkImagesEnabled(false);
    area.setWidget(body);
    area.show();
    QElapsedTimer clock;
    clock.start();
    while (!body->isComplete() && clock.elapsed() < 60'000) QCoreApplication::processEvents();
  } else {
    area.setWidget(new qp::PlainTextBody(
        u"Hi Sam,\n\nThe meeting moved to Thursday at 10.\n\nSee you there,\nAlex\n"_s, handled));
    area.show();
  }
  // A layout a new width replaced is let go on the layout thread, and what it freed given back
  // there: a second lets that land before the measure.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  area.grab();
  std::printf("%ld\n", residentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg.startsWith(u"--resident="_s)) return showForResident(arg.mid(11));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
