#pragma once

// What a sideways swipe on a row does, and how its background looks.

#include "core/models/message.h"
#include "core/models/message_actions.h"
#include "core/models/message_query.h"
#include "core/storage/app_prefs.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QColor>
#include <QString>
#include <optional>

namespace qp {

// The action a swipe preference means for `message`; none when it does nothing for it.
std::optional<MessageAction> swipeActionFor(SwipeAction action, const MessageSummary& message);

struct SwipeLook {
  QColor color;
  ui::Icon icon = ui::Icon::None;
  QString label;
};
SwipeLook swipeLook(MessageAction action);
// The revealed background: the look's colour, on a dark theme at 0.75 over the surface.
QColor swipeBackgroundColor(const SwipeLook& look, const ui::Theme& theme);

// Whether the row leaves the list of `query` once the action is done, predicted locally.
bool swipeRemovesRow(const MessageSummary& message, MessageAction action,
                     const MessageQuery& query, Timestamp now,
                     std::optional<Timestamp> snoozedUntil = std::nullopt);

// A release past this share of the row's width takes effect.
inline constexpr double kSwipeThreshold = 0.3;

}  // namespace qp
