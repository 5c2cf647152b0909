/*
 * Keeps the graph of one scope's elements: builds them, marks them dirty when something they watch
 * changes, and disposes of unused ones. A change has two phases: collectDirty and detach first
 * gather the affected elements in a batch, then finish runs their dispose hooks and queues
 * rebuilds. Dirty elements with listeners are rebuilt by a posted flush, the others when next
 * needed. A failed build may set a timer that leads to retryNow. Once ending_ is set, inserting
 * throws and no flush, retry or dispose check is posted.
 */
#include "platform/state/scope.h"

#include "platform/async/exception_message.h"

#include <QDebug>

#include <algorithm>

namespace qp::state {

using detail::ElementBase;
using Status = detail::ElementBase::Status;

// Bounds how often one build is started over because what it watches keeps changing under it.
constexpr int kMaxBuildRestarts = 8;

namespace {

void eraseDependent(ElementBase& of, const ElementBase* dependent) {
  of.dependents.erase(dependent);
}

}  // namespace

// ---- detail entry points ----------------------------------------------------------------------

namespace detail {

void propagateChange(ElementBase& source) {
  source.scope.propagate(source);
}

void reportBuildFailure(ElementBase& element, std::exception_ptr error) {
  element.scope.buildFailed(element, error);
}

void logListenerFailure(const ElementBase& element, std::exception_ptr error) {
  qWarning().noquote() << QStringLiteral("Quillpost: a listener of %1 failed (%2)")
                              .arg(QString::fromUtf8(element.name), exceptionMessage(error));
}

// The warning is logged only if no reachable listener has an onError. `told` is set before the
// call, so a handler that throws still counts as told.
void notifyFailure(ElementBase& element, std::exception_ptr error) {
  auto keep = element.shared_from_this();
  bool told = false;
  element.listeners.forEach([&](detail::ListenerSlotBase& slot) {
    if (!slot.reachable() || !slot.onError) return;
    told = true;
    try {
      slot.onError(error);
    } catch (...) {
      logListenerFailure(element, std::current_exception());
    }
  });
  if (!told)
    qWarning().noquote() << QStringLiteral("Quillpost: rebuild of %1 failed (%2)")
                                .arg(QString::fromUtf8(element.name), exceptionMessage(error));
}

bool retryPending(const ElementBase& element) {
  return element.retryTimer.isActive();
}

const std::any* findOverride(Scope& scope, const void* id) {
  return scope.overrideFor(id);
}

// Passed on unwrapped, so a chain does not nest: if a watches b and b watches c, a failure of c
// reaches a as the error naming c.
void throwAsDependency(const char* provider, std::exception_ptr error) {
  if (isDependencyError(error)) std::rethrow_exception(error);
  throw DependencyError(QString::fromUtf8(provider), error);
}

}  // namespace detail

void throwMustBeOverridden() {
  throw ProgrammingError("Overridden in main()");
}

// ---- Subscription and Ref ---------------------------------------------------------------------

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    close();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

void Subscription::close() {
  auto slot = slot_.lock();
  slot_.reset();
  if (!slot || !slot->active) return;
  // Cleared before the removal: during a round of calls the list keeps the slot in its place, and
  // this flag marks it as closed.
  slot->active = false;
  if (slot->element) slot->element->scope.removeListener(*slot);
}

bool Subscription::isActive() const {
  auto slot = slot_.lock();
  return slot && slot->active;
}

ElementBase& Ref::self() const {
  if (!core_->element) throw ProgrammingError("a holder's ref was used after its build ended");
  return *core_->element;
}

Scope& Ref::scope() const {
  if (!core_->scope) throw ProgrammingError("the state scope has ended");
  return *core_->scope;
}

void Ref::onDispose(std::function<void()> hook) const {
  self().disposeHooks.push_back(std::move(hook));
}

// ---- Scope ------------------------------------------------------------------------------------

std::size_t Scope::KeyHash::operator()(const Key& k) const {
  // A handle without argument has hash 0, so its key hashes by address alone. The multiplication
  // spreads neighbouring argument hashes before they are mixed in.
  return std::hash<const void*>()(k.id) ^ (k.hash * 0x9e3779b97f4a7c15ULL);
}

bool Scope::KeyEq::operator()(const Key& a, const Key& b) const {
  if (a.id != b.id) return false;
  if (!a.arg || !b.arg) return a.arg == b.arg;
  return a.hash == b.hash && a.arg->equals(*b.arg);
}

Scope::Scope(std::vector<Override> overrides, RetryPolicy retry, TimerService* timers,
             QObject* parent)
    : QObject(parent), retry_(std::move(retry)), timers_(timers) {
  // If one holder is overridden twice, the later entry wins.
  for (auto& o : overrides) overrides_[o.id] = std::move(o.recipe);
  if (!timers_) {
    ownTimers_ = std::make_unique<QtTimerService>();
    timers_ = ownTimers_.get();
  }
}

Scope::~Scope() {
  ending_ = true;
  std::vector<std::shared_ptr<ElementBase>> all;
  all.reserve(elements_.size());
  // Copied out first, because dispose erases from elements_, which would upset a loop over it.
  for (auto& [key, e] : elements_) all.push_back(e);
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->seq > b->seq; });
  for (auto& e : all) dispose(*e);
}

