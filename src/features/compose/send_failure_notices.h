#pragma once

// Tells the user once about every send that failed and every sent message that carries a
// warning: a failure gets a banner (one at a time, with Dismiss, Edit and Retry) and, while the
// window is not in front, a desktop notification; a warning gets a snack bar. What was told is
// kept under "outbox.announcedFailures", so a restart does not tell it again.
//
//   auto notices = std::make_shared<qp::SendFailureNotices>(scope, [] { return Messenger::app(); });
//   auto following = qp::followOutbox(scope, notices);   // every outbox value, from the current
//   notices->dispose();                                   // at the next change of the session

#include "core/models/outbox.h"
#include "platform/state/state.h"
#include "platform/ui/messenger.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

class SendFailureNotices final : public QObject {
  Q_OBJECT
 public:
  static inline const QString storeKey = QStringLiteral("outbox.announcedFailures");

  // `messenger` answers the application's messenger, or null while there is none.
  SendFailureNotices(state::Scope& scope, std::function<ui::Messenger*()> messenger);

  // The outbox as it is now, or null while its holder has no value.
  void update(const QList<OutboxItem>* items);
  void dispose();
  bool isDisposed() const { return disposed_; }

  // The item whose banner is up, and those waiting for theirs.
  std::optional<QString> bannerItem() const { return bannerItem_; }
  QStringList queued() const { return queue_; }

 private:
  void store();
  void announceFailure(const OutboxItem& item);
  void announceWarning(const OutboxItem& item);
  void showNext();
  const OutboxItem* failedItem(const QString& id) const;
  QWidget* buildBanner(QWidget* parent, const OutboxItem& item);
  void act(bool retry, OutboxItem item);

  QPointer<state::Scope> scope_;
  std::function<ui::Messenger*()> messenger_;
  QStringList queue_;
  std::optional<QString> bannerItem_;
  std::optional<ui::MessageHandle> banner_;
  quint64 bannerCount_ = 0;  // tells a closing banner from the one after it
  QList<OutboxItem> latest_;
  QStringList toldNow_;       // what the latest list has to tell, in its order
  QSet<QString> toldHere_;    // failures this instance told, stored or not yet
  QSet<QString> notifying_;   // failures whose desktop notification is not out yet
  bool disposed_ = false;
};

// Feeds `notices` every value of the outbox holder, starting with the current one.
state::Subscription followOutbox(state::Scope& scope, std::shared_ptr<SendFailureNotices> notices);

}  // namespace qp
