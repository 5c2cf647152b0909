/*
 * Fetches one page of messages and adds the time zone when the query is a search. If the server
 * refuses that zone, the refusal is kept in the shared core, so later searches skip the lookup,
 * and the page is asked for again without it.
 */
#include "core/api/operations.h"

namespace qp::api {

namespace {

QueryParameters listParameters(const MessageQuery& query, const std::optional<QString>& tz,
                               const std::optional<QString>& cursor, int limit) {
  QueryParameters parameters = query.toQueryParameters();
  if (tz) parameters.append({QStringLiteral("tz"), *tz});
  if (cursor) parameters.append({QStringLiteral("cursor"), *cursor});
  parameters.append({QStringLiteral("limit"), QString::number(limit)});
  return parameters;
}

}  // namespace

bool isTimeZoneError(const ApiException& error) {
  if (error.code() != u"validation_error" || !error.details() || !error.details()->is_array()) {
    return false;
  }
  for (const Json& element : *error.details()) {
    if (!element.is_object()) continue;
    const auto path = element.find("path");
    if (path != element.end() && path->is_string() && *path == "tz") return true;
  }
  return false;
}

Future<Paged<MessageSummary>> listMessages(std::shared_ptr<ClientCore> core, MessageQuery query,
                                           int limit, std::optional<QString> cursor) {
  std::optional<QString> tz;
  if (query.isSearch() && core->timeZone && !core->timeZoneRejected) {
    auto lookup = core->timeZone();
    tz = co_await lookup;
  }
  JsonAnswer answer;
  try {
    auto first = sendForObject(core, "GET", "/messages", listParameters(query, tz, cursor, limit));
    answer = co_await first;
  } catch (const ApiException& error) {
    // An error that doesn't concern a zone sent by this call goes straight to the caller.
    if (!tz || !isTimeZoneError(error)) throw;
    core->timeZoneRejected = true;
  }
  // The answer is null here only after a refused zone, since sendForObject throws rather than
  // return null. The retry stands outside the handler because C++ forbids co_await inside a catch
  // block.
  if (!answer) {
    auto again =
        sendForObject(core, "GET", "/messages", listParameters(query, std::nullopt, cursor, limit));
    answer = co_await again;
  }
  requireAtMostItems(answer, limit);
  co_return Paged<MessageSummary>::fromJson(*answer);
}

}  // namespace qp::api
