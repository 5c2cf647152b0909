#pragma once

// The refresh behaviour shared by the controllers of server data and the message lists.
//
//   class SettingsController final : public qp::Refreshable<Settings> {
//     BuildResult<Settings> build(Ref& ref) override { ...; return cachedThenFetch(cached); }
//     Future<Settings> fetch() override { return api_->getSettings(); }
//     QString typeName() const override { return u"SettingsController"_s; }
//   };

#include "platform/async/future.h"
#include "platform/async/run_later.h"
#include "platform/async/settled.h"
#include "platform/state/state.h"

#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace qp {

// "Quillpost: refresh of <type> failed (<error>)" to the debug log.
void logRefreshFailure(const QString& typeName, std::exception_ptr error);

template <class T>
class Refreshable : public state::AsyncNotifier<T> {
 public:
  // Loads the value from the server.
  virtual Future<T> fetch() = 0;

  // Reloads; a loaded value stays when that fails, and the failure reaches the caller.
  Future<void> refresh();
  // Reloads while this build is live; a failure is only logged.
  void refreshQuietly();

 protected:
  // The name in the log line of a failed quiet refresh.
  virtual QString typeName() const = 0;

  // The offline copy at once and a quiet refresh on the next turn; without one, loading until
  // fetch answers.
  state::BuildResult<T> cachedThenFetch(std::optional<T> cached);
};

template <class T>
Future<void> Refreshable<T>::refresh() {
  auto self = this->template self<Refreshable<T>>();
  auto loading = self->fetch();
  Settled<T> loaded = co_await settled(loading);
  if (loaded.error) {
    if (self->isLive() && !self->current()) self->setError(loaded.error);
    std::rethrow_exception(loaded.error);
  }
  if (self->isLive()) self->setData(std::move(*loaded.value));
}

template <class T>
void Refreshable<T>::refreshQuietly() {
  if (!this->isLive()) return;
  auto refreshing = refresh();
  refreshing
      .onError([name = typeName()](std::exception_ptr error) { logRefreshFailure(name, error); })
      .detach();
}

template <class T>
state::BuildResult<T> Refreshable<T>::cachedThenFetch(std::optional<T> cached) {
  if (!cached) return fetch();
  std::weak_ptr<Refreshable<T>> weak = this->template self<Refreshable<T>>();
  runLater([weak] {
    if (auto self = weak.lock()) self->refreshQuietly();
  });
  return std::move(*cached);
}

}  // namespace qp
