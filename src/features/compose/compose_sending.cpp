/*
 * Settles what became of a send or draft save whose answer was lost, so that repeating it does not
 * make a second copy. A failure is first judged by whether the request may still have reached the
 * server; if so, the outbox or the drafts are searched for an item matching the message and the
 * marker taken when it started. The marker travels through arguments and results, so no state is
 * kept here between calls. The file also finds the message a reopened draft answers and works out
 * the preset send times.
 */
#include "features/compose/compose_sending.h"

#include "core/api/api_exception.h"
#include "features/compose/compose_icons.h"
#include "platform/async/exception_message.h"

#include <QDebug>
#include <algorithm>

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// Being sets, two recipient lists compare equal whatever their order, duplicates, display names or
// letter case.
QSet<QString> emailSet(const QList<Address>& list) {
  QSet<QString> set;
  for (const Address& a : list) set.insert(a.email.trimmed().toLower());
  return set;
}

// Message-IDs compare without blanks, angle brackets and case.
QString normalisedMessageId(const std::optional<QString>& id) {
  QString text = id.value_or(QString()).trimmed();
  if (text.startsWith(u'<')) text.remove(0, 1);
  if (text.endsWith(u'>')) text.chop(1);
  return text.toLower();
}

// Two missing ids do not match: an empty left side is refused before the comparison.
bool sameMessageId(const std::optional<QString>& a, const std::optional<QString>& b) {
  const QString left = normalisedMessageId(a);
  return !left.isEmpty() && left == normalisedMessageId(b);
}

constexpr int kMaxParentLookups = 5;

}  // namespace

// Looks through the draft's own thread for the message whose Message-ID equals the draft's
// In-Reply-To. The result is optional help, so a failed request gives nullopt instead of an error.
Future<std::optional<QString>> findReplyParent(std::shared_ptr<QuillpostApi> api,
                                               MessageDetail draft) {
  const QString wanted = draft.inReplyTo.value_or(QString()).trimmed();
  if (wanted.isEmpty()) co_return std::nullopt;
  try {
    auto fetching = api->getThread(draft.summary.id);
    QList<MessageSummary> candidates = co_await fetching;
    candidates.removeIf([&](const MessageSummary& m) {
      return m.id == draft.summary.id || m.location == Location::drafts;
    });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MessageSummary& a, const MessageSummary& b) {
                       return a.receivedAt > b.receivedAt;
                     });
    // What came before the draft is what it most likely answers.
    const Timestamp written = draft.summary.receivedAt;
    // Both steps are stable, so each group stays newest first. For a draft of 10:00 and messages
    // of 8:00, 9:00 and 11:00, the reading order is 9:00, 8:00, 11:00, which matters because only
    // the first five are fetched.
    std::stable_partition(candidates.begin(), candidates.end(),
                          [written](const MessageSummary& m) { return m.receivedAt <= written; });
    for (qsizetype i = 0; i < candidates.size() && i < kMaxParentLookups; ++i) {
      auto reading = api->getMessage(candidates[i].id);
      const MessageDetail candidate = co_await reading;
      if (sameMessageId(candidate.messageIdHeader, wanted)) co_return candidate.summary.id;
    }
  } catch (...) {
    qDebug().noquote() << u"Quillpost: could not find the original of a draft ("_s +
                              exceptionMessage(std::current_exception()) + u")"_s;
  }
  co_return std::nullopt;
}

// True means the outcome is unknown, not that the request succeeded. The error must not be null,
// since rethrowing a null pointer is undefined.
bool sendMayHaveArrived(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (e.statusCode() == 0) return true;
    const int s = e.statusCode();
    // A gateway status counts only with a code starting "http_"; a 503 with another code is taken
    // as a definite refusal.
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
  // The creation time is the server's clock and the start the client's: the margin allows for
  // clocks that disagree. Items older than the send are kept out by the known ids.
  return item.createdAt >= marker.start.addSecs(-300);
}

