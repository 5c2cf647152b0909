#pragma once

// The last searches of the signed-in user, newest first, kept in the preferences under
// "search.recent" with the id of the user who made them; another user starts with none.
//
//   scope.notifier(qp::recentSearchesProvider)->add(u"from:ada"_s);
//   const QStringList recent = scope.read(qp::recentSearchesProvider);

#include "platform/state/state.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qp {

class PreferencesStore;

class RecentSearches final : public state::Notifier<QStringList> {
 public:
  static constexpr int maxEntries = 10;
  static inline const QString storeKey = QStringLiteral("search.recent");

  // Rebuilt with every session: the stored list when it is this user's, else none.
  QStringList build(state::Ref& ref) override;

  // Puts the trimmed text first, dropping an older entry that differs only in letter case.
  void add(const QString& text);
  // Drops the entries exactly equal to the text.
  void remove(const QString& text);
  void clear();

 private:
  // Shows the list at once; the write goes on by itself.
  void change(QStringList next);

  std::shared_ptr<PreferencesStore> prefs_;
  std::optional<QString> userId_;
};

// Lives as long as the scope.
inline const state::NotifierProvider<RecentSearches> recentSearchesProvider{
    "recentSearchesProvider"};

}  // namespace qp
