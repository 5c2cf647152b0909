/*
 * Checks where opening a message or a draft leads: the reading pane, the message page or the
 * compose page. Blank widgets stand for the pages, so the tests judge by the selected message, the
 * router's location and the recorded compose arguments. The width of the window decides between
 * pane and page.
 */
#include "core/router/route_table.h"
#include "core/providers/kept_message.h"
#include "mailbox_fixture.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// Opening from a window of the given width, with stand-ins for the message and compose pages.
class Opening : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    RoutePages pages;
    pages.message = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
    // Captures the fixture to record the arguments of each compose page built, in order; the
    // fixture must outlive the router's use of this function.
    pages.compose = [this](state::Scope&, const ComposeArgs& args) {
      composed.append(args);
      return new QWidget;
    };
    // Set before signing in, ahead of the first read of the router.
    extraOverrides = {
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
    seedMessages(2);
    server.store().messages.push_back(messageAt(u"draft"_s, 5, {{"location", "drafts"}}));
    startSignedIn();
    // The view of all mail is loaded because the draft is not in the inbox, and message() can only
    // find what this list holds.
    loadedList(MessageQuery{.view = MailView::all});
  }
  MessageSummary message(const QString& id) {
    // The id must be in the loaded list: first() may not be called on an empty one.
    return messagesOf(MessageQuery{.view = MailView::all}, {id}).first();
  }
  QString location() { return scope().read(routerProvider)->location().toString(); }

  QList<ComposeArgs> composed;
};

TEST_F(Opening, ThreePanesShowTheMessageInTheReadingPane) {
  // Marks another message as reached by auto-advance, so that opening m000 by hand can be seen to
  // clear the mark.
  scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m001"_s);
  const QString before = location();
  qp::openMessage(context(), message(u"m000"_s));
  EXPECT_EQ(openMessage(), u"m000"_s);
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), std::nullopt);
  EXPECT_EQ(location(), before);
  // The last argument asks for the page even though the window has room for three panes.
  qp::openMessage(context(), message(u"m001"_s), true);
  EXPECT_EQ(location(), u"/message/m001"_s);
}

TEST_F(Opening, NarrowWindowsPushTheMessagePage) {
  // At this width there is no reading pane, so the message is both selected and routed to.
  window->resize(900, 700);
  qp::openMessage(context(), message(u"m001"_s));
  EXPECT_EQ(openMessage(), u"m001"_s);
  EXPECT_EQ(location(), u"/message/m001"_s);
}

TEST_F(Opening, DraftOpensInComposeAndRepliesCarryTheirMode) {
  qp::openMessage(context(), message(u"draft"_s));
  EXPECT_EQ(openMessage(), std::nullopt);  // a draft is not read in the pane
  qp::openCompose(context(), ComposeMode::replyAll, u"m000"_s);
  // Fatal, because the lines below index the list.
  ASSERT_EQ(composed.size(), 2);
  EXPECT_EQ(composed[0], (ComposeArgs{.mode = ComposeMode::editDraft, .messageId = u"draft"_s}));
  EXPECT_EQ(composed[1], (ComposeArgs{.mode = ComposeMode::replyAll, .messageId = u"m000"_s}));
}

}  // namespace
}  // namespace qp::test
