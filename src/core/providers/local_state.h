#pragma once

// State that lives only on this machine and in this run: the local preferences, the selected
// messages, the open message and the incoming deep links.

#include "core/storage/app_prefs.h"
#include "core/storage/prefs.h"
#include "platform/state/state.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qp {

class PrefsController final : public state::Notifier<AppPrefs> {
 public:
  AppPrefs build(state::Ref& ref) override;
  // Shown at once; every preference is written through without waiting.
  void update(const std::function<AppPrefs(const AppPrefs&)>& change);

 private:
  std::optional<Prefs> prefs_;
};

// Keeps its value across sessions: it follows only the preferences store.
inline const state::NotifierProvider<PrefsController> prefsProvider{"prefsProvider"};

// The selected message ids, in the order they were added, each once. Empty with every session.
class SelectionController final : public state::Notifier<QStringList> {
 public:
  QStringList build(state::Ref& ref) override;
  void toggle(const QString& id);
  // Costs one look-up per id, however many are selected.
  void selectAll(const QStringList& ids);
  void clear();

 private:
  QSet<QString> selected_;  // the ids of the state, for look-ups
};

inline const state::NotifierProvider<SelectionController> selectionProvider{"selectionProvider"};

// The open message, or none. None again with every session.
class SelectedMessageController final : public state::Notifier<std::optional<QString>> {
 public:
  std::optional<QString> build(state::Ref& ref) override;
  void select(std::optional<QString> id);
};

inline const state::NotifierProvider<SelectedMessageController> selectedMessageIdProvider{
    "selectedMessageIdProvider"};

// The links of the program's own scheme that reach the running instance. The entry point feeds
// it from the platform; each subscriber connects to `linkReceived` itself.
class DeepLinkStream final : public QObject {
  Q_OBJECT

 public:
  void publish(const QUrl& link) { Q_EMIT linkReceived(link); }

 Q_SIGNALS:
  void linkReceived(const QUrl& link);
};

inline const state::Provider<std::shared_ptr<DeepLinkStream>> deepLinksProvider{
    "deepLinksProvider", [](state::Ref&) { return std::make_shared<DeepLinkStream>(); }};

}  // namespace qp
