// Stands in for the application library inside a test process: the engine loads it by path and
// it hands every event of the deep-link channel to the sink the test gave it.
#include "engine/quillpost_app.h"

extern "C" {

typedef void (*QpTestLinkSink)(const uint8_t* data, size_t size);

namespace {
QpTestLinkSink g_sink = nullptr;

void onEvent(void*, const uint8_t* data, size_t size) {
  if (g_sink != nullptr) g_sink(data, size);
}
}  // namespace

QP_APP_EXPORT void qp_test_link_bridge_sink(QpTestLinkSink sink) {
  g_sink = sink;
}

QP_APP_EXPORT int qp_test_link_bridge_main(const QpAppHost* host, int, const char* const*) {
  host->set_event_handler(host->context, "quillpost/deep_links/events", &onEvent, nullptr);
  return 0;
}

}  // extern "C"
