#pragma once

#include <QComboBox>
#include <QString>

namespace qp {

struct Account;

// The drop-down of sending accounts: each entry, and the chosen one in the field, is the
// account's dot, its label in medium weight, two blanks and the address in the secondary
// colour, on one line cut with an ellipsis. The entry's text stays "label  address" for
// screen readers and keyboard search.
class AccountOptionBox final : public QComboBox {
  Q_OBJECT
 public:
  explicit AccountOptionBox(QWidget* parent = nullptr);

  // Puts the accounts in, in order; an unchanged entry is left alone so an open list stays.
  void setAccounts(const QList<Account>& accounts);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qp
