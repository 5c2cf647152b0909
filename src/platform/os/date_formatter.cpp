/*
 * Formats local times with ICU from a skeleton and a language tag. format() turns the tag into an
 * ICU locale, has bestPattern() find the locale's pattern, and prints with a formatter opened for
 * that pair. Generators, formatters and patterns stay in static hashes that have no lock, so calls
 * must not overlap on different threads. When ICU fails, the result is a plainer text rather than
 * an error.
 */
#include "platform/os/date_formatter.h"

#include <QHash>
#include <QtDebug>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <memory>

namespace qp::os {
namespace {

// The pointer borrows the string's own buffer, so it is valid only while that QString lives
// unchanged.
const UChar* utf16(const QString& s) {
  return reinterpret_cast<const UChar*>(s.utf16());
}

struct GeneratorDeleter {
  void operator()(UDateTimePatternGenerator* g) const { udatpg_close(g); }
};
struct FormatDeleter {
  void operator()(UDateFormat* f) const { udat_close(f); }
};

// ICU objects are costly to open: one generator per locale and one formatter per pattern.
UDateTimePatternGenerator* generatorFor(const QString& locale) {
  // QHash copies its values, hence shared_ptr; the deleter closes the ICU object with the last
  // copy.
  static QHash<QString, std::shared_ptr<UDateTimePatternGenerator>> cache;
  auto it = cache.find(locale);
  if (it != cache.end()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  UDateTimePatternGenerator* g = udatpg_open(locale.toUtf8().constData(), &status);
  if (U_FAILURE(status)) {
    qWarning() << "Quillpost: date pattern generator unavailable (" << u_errorName(status) << ")";
    if (g) udatpg_close(g);
    cache.insert(locale, nullptr);  // said once, not for every row
    return nullptr;
  }
  cache.insert(locale, std::shared_ptr<UDateTimePatternGenerator>(g, GeneratorDeleter{}));
  return g;
}

UDateFormat* formatterFor(const QString& locale, const QString& pattern) {
  static QHash<QString, std::shared_ptr<UDateFormat>> cache;
  // The zero character keeps the two parts apart: without it "en_U" with "Sd" and "en_US" with "d"
  // would share a key.
  const QString key = locale + QChar(0) + pattern;
  auto it = cache.find(key);
  if (it != cache.end()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  // Formatted in UTC from the local wall-clock time, so ICU and Qt agree on the day.
  const QString utc = QStringLiteral("UTC");
  UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.toUtf8().constData(), utf16(utc),
                             static_cast<int32_t>(utc.size()), utf16(pattern),
                             static_cast<int32_t>(pattern.size()), &status);
  if (U_FAILURE(status)) {
    qWarning() << "Quillpost: date format unavailable (" << u_errorName(status) << ")";
    if (f) udat_close(f);
    // The null is cached too, so a failing pair is opened and warned about once, and format()
    // falls back each time.
    cache.insert(key, nullptr);
    return nullptr;
  }
  cache.insert(key, std::shared_ptr<UDateFormat>(f, FormatDeleter{}));
  return f;
}

// "en-GB" becomes "en_GB", and an empty tag becomes "en".
QString icuLocale(const QString& languageTag) {
  QString tag = languageTag;
  tag.replace(QLatin1Char('-'), QLatin1Char('_'));
  return tag.isEmpty() ? QStringLiteral("en") : tag;
}

QString searchPattern(const QString& locale, const QString& skeleton) {
  UDateTimePatternGenerator* g = generatorFor(locale);
  // The skeleton then serves as the pattern itself: "Hm" would show 9:05 as "95", without the
  // locale's separators.
  if (!g) return skeleton;
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = udatpg_getBestPattern(g, utf16(skeleton), static_cast<int32_t>(skeleton.size()),
                                          buffer, 128, &status);
  // A pattern longer than 128 units counts as a failure. One of exactly 128 has no terminator,
  // which is fine because the length n is used.
  if (U_FAILURE(status)) return skeleton;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
}

}  // namespace

QString DateFormatter::bestPattern(QStringView skeleton, const QString& languageTag) {
  // Every list row asks for one of a few skeletons: search for each pattern once.
  static QHash<QString, QString> cache;
  const QString locale = icuLocale(languageTag);
  const QString key = locale + QChar(0) + skeleton;
  if (auto it = cache.constFind(key); it != cache.cend()) return *it;
  const QString pattern = searchPattern(locale, skeleton.toString());
  cache.insert(key, pattern);
  return pattern;
}

QString DateFormatter::format(const QDateTime& time, QStringView skeleton,
                              const QString& languageTag) {
  const QString locale = icuLocale(languageTag);
  UDateFormat* f = formatterFor(locale, bestPattern(skeleton, languageTag));
  const QDateTime local = time.toLocalTime();
  if (!f) return local.toString(Qt::ISODate);
  // Relabels the wall-clock reading as UTC without shifting it. At UTC+2, 12:30 UTC is 14:30
  // local; wall is 14:30 UTC, which the UTC formatter prints as 14:30.
  const QDateTime wall(local.date(), local.time(), Qt::UTC);
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n =
      udat_format(f, static_cast<UDate>(wall.toMSecsSinceEpoch()), buffer, 256, nullptr, &status);
  if (U_FAILURE(status)) return local.toString(Qt::ISODate);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
}

}  // namespace qp::os