// Compares only what a list entry offers, so a match is just a candidate; findSavedDraft decides
// by the body.
bool mayBeDraftOf(const MessageSummary& draft, const PendingDraft& marker) {
  const ComposeInput& m = marker.message;
  return draft.location == Location::drafts && draft.accountId == m.accountId &&
         draft.subject.trimmed() == m.subject.trimmed() && emailSet(draft.to) == emailSet(m.to) &&
         emailSet(draft.cc) == emailSet(m.cc) && draft.receivedAt >= marker.start.addSecs(-300);
}

namespace {

constexpr int kMaxDraftLookups = 5;

// A missing body equals an empty one, and line endings are unified so that CRLF against LF is no
// difference.
QString normalisedBody(const std::optional<QString>& text) {
  QString body = text.value_or(QString());
  body.replace(u"\r\n"_s, u"\n"_s);
  return body;
}

}  // namespace

Future<std::optional<QString>> findSavedDraft(std::shared_ptr<QuillpostApi> api,
                                              PendingDraft marker) {
  MessageQuery drafts{.view = MailView::drafts, .accountIds = {marker.message.accountId}};
  auto listing = api->listMessages(drafts, 50);
  const Paged<MessageSummary> page = co_await listing;
  int looked = 0;
  for (const MessageSummary& draft : page.items) {
    if (!mayBeDraftOf(draft, marker)) continue;
    // Each candidate costs a request, so the sixth match ends the search unread.
    if (++looked > kMaxDraftLookups) break;
    // Only a draft with this very text is the one saved; another with the same recipients and
    // subject stays as it is.
    auto reading = api->getMessage(draft.id);
    const MessageDetail detail = co_await reading;
    if (normalisedBody(detail.bodyText) == normalisedBody(marker.message.bodyText))
      co_return draft.id;
  }
  co_return std::nullopt;
}

// An empty DraftSave means saved. An error with a marker means the outcome is still unknown, and
// passing that marker to the next call makes it look before it saves.
Future<DraftSave> saveDraftOnce(std::shared_ptr<QuillpostApi> api, ComposeInput message,
                                std::optional<PendingDraft> pending) {
  if (pending) {
    std::optional<QString> found;
    try {
      auto looking = findSavedDraft(api, *pending);
      found = co_await looking;
    } catch (...) {
      // Without an answer about the earlier save, saving again could duplicate it, so nothing is
      // sent and the marker is handed back.
      co_return DraftSave{std::current_exception(), pending};
    }
    // The draft the lost save made is the one this save replaces.
    if (found) message.draftId = found;
  }
  // Taken before the request, so that the saved draft's time is not compared with a later moment.
  const Timestamp start = Timestamp::now();
  std::exception_ptr error;
  try {
    auto saving = api->saveDraft(message, message.draftId);
    co_await saving;
    co_return DraftSave{};
  } catch (...) {
    // A handler cannot contain co_await, so the error is kept and the lookup runs after it.
    error = std::current_exception();
  }
  if (!sendMayHaveArrived(error)) co_return DraftSave{error, std::nullopt};
  const PendingDraft marker{start, message};
  try {
    auto looking = findSavedDraft(api, marker);
    const std::optional<QString> found = co_await looking;
    if (found) co_return DraftSave{};
  } catch (...) {
    co_return DraftSave{error, marker};
  }
  // The lookup worked and found no draft, so the next try can save without a marker.
  co_return DraftSave{error, std::nullopt};
}

// Gives the first match in the outbox's order. A failed listing throws to the caller, which keeps
// "not found" distinct from "could not look".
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
  // Qt counts Monday as 1 and Sunday as 7: Wednesday gives (8 - 3) % 7 = 5 days, Sunday 1, and
  // Monday 0, which becomes 7 to mean next week.
  int days = (8 - now.date().dayOfWeek()) % 7;
  if (days == 0) days = 7;
  // On a Sunday, Monday morning is the same time as tomorrow morning, so it is not offered twice.
  if (days == 1) return presets;
  presets.append(TimePreset{compose_icons::nextWeek, u"Monday morning"_s, at(now.date().addDays(days), 8)});
  return presets;
}

}  // namespace qp
