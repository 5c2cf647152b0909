#include "features/compose/compose_sending.h"

#include "core/api/api_exception.h"
#include "features/compose/compose_icons.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

QSet<QString> emailSet(const QList<Address>& list) {
  QSet<QString> set;
  for (const Address& a : list) set.insert(a.email.trimmed().toLower());
  return set;
}

}  // namespace

bool sendMayHaveArrived(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (e.statusCode() == 0) return true;
    const int s = e.statusCode();
    return (s == 502 || s == 503 || s == 504) && e.code().startsWith(u"http_");
  } catch (...) {
    return false;
  }
}

bool isSubmissionOf(const OutboxItem& item, const ComposeInput& input, const PendingSend& marker) {
  if (marker.knownIds.contains(item.id)) return false;
  if (item.status == OutboxStatus::cancelled) return false;
  if (item.accountId != input.accountId) return false;
  if (item.subject.trimmed() != input.subject.trimmed()) return false;
  if (emailSet(item.to) != emailSet(input.to) || emailSet(item.cc) != emailSet(input.cc) ||
      emailSet(item.bcc) != emailSet(input.bcc))
    return false;
  // The server writes whole milliseconds; an item made before this send began is another one.
  const qint64 created = item.createdAt.msecsSinceEpoch();
  const qint64 start = marker.start.msecsSinceEpoch();
  return created >= start && created >= marker.start.addSecs(-300).msecsSinceEpoch();
}

Future<std::optional<OutboxItem>> findSubmission(std::shared_ptr<QuillpostApi> api,
                                                 ComposeInput input, PendingSend marker) {
  auto listing = api->listOutbox();
  const QList<OutboxItem> items = co_await listing;
  for (const OutboxItem& item : items)
    if (isSubmissionOf(item, input, marker)) co_return item;
  co_return std::nullopt;
}

QList<TimePreset> scheduleSendPresets(const QDateTime& now) {
  const QDate tomorrow = now.date().addDays(1);
  auto at = [&](QDate day, int hour) { return QDateTime(day, QTime(hour, 0), now.timeZone()); };
  QList<TimePreset> presets{
      TimePreset{compose_icons::twilight, u"Tomorrow morning"_s, at(tomorrow, 8)},
      TimePreset{compose_icons::sunny, u"Tomorrow afternoon"_s, at(tomorrow, 13)},
  };
  int days = (8 - now.date().dayOfWeek()) % 7;
  if (days == 0) days = 7;
  if (days == 1) return presets;
  presets.append(TimePreset{compose_icons::nextWeek, u"Monday morning"_s, at(now.date().addDays(days), 8)});
  return presets;
}

}  // namespace qp
