/*
 * Carries out the rules by which records read and write JSON: ISO-8601 dates in both directions,
 * parsing of text, and typed access to the keys of an object. parseText turns text into a value,
 * and an ObjectReader over that value checks the type of a member before converting it. Unreadable
 * input ends in a JsonReadError that starts at the innermost value, often with an empty path, and
 * gains a key or an index at each enclosing level. Dates read from text pass through Fields, and
 * dates to be written are split into calendar parts by formatUtc.
 */
#include "core/models/json.h"

#include <QDate>
#include <QTime>
#include <chrono>
#include <limits>

namespace qp {

namespace {

const char* problemText(JsonReadError::Problem problem) {
  switch (problem) {
    case JsonReadError::Problem::missing:
      return "absent or null";
    case JsonReadError::Problem::wrongType:
      return "wrong type";
    case JsonReadError::Problem::notADate:
      return "not an ISO-8601 date";
    case JsonReadError::Problem::notJson:
      return "not valid JSON";
  }
  return "unreadable";
}

// Only the path and the kind of problem: the value may be private (D2).
std::string errorText(const std::string& path, JsonReadError::Problem problem) {
  if (path.empty()) return std::string("JSON value: ") + problemText(problem);
  return "JSON key \"" + path + "\": " + problemText(problem);
}

// Puts an outer step before an inner path: "imap" and "port" give "imap.port", "to" and
// "[1].email" give "to[1].email", and an empty tail adds no dot.
std::string joinPath(std::string head, const std::string& tail) {
  if (tail.empty()) return head;
  if (tail.front() != '[') head += '.';
  return head + tail;
}

}  // namespace

// The base class is initialised before the members, so errorText still sees the whole path before
// it is moved into path_.
JsonReadError::JsonReadError(std::string path, Problem problem)
    : std::logic_error(errorText(path, problem)), path_(std::move(path)), problem_(problem) {}

JsonReadError JsonReadError::inKey(std::string_view key) const {
  return JsonReadError(joinPath(std::string(key), path_), problem_);
}

JsonReadError JsonReadError::inElement(std::size_t index) const {
  return JsonReadError(joinPath('[' + std::to_string(index) + ']', path_), problem_);
}

namespace json {

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
constexpr qint64 kSecondsPerDay = 86400;

// Rounds down for negative a as well, given b above zero, where plain division would round towards
// zero: floorDiv(-1, 1000) is -((1 + 999) / 1000), that is -1.
qint64 floorDiv(qint64 a, qint64 b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// --- ISO-8601 reading ---

class Scanner {
 public:
  // Holds only a view, so the text must outlive the scanner. A take, digits or fraction that fails
  // leaves pos_ where it was.
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool digits(int count, int& out) {
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text_[pos_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(count);
    out = value;
    return true;
  }
  // One or more digits; the first six as microseconds, the rest dropped.
  bool fraction(int& micros) {
    int value = 0, seen = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      if (seen < 6) value = value * 10 + (peek() - '0');
      ++seen;
      ++pos_;
    }
    if (seen == 0) return false;
    // Scales a short fraction up to microseconds: ".5" reads as 5 and is multiplied by ten five
    // times, giving 500000.
    for (int i = seen; i < 6; ++i) value *= 10;
    micros = value;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The parts of one date as written. The defaults fit a date without a time, which is read as local
// midnight; offsetSeconds is positive east of UTC and counts only when hasZone is set.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  int offsetSeconds = 0;
};

bool readZone(Scanner& s, Fields& f) {
  if (s.take('Z') || s.take('z')) {
    f.hasZone = true;
    return true;
  }
  const bool plus = s.peek() == '+';
  if (!plus && s.peek() != '-') return true;  // no zone: local time
  s.take(s.peek());
  int hours = 0, minutes = 0;
  if (!s.digits(2, hours)) return false;
  if (!s.atEnd()) {
    s.take(':');
    if (!s.digits(2, minutes)) return false;
  }
  if (hours > 23 || minutes > 59) return false;
  f.hasZone = true;
  f.offsetSeconds = (plus ? 1 : -1) * (hours * 3600 + minutes * 60);
  return true;
}

bool readTime(Scanner& s, Fields& f) {
  if (!s.digits(2, f.hour) || !s.take(':') || !s.digits(2, f.minute)) return false;
  if (s.take(':')) {
    if (!s.digits(2, f.second)) return false;
    if ((s.take('.') || s.take(',')) && !s.fraction(f.micros)) return false;
  }
  // Ranges are checked after the digits are scanned, so hour 24 and second 60 are refused here.
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59 && readZone(s, f);
}

bool readFields(std::string_view text, Fields& f) {
  Scanner s(text);
  if (!s.digits(4, f.year) || !s.take('-') || !s.digits(2, f.month) || !s.take('-') ||
      !s.digits(2, f.day))
    return false;
  const std::chrono::year_month_day ymd{std::chrono::year(f.year),
                                        std::chrono::month(static_cast<unsigned>(f.month)),
                                        std::chrono::day(static_cast<unsigned>(f.day))};
  // Refuses days that the calendar lacks, such as 2023-02-29; daysSinceEpoch relies on this check
  // having passed.
  if (!ymd.ok()) return false;
  if (s.atEnd()) return true;
  if (!(s.take('T') || s.take('t') || s.take(' '))) return false;
  // readZone takes any character it does not know as a missing zone, so the atEnd test is what
  // refuses trailing text.
  return readTime(s, f) && s.atEnd();
}

qint64 daysSinceEpoch(const Fields& f) {
  const std::chrono::year_month_day ymd{std::chrono::year(f.year),
                                        std::chrono::month(static_cast<unsigned>(f.month)),
                                        std::chrono::day(static_cast<unsigned>(f.day))};
  return std::chrono::sys_days(ymd).time_since_epoch().count();
}

qint64 localMSecs(const Fields& f) {
  const QDateTime local(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second),
                        Qt::LocalTime);
  if (local.isValid()) return local.toMSecsSinceEpoch();
  // A wall-clock time skipped by a daylight-saving change: take the offset in force just before.
  const qint64 naive =
      (daysSinceEpoch(f) * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second) * 1000;
  // naive is the wall clock taken as if it were UTC, and the offset comes from 24 hours earlier.
  // With 02:30 skipped by a change from +1 to +2 hours, the result is 01:30 UTC, which the clock
  // shows as 03:30.
  const int offset =
      QDateTime::fromMSecsSinceEpoch(naive - 86400000, Qt::LocalTime).offsetFromUtc();
  return naive - qint64(offset) * 1000;
}

// --- ISO-8601 writing ---

void putDigits(std::string& out, qint64 value, int width) {
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < width);
  while (n > 0) out += buffer[--n];
}

// Every split rounds down, so that moments before 1970 keep a non-negative time of day. With
// micros -1 and three digits, units and seconds are both -1, fraction is 999, days is -1 and
// secondOfDay is 86399, which gives "1969-12-31T23:59:59.999Z".
std::string formatUtc(qint64 micros, int fractionDigits) {
  const qint64 unit = fractionDigits == 3 ? 1000 : 1;
  const qint64 units = floorDiv(micros, unit);
  const qint64 unitsPerSecond = kMicrosPerSecond / unit;
  const qint64 seconds = floorDiv(units, unitsPerSecond);
  const qint64 fraction = units - seconds * unitsPerSecond;
  const qint64 days = floorDiv(seconds, kSecondsPerDay);
  const qint64 secondOfDay = seconds - days * kSecondsPerDay;
  const std::chrono::year_month_day ymd{
      std::chrono::sys_days(std::chrono::days(static_cast<int>(days)))};
  const int year = static_cast<int>(ymd.year());

  std::string out;
  out.reserve(32);
  if (year < 0 || year > 9999) {
    out += year < 0 ? '-' : '+';
    putDigits(out, year < 0 ? -qint64(year) : year, 6);
  } else {
    putDigits(out, year, 4);
  }
  out += '-';
  putDigits(out, static_cast<unsigned>(ymd.month()), 2);
  out += '-';
  putDigits(out, static_cast<unsigned>(ymd.day()), 2);
  out += 'T';
  putDigits(out, secondOfDay / 3600, 2);
  out += ':';
  putDigits(out, secondOfDay / 60 % 60, 2);
  out += ':';
  putDigits(out, secondOfDay % 60, 2);
  out += '.';
  putDigits(out, fraction, fractionDigits);
  out += 'Z';
  return out;
}

}  // namespace

QString encodeDate(Timestamp date) {
  return QString::fromLatin1(formatUtc(date.microsSinceEpoch(), 3));
}

std::optional<QString> encodeDateOrNull(const std::optional<Timestamp>& date) {
  if (!date) return std::nullopt;
  return encodeDate(*date);
}

QString encodeDateMicros(Timestamp date) {
  return QString::fromLatin1(formatUtc(date.microsSinceEpoch(), 6));
}

Json toJsonValue(Timestamp date) {
  return Json(formatUtc(date.microsSinceEpoch(), 3));
}

std::optional<Timestamp> parseDateText(std::string_view text) {
  Fields f;
  if (!readFields(text, f)) return std::nullopt;
  // Without a zone the result depends on the time zone of the machine. localMSecs works in whole
  // seconds, so the microseconds are added afterwards.
  if (!f.hasZone) return Timestamp::fromMSecsSinceEpoch(localMSecs(f)).addMicros(f.micros);
  // Subtracting the offset leads to UTC: 09:30 at +02:00 is 34200 - 7200 = 27000 seconds into the
  // day, or 07:30.
  const qint64 seconds = daysSinceEpoch(f) * kSecondsPerDay + f.hour * 3600 + f.minute * 60 +
                         f.second - f.offsetSeconds;
  return Timestamp::fromMicrosSinceEpoch(seconds * kMicrosPerSecond + f.micros);
}

Timestamp parseDate(const Json& value) {
  if (value.is_null()) throw JsonReadError({}, JsonReadError::Problem::missing);
  if (!value.is_string()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  const std::optional<Timestamp> date = parseDateText(value.get_ref<const std::string&>());
  if (!date) throw JsonReadError({}, JsonReadError::Problem::notADate);
  return *date;
}

std::optional<Timestamp> parseDateOrNull(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return parseDate(value);
}

QStringList parseStrings(const Json& value) {
  QStringList out;
  if (value.is_null()) return out;
  if (!value.is_array()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  out.reserve(static_cast<qsizetype>(value.size()));
  std::size_t index = 0;
  for (const Json& element : value) {
    if (!element.is_string())
      throw JsonReadError({}, JsonReadError::Problem::wrongType).inElement(index);
    out.push_back(toQString(element.get_ref<const std::string&>()));
    ++index;
  }
  return out;
}

namespace {

// Copying a JSON value recurses per level: text nested deeper than any record is refused before
// it is parsed, so it cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// One pass without recursion that counts brackets outside strings; whether they match is left to
// the parser. "[[1]]" reaches depth 2 and passes a limit of 2.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Json parseText(std::string_view text) {
  if (nestsDeeperThan(text, kMaxDepth)) throw JsonReadError({}, JsonReadError::Problem::notJson);
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw JsonReadError({}, JsonReadError::Problem::notJson);
  return parsed;
}

// --- ObjectReader ---

namespace {
const Json kNull;
}

ObjectReader::ObjectReader(const Json& object) : object_(object) {
  if (!object.is_object()) {
    throw JsonReadError(
        {}, object.is_null() ? JsonReadError::Problem::missing : JsonReadError::Problem::wrongType);
  }
}

const Json& ObjectReader::value(std::string_view key) const {
  const auto it = object_.find(key);
  return it == object_.end() ? kNull : *it;
}

// Absent and null both arrive here as null and count as missing; anything else is a wrong type. It
// never returns, so callers go on as if their check had passed.
void ObjectReader::fail(std::string_view key, const Json& found) const {
  throw JsonReadError(std::string(key), found.is_null() ? JsonReadError::Problem::missing
                                                        : JsonReadError::Problem::wrongType);
}

QString ObjectReader::string(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_string()) fail(key, v);
  return toQString(v.get_ref<const std::string&>());
}

std::optional<QString> ObjectReader::optionalString(std::string_view key) const {
  const Json& v = value(key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) fail(key, v);
  return toQString(v.get_ref<const std::string&>());
}

qint64 ObjectReader::integer64(std::string_view key) const {
  const Json& v = value(key);
  // The parser stores non-negative integers as unsigned, so these are checked against the upper
  // limit before the cast. 3.0 is stored as a float and fails both tests.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) fail(key, v);
    return static_cast<qint64>(u);
  }
  if (!v.is_number_integer()) fail(key, v);
  return v.get<std::int64_t>();
}

int ObjectReader::integer(std::string_view key) const {
  const qint64 wide = integer64(key);
  // 3000000000 fits qint64 but not int, so it is reported as a wrong type instead of being cut
  // off.
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    fail(key, value(key));
  return static_cast<int>(wide);
}

bool ObjectReader::boolean(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_boolean()) fail(key, v);
  return v.get<bool>();
}

bool ObjectReader::booleanOrFalse(std::string_view key) const {
  const Json& v = value(key);
  if (v.is_null()) return false;
  if (!v.is_boolean()) fail(key, v);
  return v.get<bool>();
}

Timestamp ObjectReader::date(std::string_view key) const {
  const Json& v = value(key);
  return within(key, [&v] { return parseDate(v); });
}

std::optional<Timestamp> ObjectReader::optionalDate(std::string_view key) const {
  const Json& v = value(key);
  return within(key, [&v] { return parseDateOrNull(v); });
}

// Absent, null and an empty array all give an empty list, but a bad element is reported with key
// and index, as in "labels[2]".
QStringList ObjectReader::strings(std::string_view key) const {
  const Json& v = value(key);
  return within(key, [&v] { return parseStrings(v); });
}

// The reference points into the object being read, never at kNull, since null fails the check.
const Json& ObjectReader::object(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_object()) fail(key, v);
  return v;
}

}  // namespace json
}  // namespace qp
