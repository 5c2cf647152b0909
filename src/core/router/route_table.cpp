/*
 * Turns the set of page functions into the router's configuration and builds the router that
 * follows the session. Table wraps each page function so that it receives the scope, and leaves
 * out routes whose page is not given. The list and search pages go inside the shell, the login,
 * message, outbox, compose and settings pages outside it. The redirect asks on each call whether a
 * user is signed in; buildRouter answers from a shared flag that its session listener updates
 * before it refreshes the router.
 */
#include "core/router/route_table.h"

#include "core/providers/local_state.h"
#include "core/providers/session_providers.h"

#include <QVBoxLayout>

namespace qp {

namespace {

using nav::RouteDef;
using nav::RouteState;
using nav::Transition;

// Holds the list pages while the real shell has not been given.
class PlainShell final : public nav::ShellWidget {
 public:
  PlainShell() {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
  }
  void setContent(QWidget* page) override {
    // A null page is ignored, so the layout stays as it is.
    if (page) layout_->addWidget(page);
  }
  void setLocation(const QUrl&) override {}

 private:
  QVBoxLayout* layout_;
};

using Build = std::function<QWidget*(const RouteState&)>;

// The pages are made in the router's scope.
class Table {
 public:
  // The pages are held by reference, so they must outlive the table. The functions it hands out
  // copy what they need and keep only the scope's address, so they may outlive the table but not
  // the scope.
  Table(const RoutePages& pages, state::Scope& scope) : pages_(pages), scope_(&scope) {}

  std::vector<RouteDef> shellRoutes() const;
  std::vector<RouteDef> outsideRoutes() const;
  std::function<nav::ShellWidget*()> shell() const;

 private:
  // A missing page gives an empty function, which addIf takes as the sign to leave the route out.
  // Wrapping it regardless would make a route that throws when it is opened.
  Build bind(const RoutePages::Page& page) const {
    if (!page) return {};
    return [page, scope = scope_](const RouteState& state) { return page(*scope, state); };
  }
  std::vector<RouteDef> accountRoutes() const;
  std::vector<RouteDef> settingsRoutes() const;

