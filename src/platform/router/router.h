#pragma once

// Navigation between the client's pages.
//
//   qp::nav::RouterConfig config;
//   config.routes.push_back(qp::nav::RouteDef{u"/login"_s, [](auto&) { return new LoginScreen; }});
//   config.routes.push_back(qp::nav::ShellDef{[] { return new AppShell; },
//       {{u"/view/:view"_s, buildList, qp::nav::Transition::None}}});
//   config.redirect = [](const qp::nav::RouteState& s) -> std::optional<QString> { ... };
//   auto* router = new qp::nav::Router(std::move(config), pageStack, parent);
//   router->go(u"/view/inbox"_s);                         // replaces the location
//   auto closed = router->push(u"/compose"_s, args);      // page on top; settles when it pops
//   router->pop(result);

#include "platform/async/future.h"
#include "platform/router/location.h"
#include "platform/router/matcher.h"
#include "platform/router/route.h"

#include <QObject>
#include <QPointer>
#include <QStackedWidget>

#include <any>
#include <optional>
#include <vector>

namespace qp::ui {
class FocusKeeper;
}

namespace qp::nav {

class Router final : public QObject {
  Q_OBJECT
 public:
  // Goes to the initial location at once; `host` shows the top page. Without a host the pages
  // wait, hidden, until attach() gives one (the router may exist before the main window).
  Router(RouterConfig config, QStackedWidget* host, QObject* parent = nullptr);
  ~Router() override;

  void go(const QString& location, std::any extra = {});
  // Settles with the result given to pop(), or with nothing when the page goes another way.
  Future<std::any> push(const QString& location, std::any extra = {});
  // The page below takes the focus back where it was when this page was pushed (hiding the top
  // page would hand it down the window's Tab order: a banner's button, the app bar's Back).
  void pop(std::any result = {});
  // The user's back action: asks the top page first; answers whether a page was popped.
  bool maybePop();
  bool canPop() const;

  QUrl location() const;
  const RouteState& state() const;
  // Runs the redirect again for the top location (the session changed).
  void refresh();

  void attach(QStackedWidget* host);

  ShellWidget* shell() const { return shell_; }
  QWidget* topPage() const;

 Q_SIGNALS:
  void locationChanged(const QUrl& location);

 private:
  struct Entry {
    RouteState state;
    QPointer<QWidget> page;
    std::optional<Promise<std::any>> closed;
    bool isShell = false;
    Transition transition = Transition::Standard;
    // The control of the page below that had the focus when this page was pushed, and the
    // keeper of the part it stood in, which finds its heir when it went meanwhile.
    QPointer<QWidget> focusBelow;
    QPointer<ui::FocusKeeper> keeperBelow;
  };

  std::optional<RouteState> resolve(QString location, std::any extra);
  RouteState stateFor(const QString& location, std::any extra, const ParsedLocation& parsed,
                      const QHash<QString, QString>& params) const;
  void showInShell(const Match& match, const RouteState& state);
  void showOutside(const Match& match, const ParsedLocation& parsed, const RouteState& state);
  void showNotFound(const RouteState& state);
  void addEntry(Entry entry);
  void removeEntry(Entry& entry, std::any result);
  void clear(bool keepShell);
  void announce(Transition transition);

  RouterConfig config_;
  QPointer<QStackedWidget> host_;
  std::vector<Entry> stack_;
  QPointer<ShellWidget> shell_;
  QPointer<QWidget> content_;
  QString contentKey_;
};

}  // namespace qp::nav