const std::any* Scope::overrideFor(const void* id) const {
  auto it = overrides_.find(id);
  return it == overrides_.end() ? nullptr : &it->second;
}

ElementBase* Scope::find(const void* id, const detail::ArgBase* arg, std::size_t hash) const {
  auto it = elements_.find(Key{id, arg, hash});
  return it == elements_.end() ? nullptr : it->second.get();
}

ElementBase& Scope::insert(std::shared_ptr<ElementBase> element) {
  if (ending_) throw ProgrammingError("the state scope has ended");
  element->seq = nextSeq_++;
  auto& ref = *element;
  // The key points at the argument owned by the element itself, so it stays valid as long as the
  // entry. The key must not be present yet, as emplace keeps an existing entry.
  elements_.emplace(Key{ref.id, ref.arg.get(), ref.argHash}, std::move(element));
  return ref;
}

// Returns with a current build, repeating it while watched holders change under it. Meeting an
// element that is still building means a cycle. An element whose build function failed counts as
// built too, its error being stored.
void Scope::ensureBuilt(ElementBase& e) {
  if (e.building) throw ProgrammingError(std::string("holders depend on each other: ") + e.name);
  if (e.status == Status::Built) return;
  if (e.status == Status::Disposed) throw ProgrammingError("a disposed holder was read");
  const bool rebuilt = e.status == Status::Dirty;
  // Only retryNow sets retryBuild; any other rebuild starts the count of retries again at 0.
  if (!e.retryBuild) {
    e.retryCount = 0;
    e.retryTimer.cancel();
  }
  e.retryBuild = false;
  auto keep = e.shared_from_this();
  for (int attempt = 0;; ++attempt) {
    ++e.generation;
    e.ref = std::make_shared<detail::RefCore>();
    e.ref->scope = this;
    e.ref->element = &e;
    // Set before the build, because collectDirty ignores elements that are not Built and would
    // miss a change arriving meanwhile.
    e.status = Status::Built;
    e.changedWhileBuilding = false;
    e.building = true;
    try {
      e.performBuild();
    } catch (...) {
      e.building = false;
      throw;
    }
    e.building = false;
    if (!e.changedWhileBuilding) break;
    // What it watched changed under its build, which has seen the older value: start over.
    Dirtied stale;
    detach(e, stale, false);
    e.status = Status::Dirty;
    finish(stale);
    // Attempts count from 0, so the limit of 8 allows nine builds: the first and eight restarts.
    if (attempt >= kMaxBuildRestarts)
      throw ProgrammingError(std::string("a holder keeps changing what it watches while it builds: ") +
                             e.name);
    if (e.status != Status::Dirty) return;  // a dispose hook read it: built already
  }
  // Cleared only now, so that each restart of a retried build still sees it.
  e.keepPrevious = false;
  if (rebuilt && !e.listeners.empty()) e.notifyRebuilt();
}

