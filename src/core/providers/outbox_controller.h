#pragma once

#include "core/api/quillpost_api.h"
#include "core/models/outbox.h"
#include "core/models/server_event.h"
#include "core/providers/refreshable.h"

#include <QList>
#include <QString>
#include <memory>

namespace qp {

// The outbox order: failed items (newest first), then sending and then scheduled items (each by
// send time, earliest first), then the rest by their time (sent: sent time or else send time;
// others: creation time), newest first. Ties go by id, so the order is strict.
int compareOutboxItems(const OutboxItem& a, const OutboxItem& b);

class OutboxController final : public Refreshable<QList<OutboxItem>> {
 public:
  state::BuildResult<QList<OutboxItem>> build(state::Ref& ref) override;
  Future<QList<OutboxItem>> fetch() override;

  // Puts the item in its place (a cancelled one leaves); before the outbox first loaded, reloads.
  void upsert(const OutboxItem& item);
  Future<OutboxItem> retry(QString id);
  // Answers the draft that the cancelled send leaves.
  Future<ComposeInput> cancel(QString id);

  static QList<OutboxItem> sorted(QList<OutboxItem> items);

 protected:
  QString typeName() const override;

 private:
  void onEvent(const ServerEventPtr& event);

  std::shared_ptr<QuillpostApi> api_;
};

inline const state::AsyncNotifierProvider<OutboxController> outboxProvider{"outboxProvider"};

}  // namespace qp
