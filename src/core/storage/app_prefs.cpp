/*
 * Makes changed copies of the preferences and their diagnostic text; both name the fields one by
 * one, so a new field has to be added in each.
 */
#include "core/storage/app_prefs.h"

namespace qp {

// lastLocation may itself be empty, so its change is a Clearable, which can tell "leave it" from
// "clear it".
AppPrefs AppPrefs::copyWith(const Changes& changes) const {
  return AppPrefs{
      .themeMode = keepOr(changes.themeMode, themeMode),
      .swipeLeft = keepOr(changes.swipeLeft, swipeLeft),
      .swipeRight = keepOr(changes.swipeRight, swipeRight),
      .density = keepOr(changes.density, density),
      .conversationView = conversationView,
      .lastLocation = changes.lastLocation.applyTo(lastLocation),
  };
}

QString AppPrefs::toString() const {
  return DiagnosticText(u"AppPrefs")
      .field(u"themeMode", themeMode)
      .field(u"swipeLeft", swipeLeft)
      .field(u"swipeRight", swipeRight)
      .field(u"density", density)
      .field(u"conversationView", conversationView)
      .field(u"lastLocation", lastLocation)
      .text();
}

}  // namespace qp
