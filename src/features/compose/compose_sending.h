#pragma once

// Sending without sending twice: whether a failed send may still have reached the server, and
// how the outbox item of such a send is recognised before anything is sent again. Also the
// presets of a scheduled send.
//
//   if (qp::sendMayHaveArrived(error)) marker = qp::PendingSend{start, knownIds};
//   auto found = co_await qp::findSubmission(api, input, *marker);   // the item, or none

#include "core/api/quillpost_api.h"
#include "core/models/outbox.h"
#include "core/models/timestamp.h"
#include "core/pickers/time_pickers.h"
#include "platform/async/future.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace qp {

// A send whose answer was lost: when it started and the outbox items known just before it.
struct PendingSend {
  Timestamp start;
  QSet<QString> knownIds;
};

// True when no answer came (time-out, network) or a gateway answered 502/503/504 itself.
bool sendMayHaveArrived(std::exception_ptr error);
bool isSubmissionOf(const OutboxItem& item, const ComposeInput& input, const PendingSend& marker);
// The outbox item the lost send created, or none; fails when the outbox cannot be listed.
Future<std::optional<OutboxItem>> findSubmission(std::shared_ptr<QuillpostApi> api,
                                                 ComposeInput input, PendingSend marker);

// A draft save whose answer was lost: when it started and the message it carried.
struct PendingDraft {
  Timestamp start;
  ComposeInput message;
};

// Whether a listed draft may be the one that save stored (its body is compared apart).
bool mayBeDraftOf(const MessageSummary& draft, const PendingDraft& marker);
// The id of the draft that the lost save stored, or none; fails when the drafts cannot be read.
Future<std::optional<QString>> findSavedDraft(std::shared_ptr<QuillpostApi> api,
                                              PendingDraft marker);

// How a draft save ended: no error when the server has the draft. `pending` is set when the
// answer was lost and could not be looked up, so the next save looks first.
struct DraftSave {
  std::exception_ptr error;
  std::optional<PendingDraft> pending;
};
// Saves `message` in place of its draft id, never as a second draft: an earlier lost save is
// looked up first (the draft found is the one replaced), a lost answer now is looked up at once.
// Never fails.
Future<DraftSave> saveDraftOnce(std::shared_ptr<QuillpostApi> api, ComposeInput message,
                                std::optional<PendingDraft> pending);

// The message an edited draft answers: the newest few of its conversation are asked for their
// Message-ID until one equals the draft's In-Reply-To. None when it has no such header or none
// matches; never fails.
Future<std::optional<QString>> findReplyParent(std::shared_ptr<QuillpostApi> api,
                                               MessageDetail draft);

// Tomorrow morning and afternoon, and next Monday morning unless tomorrow is Monday.
QList<TimePreset> scheduleSendPresets(const QDateTime& now);

}  // namespace qp
