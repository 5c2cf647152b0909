#pragma once

// The notice above the trash list: how long deleted mail is kept, with a link to the settings.
//
//   if (query.view == MailView::trash) column->addWidget(new qp::TrashBanner(scope));

#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QWidget>

class QLabel;

namespace qp {

class TrashBanner final : public QWidget {
  Q_OBJECT
 public:
  explicit TrashBanner(state::Scope& scope, QWidget* parent = nullptr);
  // The paragraph as the user reads it.
  QString text() const;
  QLabel* paragraph() const { return paragraph_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render();

  state::Scope& scope_;
  QLabel* paragraph_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
