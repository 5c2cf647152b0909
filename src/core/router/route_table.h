#pragma once

// The client's route table and the router holder that follows the session.
//
//   qp::state::Scope scope({qp::routePagesProvider.overrideWithValue(pages), ...});
//   auto router = scope.read(qp::routerProvider);   // one per scope, never rebuilt
//   router->attach(pageStack);

#include "core/models/message_query.h"
#include "core/providers/session_state.h"
#include "core/router/routes.h"
#include "platform/router/router.h"
#include "platform/state/state.h"

#include <functional>
#include <memory>

namespace qp {

// What each route shows. A page that is not given leaves its route (and the routes below it)
// out of the table until its screen exists; without a shell the list routes sit in a plain one.
struct RoutePages {
  using Page = std::function<QWidget*(state::Scope&, const nav::RouteState&)>;
  Page login;
  std::function<nav::ShellWidget*(state::Scope&)> shell;
  std::function<QWidget*(state::Scope&, const nav::RouteState&, const MessageQuery&)> list;
  Page search;  // reads the query parameter "q"
  Page message;
  Page outbox;
  std::function<QWidget*(state::Scope&, const ComposeArgs&)> compose;
  Page settings;
  Page accounts;
  Page addAccount;
  Page editAccount;
  Page tagManager;
  Page rules;
  Page ruleEditor;  // "/settings/rules/edit": the extra holds the Rule to edit, or nothing
  Page devices;
};

// The route table over those pages, built in `scope`, starting at `initialLocation`; the
// redirect asks `signedIn` at every navigation.
nav::RouterConfig routeTable(const RoutePages& pages, state::Scope& scope, QString initialLocation,
                             std::function<bool()> signedIn);

// Where the session sends a navigation: "/" to the inbox, a signed-out user to the sign-in
// page, a signed-in one away from it.
std::optional<QString> sessionRedirect(bool signedIn, const nav::RouteState& target);

// The pages of the route table; the entry point supplies them.
inline const state::Provider<std::shared_ptr<const RoutePages>> routePagesProvider{
    "routePagesProvider", [](state::Ref&) { return std::make_shared<const RoutePages>(); }};

std::shared_ptr<nav::Router> buildRouter(state::Ref& ref);
// The one router of the scope. It reads the session and the remembered location once and then
// follows the session itself, so a sign-in moves the user without rebuilding the router.
inline const state::Provider<std::shared_ptr<nav::Router>> routerProvider{"routerProvider",
                                                                          buildRouter};

}  // namespace qp
