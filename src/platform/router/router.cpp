/*
 * Keeps a stack of pages in step with the current location. go() follows redirects, matches the
 * route and replaces the stack, while push() puts one page on top and answers a future that
 * settles when that page is removed. Pages enter the stack through addEntry() and leave it through
 * removeEntry(), which keeps the host widget, the mounted flag and the futures consistent. A shell
 * is the bottom entry, and its content page is held beside the stack in content_.
 */
#include "platform/router/router.h"

#include "platform/ui/fade.h"
#include "platform/ui/focus_keeper.h"

#include <QDebug>
#include <QLabel>

namespace qp::nav {
namespace {

constexpr int kMaxRedirects = 10;
// The standard page transition. Only what is seen changes; the stack is already in its new
// state, so nothing waits for the fade.
constexpr std::chrono::milliseconds kPageFade{200};
constexpr const char* kMountedProperty = "qpNavMounted";

bool within(const QWidget* widget, const QWidget* page) {
  return widget && page && (widget == page || page->isAncestorOf(widget));
}

// The page is flagged and hidden at once but deleted later by the event loop, so a handler of the
// page that led to its removal can still finish.
void unmount(QWidget* page) {
  if (!page) return;
  page->setProperty(kMountedProperty, false);
  page->hide();
  page->deleteLater();
}

QWidget* plainNotFound() {
  auto* label = new QLabel(QStringLiteral("Page not found"));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// A property that was not set reads as false, so a widget the router has not mounted counts as
// gone.
bool isMounted(const QWidget* page) {
  return page && page->property(kMountedProperty).toBool();
}

Router::Router(RouterConfig config, QStackedWidget* host, QObject* parent)
    : QObject(parent), config_(std::move(config)), host_(host) {
  // Nobody can have connected to this router yet, so the first locationChanged goes unheard;
  // callers read location() instead.
  go(config_.initialLocation);
}

Router::~Router() {
  clear(false);
}

RouteState Router::stateFor(const QString& location, std::any extra, const ParsedLocation& parsed,
                            const QHash<QString, QString>& params) const {
  RouteState state;
  state.location = location;
  state.uri = QUrl::fromEncoded(location.toUtf8());
  state.matchedPath = parsed.path;
  state.params = params;
  state.query = parsed.query;
  state.extra = std::move(extra);
  state.pageKey = parsed.path;
  return state;
}

// Follows redirects; answers the final state, or nothing after a loop of redirects.
std::optional<RouteState> Router::resolve(QString location, std::any extra) {
  // Ten redirects are followed at most: hops 0 to 10 examine eleven locations, and a redirect from
  // the last one gives up.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    const auto parsed = parseLocation(location);
    const auto match = matchRoute(config_, parsed.segments, parsed.rawSegments);
    // The redirect is asked about unknown paths too, then with empty params.
    auto state =
        stateFor(location, extra, parsed, match ? match->params : QHash<QString, QString>{});
    const auto next = config_.redirect ? config_.redirect(state) : std::nullopt;
    if (!next || *next == location) return state;
    location = *next;
    // The extra was meant for the location first asked for, so the redirect's target starts
    // without it.
    extra.reset();
  }
  qWarning().noquote() << QStringLiteral("Quillpost router: redirect loop at %1").arg(location);
  return std::nullopt;
}

void Router::go(const QString& location, std::any extra) {
  auto state = resolve(location, std::move(extra));
  if (!state) return;
  const auto parsed = parseLocation(state->location);
  // The match holds pointers into config_.routes, so the table must not change while a match is in
  // use.
  const auto match = matchRoute(config_, parsed.segments, parsed.rawSegments);
  if (!match) {
    showNotFound(*state);
  } else if (match->shell) {
    showInShell(*match, *state);
  } else {
    showOutside(*match, parsed, *state);
  }
  announce(Transition::None);
}

void Router::showInShell(const Match& match, const RouteState& state) {
  const bool reuseShell = shell_ && !stack_.empty() && stack_.front().isShell;
  // Pages pushed above a reused shell go away here, and their futures settle with an empty result.
  clear(reuseShell);
  if (!reuseShell) {
    shell_ = match.shell->build();
    content_ = nullptr;
    contentKey_.clear();
    addEntry(
        {.state = state, .page = shell_.data(), .isShell = true, .transition = Transition::None});
  }
  // A reused shell's entry still holds the previous state, and location(), state() and refresh()
  // read it from there.
  stack_.front().state = state;
  // From "/view/inbox?q=a" to "/view/inbox?q=b" the key stays "/view/inbox", so the page is kept
  // with its contents.
  if (content_ && contentKey_ == state.pageKey) {
    if (auto* aware = dynamic_cast<RouteAware*>(content_.data())) aware->setRouteState(state);
  } else {
    QPointer<QWidget> old = content_;
    // Inside a shell just the leaf gets a page; builders of its parent definitions are not called.
    content_ = match.leaf().build(state);
    content_->setProperty(kMountedProperty, true);
    contentKey_ = state.pageKey;
    shell_->setContent(content_);
    unmount(old);
  }
  shell_->setLocation(state.uri);
}

void Router::showOutside(const Match& match, const ParsedLocation& parsed,
                         const RouteState& state) {
  clear(false);
  // A nested page stands on its parents' pages, as its path implies.
  for (std::size_t i = 0; i < match.chain.size(); ++i) {
    const auto* def = match.chain[i];
    if (!def->build) continue;
    const bool leaf = i + 1 == match.chain.size();
    // For "/settings/accounts?x=1" the parent's entry gets the location "/settings", without query
    // or extra but with the params of the whole match.
    auto entryState =
        leaf ? state
             : stateFor(match.chainPaths[i], {}, parseLocation(match.chainPaths[i]), state.params);
    auto* page = def->build(entryState);
    addEntry({.state = entryState, .page = page, .transition = def->transition});
  }
  Q_UNUSED(parsed);
}

void Router::showNotFound(const RouteState& state) {
  clear(false);
  auto* page = config_.notFound ? config_.notFound(state) : plainNotFound();
  addEntry({.state = state, .page = page, .transition = Transition::None});
}

Future<std::any> Router::push(const QString& location, std::any extra) {
  auto state = resolve(location, extra);
  // The future is already settled, so a caller waiting for the page to close is not left hanging.
  if (!state) return ready(std::any());
  const auto parsed = parseLocation(state->location);
  const auto match = matchRoute(config_, parsed.segments, parsed.rawSegments);
  // A redirect elsewhere, a shell route or an unknown path replace the location instead.
  if (state->location != location || !match || match->shell) {
    go(state->location, std::move(state->extra));
    return ready(std::any());
  }
  Promise<std::any> closed;
  // The window's own focus widget: another window may be the active one meanwhile.
  QWidget* focus = host_ ? host_->window()->focusWidget() : nullptr;
  // This is recorded before addEntry() makes the new page current, which would move the focus. A
  // focus outside the page below is not remembered.
  QPointer<QWidget> focusBelow =
      !stack_.empty() && within(focus, stack_.back().page) ? focus : nullptr;
  QPointer<ui::FocusKeeper> keeperBelow = focusBelow ? ui::FocusKeeper::of(focusBelow) : nullptr;
  auto* page = match->leaf().build(*state);
  addEntry({.state = *state,
            .page = page,
            .closed = closed,
            .transition = match->leaf().transition,
            .focusBelow = focusBelow,
            .keeperBelow = keeperBelow});
  announce(match->leaf().transition);
  // removeEntry() settles it, whether pop() closes the page or a later go() clears the stack.
  return closed.future();
}

void Router::pop(std::any result) {
  if (!canPop()) return;
  const auto transition = stack_.back().transition;
  if (transition == Transition::Standard) ui::crossFade(host_, kPageFade);
  // The entry leaves the stack before its promise settles, so whoever receives the result finds
  // the router already without this page.
  auto entry = std::move(stack_.back());
  stack_.pop_back();
  removeEntry(entry, std::move(result));
  if (!stack_.empty() && stack_.back().page && host_) {
    QWidget* below = stack_.back().page;
    host_->setCurrentWidget(below);
    QWidget* back = entry.focusBelow;
    // The check comes after setCurrentWidget() because a control on a page that is not shown
    // counts as invisible.
    if (back && within(back, below) && back->isVisible() && back->isEnabled()) {
      back->setFocus(Qt::OtherFocusReason);
    } else {
      if (below->isVisible() && !within(host_->window()->focusWidget(), below))
        below->setFocus(Qt::OtherFocusReason);  // it waits on the page, not on what lies beside
      // Gone while this page was on top (the card of a removed account or rule): its part
      // hands the focus to the card after it, as it would have had it been shown.
      ui::FocusKeeper* keeper = entry.keeperBelow;
      // The keeper steps in just when the focus rests on the page itself, so a control inside it
      // that already has the focus keeps it.
      if (keeper && host_->window()->focusWidget() == below && within(keeper->area(), below))
        keeper->resume();
    }
  }
  Q_EMIT locationChanged(location());
}

void Router::attach(QStackedWidget* host) {
  host_ = host;
  if (!host_) return;
  for (const auto& entry : stack_)
    if (entry.page) host_->addWidget(entry.page);
  // A QStackedWidget shows the first page added to it, which is the bottom of the stack, so the
  // top one must be chosen explicitly.
  if (!stack_.empty() && stack_.back().page) host_->setCurrentWidget(stack_.back().page);
}

bool Router::maybePop() {
  auto* top = topPage();
  // The guard is asked before canPop(), so even a lone page can refuse. pop() itself does not ask,
  // which lets a page close itself after saving.
  if (auto* guard = dynamic_cast<LeaveGuard*>(top); guard && !guard->canLeave()) {
    guard->leaveRefused();
    return false;
  }
  if (!canPop()) return false;
  pop();
  return true;
}

bool Router::canPop() const {
  return stack_.size() > 1;
}

QUrl Router::location() const {
  return stack_.empty() ? QUrl() : stack_.back().state.uri;
}

// The reference points into the stack and is good until the stack next changes; copy the state to
// keep it longer.
const RouteState& Router::state() const {
  static const RouteState none;
  return stack_.empty() ? none : stack_.back().state;
}

QWidget* Router::topPage() const {
  if (stack_.empty()) return nullptr;
  if (stack_.back().isShell) return content_;
  return stack_.back().page;
}

void Router::refresh() {
  if (stack_.empty() || !config_.redirect) return;
  const auto next = config_.redirect(stack_.back().state);
  // Going elsewhere replaces the stack, pushed pages included; when the redirect has no objection,
  // everything stays as it is.
  if (next && *next != stack_.back().state.location) go(*next);
}

void Router::addEntry(Entry entry) {
  if (entry.page) {
    entry.page->setProperty(kMountedProperty, true);
    if (host_) {
      host_->addWidget(entry.page);
      host_->setCurrentWidget(entry.page);
    }
  }
  stack_.push_back(std::move(entry));
}

void Router::removeEntry(Entry& entry, std::any result) {
  // The content page has no entry of its own, so it has to go together with its shell.
  if (entry.isShell) {
    unmount(content_);
    content_ = nullptr;
    contentKey_.clear();
    shell_ = nullptr;
  }
  // removeWidget() takes the page out of the host without deleting it; unmount() sees to that.
  if (entry.page && host_) host_->removeWidget(entry.page);
  unmount(entry.page);
  // Settling comes last, so isMounted() already answers false for the page when the result
  // arrives.
  if (entry.closed) entry.closed->resolve(std::move(result));
}

// Removes every entry, or every one above the shell.
void Router::clear(bool keepShell) {
  const std::size_t keep = keepShell && !stack_.empty() && stack_.front().isShell ? 1 : 0;
  while (stack_.size() > keep) {
    auto entry = std::move(stack_.back());
    stack_.pop_back();
    removeEntry(entry, {});
  }
  if (!stack_.empty() && stack_.back().page && host_) host_->setCurrentWidget(stack_.back().page);
}

void Router::announce(Transition transition) {
  if (transition == Transition::Standard && !stack_.empty())
    ui::fadeIn(stack_.back().page, kPageFade);
  // The signal follows the stack change, so a slot that calls location() or topPage() sees the new
  // state.
  Q_EMIT locationChanged(location());
}

}  // namespace qp::nav
