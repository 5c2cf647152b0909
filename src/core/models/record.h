#pragma once

// What every record shares besides JSON: copyWith arguments that tell keep from clear, the
// diagnostic text "Type(field: value, ...)" and field-wise hashing.
//
//   struct Settings {
//     ...
//     QString toString() const {
//       return DiagnosticText(u"Settings").field(u"trashRetentionDays", trashRetentionDays)
//           .field(u"defaultAccountId", defaultAccountId).text();
//     }
//     friend size_t qHash(const Settings& s, size_t seed = 0) {
//       return hashFields(seed, s.trashRetentionDays, s.defaultAccountId);
//     }
//   };

#include "core/models/json.h"
#include "core/models/timestamp.h"

#include <QDebug>
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

namespace qp {

// One copyWith argument for a field that may be none: default-constructed keeps the old value;
// anything assigned replaces it, and std::nullopt clears it.
//   summary.copyWith({.snoozedUntil = std::nullopt})   // clears
//   summary.copyWith({.isRead = true})                  // keeps snoozedUntil
template <class T>
class Clearable final {
 public:
  Clearable() = default;
  Clearable(std::nullopt_t) : given_(true) {}
  Clearable(T value) : given_(true), value_(std::move(value)) {}
  Clearable(std::optional<T> value) : given_(true), value_(std::move(value)) {}

  bool isGiven() const { return given_; }
  std::optional<T> applyTo(const std::optional<T>& old) const { return given_ ? value_ : old; }

 private:
  bool given_ = false;
  std::optional<T> value_;
};

// For a field that cannot become none: unset keeps the old value.
template <class T>
T keepOr(const std::optional<T>& change, const T& old) {
  return change ? *change : old;
}

// --- Diagnostic text ------------------------------------------------------------------------

template <class T>
concept HasDiagnosticText = requires(const T& t) {
  { t.toString() } -> std::convertible_to<QString>;
};

namespace diagnostic {

// Declared together so that each can describe values nested in the others.
inline QString describe(const QString& text);
inline QString describe(bool value);
inline QString describe(int value);
inline QString describe(qint64 value);
template <DataEnum E>
QString describe(E value);
template <HasDiagnosticText T>
QString describe(const T& value);
template <class T>
QString describe(const std::optional<T>& value);
template <class T>
QString describe(const QList<T>& list);
template <class V>
QString describe(const QMap<QString, V>& map);

inline QString describe(const QString& text) {
  return text;
}
inline QString describe(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString describe(int value) {
  return QString::number(value);
}
inline QString describe(qint64 value) {
  return QString::number(value);
}
template <DataEnum E>
QString describe(E value) {
  return enumText(value);
}
template <HasDiagnosticText T>
QString describe(const T& value) {
  return value.toString();
}
template <class T>
QString describe(const std::optional<T>& value) {
  return value ? describe(*value) : QStringLiteral("null");
}
template <class T>
QString describe(const QList<T>& list) {
  QString out = QStringLiteral("[");
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0) out += u", ";
    out += describe(list[i]);
  }
  return out + u']';
}
template <class V>
QString describe(const QMap<QString, V>& map) {
  QString out = QStringLiteral("{");
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    if (it != map.cbegin()) out += u", ";
    out += it.key() + u": " + describe(it.value());
  }
  return out + u'}';
}

}  // namespace diagnostic

class DiagnosticText final {
 public:
  explicit DiagnosticText(QStringView typeName) : text_(typeName.toString() + u'(') {}

  template <class T>
  DiagnosticText& field(QStringView name, const T& value) {
    if (!first_) text_ += u", ";
    first_ = false;
    text_ += name + u": " + diagnostic::describe(value);
    return *this;
  }
  // A field whose value must never show (a password, a token).
  DiagnosticText& hidden(QStringView name) { return field(name, QStringLiteral("<hidden>")); }

  QString text() const { return text_ + u')'; }

 private:
  QString text_;
  bool first_ = true;
};

// qDebug() << record
template <HasDiagnosticText T>
QDebug operator<<(QDebug debug, const T& value) {
  const QDebugStateSaver saver(debug);
  debug.noquote().nospace() << value.toString();
  return debug;
}

template <DataEnum E>
QDebug operator<<(QDebug debug, E value) {
  const QDebugStateSaver saver(debug);
  debug.noquote().nospace() << enumText(value);
  return debug;
}

// --- Hashing --------------------------------------------------------------------------------

namespace hashing {

template <class T>
size_t hashValue(const T& value, size_t seed);
template <class T>
size_t hashValue(const std::optional<T>& value, size_t seed);
template <class T>
size_t hashValue(const QList<T>& list, size_t seed);
template <class V>
size_t hashValue(const QMap<QString, V>& map, size_t seed);

constexpr size_t combine(size_t seed, size_t hash) {
  return seed ^ (hash + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

template <class T>
size_t hashValue(const T& value, size_t seed) {
  using ::qHash;
  using qp::qHash;
  return qHash(value, seed);
}
template <class T>
size_t hashValue(const std::optional<T>& value, size_t seed) {
  return value ? hashValue(*value, seed ^ 0x9e3779b9u) : seed;
}
template <class T>
size_t hashValue(const QList<T>& list, size_t seed) {
  for (const T& item : list) seed = combine(seed, hashValue(item, 0));
  return seed;
}
// QMap keeps its keys sorted, so equal maps hash alike whatever order they were filled in.
template <class V>
size_t hashValue(const QMap<QString, V>& map, size_t seed) {
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    seed = combine(seed, hashValue(it.key(), 0));
    seed = combine(seed, hashValue(it.value(), 0));
  }
  return seed;
}

}  // namespace hashing

template <class... Fields>
size_t hashFields(size_t seed, const Fields&... fields) {
  ((seed = hashing::combine(seed, hashing::hashValue(fields, 0))), ...);
  return seed;
}

}  // namespace qp
