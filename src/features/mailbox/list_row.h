#pragma once

// What a message row says and offers: its spoken label, its hover (and screen-reader) actions,
// and its content in words for the row painter.

#include "core/models/account.h"
#include "core/models/message.h"
#include "core/models/settings.h"
#include "core/models/tag.h"
#include "core/widgets/mail_row.h"
#include "features/mailbox/list_commands.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qp {

// The screen-reader text of a row: its parts joined by "\n".
QString messageRowLabel(const MessageSummary& message, const std::optional<QString>& accountLabel,
                        bool draftMark, const std::optional<QString>& snoozeText,
                        const QList<Tag>& tags, const QString& timeText, bool includeSnippet);

// One hover action: "Select" (no command) or a command for this message alone.
struct RowAction {
  ui::Icon icon = ui::Icon::None;
  QString label;
  std::optional<MailCommand> command;
  friend bool operator==(const RowAction&, const RowAction&) = default;
};

// "Select" first, then what the message's location and flags offer.
QList<RowAction> rowActionsFor(const MessageSummary& message);

// The name line: "To: " and recipients in sent and drafts, else the sender, or "(no sender)".
QString rowNameText(const MessageSummary& message);
QString rowSubjectText(const MessageSummary& message);

// What the list knows about accounts and tags when it draws rows.
struct RowLookups {
  QHash<QString, Account> accounts;
  QHash<QString, Tag> tags;
  int trashRetentionDays = kDefaultTrashRetentionDays;

  std::optional<Account> account(const QString& id) const;
  // The message's known tags, in the order of its tag ids.
  QList<Tag> tagsOf(const MessageSummary& message) const;
};

struct RowContext {
  MailView view = MailView::inbox;
  bool compact = false;
  Timestamp now;
  QString locale;
  bool use24Hour = false;
  bool restore = false;  // the list offers Restore on trashed rows
};

MailRowContent rowContent(const MessageSummary& message, const RowLookups& lookups,
                          const RowContext& context);
// The label the row's node gets, with the same texts the row shows.
QString rowLabel(const MessageSummary& message, const RowLookups& lookups,
                 const RowContext& context);

}  // namespace qp
