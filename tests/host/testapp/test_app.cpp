// Stands in for the application library in the host's tests: it records what it receives in
// the file named by QP_TEST_APP_OUT and acts as its environment asks.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include <cstdlib>
#include <string>

#include "engine/quillpost_app.h"

namespace {

// Borrowed from the host and set first thing in qp_app_main, because call() dereferences it
// without a check.
const QpAppHost* g_host = nullptr;
// The QPointer turns null when the label is destroyed, so a close still waiting in the queue finds
// nothing to close instead of a dead widget.
QPointer<QLabel> g_root;
bool g_shown = false;

// The file is opened in append mode and closed again for each line, so lines already recorded
// survive however the run ends. Without a file name nothing is recorded.
void record(const std::string& line) {
  QFile file(QString::fromLocal8Bit(qgetenv("QP_TEST_APP_OUT")));
  if (file.fileName().isEmpty() || !file.open(QIODevice::Append)) return;
  file.write((line + "\n").c_str());
}

// Hex keeps an argument on one line of the record even if it holds a line break or bytes that are
// not valid text.
std::string hex(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

bool wanted(const char* name) {
  return !qgetenv(name).isEmpty();
}

// The close is queued, so it runs from the event loop after the current host callback has
// returned, not in the middle of it.
void closeWindow() {
  QMetaObject::invokeMethod(
      qApp,
      [] {
        if (g_root) g_root->window()->close();
      },
      Qt::QueuedConnection);
}

// Each state is recorded, but "shown" is written just once, at the first state other than hidden.
// A later hide and show therefore does not ask for another close.
void onLifecycle(void*, int state) {
  record("lifecycle " + std::to_string(state));
  if (state == QP_LIFECYCLE_HIDDEN || g_shown) return;
  g_shown = true;
  record("shown");
  if (wanted("QP_TEST_APP_CLOSE_WHEN_SHOWN")) closeWindow();
}

void onLink(void*, const uint8_t* data, size_t size) {
  record("link " + std::string(reinterpret_cast<const char*>(data), size));
  if (wanted("QP_TEST_APP_CLOSE_ON_LINK")) closeWindow();
}

// The tag is the string literal that call() was given, with its const cast away. Literals live as
// long as the program, so a late reply can still read it.
void onReply(void* tag, const uint8_t* data, size_t size) {
  record(std::string(static_cast<const char*>(tag)) + " " +
         std::string(reinterpret_cast<const char*>(data), size));
}

void call(const char* channel, const std::string& message, const char* tag) {
  g_host->invoke(g_host->context, channel, reinterpret_cast<const uint8_t*>(message.data()),
                 message.size(), &onReply, const_cast<char*>(tag));
}

}  // namespace

extern "C" QP_APP_EXPORT int qp_app_main(const QpAppHost* host, int argc, const char* const* argv) {
  g_host = host;
  bool background = false;
  for (int i = 0; i < argc; ++i) {
    record("arg " + hex(argv[i]));
    if (std::string(argv[i]) == "--unifiedpush-bg") background = true;
  }
  if (background) {
    // The background handler failed: the run must end rather than hold the instance.
    record("background failed");
    host->request_end(host->context, 1);
    return 0;
  }
  host->set_event_handler(host->context, "quillpost/deep_links/events", &onLink, nullptr);
  call("quillpost/deep_links", R"({"method":"getInitialLink"})", "initial");
  if (const char* url = std::getenv("QP_TEST_APP_LAUNCH")) {
    call("quillpost/url_launcher",
         std::string(R"({"method":"launch","args":{"url":")") + url + R"("}})", "launch");
  }
  g_root = new QLabel(QStringLiteral("Quillpost"));
  g_root->setTextFormat(Qt::PlainText);
  // Set before the root widget is handed over, so a state change caused by that step already finds
  // its handler.
  host->set_lifecycle_handler(host->context, &onLifecycle, nullptr);
  host->set_root_widget(host->context, g_root.data());
  record("root set");
  return 0;
}
