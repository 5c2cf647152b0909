#pragma once

// The two strips above inbox lists: the filter chips that narrow the unified inbox to some
// accounts, and the banner of accounts that cannot sync or need the user to sign in again.
//
//   if (isUnifiedInbox(routeQuery)) column->addWidget(new qp::AccountFilterChips(scope));
//   column->addWidget(new qp::AccountIssuesBanner(scope, std::nullopt));  // every account

#include "platform/state/state.h"
#include "platform/ui/icons.h"
#include "platform/ui/update_merger.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qp {

// Declared, not included: moc reads this header, and the records' headers are heavy.
struct Account;

namespace ui {
struct Theme;
}

// A filter chip: a stadium with an optional dot in front of its text, filled and outlined by
// whether it is selected. Selection shows by colour alone, with no check mark.
class FilterChip final : public QAbstractButton {
  Q_OBJECT
 public:
  // `dot`: the account's colour; none for "All".
  FilterChip(const QString& text, std::optional<QColor> dot, bool selected,
             QWidget* parent = nullptr);
  bool isSelected() const { return isChecked(); }
  // The account's label as written (the button's text escapes "&").
  QString label() const { return label_; }
  std::optional<QColor> dotColor() const { return dot_; }
  // The fill and outline in a theme.
  QColor fill(const ui::Theme& theme) const;
  QColor outline(const ui::Theme& theme) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}  // the filter decides; the chip is rebuilt from it

 private:
  QString label_;
  std::optional<QColor> dot_;
};

// "All" and one chip per account, over two or more accounts; nothing otherwise.
class AccountFilterChips final : public QWidget {
  Q_OBJECT
 public:
  explicit AccountFilterChips(state::Scope& scope, QWidget* parent = nullptr);
  QList<FilterChip*> chips() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  // Room for the scroll bar only while the chips are wider than the strip.
  void fitHeight();

  state::Scope& scope_;
  QScrollArea* scroll_;
  QWidget* row_ = nullptr;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

// One account that needs the user: its icon and its text.
struct AccountIssue {
  QString accountId;
  ui::Icon icon = ui::Icon::None;
  QString text;
  friend bool operator==(const AccountIssue&, const AccountIssue&) = default;
};

// The accounts in error or needing sign-in, in list order, among `accountIds` (all when none).
QList<AccountIssue> accountIssues(const QList<Account>& accounts,
                                  const std::optional<QSet<QString>>& accountIds);

// Each account that cannot sync or needs sign-in, with "Fix", which opens its editor on top.
class AccountIssuesBanner final : public QWidget {
  Q_OBJECT
 public:
  // `accountIds` none: every account.
  AccountIssuesBanner(state::Scope& scope, std::optional<QSet<QString>> accountIds,
                      QWidget* parent = nullptr);
  QList<AccountIssue> issues() const { return shownIssues_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();

  state::Scope& scope_;
  const std::optional<QSet<QString>> accountIds_;
  QList<AccountIssue> shownIssues_;
  QVBoxLayout* lines_;
  ui::UpdateMerger render_{this, [this] { render(); }};
  state::SubscriptionBag subs_;
};

}  // namespace qp