// Links both ways, once per pair however often a build reads `to`. An empty `changed` stands for a
// full watch.
void Scope::addDependency(ElementBase& from, ElementBase& to, std::function<bool()> changed) {
  if (!from.dependencies.contains(&to)) {
    from.dependencies.push_back(&to);
    to.dependents.push_back({&from, std::move(changed)});
    return;
  }
  if (changed) return;
  // A full watch next to a selected one: every change counts.
  if (auto* d = to.dependents.find(&from)) d->changed = nullptr;
}

void Scope::propagate(ElementBase& source) {
  auto keep = source.shared_from_this();
  // All links are taken out; only those whose selection is unchanged go back. A dependent that
  // gets dirty links again in its next build.
  auto links = source.dependents.take();
  Dirtied batch;
  for (auto& link : links) {
    auto& dependent = *link.element;
    if (dependent.status != Status::Built) continue;  // a dirty one links again when rebuilt
    // A build in progress is not asked, since it may have read the older value before the change.
    if (!dependent.building && link.changed && !link.changed()) {
      source.dependents.push_back(std::move(link));
      continue;
    }
    collectDirty(dependent, batch);
  }
  finish(batch);
}

void Scope::markDirty(ElementBase& e) {
  Dirtied batch;
  collectDirty(e, batch);
  finish(batch);
}

// Marks the element before following its links, so a shared dependent is collected once: with b
// and c reading a, and d reading both, the batch becomes d, b, c, a.
void Scope::collectDirty(ElementBase& e, Dirtied& batch) {
  if (e.status != Status::Built) return;
  if (e.building) {
    // Its link is gone with this change: the build starts over once it returns.
    e.changedWhileBuilding = true;
    return;
  }
  e.status = Status::Dirty;
  auto links = e.dependents.take();
  for (auto& link : links) collectDirty(*link.element, batch);  // dependents first
  detach(e, batch);
}

// Ends the current build and unlinks it, leaving the status to the caller. Hooks and the released
// notifier go into the batch, so the hooks run only after the whole graph is marked.
void Scope::detach(ElementBase& e, Dirtied& batch, bool keepAsPrevious) {
  batch.elements.push_back(e.shared_from_this());
  e.retryTimer.cancel();
  for (auto& hook : e.disposeHooks) batch.hooks.push_back(std::move(hook));
  e.disposeHooks.clear();
  // A captured Ref may keep the core alive, so its element is cleared and its subscriptions are
  // moved out to end here.
  if (auto core = std::exchange(e.ref, nullptr)) {
    core->element = nullptr;
    auto subs = std::move(core->subscriptions);  // closed here, as this build ends
  }
  if (auto released = e.releaseBuild(keepAsPrevious)) batch.released.push_back(std::move(released));
  auto deps = e.dependencies.take();
  for (auto* dep : deps) {
    eraseDependent(*dep, &e);
    // Only posts a check, so a dependency that the next build links again in time survives.
    maybeDispose(*dep);
  }
}

void Scope::finish(Dirtied& batch) {
  // Each hook has its own try, so one that throws does not stop the rest. A hook may read holders
  // and so rebuild elements of this batch.
  for (std::size_t i = 0; i < batch.hooks.size(); ++i) {
    try {
      batch.hooks[i]();
    } catch (...) {
      qWarning().noquote() << QStringLiteral("Quillpost: a dispose step failed (%1)")
                                  .arg(exceptionMessage(std::current_exception()));
    }
  }
  for (auto& e : batch.elements) {
    if (e->status != Status::Dirty) continue;  // built again, or disposed, meanwhile
    if (!e->listeners.empty())
      scheduleFlush(*e);
    else
      maybeDispose(*e);
  }
}

// The flag on the element allows it one place in the queue, the flag on the scope one posted
// flush; several changes before the flush thus cost one rebuild.
void Scope::scheduleFlush(ElementBase& e) {
  if (ending_ || e.flushPosted) return;
  e.flushPosted = true;
  flushQueue_.push_back(e.weak_from_this());
  if (std::exchange(flushPosted_, true)) return;
  runLater(this, [this] { flush(); });
}

