#pragma once

// The JSON rules that every record follows, and the helpers that carry them out.
//
// A record reads and writes itself like this (fields in declared order, keys as on the wire):
//
//   struct Tag {
//     QString id;
//     int sortOrder = 0;
//     Timestamp createdAt;
//     std::optional<QString> note;
//     Location location = Location::archive;
//     QList<Address> owners;
//
//     static Tag fromJson(const Json& json) {
//       const json::ObjectReader r(json);  // fails unless json is an object
//       return Tag{
//           .id = r.string("id"),                        // required: absent/null/other type fails
//           .sortOrder = r.integer("sortOrder"),         // JSON integer only: 3.0 fails
//           .createdAt = r.date("createdAt"),
//           .note = r.optionalString("note"),            // absent or null is none
//           .location = r.enumeration<Location>("location"),  // never fails: fallback
//           .owners = r.list<Address>("owners"),         // absent or null is empty
//       };
//     }
//     Json toJson() const {
//       return json::ObjectWriter()
//           .add("id", id).add("sortOrder", sortOrder).add("createdAt", createdAt)
//           .add("note", note).add("location", location).add("owners", owners)
//           .take();
//     }
//   };
//
// A failure is a JsonReadError naming the key path ("imap.port", "to[1].email"), never the value.
// Designated initialisers run in order, so the first bad key in declaration order is reported.

#include "core/models/timestamp.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <concepts>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace qp {

// Key order matters: writers emit declared order, and 3 and 3.0 stay apart.
using Json = nlohmann::ordered_json;

// A record or shape that cannot be read. A programming error for the retry rule, not a server
// error.
class JsonReadError final : public std::logic_error {
 public:
  enum class Problem { missing, wrongType, notADate, notJson };

  // `path` is the key path inside the value being read; empty for the value itself.
  JsonReadError(std::string path, Problem problem);

  const std::string& key() const { return path_; }
  Problem problem() const { return problem_; }

  // The same failure seen from the enclosing object or list.
  JsonReadError inKey(std::string_view key) const;
  JsonReadError inElement(std::size_t index) const;

 private:
  std::string path_;
  Problem problem_;
};

namespace json {

// --- Dates ----------------------------------------------------------------------------------

// UTC, floored to whole milliseconds: "2024-05-01T09:30:00.123Z".
QString encodeDate(Timestamp date);
std::optional<QString> encodeDateOrNull(const std::optional<Timestamp>& date);
// Like encodeDate with all six fraction digits; for diagnostic texts only.
QString encodeDateMicros(Timestamp date);

// A JSON string holding an ISO-8601 date ("2024-05-01"), or date and time with optional seconds,
// fraction and zone ("Z", "+02:00", "+0200", "+02"). Without a zone the text is local time.
Timestamp parseDate(const Json& value);
// Null (or an absent key, which ObjectReader::value gives as null) is none.
std::optional<Timestamp> parseDateOrNull(const Json& value);
// The text alone; none when it is no ISO-8601 date.
std::optional<Timestamp> parseDateText(std::string_view text);

// --- Texts and lists ------------------------------------------------------------------------

inline QString toQString(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string toUtf8(const QString& text) {
  return text.toStdString();
}

// Null is an empty list; otherwise an array whose every element is an object, each read with
// `reader` (usually a record's fromJson), in order.
template <class Reader>
auto parseList(const Json& value, Reader&& reader)
    -> QList<std::decay_t<std::invoke_result_t<Reader&, const Json&>>> {
  using T = std::decay_t<std::invoke_result_t<Reader&, const Json&>>;
  QList<T> out;
  if (value.is_null()) return out;
  if (!value.is_array()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  out.reserve(static_cast<qsizetype>(value.size()));
  std::size_t index = 0;
  for (const Json& element : value) {
    if (!element.is_object())
      throw JsonReadError({}, JsonReadError::Problem::wrongType).inElement(index);
    try {
      out.push_back(reader(element));
    } catch (const JsonReadError& e) {
      throw e.inElement(index);
    }
    ++index;
  }
  return out;
}

// Null is an empty list; otherwise an array of strings only.
QStringList parseStrings(const Json& value);

// Parses JSON text without throwing nlohmann's errors (whose text quotes the input): text that
// is no JSON, or nests deeper than 256 levels, throws JsonReadError(notJson).
Json parseText(std::string_view text);

// --- Enums ----------------------------------------------------------------------------------

// The value among `values` (declaration order) whose wire text equals the JSON string; anything
// else, also a value that is not a string, is `fallback`.
template <class E, std::size_t N, class WireText>
E enumFromWire(const std::array<E, N>& values, WireText&& wireText, const Json& value, E fallback) {
  if (!value.is_string()) return fallback;
  const std::string& text = value.get_ref<const std::string&>();
  for (E candidate : values) {
    if (wireText(candidate) == text) return candidate;
  }
  return fallback;
}

}  // namespace json

// Facts about one enum of the data model, specialised in enums.h:
//   typeName (std::string_view), names (value names, indexed by value), optionally wireNames
//   (when the wire text differs from the name) and fallback (for enums that are read).
template <class E>
struct EnumInfo;

template <class E>
concept DataEnum = std::is_enum_v<E> && requires {
  EnumInfo<E>::names;
};

template <class E>
concept ReadableEnum = DataEnum<E> && requires {
  EnumInfo<E>::fallback;
};

template <DataEnum E>
constexpr auto enumValues() {
  constexpr std::size_t n = EnumInfo<E>::names.size();
  std::array<E, n> values{};
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<E>(i);
  return values;
}

// The value's name, e.g. "reauthRequired".
template <DataEnum E>
constexpr std::string_view enumName(E value) {
  return EnumInfo<E>::names[static_cast<std::size_t>(value)];
}

// The value's text on the wire, e.g. "reauth_required".
template <DataEnum E>
constexpr std::string_view wireName(E value) {
  if constexpr (requires { EnumInfo<E>::wireNames; }) {
    return EnumInfo<E>::wireNames[static_cast<std::size_t>(value)];
  } else {
    return enumName(value);
  }
}

// The enum's fromJson: never fails.
template <ReadableEnum E>
E enumFromJson(const Json& value) {
  return json::enumFromWire(enumValues<E>(), wireName<E>, value, EnumInfo<E>::fallback);
}

// The same for a wire text outside JSON (a route segment, a stored preference).
template <ReadableEnum E>
E enumFromWireText(QStringView text) {
  for (E candidate : enumValues<E>()) {
    if (QLatin1StringView(wireName(candidate)) == text) return candidate;
  }
  return EnumInfo<E>::fallback;
}

template <DataEnum E>
Json enumToJson(E value) {
  return Json(std::string(wireName(value)));
}

// Diagnostic text, e.g. "MailView.inbox".
template <DataEnum E>
QString enumText(E value) {
  return QLatin1StringView(EnumInfo<E>::typeName) + u'.' + QLatin1StringView(enumName(value));
}

// No default seed: with one, Qt's own forwarding qHash would make calls ambiguous.
template <DataEnum E>
size_t qHash(E value, size_t seed) noexcept {
  return ::qHash(static_cast<int>(value), seed);
}

namespace json {

// --- Writing --------------------------------------------------------------------------------

template <class T>
concept JsonWritable = requires(const T& t) {
  { t.toJson() } -> std::convertible_to<Json>;
};

inline Json toJsonValue(const QString& text) {
  return Json(toUtf8(text));
}
inline Json toJsonValue(bool value) {
  return Json(value);
}
inline Json toJsonValue(int value) {
  return Json(value);
}
inline Json toJsonValue(qint64 value) {
  return Json(value);
}
Json toJsonValue(Timestamp date);
inline Json toJsonValue(const Json& value) {
  return value;
}
Json toJsonValue(const char*) = delete;  // would silently become a bool
template <DataEnum E>
Json toJsonValue(E value) {
  return enumToJson(value);
}
template <JsonWritable T>
Json toJsonValue(const T& record) {
  return record.toJson();
}
template <class T>
Json toJsonValue(const std::optional<T>& value) {
  return value ? toJsonValue(*value) : Json(nullptr);
}
template <class T>
Json toJsonValue(const QList<T>& list) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(list.size()));
  for (const T& item : list) array.push_back(toJsonValue(item));
  return array;
}

// Builds one JSON object, keys in the order added. Every field is added, none as null.
class ObjectWriter final {
 public:
  ObjectWriter() : object_(Json::object()) {}
  // Continues an object another writer began (a record whose keys stand beside another's).
  explicit ObjectWriter(Json start) : object_(std::move(start)) {}

