// Every list of the development server's sample data in the list view: rows or the empty text,
// never the error view, with a screen of each for a look.

#include "core/providers/accounts_controller.h"
#include "core/providers/tags_controller.h"
#include "features/mailbox/list_view.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "sample_data.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The parameter is the view, so each list runs as its own test with a fresh fixture.
class SampleLists : public MailboxFixture, public ::testing::WithParamInterface<MailView> {};

TEST_P(SampleLists, ShowTheirRowsOrTheirEmptyText) {
  // The data goes in before signing in, so the session's first loads find it.
  devserver::fillSampleData(server.store(), u"ada"_s, QString::fromLatin1(kPassword));
  startSignedIn();
  keep(accountsProvider);
  keep(tagsProvider);
  const MessageQuery query{.view = GetParam()};
  window->resize(900, 900);
  auto* view = new MessageListView(scope(), query, emptyListText(query), {}, nullptr, window.get());
  view->setGeometry(window->rect());
  view->show();
  // While loading there are neither rows nor a placeholder. A placeholder may be the empty text or
  // the error view, which is why its class is checked below.
  ASSERT_TRUE(spinUntil([&] {
    return view->listModel()->messageCount() > 0 || view->placeholder() != nullptr;
  }));
  // Tags load apart from the rows. Waiting for them, then running the pending events, lets the
  // screen settle before the screenshot.
  ASSERT_TRUE(spinUntil([&] { return scope().read(tagsProvider).hasData(); }));
  QCoreApplication::processEvents();
  if (view->placeholder()) {
    EXPECT_FALSE(view->placeholder()->inherits("qp::ErrorView"));
  }
  const int count = view->listModel()->messageCount();
  const QString name = QString::fromLatin1(wireName(GetParam()));
  writeScreenshot(window.get(), u"sample-list-"_s + name);
  // Only these two lists must have rows; the others may show their empty text.
  if (GetParam() == MailView::inbox || GetParam() == MailView::all) {
    EXPECT_GT(count, 0) << name.toStdString();
  }
  // The window is the parent and would delete the view later. Deleting it here ends it before the
  // fixture is torn down.
  delete view;
}

INSTANTIATE_TEST_SUITE_P(Devserver, SampleLists,
                         ::testing::Values(MailView::inbox, MailView::pinned, MailView::flagged,
                                           MailView::unread, MailView::snoozed, MailView::sent,
                                           MailView::drafts, MailView::archive, MailView::all,
                                           MailView::junk, MailView::trash),
                         [](const auto& info) { return std::string(wireName(info.param)); });

}  // namespace
}  // namespace qp::test