void Scope::flush() {
  // Queue and flag are reset before any rebuild, so an element dirtied during this loop posts a
  // new flush.
  auto queue = std::move(flushQueue_);
  flushQueue_.clear();
  flushPosted_ = false;
  for (auto& weak : queue) {
    auto e = weak.lock();
    if (!e) continue;
    e->flushPosted = false;
    // A read or an earlier rebuild in this loop may have built it already, or its last listener
    // may have gone.
    if (e->status != Status::Dirty || e->listeners.empty()) continue;
    try {
      ensureBuilt(*e);  // a failed build reaches the listeners as the failure
    } catch (...) {
      detail::notifyFailure(*e, std::current_exception());
    }
  }
}

// The policy gets the number of retries so far, 0 at the first failure and 1 after one retry, and
// answers with no pause to give up. A DependencyError sets no timer here: the holder that failed
// has its own.
void Scope::buildFailed(ElementBase& e, std::exception_ptr error) {
  if (ending_ || !retry_ || isDependencyError(error)) return;
  auto pause = retry_(e.retryCount, error);
  if (!pause) return;
  auto weak = e.weak_from_this();
  auto generation = e.generation;
  e.retryTimer = timers_->singleShot(*pause, this, [this, weak, generation] {
    auto el = weak.lock();
    // The generation grows with each build attempt, so a timer set for an earlier build does
    // nothing.
    if (!el || el->status != Status::Built || el->generation != generation) return;
    retryNow(*el);
  });
}

void Scope::retryNow(ElementBase& e) {
  ++e.retryCount;
  // Both flags are set before markDirty, whose dispose hooks may read the element and so run the
  // retry build themselves; the status check below then skips a second one.
  e.retryBuild = true;
  e.keepPrevious = true;
  auto keep = e.shared_from_this();
  markDirty(e);
  if (e.status == Status::Dirty) ensureBuilt(e);
}

// Unused means no listeners and no dependents. Both are checked again when the posted call runs,
// so an element that found a new user meanwhile stays.
void Scope::maybeDispose(ElementBase& e) {
  if (e.lifetime != Lifetime::AutoDispose || e.status == Status::Disposed || ending_) return;
  if (!e.listeners.empty() || !e.dependents.empty() || e.disposeCheckPosted) return;
  e.disposeCheckPosted = true;
  runLater(this, [this, weak = e.weak_from_this()] {
    auto el = weak.lock();
    if (!el) return;
    el->disposeCheckPosted = false;
    if (el->listeners.empty() && el->dependents.empty()) dispose(*el);
  });
}

void Scope::dispose(ElementBase& e) {
  if (e.status == Status::Disposed) return;
  // The map may hold the last other reference, and the key given to erase still points at this
  // element's argument.
  auto keep = e.shared_from_this();
  Dirtied batch;
  auto links = e.dependents.take();
  for (auto& link : links) collectDirty(*link.element, batch);
  // A dirty element was already detached when it was marked.
  if (e.status == Status::Built) detach(e, batch);
  e.status = Status::Disposed;
  e.retryTimer.cancel();
  e.listeners.drain([](detail::ListenerSlotBase& slot) {
    // With the element cleared, a later Subscription::close does not come back to this list.
    slot.active = false;
    slot.element = nullptr;
  });
  // Erased before the hooks run in finish, so a hook looking up this key no longer finds the
  // disposed element.
  elements_.erase(Key{e.id, e.arg.get(), e.argHash});
  finish(batch);
}

void Scope::removeListener(detail::ListenerSlotBase& slot) {
  auto* e = slot.element;
  // Cleared before the removal: after a round of calls, ListenerList::settle finds the removed
  // slots by their null element.
  slot.element = nullptr;
  if (!e) return;
  e->listeners.remove(slot);
  maybeDispose(*e);
}

}  // namespace qp::state
