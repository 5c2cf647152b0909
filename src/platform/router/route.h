#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace qp::nav {

// Where the router is: given to every page builder, the shell and the redirect.
struct RouteState {
  QString location;                // the whole location as written, query included
  QUrl uri;                        // the same as a URI
  QString matchedPath;             // the path alone ("/login"), what redirects compare
  QHash<QString, QString> params;  // path parameters, percent-decoded
  QHash<QString, QString> query;   // form-decoded
  std::any extra;                  // a value carried along, not part of the path
  QString pageKey;                 // one page per key: the path without the query
};

enum class Transition { Standard, None };

struct RouteDef {
  QString path;  // "/settings", or relative to the parent: "accounts", ":id"
  std::function<QWidget*(const RouteState&)> build;
  Transition transition = Transition::Standard;
  std::vector<RouteDef> children;  // matched in declaration order
};

// The frame around the routes of a shell route; it stays while its content changes.
class ShellWidget : public QWidget {
 public:
  using QWidget::QWidget;
  // Takes the page into the content area (the router removes the previous one).
  virtual void setContent(QWidget* page) = 0;
  virtual void setLocation(const QUrl& location) = 0;
};

struct ShellDef {
  std::function<ShellWidget*()> build;
  std::vector<RouteDef> children;  // absolute paths
};

struct RouterConfig {
  std::vector<std::variant<RouteDef, ShellDef>> routes;
  QString initialLocation = QStringLiteral("/");
  // Answers another location to go to instead, or nothing to stay.
  std::function<std::optional<QString>(const RouteState&)> redirect;
  // The page for a location that matches no route; a plain "Page not found" when unset.
  std::function<QWidget*(const RouteState&)> notFound;
};

// A page that may refuse a back navigation (the user's back key or button), for instance while
// it holds unsaved changes. The router asks canLeave(); on false it calls leaveRefused() and stays.
class LeaveGuard {
 public:
  virtual ~LeaveGuard() = default;
  virtual bool canLeave() const = 0;
  virtual void leaveRefused() {}
};

// A page that keeps itself when only the query changes (same page key): it gets the new state.
class RouteAware {
 public:
  virtual ~RouteAware() = default;
  virtual void setRouteState(const RouteState& state) = 0;
};

// False from the moment the router removes the page (before it is deleted), so a late
// continuation can tell that the page is gone.
bool isMounted(const QWidget* page);

}  // namespace qp::nav
