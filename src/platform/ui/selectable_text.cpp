/*
 * Finds the mail address around a position by widening to the run of address characters there,
 * then matching the pattern within that run and keeping the match that covers the position.
 */
#include "platform/ui/selectable_text.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace qp::ui {

std::optional<std::pair<qsizetype, qsizetype>> mailAddressAt(const QString& text, qsizetype at) {
  if (at < 0 || at >= text.size()) return std::nullopt;
  static const QRegularExpression address(
      uR"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})"_s);
  const auto inAddress = [](QChar c) {
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringView(u"._%+-@").contains(c);
  };
  // Only the stretch of address characters around the point is looked at.
  qsizetype from = at;
  qsizetype to = at;
  while (from > 0 && inAddress(text[from - 1])) --from;
  while (to < text.size() && inAddress(text[to])) ++to;
  if (from == to) return std::nullopt;
  const QString stretch = text.mid(from, to - from);
  for (auto it = address.globalMatch(stretch); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const qsizetype start = from + match.capturedStart();
    const qsizetype end = from + match.capturedEnd();
    if (at >= start && at < end) return std::pair(start, end);
  }
  return std::nullopt;
}

}  // namespace qp::ui