  const RoutePages& pages_;
  state::Scope* scope_;
};

// Without a page the children are dropped too: when the accounts page is missing, its "add" and
// ":id" routes do not exist either.
void addIf(std::vector<RouteDef>& routes, const QString& path, const Build& page,
           std::vector<RouteDef> children = {}, Transition transition = Transition::Standard) {
  if (!page) return;
  routes.push_back(RouteDef{path, page, transition, std::move(children)});
}

std::function<nav::ShellWidget*()> Table::shell() const {
  // Each call makes a new shell, and the caller takes the widget over.
  if (!pages_.shell) return [] { return new PlainShell; };
  return [shell = pages_.shell, scope = scope_] { return shell(*scope); };
}

std::vector<RouteDef> Table::shellRoutes() const {
  const RoutePages& pages = pages_;
  std::vector<RouteDef> routes;
  if (pages.list) {
    // One function serves the three list paths; the query worked out from the route state tells
    // the page what to list.
    const Build page = [list = pages.list, scope = scope_](const RouteState& state) {
      return list(*scope, state, queryForListRoute(state));
    };
    for (const char16_t* path : {u"/view/:view", u"/tag/:tagId", u"/account/:accountId"}) {
      routes.push_back(RouteDef{QString::fromUtf16(path), page, Transition::None});
    }
  }
  addIf(routes, QStringLiteral("/search"), bind(pages.search), {}, Transition::None);
  return routes;
}

std::vector<RouteDef> Table::accountRoutes() const {
  std::vector<RouteDef> routes;
  // "add" before ":id", so an account can never be opened in place of the form.
  addIf(routes, QStringLiteral("add"), bind(pages_.addAccount));
  addIf(routes, QStringLiteral(":id"), bind(pages_.editAccount));
  return routes;
}

std::vector<RouteDef> Table::settingsRoutes() const {
  std::vector<RouteDef> routes;
  addIf(routes, QStringLiteral("accounts"), bind(pages_.accounts), accountRoutes());
  addIf(routes, QStringLiteral("tags"), bind(pages_.tagManager));
  std::vector<RouteDef> ruleRoutes;
  addIf(ruleRoutes, QStringLiteral("edit"), bind(pages_.ruleEditor));
  addIf(routes, QStringLiteral("rules"), bind(pages_.rules), std::move(ruleRoutes));
  addIf(routes, QStringLiteral("devices"), bind(pages_.devices));
  return routes;
}

std::vector<RouteDef> Table::outsideRoutes() const {
  std::vector<RouteDef> routes;
  addIf(routes, QStringLiteral("/message/:id"), bind(pages_.message));
  addIf(routes, Routes::outbox, bind(pages_.outbox));
  if (pages_.compose) {
    addIf(routes, Routes::compose,
          [compose = pages_.compose, scope = scope_](const RouteState& state) {
            return compose(*scope, composeArgsOf(state));
          });
  }
  // A settings route without a page of its own is only the prefix of its children.
  auto settings = settingsRoutes();
  // With a tag page but no settings page, this adds a settings route with an empty page and the
  // child "tags". With neither a page nor children, no route is added.
  if (pages_.settings || !settings.empty())
    routes.push_back(RouteDef{Routes::settings, bind(pages_.settings), Transition::Standard,
                              std::move(settings)});
  return routes;
}

}  // namespace

// Signed in, the login page and "/" lead to the inbox and other targets stand. Signed out, any
// target but the login page leads there; the login page itself must stand, or the redirect would
// point at itself.
std::optional<QString> sessionRedirect(bool signedIn, const RouteState& target) {
  const bool atLogin = target.matchedPath == Routes::login;
  if (signedIn)
    return atLogin || target.matchedPath == u"/" ? std::optional(Routes::inbox) : std::nullopt;
  return atLogin ? std::nullopt : std::optional(Routes::login);
}

nav::RouterConfig routeTable(const RoutePages& pages, state::Scope& scope, QString initialLocation,
                             std::function<bool()> signedIn) {
  // Local on purpose: the functions in the configuration hold no reference to it and stay usable
  // after the return.
  const Table table(pages, scope);
  nav::RouterConfig config;
  config.initialLocation = std::move(initialLocation);
  if (pages.login) {
    config.routes.emplace_back(RouteDef{
        Routes::login,
        [login = pages.login, s = &scope](const RouteState& state) { return login(*s, state); }});
  }
  config.routes.emplace_back(nav::ShellDef{table.shell(), table.shellRoutes()});
  for (auto& route : table.outsideRoutes()) config.routes.emplace_back(std::move(route));
  // The function is kept, not its answer, so a later sign-in or sign-out counts at the next
  // redirect.
  config.redirect = [signedIn = std::move(signedIn)](const RouteState& target) {
    return sessionRedirect(signedIn(), target);
  };
  return config;
}

std::shared_ptr<nav::Router> buildRouter(state::Ref& ref) {
  auto pages = ref.read(routePagesProvider);
  // Shared by the redirect and the session listener, so both see one value after this function has
  // returned. The session is read once here and followed by the listener, so a change refreshes
  // the existing router instead of building another.
  auto signedIn = std::make_shared<bool>(ref.read(sessionProvider).isLoggedIn());
  // The remembered place may need a signed-in user; the redirect covers that case by leading to
  // the login page.
  const auto remembered = ref.read(prefsProvider).lastLocation;
  auto config = routeTable(*pages, ref.scope(), remembered.value_or(Routes::inbox),
                           [signedIn] { return *signedIn; });
  auto router = std::shared_ptr<nav::Router>(new nav::Router(std::move(config), nullptr),
                                             [](nav::Router* r) { delete r; });
  // Held weakly, so the listener does not keep the router alive once its owners have let it go.
  std::weak_ptr<nav::Router> weak = router;
  ref.listen(sessionProvider, [signedIn, weak](const SessionState& next) {
    *signedIn = next.isLoggedIn();
    // Comes after the flag is set, so a redirect asked for during the refresh sees the new session
    // state.
    if (auto live = weak.lock()) live->refresh();
  });
  return router;
}

}  // namespace qp
