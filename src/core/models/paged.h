#pragma once

// One page of a listing of records of one type.

#include "core/models/json.h"
#include "core/models/record.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace qp {

template <class T>
struct Paged {
  QList<T> items;
  std::optional<QString> nextCursor;  // none: this is the last page

  // Items are read with `readItem`, usually the record's fromJson; absent "items" is empty.
  template <class Reader>
  static Paged fromJson(const Json& json, Reader&& readItem) {
    const json::ObjectReader r(json);
    const Json& items = r.value("items");
    return Paged{
        .items = json::ObjectReader::within(
            "items", [&] { return json::parseList(items, std::forward<Reader>(readItem)); }),
        .nextCursor = r.optionalString("nextCursor"),
    };
  }
  static Paged fromJson(const Json& json) { return fromJson(json, &T::fromJson); }

  template <class Writer>
  Json toJson(Writer&& writeItem) const {
    Json array = Json::array();
    for (const T& item : items) array.push_back(writeItem(item));
    return json::ObjectWriter().add("items", array).add("nextCursor", nextCursor).take();
  }
  Json toJson() const {
    return toJson([](const T& item) { return json::toJsonValue(item); });
  }

  QString toString() const {
    return DiagnosticText(u"Paged").field(u"items", items).field(u"nextCursor", nextCursor).text();
  }

  friend bool operator==(const Paged&, const Paged&) = default;
  friend size_t qHash(const Paged& p, size_t seed = 0) {
    return hashFields(seed, p.items, p.nextCursor);
  }
};

}  // namespace qp
