// Real mail as the reading pane shows it, step by step, side by side with a bare litehtml render
// of the same mails (bare_container.h): the pre-pass, the layout at the pane's width and one
// paint of what the pane shows. Each mail is timed ours and bare in turn, so a load on the
// machine weighs on both alike. The corpus is every .html file of QP_BODY_CORPUS (default: the
// mails the body tests keep).

#include "bench_app.h"
#include "bare_container.h"
#include "core/theme/quillpost_theme.h"
#include "features/message/body/html_layout.h"
#include "features/message/body/html_mail_body.h"
#include "features/message/body/html_prepass.h"
#include "features/message/body/image_placeholders.h"
#include "helpers/newsletter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {

using namespace Qt::StringLiterals;

constexpr int kPaneWidth = 720;   // the reading pane's body at the default window size
constexpr int kPaneHeight = 900;  // what it shows of a body at once
constexpr int kRounds = 7;        // each mail's figure is the median of so many

struct Mail {
  QString name;
  QString html;
  QByteArray utf8;
};

const std::vector<Mail>& corpus() {
  static const std::vector<Mail> mails = [] {
    std::vector<Mail> out;
    const QString folder = qEnvironmentVariableIsSet("QP_BODY_CORPUS")
                               ? qEnvironmentVariable("QP_BODY_CORPUS")
                               : QStringLiteral(QP_BODY_CORPUS_DIR);
    QDirIterator it(folder, {u"*.html"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QByteArray bytes = file.readAll();
      out.push_back({QDir(folder).relativeFilePath(file.fileName()), QString::fromUtf8(bytes),
                     bytes});
    }
    std::sort(out.begin(), out.end(), [](const Mail& a, const Mail& b) { return a.name < b.name; });
    if (out.empty()) std::fprintf(stderr, "no .html mail under %s\n", qPrintable(folder));
    return out;
  }();
  return mails;
}

// The body's own default style sheet, so that the ratio is the container's and the pre-pass's.
const QByteArray& defaultStyleSheet() {
  static const QByteArray css = [] {
    QFile file(QStringLiteral(QP_BODY_STYLE_SHEET));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return css;
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// --- Ours: the pre-pass, HtmlLayout and its container, as the body widget drives them ---------

// The light theme's look, as the body takes it.
qp::LayoutLook paneLook() {
  const qp::ui::Theme& theme = qp::QuillpostTheme::light();
  qp::LayoutLook look;
  look.font = theme.text.bodyMedium.font;
  look.text = theme.colors.onSurface;
  look.page = theme.colors.surface;
  look.linkColors = {theme.colors.primary, qp::QuillpostTheme::dark().colors.primary};
  return look;
}

// Images held back, as a mail first opens: each slot is its placeholder, as the body sizes it.
QList<qp::SlotBox> heldBackSlots(const qp::PreparedHtml& prepared) {
  QList<qp::SlotBox> slots;
  for (const qp::HtmlImage& image : prepared.images) {
    const auto b = qp::blockedImagePlaceholder(image.width, image.height, int(qp::kMaxLength));
    if (b.kind == qp::BlockedImageBox::Kind::nothing) {
      slots.append(qp::SlotBox{});
    } else if (b.kind == qp::BlockedImageBox::Kind::inlineBox) {
      slots.append(qp::SlotBox{qp::SlotBox::Kind::inlineBox, QSizeF(b.width, b.height)});
    } else {
      slots.append(qp::SlotBox{qp::SlotBox::Kind::box, QSizeF(b.width, b.height), !image.width});
    }
  }
  return slots;
}

// As the body prepares it in the light theme: the whole HTML in one string.
qp::PreparedHtml prepareAsTheBody(const QString& html) {
  return qp::prepareHtml(html, {}, qp::QuillpostTheme::light().colors.surface);
}

struct Steps {
  double prepare = 0, layout = 0, draw = 0;
  int height = 0;
};

Steps oursOnce(const Mail& mail, QImage& canvas) {
  Steps s;
  QElapsedTimer timer;
  timer.start();
  const qp::PreparedHtml prepared = prepareAsTheBody(mail.html);
  s.prepare = msSince(timer);
  if (!prepared.usable) return s;
  timer.restart();
  qp::HtmlLayout layout(prepared.html, paneLook(), heldBackSlots(prepared));
  layout.render(kPaneWidth);
  s.layout = msSince(timer);
  s.height = layout.size().height();
  timer.restart();
  {
    QPainter painter(&canvas);
    painter.fillRect(canvas.rect(), Qt::white);
    const auto paintSlot = [&](QPainter& p, int index, const QRectF& rect) {
      const qp::HtmlImage& image = prepared.images[index];
      qp::paintBlockedImage(p, rect,
                            qp::blockedImagePlaceholder(image.width, image.height,
                                                        int(rect.width())),
                            image.alt);
    };
    layout.draw(painter, QRectF(0, 0, kPaneWidth, kPaneHeight), paintSlot);
  }
  s.draw = msSince(timer);
  return s;
}

// --- Bare: the mail's HTML as it came, the same style sheet, the minimal container -------------

Steps bareOnce(const Mail& mail, QImage& canvas) {
  Steps s;
  QElapsedTimer timer;
  timer.start();
  qp::bench::BareContainer container(kPaneWidth);
  auto document = litehtml::document::createFromString(mail.utf8.toStdString(), &container,
                                                       defaultStyleSheet().toStdString());
  document->render(kPaneWidth);
  s.layout = msSince(timer);
  s.height = int(std::ceil(document->height()));
  timer.restart();
  {
    QPainter painter(&canvas);
    painter.fillRect(canvas.rect(), Qt::white);
    const litehtml::position clip(0, 0, kPaneWidth, kPaneHeight);
    document->draw(reinterpret_cast<litehtml::uint_ptr>(&painter), 0, 0, &clip);
  }
  s.draw = msSince(timer);
  return s;
}

struct MailFigures {
  QString name;
  qsizetype chars = 0;
  Steps ours, bare;  // medians of kRounds
};

std::vector<MailFigures> measureCorpus() {
  benchApp();
  QImage canvas(kPaneWidth, kPaneHeight, QImage::Format_ARGB32_Premultiplied);
  std::vector<MailFigures> out;
  for (const Mail& mail : corpus()) {
    std::vector<double> prepare, layout, draw, bareLayout, bareDraw;
    MailFigures f{mail.name, mail.html.size(), {}, {}};
    (void)oursOnce(mail, canvas);  // fonts and caches warm for both
    (void)bareOnce(mail, canvas);
    for (int round = 0; round < kRounds; ++round) {
      const Steps o = oursOnce(mail, canvas);
      const Steps b = bareOnce(mail, canvas);
      prepare.push_back(o.prepare);
      layout.push_back(o.layout);
      draw.push_back(o.draw);
      bareLayout.push_back(b.layout);
      bareDraw.push_back(b.draw);
      f.ours.height = o.height;
      f.bare.height = b.height;
    }
    f.ours.prepare = median(prepare);
    f.ours.layout = median(layout);
    f.ours.draw = median(draw);
    f.bare.layout = median(bareLayout);
    f.bare.draw = median(bareDraw);
    out.push_back(f);
  }
  return out;
}

// Per step over the corpus: the median mail, ours and bare, and their ratio. Ours "layout" is
// the parse and layout of the prepared HTML; "total" adds the pre-pass, which bare has none of.
void BM_CorpusSideBySide(benchmark::State& state) {
  std::vector<MailFigures> figures;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    figures = measureCorpus();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  if (figures.empty()) {
    state.SkipWithError("empty corpus");
    return;
  }
  std::vector<double> prepare, layout, draw, total, bareLayout, bareDraw, bareTotal;
  double largest = 0;
  QString largestOf;
  for (const MailFigures& f : figures) {
    prepare.push_back(f.ours.prepare);
    layout.push_back(f.ours.layout);
    draw.push_back(f.ours.draw);
    total.push_back(f.ours.prepare + f.ours.layout + f.ours.draw);
    bareLayout.push_back(f.bare.layout);
    bareDraw.push_back(f.bare.draw);
    bareTotal.push_back(f.bare.layout + f.bare.draw);
    for (const double step : {f.ours.prepare, f.ours.layout, f.ours.draw}) {
      if (step > largest) {
        largest = step;
        largestOf = f.name;
      }
    }
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["mails"] = double(figures.size());
  state.counters["prepare_ms"] = median(prepare);
  state.counters["layout_ms"] = median(layout);
  state.counters["layout_bare_ms"] = median(bareLayout);
  state.counters["layout_ratio"] = ratio(median(layout), median(bareLayout));
  state.counters["draw_ms"] = median(draw);
  state.counters["draw_bare_ms"] = median(bareDraw);
  state.counters["draw_ratio"] = ratio(median(draw), median(bareDraw));
  state.counters["total_ms"] = median(total);
  state.counters["total_bare_ms"] = median(bareTotal);
  state.counters["total_ratio"] = ratio(median(total), median(bareTotal));
  state.counters["largest_step_ms"] = largest;

  std::printf("\n%-58s %8s | %8s %8s %8s | %8s %8s | %7s %7s\n", "mail (medians of 7, ms)",
              "chars", "prepare", "layout", "draw", "bare lay", "bare drw", "height", "bare h");
  for (const MailFigures& f : figures) {
    std::printf("%-58s %8lld | %8.2f %8.2f %8.2f | %8.2f %8.2f | %7d %7d\n",
                qPrintable(f.name.right(58)), static_cast<long long>(f.chars), f.ours.prepare,
                f.ours.layout, f.ours.draw, f.bare.layout, f.bare.draw, f.ours.height,
                f.bare.height);
  }
  std::printf("median mail: prepare %.2f, layout %.2f (bare %.2f, %.2fx), draw %.2f (bare %.2f, "
              "%.2fx), all %.2f (bare %.2f, %.2fx); largest single step %.1f ms (%s)\n\n",
              median(prepare), median(layout), median(bareLayout),
              ratio(median(layout), median(bareLayout)), median(draw), median(bareDraw),
              ratio(median(draw), median(bareDraw)), median(total), median(bareTotal),
              ratio(median(total), median(bareTotal)), largest, qPrintable(largestOf));
}
BENCHMARK(BM_CorpusSideBySide)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The window's thread as the reader meets it: the body widget in a scroll area at the pane's
// size, turn by turn until it is laid out and painted (a large body is laid out elsewhere
// meanwhile). The figure is the longest single turn over every mail of the corpus and the large
// bodies, which must stay under 200 ms.
double longestTurn(const QString& html) {
  const auto handled = [](const QString&, const std::optional<QString>&) {
    qp::Promise<bool> promise;
    promise.resolve(true);
    return promise.future();
  };
  QScrollArea area;
  area.setWidgetResizable(true);
  area.resize(kPaneWidth + 40, kPaneHeight);
  QElapsedTimer clock, turn;
  clock.start();
  turn.start();
  auto* body = new qp::HtmlMailBody(html, handled, true);
  body->setNetworkImagesEnabled(false);
  area.setWidget(body);
  area.show();
  QCoreApplication::processEvents();
  double longest = msSince(turn);
  while (!body->isComplete() && body->isUsable() && clock.elapsed() < 60'000) {
    turn.restart();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, msSince(turn));
  }
  turn.restart();
  area.repaint();
  return std::max(longest, msSince(turn));
}

void BM_LongestWindowTurn(benchmark::State& state) {
  benchApp();
  std::vector<std::pair<QString, QString>> bodies;
  for (const Mail& mail : corpus()) bodies.emplace_back(mail.name, mail.html);
  bodies.emplace_back(u"newsletter of 200 KiB"_s, qp::test::newsletter(200 * 1024));
  bodies.emplace_back(u"newsletter of 2 MiB"_s, qp::test::newsletter(qp::kMaxHtmlChars - 32 * 1024));
  double worst = 0, corpusWorst = 0;
  QString worstOf;
  for (auto _ : state) {
    for (const auto& [name, html] : bodies) {
      std::vector<double> turns;
      for (int round = 0; round < 3; ++round) turns.push_back(longestTurn(html));
      const double t = median(turns);
      if (t > worst) {
        worst = t;
        worstOf = name;
      }
      if (!name.startsWith(u"newsletter of"_s)) corpusWorst = std::max(corpusWorst, t);
    }
    state.SetIterationTime(worst / 1e3);
  }
  state.counters["longest_turn_ms"] = worst;
  state.counters["corpus_longest_turn_ms"] = corpusWorst;
  std::printf("longest window-thread turn %.1f ms (%s); over the corpus %.1f ms\n", worst,
              qPrintable(worstOf), corpusWorst);
}
BENCHMARK(BM_LongestWindowTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One paint of a screen of the 2 MiB newsletter, as the window's thread draws it once the
// layout thread has laid it out: the median of paints of 900 px at its top, its middle and its
// end.
void BM_PaintOfAScreenOf2MiB(benchmark::State& state) {
  benchApp();
  const qp::PreparedHtml prepared =
      prepareAsTheBody(qp::test::newsletter(qp::kMaxHtmlChars - 32 * 1024));
  qp::HtmlLayout layout(prepared.html, paneLook(), heldBackSlots(prepared));
  layout.render(kPaneWidth);
  const int height = layout.size().height();
  QImage canvas(kPaneWidth, kPaneHeight, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> paints;
  for (auto _ : state) {
    for (const int top : {0, height / 2, std::max(0, height - kPaneHeight)}) {
      QElapsedTimer timer;
      timer.start();
      QPainter p(&canvas);
      p.translate(0, -top);
      const QRectF band(0, top, kPaneWidth, kPaneHeight);
      p.setClipRect(band);
      layout.draw(p, band, {});
      p.end();
      paints.push_back(msSince(timer));
    }
    state.SetIterationTime(paints.back() / 1e3);
  }
  state.counters["paint_ms"] = median(paints);
  state.counters["height_px"] = height;
  std::printf("a paint of a screen of the 2 MiB newsletter (%d px high): %.2f ms\n", height,
              median(paints));
}
BENCHMARK(BM_PaintOfAScreenOf2MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
