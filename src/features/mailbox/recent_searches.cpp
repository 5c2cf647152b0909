/*
 * Keeps a short list of searches as notifier state and mirrors it to one preferences entry, a JSON
 * object with the owner's id and the items. build() loads that entry and must run first, as it
 * sets the store and the user id that change() writes with. The editing methods each make a whole
 * new list and hand it to change(), which replaces both state and entry.
 */
#include "features/mailbox/recent_searches.h"

#include "core/models/json.h"
#include "core/providers/session_providers.h"
#include "core/storage/preferences_store.h"
#include "platform/async/exception_message.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace qp {

namespace {

Json userIdJson(const std::optional<QString>& userId) {
  return userId ? Json(json::toUtf8(*userId)) : Json(nullptr);
}

// The stored list when it belongs to `userId`; throws when the entry cannot be read.
QStringList readStored(const QString& text, const std::optional<QString>& userId) {
  const Json stored = json::parseText(json::toUtf8(text));
  if (!stored.is_object()) throw JsonReadError({}, JsonReadError::Problem::wrongType);
  const auto owner = stored.find("userId");
  // Another owner's list counts as empty, not as an error. Signed out, the id is null and matches
  // a stored null.
  if (owner == stored.end() || *owner != userIdJson(userId)) return {};
  const auto items = stored.find("items");
  if (items == stored.end() || !items->is_array())
    throw JsonReadError("items", JsonReadError::Problem::wrongType);
  try {
    return json::parseStrings(*items);
  } catch (const JsonReadError& e) {
    throw JsonReadError("items", e.problem());
  }
}

}  // namespace

QStringList RecentSearches::build(state::Ref& ref) {
  // Watched, so a new session runs build() again and userId_ follows it.
  const SessionState session = ref.watch(sessionProvider);
  prefs_ = ref.read(sharedPreferencesProvider);
  userId_ = session.session() ? std::optional(session.session()->user.id) : std::nullopt;
  const std::optional<QString> stored = prefs_->getString(storeKey);
  if (!stored) return {};
  try {
    return readStored(*stored, userId_);
  } catch (...) {
    qDebug().noquote() << u"Quillpost: ignoring stored recent searches ("_s +
                              exceptionMessage(std::current_exception()) + u')';
    return {};
  }
}

void RecentSearches::add(const QString& text) {
  const QString search = text.trimmed();
  if (search.isEmpty()) return;
  QStringList next{search};
  const QString lower = search.toLower();
  for (const QString& old : state()) {
    // Checked before each append, so the new search and the old ones together stay within
    // maxEntries: with ten other searches stored, nine remain.
    if (next.size() == maxEntries) break;
    if (old.toLower() != lower) next.append(old);
  }
  change(std::move(next));
}

void RecentSearches::remove(const QString& text) {
  QStringList next = state();
  next.removeAll(text);
  change(std::move(next));
}

void RecentSearches::clear() {
  change({});
}

void RecentSearches::change(QStringList next) {
  setState(next);
  Json items = Json::array();
  for (const QString& item : next) items.push_back(json::toUtf8(item));
  Json stored = Json::object();
  stored["userId"] = userIdJson(userId_);
  stored["items"] = std::move(items);
  // A failed write is only logged: the state keeps the list, and the next change writes it whole.
  prefs_->setString(storeKey, json::toQString(stored.dump()))
      .onError([](std::exception_ptr error) {
        qDebug().noquote() << u"Quillpost: could not save searches ("_s +
                                  exceptionMessage(error) + u')';
      })
      .detach();
}

}  // namespace qp
