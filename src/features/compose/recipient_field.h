#pragma once

// One recipient row: its label, a chip per chosen address and the typed text, which turns into
// chips at separators, on Enter and when the row loses the focus. While the user types, the row
// offers up to eight contacts of the server's address book.
//
//   auto* to = new qp::RecipientsController(this);
//   auto* row = new qp::RecipientField(scope, u"To"_s, to, timers);
//   QList<qp::Address> recipients = to->all();   // typed text counts too

#include "core/models/address.h"
#include "core/models/contact.h"
#include "platform/async/future.h"
#include "platform/async/timer_service.h"
#include "platform/state/state.h"
#include "platform/ui/update_merger.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLineEdit;
class QListWidget;

namespace qp {

// The row's recipients: the chosen addresses and the typed, not yet committed text. Listeners of
// `changed` hear every change of the chosen list; typing alone is not one.
class RecipientsController final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Chosen addresses followed by those of the typed text, without duplicates.
  QList<Address> all() const;
  QList<Address> addresses() const { return chosen_; }
  void setAddresses(const QList<Address>& list);
  void add(const Address& address);
  void remove(const Address& address);
  // Turns the typed text into chips; nothing when it holds no address.
  void commitText();

  QString text() const { return text_; }
  // Typed text from the row; `textReplaced` tells the row about any other change.
  void setText(const QString& text, bool fromRow = false);

 Q_SIGNALS:
  void changed();
  void textReplaced();

 private:
  QList<Address> chosen_;
  QString text_;
};

// The address to draw an avatar for: a bare address gets a name from its local part.
Address avatarAddress(const Address& address);

class RecipientChip;
namespace ui {
class FocusKeeper;
}

class RecipientField final : public QWidget {
  Q_OBJECT
 public:
  RecipientField(state::Scope& scope, const QString& label, RecipientsController* controller,
                 TimerService& timers, QWidget* parent = nullptr);
  ~RecipientField() override;

  void setTrailing(QWidget* trailing);
  QLineEdit* input() const { return input_; }
  RecipientsController* controller() const { return controller_; }
  QList<RecipientChip*> chips() const;
  // The suggestion list, while shown.
  QListWidget* suggestions() const;
  bool suggestionsShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void onEdited(const QString& text);
  void chooseSuggestion(int row);
  void showSuggestions(const QList<Contact>& contacts);
  void hideSuggestions();
  // Under the field, wherever scrolling or a resize took it; hidden while it is out of sight.
  void placeSuggestions();
  void lookUp(const QString& typed);
  Future<void> search(QString query, quint64 round);

  state::Scope& scope_;
  RecipientsController* controller_;
  TimerService& timers_;
  QWidget* flow_;
  ui::FocusKeeper* keeper_;
  QLineEdit* input_;
  QWidget* trailingSlot_;
  QPointer<QWidget> card_;  // the raised card that holds the list
  QPointer<QListWidget> list_;
  QList<QPointer<QWidget>> watchedAncestors_;
  int suggestionsHeight_ = 0;
  bool suggestionsOpen_ = false;  // shown, or only out of sight for now
  QList<Contact> shownContacts_;
  quint64 lookUpRound_ = 0;
  ScopedTimer debounce_;
  // Chips change on the next turn: never inside a focus change or a chip's own signal.
  ui::UpdateMerger rebuild_{this, [this] { rebuild(); }};
};

// One chosen address: avatar (or an error mark), name and a remove button.
class RecipientChip final : public QWidget {
  Q_OBJECT
 public:
  RecipientChip(const Address& address, QWidget* parent = nullptr);
  const Address& address() const { return address_; }
  bool isValid() const { return valid_; }
  QAbstractButton* removeButton() const { return remove_; }

 Q_SIGNALS:
  void editRequested();
  void removeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Address address_;
  bool valid_;
  QAbstractButton* remove_;
};

}  // namespace qp
