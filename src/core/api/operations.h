#pragma once

// Helpers shared by the operations of HttpQuillpostApi. Internal to the API client.

#include "core/api/quillpost_api.h"
#include "core/api/request_frame.h"

namespace qp::api {

// The member "items" of a list answer, read with `reader` (absent: empty).
template <class Reader>
auto itemsOf(const Json& answer, Reader reader) {
  const json::ObjectReader r(answer);
  const Json& items = r.value("items");
  return json::ObjectReader::within("items", [&] { return json::parseList(items, reader); });
}

template <class T>
Future<T> readObject(Future<JsonAnswer> answer) {
  return answer.then([](const JsonAnswer& json) { return T::fromJson(*json); });
}

template <class T>
Future<QList<T>> readItems(Future<JsonAnswer> answer) {
  return answer.then([](const JsonAnswer& json) { return itemsOf(*json, &T::fromJson); });
}

inline Future<void> ignoreAnswer(Future<JsonAnswer> answer) {
  return answer.then([](const JsonAnswer&) {});
}

QByteArray segment(const QString& id);

Future<Download> download(std::shared_ptr<ClientCore> core, QByteArray path, QString fallbackName);
Future<Upload> upload(std::shared_ptr<ClientCore> core, std::shared_ptr<QIODevice> stream,
                      QString filename, qint64 length, std::shared_ptr<UploadControl> control);
Future<Paged<MessageSummary>> listMessages(std::shared_ptr<ClientCore> core, MessageQuery query,
                                           int limit, std::optional<QString> cursor);
// A validation error of the server that names "tz" among its details.
bool isTimeZoneError(const ApiException& error);

}  // namespace qp::api
