#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace qp::os {

// Dates by Unicode CLDR skeleton ("Hm", "jm", "E", "MMMd", "yMMMd", "yMMMEd"): the locale picks
// order, separators and names. The time is shown in local time.
class DateFormatter {
 public:
  static QString format(const QDateTime& time, QStringView skeleton, const QString& languageTag);
  // The locale's pattern for a skeleton, for tests and diagnostics.
  static QString bestPattern(QStringView skeleton, const QString& languageTag);
};

}  // namespace qp::os
