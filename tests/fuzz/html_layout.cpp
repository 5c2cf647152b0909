// A mail's HTML through the pre-pass and Qt's own document layout at the reading pane's width,
// as the message view shows it. Properties: no crash, a height a layout can hold, and every
// input prepared and laid out within 5 s of processor time (a freeze on the window's thread is a
// fault too).

#include "features/message/body/html_prepass.h"
#include "fuzz_support.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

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
  const qp::PreparedHtml prepared = qp::prepareHtml(html, limits, QColor(Qt::white));
  if (prepared.usable) {
    QTextDocument document;
    document.setResourceProvider([](const QUrl&) { return QVariant(); });
    document.setTextWidth(720);
    document.setHtml(prepared.html);
    const qreal height = document.documentLayout()->documentSize().height();
    // Qt's layout counts in 26.6 fixed point: past about 33 M px it wraps round.
    qp::fuzz::check(height >= 0 && height < 16'000'000, "a height a layout can hold",
                    QString::number(height));
  }
  clock.check("prepared and laid out within 5 s of processor time");
  return 0;
}
