#pragma once

// The frame the account pages share: an app bar over a scrolling column of limited width.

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
  QToolButton* leading = nullptr;  // the bar's leading button, for the page to connect
  QScrollArea* scroll = nullptr;
  QWidget* content = nullptr;  // the centred column
  QVBoxLayout* column = nullptr;
};

// Lays `page` out as an app bar with a leading button and a centred column at most `maxWidth`
// wide with `margin` above and below.
PageFrame buildPageFrame(QWidget* page, const QString& title, ui::Icon leading,
                         const QString& leadingTip, int maxWidth, int margin);

QPushButton* makeButton(const QString& text, const QString& variant, QWidget* parent,
                        std::optional<ui::Icon> icon = std::nullopt, const QString& name = {});
ui::TextLabel* makeText(const QString& text, const QString& style, QWidget* parent,
                        bool muted = false);
// A widget holding `child` with `above` pixels of space above it.
QWidget* spaced(QWidget* child, int above);

// A busy button keeps its label and shows a small progress in place of its icon; disabled.
void showProgressForIcon(QPushButton* button);

// True while the page is on screen: every answer that arrives later is dropped.
bool isShown(const QWidget* page);

}  // namespace qp
