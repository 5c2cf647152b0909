/*
 * Words the trash texts and runs the emptying of the trash. The text functions work from their
 * arguments alone, the current time included. confirmEmptyTrash puts the known count into the
 * question, waits for the answer, calls the server, then reports the outcome and refreshes the
 * counts and an existing trash list. A failed call takes the same path to the end, with an error
 * text in place of the number.
 */
#include "features/mailbox/trash.h"

#include "core/models/message_query.h"
#include "core/providers/counts_controller.h"
#include "core/providers/message_list_controller.h"
#include "core/providers/session_providers.h"
#include "core/format/describe_error.h"
#include "core/format/time_texts.h"
#include "features/mailbox/list_texts.h"
#include "features/mailbox/mail_actions.h"
#include "features/mailbox/mail_icons.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {

namespace {

using ui::kCancel;
constexpr int kDeleteForever = 1;

}  // namespace

QString trashBannerText(int retentionDays) {
  return u"Deleted mail is kept for "_s + retentionText(retentionDays) +
         u" (Settings), then permanently deleted from your provider."_s;
}

QString trashCountdown(const std::optional<Timestamp>& purgeAt, Timestamp now) {
  if (!purgeAt) return u"In the provider's trash \u00b7 not deleted automatically"_s;
  const QString until = formatTimeUntil(purgeAt->toUtcDateTime(), now.toUtcDateTime());
  if (until == u"now") return u"Deleted forever soon"_s;
  return u"Deleted forever "_s + until;
}

bool isPurgeUrgent(const std::optional<Timestamp>& purgeAt, Timestamp now) {
  // 23 hours left is urgent, exactly 24 is not. A time already past gives a negative difference
  // and is urgent; without a purge time the answer is false.
  return purgeAt && *purgeAt - now < std::chrono::hours(24);
}

QString emptyTrashMessage(const std::optional<int>& trashCount) {
  QString lead = u"All messages here are"_s;
  // An empty optional never equals 1, so an unknown count falls through, as 0 does, to the wording
  // without a number.
  if (trashCount == 1)
    lead = u"The message here is"_s;
  else if (trashCount && *trashCount > 0)
    lead = u"All "_s + QString::number(*trashCount) + u" messages here are"_s;
  return lead + u" permanently deleted from your providers. This can\u2019t be undone."_s;
}

QString emptiedTrashText(int purged) {
  return purged == 1 ? u"1 message deleted forever"_s
                     : QString::number(purged) + u" messages deleted forever"_s;
}

Future<void> confirmEmptyTrash(QWidget* context, state::Scope& scope) {
  const QPointer<QWidget> page(context);
  // Used after each wait below, so the scope has to outlive the whole run, while the page may go.
  state::Scope* s = &scope;
  std::optional<int> count;
  const auto held = s->read(countsProvider);  // kept: current() points into it
  if (const Counts* counts = held.current()) count = counts->views.trash;

  ui::DialogSpec spec;
  spec.icon = mail_icons::deleteForever;
  spec.title = u"Empty Recently deleted?"_s;
  spec.message = emptyTrashMessage(count);
  spec.maxMessageWidth = 420;
  spec.buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                  {u"Delete forever"_s, ui::ButtonVariant::Destructive, kDeleteForever}};
  auto asking = ui::showDialog(context, std::move(spec)).closed();
  const int answer = co_await asking;
  // Nothing has been deleted up to here: any other answer, or a page that went while the dialog
  // was open, ends the run.
  if (answer != kDeleteForever || !MailContext(*s, page).isMounted()) co_return;

  // Both outlive the page: the answer is reported even when it has gone meanwhile.
  const QPointer<ui::Messenger> messenger = ui::Messenger::of(page);
  // Kept and not rethrown, so that the message and the refreshes below happen on failure too.
  std::exception_ptr error;
  int purged = 0;
  try {
    auto emptying = s->read(apiProvider)->emptyTrash();
    purged = co_await emptying;
  } catch (...) {
    error = std::current_exception();
  }
  if (messenger) {
    messenger->replaceSnack(
        ui::SnackSpec{.text = error ? u"Couldn't empty Recently deleted. "_s + describeError(error)
                                    : emptiedTrashText(purged),
                      .duration = 4s});
  }
  // A trash list that nobody shows is not created for this.
  const auto trash = messageListProvider(MessageQuery{.view = MailView::trash});
  if (s->exists(trash)) s->notifier(trash)->refreshQuietly();
  // Refreshed after an error as well, since messages may have gone on the server before the call
  // failed.
  s->notifier(countsProvider)->scheduleRefresh();
}

}  // namespace qp
