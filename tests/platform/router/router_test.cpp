/*
 * Drives a Router through go, push, pop, maybePop, refresh and attach, and looks at the real Qt
 * widgets it puts into a QStackedWidget. The fixture's route table builds a Page or TestShell that
 * records what the router tells it, and its redirect reads the shared session flag on each
 * decision, so tests change the flag and then navigate or refresh. Replaced pages leave the
 * display at once but are deleted later, and so tests call runLoop before they look at deletions
 * or at the results of pushed pages.
 */
#include "platform/router/router.h"

#include "platform/async/fake_timer_service.h"

#include "helpers/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace qp::nav {
namespace {

void runLoop() {
  // Queued work goes first, since it may itself schedule deletions. Those are then sent by event
  // type, because Qt holds deferred deletes back from ordinary processing outside a running event
  // loop.
  FakeTimerService::runQueued();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TestShell final : public ShellWidget {
 public:
  TestShell() : layout_(new QVBoxLayout(this)), header_(new QLabel(this)) {
    header_->setTextFormat(Qt::PlainText);
    layout_->addWidget(header_);
  }
  // Adding the page to the layout also makes the shell its parent. The old page is not taken out
  // here; that is left to the router.
  void setContent(QWidget* page) override { layout_->addWidget(page); }
  void setLocation(const QUrl& location) override {
    header_->setText(u"Shell at "_s + location.toString());
    locations.push_back(location);
  }
  // Keeps each location received, so a test can also see the one before the last, which the header
  // no longer shows.
  std::vector<QUrl> locations;

 private:
  QVBoxLayout* layout_;
  QLabel* header_;
};

class Page : public QLabel, public RouteAware, public LeaveGuard {
 public:
  explicit Page(const RouteState& s) : state(s) {
    setTextFormat(Qt::PlainText);
    setText(s.location);
  }
  // Called when the router keeps the page and only its state changes, as with a new query on
  // /search.
  void setRouteState(const RouteState& s) override {
    state = s;
    setText(s.location);
  }
  bool canLeave() const override { return !dirty; }
  void leaveRefused() override { ++refusals; }
  RouteState state;
  bool dirty = false;
  int refusals = 0;
};

struct Session {
  bool signedIn = true;
};

class RouterTest : public ::testing::Test {
 protected:
  RouterConfig config(QString initial = u"/view/inbox"_s) {
    auto page = [](const RouteState& s) -> QWidget* { return new Page(s); };
    RouterConfig c;
    c.initialLocation = initial;
    c.routes.push_back(RouteDef{u"/login"_s, page});
    c.routes.push_back(ShellDef{[] { return new TestShell; },
                                {RouteDef{u"/view/:view"_s, page, Transition::None},
                                 RouteDef{u"/search"_s, page, Transition::None}}});
    c.routes.push_back(RouteDef{u"/compose"_s, page});
    c.routes.push_back(
        RouteDef{u"/settings"_s, page, Transition::Standard, {RouteDef{u"rules"_s, page}}});
    c.routes.push_back(RouteDef{u"/loop"_s, page});
    // The answer is itself put to the redirect again until it returns nullopt. Signed out,
    // /view/starred gives /login, which is then accepted. The two /loop forms keep pointing at
    // each other, /loop to /loop?again and back, so they never come to rest.
    c.redirect = [this](const RouteState& s) -> std::optional<QString> {
      if (s.matchedPath == u"/loop")
        return s.query.contains(u"again"_s) ? u"/loop"_s : u"/loop?again"_s;
      if (s.matchedPath == u"/") return u"/view/inbox"_s;
      const bool atLogin = s.matchedPath == u"/login";
      if (session.signedIn && atLogin) return u"/view/inbox"_s;
      if (!session.signedIn && !atLogin) return u"/login"_s;
      return std::nullopt;
    };
    return c;
  }
  // Null when the top page is not a Page, such as the router's own not-found label.
  Page* top() { return dynamic_cast<Page*>(router->topPage()); }

  Session session;
  QStackedWidget host;
  // Declared last and so destroyed first, while the host and the session that the redirect reads
  // still exist.
  std::unique_ptr<Router> router;
};

TEST_F(RouterTest, ShellStaysWhileItsContentSwapsAndQueryChangesKeepThePage) {
  router = std::make_unique<Router>(config(), &host);
  auto* shell = router->shell();
  ASSERT_TRUE(shell);
  // A QPointer turns null when its widget is deleted, which the end of the test uses to see that
  // the old page is gone.
  QPointer<Page> inbox = top();
  router->go(u"/view/sent"_s);
  EXPECT_EQ(router->shell(), shell);
  EXPECT_FALSE(isMounted(inbox));  // unmounted at once, deleted later
  EXPECT_EQ(top()->state.params.value(u"view"_s), u"sent"_s);

  router->go(withQuery(u"/search"_s, {{u"q"_s, u"a+b c&d"_s}}));
  QPointer<Page> search = top();
  router->go(u"/search?q=second"_s);
  EXPECT_EQ(top(), search.data());  // same page key: the page gets the new state
  EXPECT_EQ(search->state.query.value(u"q"_s), u"second"_s);
  auto& seen = static_cast<TestShell*>(shell)->locations;
  // Guards the index size() - 2 below, which would wrap round on a shorter list.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[seen.size() - 2].toString(QUrl::FullyEncoded), u"/search?q=a%2Bb+c%26d"_s);
  EXPECT_EQ(seen.back(), QUrl(u"/search?q=second"_s));
  runLoop();
  EXPECT_TRUE(inbox.isNull());
  qp::test::writeScreenshot(&host, u"router-shell-search"_s);
}

TEST_F(RouterTest, PushSettlesWithThePopResultAndTheShellStaysUnderneath) {
  router = std::make_unique<Router>(config(), &host);
  auto* shell = router->shell();
  EXPECT_FALSE(router->canPop());
  auto closed = router->push(u"/compose"_s, std::any(42));
  EXPECT_TRUE(router->canPop());
  EXPECT_EQ(std::any_cast<int>(top()->state.extra), 42);
  EXPECT_EQ(host.currentWidget(), top());
  EXPECT_EQ(router->shell(), shell);
  // The value given to pop becomes the result of the future that push returned.
  router->pop(std::any(u"sent"_s));
  runLoop();
  EXPECT_EQ(std::any_cast<QString>(closed.result()), u"sent"_s);
  EXPECT_EQ(host.currentWidget(), shell);
  EXPECT_FALSE(router->canPop());
  router->pop();  // nothing to pop: nothing happens
  EXPECT_EQ(router->shell(), shell);
}

TEST_F(RouterTest, GoClearsPushedPagesAndSettlesTheirFuturesEmpty) {
  router = std::make_unique<Router>(config(), &host);
  auto first = router->push(u"/compose"_s);
  auto second = router->push(u"/settings"_s);
  router->go(u"/view/archive"_s);
  runLoop();
  EXPECT_FALSE(router->canPop());
  // The futures settle although nobody popped the pages, but with an empty std::any, so a caller
  // can tell this from a real result.
  EXPECT_FALSE(first.result().has_value());
  EXPECT_FALSE(second.result().has_value());
  EXPECT_EQ(router->location(), QUrl(u"/view/archive"_s));
}

TEST_F(RouterTest, GoToANestedPageStacksItsParent) {
  router = std::make_unique<Router>(config(), &host);
  router->go(u"/settings/rules"_s);
  EXPECT_EQ(router->shell(), nullptr);  // the shell went with the replaced location
  // No push was made: going to the nested route placed /settings beneath its child, and popping
  // therefore leads there.
  EXPECT_TRUE(router->canPop());
  router->pop();
  EXPECT_EQ(router->location(), QUrl(u"/settings"_s));
}

TEST_F(RouterTest, RedirectsFollowTheSessionOnNavigationAndOnRefresh) {
  // Set before the router exists, because its constructor already navigates and applies the
  // redirect.
  session.signedIn = false;
  router = std::make_unique<Router>(config(u"/view/starred"_s), &host);
  EXPECT_EQ(router->state().matchedPath, u"/login"_s);
  router->go(u"/view/inbox"_s);
  EXPECT_EQ(router->state().matchedPath, u"/login"_s);

  session.signedIn = true;
  router->refresh();
  // Refresh puts the current location, /login, to the redirect again. The /view/starred asked for
  // at the start is not remembered, so the session lands on /view/inbox.
  EXPECT_EQ(router->location(), QUrl(u"/view/inbox"_s));

  auto rules = router->push(u"/settings"_s);
  session.signedIn = false;  // the session expired under a page outside the shell
  router->refresh();
  runLoop();
  EXPECT_EQ(router->state().matchedPath, u"/login"_s);
  EXPECT_FALSE(router->canPop());
  // The pushed page went with the redirect, and whoever waited for it still gets an answer.
  EXPECT_TRUE(rules.isSettled());
}

TEST_F(RouterTest, ARedirectLoopLeavesTheLocationAlone) {
  router = std::make_unique<Router>(config(), &host);
  router->go(u"/loop"_s);
  // The router gives up on a redirect that does not settle and stays at the last accepted
  // location.
  EXPECT_EQ(router->location(), QUrl(u"/view/inbox"_s));
}

TEST_F(RouterTest, APageCanRefuseTheBackActionButNotItsOwnLeave) {
  router = std::make_unique<Router>(config(), &host);
  auto closed = router->push(u"/compose"_s);
  top()->dirty = true;
  // maybePop asks the page's canLeave first. On a refusal it tells the page, keeps it and answers
  // false.
  EXPECT_FALSE(router->maybePop());
  EXPECT_EQ(top()->refusals, 1);
  EXPECT_TRUE(router->canPop());
  top()->dirty = false;
  EXPECT_TRUE(router->maybePop());
  EXPECT_FALSE(router->maybePop());  // the shell's page is the bottom
  runLoop();
  EXPECT_TRUE(closed.isSettled());
}

TEST_F(RouterTest, PagesMadeBeforeTheHostJoinItWhenAttached) {
  router = std::make_unique<Router>(config(), nullptr);
  router->push(u"/compose"_s).detach();
  QPointer<QWidget> composer = router->topPage();
  router->attach(&host);
  // The shell and the pushed page were both made without a host. Attaching moves both into the
  // stack, with the topmost one current.
  EXPECT_EQ(host.count(), 2);
  EXPECT_EQ(host.currentWidget(), composer.data());
  EXPECT_EQ(composer->parentWidget(), &host);
}

TEST_F(RouterTest, UnknownPathShowsThePlainNotFoundPage) {
  router = std::make_unique<Router>(config(u"/nowhere"_s), &host);
  auto* label = qobject_cast<QLabel*>(router->topPage());
  ASSERT_TRUE(label);
  // Page is a QLabel too, so it is the text and not the cast that tells the not-found page from a
  // routed one.
  EXPECT_EQ(label->text(), u"Page not found"_s);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

struct PopCase {
  const char* name;
  bool openerLeaves;  // the control that opened the page is gone by the time it pops
};

// RouterTest takes no parameter, so the parameter interface is added beside it instead of deriving
// from TestWithParam.
class PopFocus : public RouterTest, public testing::WithParamInterface<PopCase> {};

// A page that pops hands the focus back to the page below, never to what lies beside the pages
// (a banner's button, where the next Space would dismiss it).
TEST_P(PopFocus, GoesBackToThePageBelowNotBesideIt) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* banner = new QPushButton(u"Dismiss"_s, &window);
  // The fixture's host is not used: the pages need a neighbour in the same window that could
  // wrongly receive the focus.
  auto* pages = new QStackedWidget(&window);
  column->addWidget(banner);
  column->addWidget(pages);
  auto ownRouter = std::make_unique<Router>(config(u"/settings"_s), pages);
  QWidget* below = ownRouter->topPage();
  auto* belowLayout = new QVBoxLayout(below);
  QPointer<QPushButton> opener = new QPushButton(u"Rules"_s, below);
  belowLayout->addWidget(opener);
  window.show();
  QApplication::setActiveWindow(&window);
  // Qt reports a focus widget only within an active window, so the focus checks below depend on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  opener->setFocus(Qt::TabFocusReason);

  ownRouter->push(u"/compose"_s).detach();
  auto* field = new QPushButton(u"Send"_s, ownRouter->topPage());
  // A child added to a page that is already visible stays hidden until shown, and a hidden button
  // cannot take the focus.
  field->show();
  field->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), field);
  // The opener disappears while its page is covered, so the pop cannot give the focus back to it
  // and has to fall back to the page. Deleting it also clears the QPointer.
  if (GetParam().openerLeaves) delete opener;
  ownRouter->pop();
  runLoop();

  QWidget* focus = QApplication::focusWidget();
  EXPECT_NE(focus, banner);
  if (GetParam().openerLeaves)
    EXPECT_EQ(focus, below);  // it waits on the page until the user goes on
  else
    EXPECT_EQ(focus, opener.data());
  ownRouter.reset();
}

INSTANTIATE_TEST_SUITE_P(Openers, PopFocus,
                         testing::Values(PopCase{"stillThere", false}, PopCase{"gone", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::nav
