#pragma once

// The texts of empty lists, snooze times and recipient lists that the list screen, the rows, the
// search screen and the list actions share.

#include "core/models/address.h"
#include "core/models/message_query.h"
#include "core/models/settings.h"
#include "core/models/timestamp.h"
#include "platform/ui/icons.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace qp {

struct EmptyListText {
  ui::Icon icon = ui::Icon::None;
  QString title;
  QString message;

  friend bool operator==(const EmptyListText&, const EmptyListText&) = default;
};

struct EmptyListOptions {
  std::optional<QString> tagName;       // the loaded tag of a tag list
  std::optional<QString> accountLabel;  // the one loaded account of an account list
  bool filtered = false;                // the loaded query names accounts
  int trashRetentionDays = kDefaultTrashRetentionDays;
};

EmptyListText emptyListText(const MessageQuery& query, const EmptyListOptions& options = {});

// "Today, 8:00 AM", "Tomorrow, …", a weekday within the week, else the date; by local calendar
// days. `locale` is a language tag such as "en" or "de".
QString formatSnoozeTime(Timestamp time, const QString& locale, Timestamp now, bool use24Hour);
// With the current time, the app's date language and the platform's 24-hour setting.
QString formatSnoozeTimeIn(const QWidget* context, Timestamp time);

// "Ann, Bob +3"; "(no recipients)" for none.
QString formatRecipients(const QList<Address>& recipients);

// "1 day", "7 days".
QString retentionText(int days);

}  // namespace qp
