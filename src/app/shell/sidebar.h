#pragma once

// The shell's navigation column: beside the list on wide windows, inside the drawer on narrow
// ones. This one offers only the inbox and the settings; the full sidebar takes its place.

#include <QUrl>
#include <QWidget>

class QPushButton;

namespace qp {

namespace state {
class Scope;
}

class Sidebar : public QWidget {
  Q_OBJECT
 public:
  Sidebar(state::Scope& scope, QWidget* parent = nullptr);

  void setLocation(const QUrl& location);
  void setWide(bool wide);

 Q_SIGNALS:
  // After any tap, so a drawer around it closes.
  void actionTaken();

 private:
  state::Scope& scope_;
  QPushButton* inbox_;
  QPushButton* settings_;
};

}  // namespace qp
