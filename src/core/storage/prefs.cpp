/*
 * Turns separate preference keys into one AppPrefs record and back. Reading falls back field by
 * field, so one bad value does not spoil the others. Writing waits for each key before setting the
 * next, so a failure leaves the later keys as they were.
 */
#include "core/storage/prefs.h"

#include "core/storage/preferences_store.h"

namespace qp {

namespace {

const QString kThemeMode = QStringLiteral("prefs.themeMode");
const QString kSwipeLeft = QStringLiteral("prefs.swipeLeft");
const QString kSwipeRight = QStringLiteral("prefs.swipeRight");
const QString kDensity = QStringLiteral("prefs.density");
const QString kConversationView = QStringLiteral("prefs.conversationView");
const QString kLastLocation = QStringLiteral("prefs.lastLocation");

template <DataEnum E>
E readEnum(const PreferencesStore& store, const QString& key, E fallback) {
  const std::optional<QString> text = store.getString(key);
  if (!text) return fallback;
  return enumFromName<E>(*text).value_or(fallback);
}

// Both parameters are taken by value because the coroutine outlives the call, and the caller's
// record may be gone after the first wait. Each wait lasts until the file is written, so the keys
// do not share one file write.
Future<void> writeAll(std::shared_ptr<PreferencesStore> store, AppPrefs prefs) {
  auto theme = store->setString(kThemeMode, enumNameText(prefs.themeMode));
  co_await theme;
  auto left = store->setString(kSwipeLeft, enumNameText(prefs.swipeLeft));
  co_await left;
  auto right = store->setString(kSwipeRight, enumNameText(prefs.swipeRight));
  co_await right;
  auto density = store->setString(kDensity, enumNameText(prefs.density));
  co_await density;
  auto conversation = store->setBool(kConversationView, prefs.conversationView);
  co_await conversation;
  // A location left in place would come back at the next read.
  auto location = prefs.lastLocation ? store->setString(kLastLocation, *prefs.lastLocation)
                                     : store->remove(kLastLocation);
  co_await location;
}

}  // namespace

Prefs::Prefs(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {}

AppPrefs Prefs::read() const {
  const AppPrefs defaults;
  // The enum fields take their fallback from a default record; conversationView takes the literal
  // true.
  return AppPrefs{
      .themeMode = readEnum(*store_, kThemeMode, defaults.themeMode),
      .swipeLeft = readEnum(*store_, kSwipeLeft, defaults.swipeLeft),
      .swipeRight = readEnum(*store_, kSwipeRight, defaults.swipeRight),
      .density = readEnum(*store_, kDensity, defaults.density),
      .conversationView = store_->getBool(kConversationView).value_or(true),
      .lastLocation = store_->getString(kLastLocation),
  };
}

Future<void> Prefs::write(const AppPrefs& prefs) const {
  return writeAll(store_, prefs);
}

}  // namespace qp
