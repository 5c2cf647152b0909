#pragma once

#include <QString>

namespace qp {

// The id (0 to 2^31-1) under which the notification of a message or an outbox item is shown and
// withdrawn. The live path and the push path compute the same id for the same message.
int notificationIdFor(const QString& id);

}  // namespace qp
