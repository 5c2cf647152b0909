/*
 * Derives what a message row shows, says and offers from the message record, the account and tag
 * lookups and the list's context. rowContent fills the painter's fields and rowLabel builds the
 * spoken text; both use the same helpers for name, subject, time and snooze, so a change to one of
 * these reaches both. rowActionsFor looks at the message alone. No state is kept between calls,
 * and the current time comes in with RowContext.
 */
#include "features/mailbox/list_row.h"

#include "core/format/time_texts.h"
#include "core/theme/colors.h"
#include "features/mailbox/list_texts.h"
#include "features/mailbox/mail_icons.h"
#include "features/mailbox/trash.h"

using namespace Qt::StringLiterals;

namespace qp {

namespace {

bool showsRecipients(const MessageSummary& m) {
  return m.location == Location::sent || m.location == Location::drafts;
}

// A draft met in another view, such as a list of all mail, gets the mark; the drafts view shows
// none.
bool hasDraftMark(const MessageSummary& m, MailView view) {
  return view != MailView::drafts && m.location == Location::drafts;
}

// Trashed messages show no snooze even if a time is still stored. The time is dereferenced on the
// strength of isSnoozedAt, so that check has to come first. MessageRowDelegate::snoozedNow repeats
// this rule for the row height and must be kept in step.
std::optional<QString> snoozeTextOf(const MessageSummary& m, const RowContext& context) {
  if (!m.isSnoozedAt(context.now) || m.location == Location::trash) return std::nullopt;
  return formatSnoozeTime(*m.snoozedUntil, context.locale, context.now, context.use24Hour);
}

QString timeTextOf(const MessageSummary& m, const RowContext& context) {
  return formatListTime(m.receivedAt.toLocalDateTime(), context.locale,
                        context.now.toLocalDateTime(), context.use24Hour);
}

}  // namespace

QString rowNameText(const MessageSummary& m) {
  if (showsRecipients(m)) return u"To: "_s + formatRecipients(m.to);
  return m.from ? m.from->displayName() : u"(no sender)"_s;
}

// A subject of blanks only counts as missing; any other is returned as stored, outer blanks
// included.
QString rowSubjectText(const MessageSummary& m) {
  return m.subject.trimmed().isEmpty() ? u"(no subject)"_s : m.subject;
}

QString messageRowLabel(const MessageSummary& m, const std::optional<QString>& accountLabel,
                        bool draftMark, const std::optional<QString>& snoozeText,
                        const QList<Tag>& tags, const QString& timeText, bool includeSnippet) {
  QStringList parts;
  if (!m.isRead) parts << u"Unread"_s;
  // rowLabel passes only whether the view is other than drafts, so the location is tested here;
  // together the two match hasDraftMark.
  if (draftMark && m.location == Location::drafts) parts << u"Draft"_s;
  parts << rowNameText(m);
  if (accountLabel) parts << u"Account "_s + *accountLabel;
  if (m.threadCount > 1) parts << u"%1 messages in this conversation"_s.arg(m.threadCount);
  if (m.isPinned) parts << u"Pinned"_s;
  if (m.isFlagged) parts << u"Flagged"_s;
  if (m.hasAttachments) parts << u"Has attachments"_s;
  parts << timeText;
  parts << rowSubjectText(m);
  const QString snippet = m.snippet.trimmed();
  if (includeSnippet && !snippet.isEmpty()) parts << snippet;
  if (snoozeText) parts << u"Snoozed until "_s + *snoozeText;
  // One tag reads "Tag: Work", two read "Tags: Work, Travel".
  if (tags.size() == 1) {
    parts << u"Tag: "_s + tags.first().name;
  } else if (!tags.isEmpty()) {
    QStringList names;
    for (const Tag& tag : tags) names << tag.name;
    parts << u"Tags: "_s + names.join(u", "_s);
  }
  return parts.join(u'\n');
}

// Trash returns early and so offers no flag or pin. A flagged, unpinned inbox message gets Select,
// Archive, Delete, Remove flag and Pin, in that order.
QList<RowAction> rowActionsFor(const MessageSummary& m) {
  QList<RowAction> out{{mail_icons::glyph(0xe835), u"Select"_s, std::nullopt}};
  const auto add = [&](ui::Icon icon, const QString& label, MailCommand command) {
    out.append(RowAction{icon, label, command});
  };
  switch (m.location) {
    case Location::trash:
      add(mail_icons::restore, u"Restore"_s, MailCommand::restore);
      add(mail_icons::deleteForever, u"Delete forever"_s, MailCommand::deleteForever);
      return out;
    case Location::inbox:
      add(mail_icons::archive, u"Archive"_s, MailCommand::archive);
      break;
    case Location::archive:
      add(mail_icons::moveToInbox, u"Move to inbox"_s, MailCommand::moveToInbox);
      break;
    case Location::junk:
      add(mail_icons::reportOff, u"Not spam"_s, MailCommand::notSpam);
      break;
    // Sent and drafts, for example, have no move of their own and go straight on to the shared
    // actions.
    default:
      break;
  }
  add(mail_icons::deleteOutline, u"Delete"_s, MailCommand::delete_);
  if (m.isFlagged)
    add(mail_icons::flag, u"Remove flag"_s, MailCommand::unflag);
  else
    add(mail_icons::flagOutline, u"Flag"_s, MailCommand::flag);
  if (m.isPinned)
    add(mail_icons::pushPin, u"Unpin"_s, MailCommand::unpin);
  else
    add(mail_icons::pushPinOutline, u"Pin"_s, MailCommand::pin);
  return out;
}

std::optional<Account> RowLookups::account(const QString& id) const {
  auto it = accounts.constFind(id);
  if (it == accounts.constEnd()) return std::nullopt;
  return *it;
}

// Ids without a known tag are skipped, so a row may show fewer tags than the message carries.
QList<Tag> RowLookups::tagsOf(const MessageSummary& m) const {
  QList<Tag> out;
  for (const QString& id : m.tagIds) {
    auto it = tags.constFind(id);
    if (it != tags.constEnd()) out << *it;
  }
  return out;
}

MailRowContent rowContent(const MessageSummary& m, const RowLookups& lookups,
                          const RowContext& context) {
  MailRowContent c;
  const auto account = lookups.account(m.accountId);
  // An account missing from the lookups gives a grey accent, and the row is still drawn.
  c.accent = account ? parseHexColor(account->color) : QColor::fromRgba(kSlateGrey);
  c.unread = !m.isRead;
  c.draftMark = hasDraftMark(m, context.view);
  c.name = rowNameText(m);
  c.subject = rowSubjectText(m);
  // Stored snippets keep the mail's line breaks ("…\n\n-- \nAda"); the line shows them as blanks.
  c.snippet = m.snippet.simplified();
  c.time = timeTextOf(m, context);
  c.threadCount = m.threadCount;
  c.pinned = m.isPinned;
  c.flagged = m.isFlagged;
  c.attachments = m.hasAttachments;
  if (auto snooze = snoozeTextOf(m, context)) c.snoozeText = u"Snoozed until "_s + *snooze;
  for (const Tag& tag : lookups.tagsOf(m)) c.tags << MailRowTag{tag.name, parseHexColor(tag.color)};
  // Outside the trash these fields keep their defaults. trashPurges records whether a purge time
  // is set at all.
  if (m.location == Location::trash) {
    c.trashText = trashCountdown(m.purgeAt, context.now);
    c.trashUrgent = isPurgeUrgent(m.purgeAt, context.now);
    c.trashPurges = m.purgeAt.has_value();
    c.restoreButton = context.restore;
  }
  return c;
}

// In compact lists the label leaves out both tags and snippet. The account is named only when the
// lookups know it.
QString rowLabel(const MessageSummary& m, const RowLookups& lookups, const RowContext& context) {
  const auto account = lookups.account(m.accountId);
  return messageRowLabel(m, account ? std::optional(account->label) : std::nullopt,
                         context.view != MailView::drafts, snoozeTextOf(m, context),
                         context.compact ? QList<Tag>() : lookups.tagsOf(m),
                         timeTextOf(m, context), !context.compact);
}

}  // namespace qp
