/*
 * Carries the settings record through its four conversions: from JSON, to JSON, to diagnostic text
 * and to a changed copy. Each one lists the same five fields by hand, so a field added to the
 * struct has to be added to all four, and to the hash beside the struct.
 */
#include "core/models/settings.h"

namespace qp {

Settings Settings::fromJson(const Json& json) {
  const json::ObjectReader r(json);
  // A field left out of these braces would still compile and silently take the struct's default, 0
  // or false.
  return Settings{
      .trashRetentionDays = r.integer("trashRetentionDays"),
      .undoSendSeconds = r.integer("undoSendSeconds"),
      .blockRemoteImages = r.boolean("blockRemoteImages"),
      .defaultAccountId = r.optionalString("defaultAccountId"),
      .notificationsEnabled = r.boolean("notificationsEnabled"),
  };
}

Json Settings::toJson() const {
  return json::ObjectWriter()
      .add("trashRetentionDays", trashRetentionDays)
      .add("undoSendSeconds", undoSendSeconds)
      .add("blockRemoteImages", blockRemoteImages)
      .add("defaultAccountId", defaultAccountId)
      .add("notificationsEnabled", notificationsEnabled)
      .take();
}

QString Settings::toString() const {
  return DiagnosticText(u"Settings")
      .field(u"trashRetentionDays", trashRetentionDays)
      .field(u"undoSendSeconds", undoSendSeconds)
      .field(u"blockRemoteImages", blockRemoteImages)
      .field(u"defaultAccountId", defaultAccountId)
      .field(u"notificationsEnabled", notificationsEnabled)
      .text();
}

Settings Settings::copyWith(const Changes& changes) const {
  // The account goes through applyTo because its value is itself optional: a plain unset could not
  // tell keeping it from clearing it.
  return Settings{
      .trashRetentionDays = keepOr(changes.trashRetentionDays, trashRetentionDays),
      .undoSendSeconds = keepOr(changes.undoSendSeconds, undoSendSeconds),
      .blockRemoteImages = keepOr(changes.blockRemoteImages, blockRemoteImages),
      .defaultAccountId = changes.defaultAccountId.applyTo(defaultAccountId),
      .notificationsEnabled = keepOr(changes.notificationsEnabled, notificationsEnabled),
  };
}

}  // namespace qp
