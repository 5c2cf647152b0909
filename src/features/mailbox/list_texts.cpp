/*
 * Puts the words for empty lists, snooze times and recipient lines together from plain values and
 * keeps no state between calls. emptyListText takes the first case that applies, search, then tag,
 * then view, and leaves the last to viewText, which gets the trash period from retentionText.
 * formatSnoozeTime is handed the current time, the locale and the hour format, so it can be run
 * for a fixed moment; formatSnoozeTimeIn fetches those three from the running app and passes them
 * on.
 */
#include "features/mailbox/list_texts.h"

#include "core/format/time_texts.h"
#include "features/mailbox/mail_icons.h"
#include "platform/os/clock_settings.h"
#include "platform/os/date_formatter.h"

using namespace Qt::StringLiterals;

namespace qp {

namespace {

// The options matter to two views: inbox reads the account fields and trash reads the retention
// days. The other texts are fixed.
EmptyListText viewText(MailView view, const EmptyListOptions& options) {
  switch (view) {
    case MailView::inbox: {
      QString message;
      // The account's name goes before the general filter text, so a list with both accountLabel
      // and filtered set names the account.
      if (options.accountLabel)
        message = u"Nothing new in "_s + *options.accountLabel + u". Enjoy the quiet."_s;
      else if (options.filtered)
        message = u"Nothing new from these accounts. Enjoy the quiet."_s;
      else
        message = u"You\u2019re all caught up. Enjoy the quiet."_s;
      return {mail_icons::checkCircle, u"Inbox zero"_s, message};
    }
    case MailView::pinned:
      return {mail_icons::pushPin, u"Nothing pinned"_s,
              u"Pin important mail to keep it on top of your inbox."_s};
    case MailView::flagged:
      return {mail_icons::flag, u"No flagged mail"_s,
              u"Flag messages to follow up later. Flags sync with your provider."_s};
    case MailView::unread:
      return {mail_icons::markEmailRead, u"All read"_s,
              u"There is no unread mail in any of your accounts."_s};
    case MailView::snoozed:
      return {mail_icons::snooze, u"Nothing snoozed"_s,
              u"Snoozed mail waits here and comes back to your inbox when it\u2019s time."_s};
    case MailView::sent:
      return {mail_icons::send, u"Nothing sent yet"_s,
              u"Mail you send from any account shows up here."_s};
    case MailView::drafts:
      return {mail_icons::drafts, u"No drafts"_s,
              u"Messages you start and don\u2019t send yet are kept here."_s};
    case MailView::archive:
      return {mail_icons::archive, u"Nothing archived"_s,
              u"Mail you archive from any account is kept here, out of your inbox."_s};
    case MailView::all:
      return {mail_icons::allInbox, u"No mail here yet"_s,
              u"All mail of your accounts collects here, except Spam and Recently deleted."_s};
    case MailView::junk:
      return {mail_icons::reportOff, u"No spam"_s,
              u"Mail marked as spam is moved to your provider\u2019s spam folder."_s};
    case MailView::trash:
      return {mail_icons::deleteIcon, u"Nothing recently deleted"_s,
              u"Deleted mail stays here for "_s + retentionText(options.trashRetentionDays) +
                  u", so you can restore it."_s};
  }
  // Reached for a value that no case names; the result then has no icon and two empty strings.
  return {};
}

}  // namespace

// Just the number 1 takes the singular, so 0 gives "0 days".
QString retentionText(int days) {
  return days == 1 ? u"1 day"_s : QString::number(days) + u" days"_s;
}

// A search inside a tag list says "No results", because the search test comes before the tag test.
// query.q is read there without a test of its own, so isSearch() has to mean that q is set.
EmptyListText emptyListText(const MessageQuery& query, const EmptyListOptions& options) {
  if (query.isSearch()) {
    return {mail_icons::searchOff, u"No results"_s,
            u"Nothing matches \u201c"_s + query.q->trimmed() +
                u"\u201d. Try fewer words or another operator."_s};
  }
  if (options.tagName) {
    return {mail_icons::label, u"Nothing tagged "_s + *options.tagName,
            u"Tag messages from any account to collect them here."_s};
  }
  return viewText(query.view, options);
}

// At 23:30 on Monday a snooze until 00:15 on Tuesday is one calendar day away and reads
// "Tomorrow", though it is 45 minutes off.
QString formatSnoozeTime(Timestamp time, const QString& locale, Timestamp now, bool use24Hour) {
  const QDateTime local = time.toLocalDateTime();
  const QDate today = now.toLocalDateTime().date();
  // Calendar days, so a change of clocks never makes tomorrow "Today".
  const qint64 days = today.daysTo(local.date());
  const QString clock = os::DateFormatter::format(local, use24Hour ? u"Hm" : u"jm", locale);
  QString day;
  // The weekday stops at 6 days because day 7 has the same name as today: on a Wednesday, 6 days
  // on is "Tue", but 7 days on needs a date. A time before today gives a negative count and also
  // ends in the date branch, which adds the year when it is not the current one.
  if (days == 0)
    day = u"Today"_s;
  else if (days == 1)
    day = u"Tomorrow"_s;
  else if (days >= 2 && days <= 6)
    day = os::DateFormatter::format(local, u"E", locale);
  else
    day = os::DateFormatter::format(local, local.date().year() == today.year() ? u"MMMd" : u"yMMMd",
                                    locale);
  return day + u", "_s + clock;
}

QString formatSnoozeTimeIn(const QWidget*, Timestamp time) {
  return formatSnoozeTime(time, dateLocale(), Timestamp::now(), clockSettings().use24Hour());
}

// A name of blanks counts as missing and the address stands in for it. Two recipients are both
// named; from three on, the first two are named and the rest counted, so five end in "+3".
QString formatRecipients(const QList<Address>& recipients) {
  if (recipients.isEmpty()) return u"(no recipients)"_s;
  const auto nameOf = [](const Address& a) {
    const QString name = a.name ? a.name->trimmed() : QString();
    return name.isEmpty() ? a.email : name;
  };
  if (recipients.size() <= 2) {
    QStringList names;
    for (const Address& a : recipients) names.append(nameOf(a));
    return names.join(u", "_s);
  }
  return nameOf(recipients[0]) + u", "_s + nameOf(recipients[1]) + u" +"_s +
         QString::number(recipients.size() - 2);
}

}  // namespace qp
