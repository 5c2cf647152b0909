#pragma once

// A small message for the list and action tests: in the inbox, read, nothing else set.

#include "core/models/message.h"

#include <functional>

namespace qp::testing {

inline const Timestamp kNow = Timestamp::fromMSecsSinceEpoch(1717243200000);  // 2024-06-01 12:00Z

inline MessageSummary message(const QString& id,
                              const std::function<void(MessageSummary&)>& change = {}) {
  MessageSummary m{
      .id = id,
      .accountId = u"a1"_qs,
      .threadId = u"t-"_qs + id,
      .subject = u"Subject "_qs + id,
      .snippet = u"Snippet"_qs,
      .from = Address{u"Ann"_qs, u"ann@example.com"_qs},
      .date = kNow.addSecs(-7200),
      .receivedAt = kNow.addSecs(-3600),
      .location = Location::inbox,
      .isRead = true,
      .threadCount = 1,
  };
  if (change) change(m);
  return m;
}

}  // namespace qp::testing
