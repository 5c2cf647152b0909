/*
 * Derives new push states from old ones and turns distributor ids into names for the user.
 */
#include "features/notifications/push_status.h"

using namespace Qt::StringLiterals;

namespace qp {

PushStatus PushStatus::copyWith(const Changes& changes) const {
  PushStatus next = *this;
  if (changes.state) next.state = *changes.state;
  // An unset function keeps the old value; one that returns nullopt clears it.
  if (changes.distributor) next.distributor = changes.distributor();
  if (changes.error) next.error = changes.error();
  return next;
}

PushStatus PushStatusController::update(
    const std::function<PushStatus(const PushStatus&)>& change) {
  PushStatus next = change(state());
  setState(next);
  return next;
}

QString distributorName(const std::optional<QString>& distributor) {
  if (!distributor) return u"a UnifiedPush app"_s;
  const QString& id = *distributor;
  if (id == u"io.heckel.ntfy" || id == u"io.heckel.ntfy.fdroid") return u"ntfy"_s;
  // Matches a part of the id, so variants with other prefixes or suffixes get the same name.
  if (id.contains(u"nextpush")) return u"NextPush"_s;
  if (id.contains(u"sunup")) return u"Sunup"_s;
  if (id.contains(u"conversations")) return u"Conversations"_s;
  // An unknown app is shown by its raw id.
  return id;
}

}  // namespace qp
