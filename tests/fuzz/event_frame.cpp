// The event stream's frame reader: any text is an event or a JsonReadError, never a crash.

#include "core/api/events_client.h"
#include "core/models/json.h"
#include "core/models/server_event.h"
#include "fuzz_support.h"

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const qp::ServerEventPtr event = qp::EventsClient::readFrame(text);
    qp::fuzz::check(event != nullptr, "a read frame is an event");
  } catch (const qp::JsonReadError&) {
  }
  return 0;
}
