// Server addresses: whatever parseServerUrl answers parses again to the same address, and the
// session store keeps and restores it.

#include "core/api/format_error.h"
#include "core/api/server_url.h"
#include "core/models/json.h"
#include "core/storage/session_store.h"
#include "fuzz_support.h"

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The raw fuzz bytes become text first, so each run starts from something a user could have
  // typed.
  const QString typed = qp::fuzz::textOf(data, size);
  QUrl url;
  try {
    url = qp::parseServerUrl(typed);
  } catch (const qp::FormatError&) {
    // A refusal is a valid answer to arbitrary text and ends the run; the checks below apply to
    // accepted addresses.
    return 0;
  }
  // This encoded text is what later comparisons use, so a change in percent-encoding alone counts
  // as a difference.
  const QString stored = url.toString(QUrl::FullyEncoded);
  const QString detail = typed + QStringLiteral(" -> ") + stored;
  qp::fuzz::check(url.isValid() && !url.host().isEmpty(), "an address with a host", detail);
  QUrl again;
  try {
    again = qp::parseServerUrl(stored);
  } catch (const qp::FormatError&) {
    // Unlike the first parse, a refusal here is a failure, because the text came from an address
    // already accepted.
    qp::fuzz::fail("the stored form parses again", detail);
  }
  qp::fuzz::check(again.toString(QUrl::FullyEncoded) == stored, "parses again to itself",
                  detail + QStringLiteral(" -> ") + again.toString(QUrl::FullyEncoded));
  qp::fuzz::check(qp::apiBaseFor(url).isValid(), "has an API base", detail);

  qp::StoredSession session;
  session.serverUrl = url;
  session.token = QStringLiteral("t");
  try {
    const qp::StoredSession back = qp::StoredSession::fromJson(session.toJson());
    // The comparison goes back to the first stored text, so a change made while writing or reading
    // the JSON shows up here.
    qp::fuzz::check(back.serverUrl.toString(QUrl::FullyEncoded) == stored,
                    "the session restores the same address", detail);
  } catch (const qp::JsonReadError& error) {
    qp::fuzz::fail("the session store accepts the address",
                   detail + QStringLiteral(": ") + QString::fromUtf8(error.what()));
  }
  return 0;
}
