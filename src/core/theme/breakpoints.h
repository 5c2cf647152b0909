#pragma once

class QWidget;

namespace qp {

inline constexpr int kWideLayoutWidth = 700;
inline constexpr int kThreePaneLayoutWidth = 1100;

// Width tests of the window that holds `widget`, read afresh at every call.
bool isWideLayout(const QWidget* widget);
bool isThreePaneLayout(const QWidget* widget);
// Narrow windows are touch layouts: rows swipe, a long press selects, no hover actions.
bool usesTouchInteraction(const QWidget* widget);

inline bool isWideLayout(int windowWidth) {
  return windowWidth >= kWideLayoutWidth;
}
inline bool isThreePaneLayout(int windowWidth) {
  return windowWidth >= kThreePaneLayoutWidth;
}

}  // namespace qp
