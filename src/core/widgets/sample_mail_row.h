#pragma once

#include <QColor>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace qp {

class AccountDot;
namespace ui {
class TextLabel;
}

// A made-up message row that shows how an account's colour tints the list: tinted background,
// a bar in the colour along the start edge, sender and time, subject and snippet.
class SampleMailRow final : public QWidget {
  Q_OBJECT
 public:
  struct Texts {
    QString sender;
    QString time;
    QString subject;
    QString snippet;
  };

  SampleMailRow(const QColor& color, bool unread, const Texts& texts, bool last,
                QWidget* parent = nullptr);

  // A change fades over 200 ms.
  void setColor(const QColor& color);
  void setUnread(bool unread);
  QColor color() const { return color_; }
  bool isUnread() const { return unread_; }
  // The background as it is painted now.
  QColor background() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();
  QColor targetBackground() const;
  void fadeTo(QColor from);

  QColor color_;
  bool unread_;
  bool last_;
  QColor shownBackground_;
  QVariantAnimation fade_;
  AccountDot* dot_;
  ui::TextLabel* sender_;
  ui::TextLabel* time_;
  ui::TextLabel* subject_;
  ui::TextLabel* snippet_;
};

}  // namespace qp
