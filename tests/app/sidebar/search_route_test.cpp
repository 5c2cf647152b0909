// The application's route table shows the search page for "/search" with the route's text.
#include "app/startup.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "features/mailbox/search_screen.h"
#include "platform/router/router.h"
#include "providers_fixture.h"

#include <QLineEdit>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Holds a real QStackedWidget for the router and overrides routePagesProvider with the
// application's own pages, so that going to a route builds the page that users get.
class SearchRoute : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    extraOverrides = {routePagesProvider.overrideWithValue(
        std::make_shared<const RoutePages>(applicationPages()))};
  }
  void TearDown() override {
    // The stack and the pages in it go before the base fixture tears down.
    stack.reset();
    ProvidersFixture::TearDown();
  }
  // Polls until a mounted SearchScreen is among the stack's descendants, and returns null if none
  // turns up. Each poll starts from null again.
  SearchScreen* shown() {
    SearchScreen* found = nullptr;
    spinUntil([&] {
      found = nullptr;
      for (auto* s : stack->findChildren<SearchScreen*>())
        if (nav::isMounted(s)) found = s;
      return found != nullptr;
    });
    return found;
  }

  std::unique_ptr<QStackedWidget> stack = std::make_unique<QStackedWidget>();
};

TEST_F(SearchRoute, ShowsTheSearchPageWithTheRoutesText) {
  makeScope();
  signIn();
  auto& router = *scope().read(routerProvider);
  router.attach(stack.get());
  stack->show();
  router.go(Routes::search(u"from:ada in:trash"_s));
  SearchScreen* page = shown();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->field()->text(), u"from:ada in:trash"_s);
  ASSERT_TRUE(page->resultsQuery());
  // The "in:trash" part of the text decides the view of the query.
  EXPECT_EQ(page->resultsQuery()->view, MailView::trash);

  router.go(Routes::search());  // the same page, now without a search
  // Comparing pointers shows that the widget is reused.
  EXPECT_EQ(shown(), page);
  EXPECT_FALSE(page->resultsQuery());
}

}  // namespace
}  // namespace qp::test
