/*
 * Swaps a button's icon for a small progress and back. The ButtonProgress child is itself the
 * record of being busy, so setProgressForIcon does nothing when asked for the state the button
 * already has.
 */
#include "features/accounts/page_parts.h"

#include "core/widgets/settings_blocks.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>

namespace qp {

void showProgressForIcon(QPushButton* button) {
  button->setIcon(QIcon());
  button->setEnabled(false);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(16, 0, 0, 0);
  auto* progress = new ButtonProgress(button);
  progress->setColor(ui::ThemeColor(&ui::ColorScheme::onSurface, 0.6));
  row->addWidget(progress, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

void setProgressForIcon(QPushButton* button, bool busy, ui::Icon icon,
                        const ui::ThemeColor& color) {
  auto* progress = button->findChild<ButtonProgress*>(QString(), Qt::FindDirectChildrenOnly);
  if (busy) {
    if (!progress) showProgressForIcon(button);
    return;
  }
  if (!progress) return;
  delete progress;
  // A widget holds one layout at a time, so this must go before the next busy turn can install its
  // own.
  delete button->layout();
  ui::setButtonIcon(button, icon, 18, color);
}

}  // namespace qp
