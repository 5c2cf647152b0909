#pragma once

// The dialog that lists the mail shortcuts: "?", the sidebar's row and the list's menu open it.

#include "platform/async/future.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace qp {

struct ShortcutHelpRow {
  QString keys;  // "j  /  Down"
  QString description;
  friend bool operator==(const ShortcutHelpRow&, const ShortcutHelpRow&) = default;
};

struct ShortcutHelpGroup {
  QString title;
  QList<ShortcutHelpRow> rows;
  friend bool operator==(const ShortcutHelpGroup&, const ShortcutHelpGroup&) = default;
};

// "Navigate", "Act", "Write" and "Select", in this order.
const QList<ShortcutHelpGroup>& shortcutHelpGroups();

// The dialog's content is two columns 600 wide from this window width on, else one 320 wide.
inline constexpr int kShortcutsHelpWideFrom = 720;

// A key text in a small rounded box.
class KeyCap final : public QWidget {
  Q_OBJECT
 public:
  explicit KeyCap(const QString& text, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  QString text_;
};

// Opens the help dialog over the window of `context`; settles when it is closed.
Future<void> showShortcutsHelp(QWidget* context);

}  // namespace qp
