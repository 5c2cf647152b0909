// Server JSON into every record and event: a reader may refuse the shape (JsonReadError), never
// crash, and what it read writes out and reads back as the same record.

#include "core/models/account.h"
#include "core/models/auth.h"
#include "core/models/contact.h"
#include "core/models/counts.h"
#include "core/models/device.h"
#include "core/models/json.h"
#include "core/models/message.h"
#include "core/models/message_actions.h"
#include "core/models/outbox.h"
#include "core/models/paged.h"
#include "core/models/rule.h"
#include "core/models/server_event.h"
#include "core/models/settings.h"
#include "core/models/tag.h"
#include "fuzz_support.h"

QP_FUZZ_INITIALISE

namespace {

template <class T>
void read(const qp::Json& json) {
  try {
    const T record = T::fromJson(json);
    // Writing floors dates to milliseconds: from the second reading on, nothing changes.
    const T once = T::fromJson(record.toJson());
    qp::fuzz::check(T::fromJson(once.toJson()) == once, "record survives its JSON form",
                    once.toString());
  } catch (const qp::JsonReadError&) {
  }
}

template <class T>
void readPage(const qp::Json& json) {
  try {
    (void)qp::Paged<T>::fromJson(json);
  } catch (const qp::JsonReadError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qp::Json json;
  try {
    json = qp::json::parseText(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const qp::JsonReadError&) {
    return 0;
  }
  read<qp::Account>(json);
  read<qp::AutoconfigResult>(json);
  read<qp::OAuthStart>(json);
  read<qp::User>(json);
  read<qp::AuthResult>(json);
  read<qp::AuthStatus>(json);
  read<qp::Health>(json);
  read<qp::Contact>(json);
  read<qp::Counts>(json);
  read<qp::Session>(json);
  read<qp::MessageSummary>(json);
  read<qp::MessageDetail>(json);
  read<qp::ActionResult>(json);
  read<qp::OutboxItem>(json);
  read<qp::CancelledSend>(json);
  read<qp::Upload>(json);
  read<qp::Rule>(json);
  read<qp::Settings>(json);
  read<qp::Tag>(json);
  readPage<qp::MessageSummary>(json);
  readPage<qp::Contact>(json);
  try {
    (void)qp::ServerEvent::fromJson(json);
  } catch (const qp::JsonReadError&) {
  }
  return 0;
}
