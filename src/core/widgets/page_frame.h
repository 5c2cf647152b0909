#pragma once

// The frame of a full page (an app bar over a scrolling column of limited width) and the buttons
// and texts its pages are built of.

#include "platform/ui/icons.h"

#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

class QToolButton;

namespace qp {

namespace ui {
class AppBar;
class TextLabel;
}  // namespace ui

struct PageFrame {
  ui::AppBar* bar = nullptr;
  QToolButton* leading = nullptr;  // the app bar's leading button, named "leadingButton"
  QScrollArea* scroll = nullptr;
  QWidget* content = nullptr;  // the centred column
  QVBoxLayout* column = nullptr;
};

// Lays `page` out as an app bar with a leading button and a centred column at most `maxWidth`
// wide with `margin` above and below.
PageFrame buildPageFrame(QWidget* page, const QString& title, ui::Icon leading,
                         const QString& leadingTip, int maxWidth, int margin);

// A button of the style's `variant` ("filled", "text", ...) with its icon in the text's colour.
QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent,
                        std::optional<ui::Icon> icon = std::nullopt, const QString& name = {});
// Styles: "title", "headline", "titleMedium", "titleSmall", "small", "label", otherwise the
// body style.
ui::TextLabel* makeText(const QString& text, const QString& style, QWidget* parent,
                        bool muted = false);

// A widget holding `child` (or nothing yet) with `above` pixels of space above it.
QWidget* spaced(QWidget* child, int above);

// Puts `control` in the Tab order right after the last control inside `area`: a floating button
// is made before the cards it floats over, and Tab met it first.
void tabAfter(QWidget* area, QWidget* control);

// True while the page is on screen: every answer that arrives later is dropped.
bool isShown(const QWidget* page);

}  // namespace qp