  template <class T>
  ObjectWriter& add(std::string_view key, const T& value) {
    object_.emplace(std::string(key), toJsonValue(value));
    return *this;
  }

  Json take() { return std::move(object_); }

 private:
  Json object_;
};

// --- Reading --------------------------------------------------------------------------------

// Reads the fields of one JSON object. Each reader fails with a JsonReadError naming its key.
class ObjectReader final {
 public:
  // Fails unless `object` is a JSON object. Keeps a reference: `object` must outlive the reader.
  explicit ObjectReader(const Json& object);

  // The member, or null when the key is absent.
  const Json& value(std::string_view key) const;

  QString string(std::string_view key) const;
  std::optional<QString> optionalString(std::string_view key) const;
  int integer(std::string_view key) const;  // fails outside the range of int
  qint64 integer64(std::string_view key) const;
  bool boolean(std::string_view key) const;
  bool booleanOrFalse(std::string_view key) const;  // absent or null is false
  Timestamp date(std::string_view key) const;
  std::optional<Timestamp> optionalDate(std::string_view key) const;
  QStringList strings(std::string_view key) const;
  // Must be an object (a map keyed by id, say); read its entries with within().
  const Json& object(std::string_view key) const;

  template <ReadableEnum E>
  E enumeration(std::string_view key) const {
    return enumFromJson<E>(value(key));
  }
  template <ReadableEnum E>
  std::optional<E> optionalEnumeration(std::string_view key) const {
    const Json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return enumFromJson<E>(v);
  }

  // A nested record read with T::fromJson.
  template <class T>
  T record(std::string_view key) const {
    const Json& v = object(key);
    return within(key, [&v] { return T::fromJson(v); });
  }
  template <class T>
  std::optional<T> optionalRecord(std::string_view key) const {
    const Json& v = value(key);
    if (v.is_null()) return std::nullopt;
    return record<T>(key);
  }
  template <class T>
  QList<T> list(std::string_view key) const {
    const Json& v = value(key);
    return within(key, [&v] { return parseList(v, &T::fromJson); });
  }

  // Runs `read`, reporting its failures under `key`.
  template <class F>
  static auto within(std::string_view key, F&& read) -> decltype(read()) {
    try {
      return read();
    } catch (const JsonReadError& e) {
      throw e.inKey(key);
    }
  }

 private:
  [[noreturn]] void fail(std::string_view key, const Json& found) const;

  const Json& object_;
};

}  // namespace json
}  // namespace qp
