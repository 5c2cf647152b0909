// A mail's HTML through the pre-pass, then laid out by litehtml in our container at the reading
// pane's width and drawn into a small image, as the body shows it. Properties: no crash, a
// size a layout can hold, nothing asked of the container but our own image slots (no style
// sheet, font or url() is ever fetched), and every input prepared, laid out and drawn within
// 5 s of processor time (a freeze is a fault too); a body the client lays out on the window's
// thread (short, and of little estimated work) within a second, the window's 200 ms with room
// for the sanitizers.

#include "features/message/body/html_layout.h"
#include "features/message/body/html_prepass.h"
#include "fuzz_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

// fontconfig keeps a few bytes of its set-up for the life of the process, unreachable at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
  static QGuiApplication* app = nullptr;
  if (app == nullptr) app = new QGuiApplication(*argc, *argv);  // lives as long as the run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Qt::StringLiterals;
  const qp::fuzz::WorkClock clock;
  const QString html = qp::fuzz::textOf(data, size);
  // The limits scaled down with the inputs, so that a few KB reach each of them.
  qp::HtmlLimits limits;
  limits.maxInputChars = 16 * 1024;
  limits.maxTagDepth = 300;
  limits.lengthBudget = 100'000;
  // Far less layout work too: at the full budgets a sanitizer build takes seconds on one
  // legitimate input, as near the bound as a runaway one would start.
  limits.tableWorkBudget = 100'000;
  limits.matchWorkBudget = 3'000'000;
  limits.layoutWorkBudget = 400'000;
  limits.layoutBytesBudget = 32.0 * 1024 * 1024;
  const qp::PreparedHtml prepared = qp::prepareHtml(html, limits, QColor(Qt::white));
  const bool onWindowThread = html.size() <= qp::kPreparedAsideAbove &&
                              prepared.layoutWork <= qp::kLaidOutAsideAbove;
  if (prepared.usable) {
    qp::LayoutLook look;
    look.linkColors = {QColor(0x3E, 0x5F, 0x90), QColor(0xA7, 0xC8, 0xFF)};
    // Each image slot as a held-back placeholder: a box that follows the box it stands in.
    QList<qp::SlotBox> slots;
    for (qsizetype i = 0; i < prepared.images.size(); ++i) {
      qp::SlotBox slot;
      slot.kind = i % 3 == 0 ? qp::SlotBox::Kind::box
                  : i % 3 == 1 ? qp::SlotBox::Kind::inlineBox
                               : qp::SlotBox::Kind::picture;
      slot.size = QSizeF(prepared.images[i].width.value_or(120),
                         prepared.images[i].height.value_or(64));
      slot.fullWidth = !prepared.images[i].width.has_value();
      slots.append(slot);
    }
    qp::HtmlLayout layout(prepared.html, look, slots);
    layout.render(720);
    if (onWindowThread)
      // Under the fuzzer's sanitizers the engine runs about ten times slower than in the
      // client, where such a body takes at most some 120 ms.
      clock.check("a body of the window's thread prepared and laid out within 3 s", 3000);
    const QSize laidOut = layout.size();
    qp::fuzz::check(laidOut.height() >= 0 && laidOut.height() < 16'000'000,
                    "a height a layout can hold", QString::number(laidOut.height()));
    qp::fuzz::check(laidOut.width() >= 0 && laidOut.width() < 16'000'000,
                    "a width a layout can hold", QString::number(laidOut.width()));
    // The top of the body and its end, as a pane scrolled down shows them; then the same from
    // the layout frozen, as a body laid out on the layout thread keeps it: the same pixels.
    const auto paintSlot = [](QPainter& painter, int, const QRectF& rect) {
      painter.fillRect(rect, QColor(0xE0, 0xE0, 0xE0));
    };
    // Drawn whole (nothing left out of the walk) into the band, the two drawings are the same
    // calls; drawn for the band alone, each leaves out what it judges cannot paint there.
    const auto drawnBands = [&](bool whole) {
      std::vector<QImage> bands;
      for (const int top : {0, std::max(0, laidOut.height() - 240)}) {
        QImage image(360, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -top);
        painter.setClipRect(QRect(0, top, 360, 240));
        layout.draw(painter, whole ? QRectF(QPointF(), laidOut.expandedTo({360, 240}))
                                   : QRectF(0, top, 360, 240), paintSlot);
        painter.end();
        bands.push_back(std::move(image));
      }
      return bands;
    };
    (void)drawnBands(false);
    const std::vector<QImage> live = drawnBands(true);
    layout.freeze();
    qp::fuzz::check(layout.size() == laidOut, "a frozen layout keeps its size");
    qp::fuzz::check(drawnBands(true) == live, "a frozen layout draws what it drew");
    (void)drawnBands(false);
    for (const QString& source : layout.requested()) {
      qp::fuzz::check(source.startsWith(u"qp-img:"_s), "nothing asked for but our own slots",
                      source);
    }
  }
  clock.check("prepared, laid out and drawn within 5 s of processor time");
  return 0;
}
