// Reading mail as a user does: the whole window against the fake server, a conversation in the
// reading pane of three panes and on the message page of a narrow window.
#include "core/widgets/components.h"
#include "features/compose/compose_screen.h"
#include "features/compose/recipient_field.h"
#include "features/message/message_action_bar.h"
#include "features/message/body/message_body.h"
#include "features/message/message_header.h"
#include "features/message/message_view.h"
#include "features/message/thread_entry.h"
#include "helpers/hit_counter.h"
#include "shell_fixture.h"

#include <QDateTime>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp {
namespace {

using test::Json;

// Counts back from the present moment in UTC, so the ages of the messages hold on whatever day the
// tests run. Each call reads the clock again: two calls with the same hours can differ by a few
// milliseconds, but never enough to swap messages whose ages are whole hours apart.
std::string hoursAgo(int hours) {
  return QDateTime::currentDateTimeUtc()
      .addSecs(-qint64(hours) * 3600)
      .toString(Qt::ISODateWithMs)
      .toStdString();
}

const Json kGrace = {{"name", "Grace Hopper"}, {"email", "grace@navy.example"}};
// Ada is the user in these tests. Messages from her address are shown as "Me" in the collapsed
// rows, and mail addressed to her alone leaves nobody for the Cc row of a reply.
const Json kAda = {{"name", "Ada Lovelace"}, {"email", "ada@home.example"}};

// Builds a stored message whose snippet and body carry its id, so that the parts of one
// conversation can be told apart. The age is in hours. The thread count is a fixed 5 for
// "thr_plans" and 1 for other threads, not counted from the store: adding or removing a plan
// message means changing it here too. The sender must have a string under "name", since the body
// is signed with it.
Json mail(const char* id, const char* thread, int age, const char* location, bool read,
          const Json& from, const Json& to) {
  return test::FakeStore::messageJson(
      QString::fromLatin1(id), {{"accountId", "acc_home"},
                                {"threadId", thread},
                                {"subject", "Re: Plans for the quarter"},
                                {"snippet", std::string("Where we stand, part ") + id},
                                {"bodyText", std::string("Hi,\n\nwhere we stand, part ") + id +
                                                 ".\n\n" + from["name"].get<std::string>()},
                                {"from", from},
                                {"to", Json::array({to})},
                                {"date", hoursAgo(age)},
                                {"receivedAt", hoursAgo(age)},
                                {"location", location},
                                {"isRead", read},
                                {"threadCount", std::string(thread) == "thr_plans" ? 5 : 1}});
}

// The inbox: "lunch" (read), then "plan5", the unread newest of a conversation of five whose
// older messages lie in the archive and in sent mail, then "invoice" (unread).
class MessageWindowTest : public test::ShellFixture {
 protected:
  // Ages of 1, 2 and 30 hours give the inbox its order of lunch, plan5, invoice, which openInbox()
  // checks. The order of the stored array matters as well: the screenshots test reaches plan4 and
  // plan5 by their positions 3 and 4.
  void SetUp() override {
    ShellFixture::SetUp();
    Json lunch = mail("lunch", "thr_lunch", 1, "inbox", true,
                      {{"name", "Alan Turing"}, {"email", "alan@bletchley.example"}}, kAda);
    lunch["subject"] = "Lunch on Thursday?";
    lunch["snippet"] = "Shall we try the new place by the station?";
    Json invoice = mail("invoice", "thr_invoice", 30, "inbox", false,
                        {{"name", "Billing Team"}, {"email", "billing@shop.example"}}, kAda);
    invoice["subject"] = "Your invoice #1042";
    invoice["snippet"] = "Your invoice for December is ready.";
    // The failed send of the sample data would lay its banner over the top of the window.
    server.store().outbox = Json::array();
    // The server answers a conversation in order of arrival, as the store holds it.
    server.store().messages = Json::array({
        mail("plan1", "thr_plans", 120, "archive", true, kGrace, kAda),
        mail("plan2", "thr_plans", 96, "sent", true, kAda, kGrace),
        mail("plan3", "thr_plans", 72, "archive", true, kGrace, kAda),
        mail("plan4", "thr_plans", 48, "sent", true, kAda, kGrace),
        mail("plan5", "thr_plans", 2, "inbox", false, kGrace, kAda),
        lunch,
        invoice,
    });
  }

  // Null when the layout has no reading pane, or when the pane holds something other than a
  // message. Tests call it afresh inside their waiting loops, because the content can change as
  // the selection moves.
  MessageView* view() { return pane() ? qobject_cast<MessageView*>(pane()->content()) : nullptr; }

  // Opens the shell at `width` with the inbox loaded, the event stream connected.
  void openInbox(int width) {
    // A failed ASSERT here returns from this helper alone; the calling test runs on with the
    // failure recorded. The exact list of ids also means that a test which adds a message to the
    // inbox can't open the window through this helper.
    startSignedIn(width);
    ASSERT_TRUE(inboxLoaded());
    ASSERT_EQ(inboxIds(), (QStringList{u"lunch"_s, u"plan5"_s, u"invoice"_s}));
    ASSERT_TRUE(events.waitForConnections(1));
  }

  // The view's list, top to bottom: "plan1" collapsed, "plan5 open", "2 more messages".
  static QStringList shape(const MessageView* v) {
    // A missing view gives an empty list, so a wait can begin before the view exists. Items that
    // are neither an entry nor a folded line are passed over.
    QStringList out;
    if (!v) return out;
    for (QWidget* item : v->items()) {
      if (auto* entry = qobject_cast<msg::ThreadEntry*>(item))
        out << entry->message().id + (entry->isOpen() ? u" open"_s : QString());
      else if (auto* folded = qobject_cast<msg::FoldedMessages*>(item))
        out << folded->chip()->text();
    }
    return out;
  }
  // Takes a function and not a pointer, so that each turn of the wait looks the view up again. On
  // a timeout it reports the shape last seen, since the caller's ASSERT_TRUE could only say that
  // the result was false.
  bool showsShape(const std::function<MessageView*()>& v, const QStringList& expected) {
    const bool shown = test::spinUntil([&] { return shape(v()) == expected; });
    if (!shown) ADD_FAILURE() << shape(v()).join(u" | "_s).toStdString();
    return shown;
  }
  bool paneShows(const QStringList& expected) {
    return showsShape([this] { return view(); }, expected);
  }
  // The open entry of the message once its whole message has loaded, or null.
  static msg::ThreadEntry* loadedEntry(const MessageView* v, const QString& id) {
    // Loading passes through several stages, and each yields null here: no view, no entry for the
    // id, an entry without content, content without a body. A non-null result can therefore be
    // used down to its body without further checks.
    msg::ThreadEntry* entry = v ? v->entry(id) : nullptr;
    return entry && entry->content() && entry->content()->body() ? entry : nullptr;
  }

  // Every id the client has marked read so far, in order.
  QStringList readsSent() const {
    // Reads the requests that reached the server, not the resulting state. Duplicates are kept, so
    // comparing with a list of one id also proves that the message was not marked twice.
    QStringList ids;
    for (const auto& request : server.requestsTo("POST", u"/messages/actions"_s)) {
      const auto body = request.json();
      if (body["action"] != "markRead") continue;
      for (const auto& id : body["ids"]) ids << QString::fromStdString(id.get<std::string>());
    }
    return ids;
  }
  bool isReadOnServer(const QString& id) {
    const Json* m = server.store().find(server.store().messages, id);
    return m && (*m)["isRead"] == true;
  }
  // Looks at the client's own list, where isReadOnServer() looks at the store. A message absent
  // from the inbox gives nullopt, so comparing with true fails both for an unread message and for
  // a missing one.
  std::optional<bool> isReadInInbox(const QString& id) {
    for (const auto& m : inbox())
      if (m.id == id) return m.isRead;
    return std::nullopt;
  }

  // Moves the fixture's timers by hand, so the tests of the read delay take no real waiting and
  // can stop one millisecond short of it.
  void advance(std::chrono::milliseconds by) { timers->advance(by); }

  // Joins the labels with a bar so that title and explanation compare as one string. The result is
  // empty while no empty state is shown, which lets a wait poll it.
  QString emptyStateTexts(QWidget* in) {
    auto* empty = in ? in->findChild<EmptyState*>() : nullptr;
    if (!empty) return {};
    QStringList texts;
    for (const auto* label : empty->findChildren<ui::TextLabel*>()) texts << label->text();
    return texts.join(u'|');
  }

  // Null without a bar, and also when the bar has no button of its own for the command, so callers
  // must check before clicking.
  msg::CommandButton* barButton(MessageActionBar* bar, MessageCommand command) {
    if (!bar) return nullptr;
    for (auto* button : bar->buttons())
      if (button->command() == command) return button;
    return nullptr;
  }
  static QStringList inlineTips(MessageActionBar* bar) {
    QStringList tips;
    if (bar)
      for (auto* button : bar->buttons()) tips << button->toolTip();
    return tips;
  }
};

// Of the five messages only plan5 is unread and opens. The first row, plan1, and the row just
// before the open one, plan4, stay visible; plan2 and plan3 between them fold into "2 more
// messages".
TEST_F(MessageWindowTest, AConversationInThePaneOpensTheNewestAndFoldsTheOlderRun) {
  openInbox(1400);
  ASSERT_EQ(shell()->currentLayout(), AppShell::Layout::threePane);
  clickRow(u"plan5"_s);
  ASSERT_EQ(selected(), u"plan5"_s);
  ASSERT_TRUE(paneShows({u"plan1"_s, u"2 more messages"_s, u"plan4"_s, u"plan5 open"_s}));
  // The pane keeps the view's own action bar above the conversation.
  ASSERT_TRUE(test::spinUntil([&] { return loadedEntry(view(), u"plan5"_s) != nullptr; }));
  EXPECT_NE(view()->actionBar(), nullptr);
  EXPECT_EQ(paneSubject(), u"Re: Plans for the quarter");
  // Collapsed rows name the user's own messages "Me", by the signed-in accounts.
  EXPECT_EQ(view()->entry(u"plan4"_s)->collapsed()->senderText(), u"Me");
  EXPECT_EQ(view()->entry(u"plan1"_s)->collapsed()->senderText(), u"Grace Hopper");
  // Opened by the user: read at once, with no time passing.
  ASSERT_TRUE(test::spinUntil([&] { return isReadOnServer(u"plan5"_s); }));
  EXPECT_EQ(readsSent(), QStringList{u"plan5"_s});
  EXPECT_EQ(isReadInInbox(u"plan5"_s), true);

  // The folded line opens the whole conversation, and collapsing never folds it again.
  auto* folded = qobject_cast<msg::FoldedMessages*>(view()->items().value(1));
  // The folded line is the second item, after plan1. An index out of range gives null as well, so
  // this one check covers both a missing item and one of another kind.
  ASSERT_NE(folded, nullptr);
  QTest::mouseClick(folded->chip(), Qt::LeftButton);
  ASSERT_TRUE(paneShows({u"plan1"_s, u"plan2"_s, u"plan3"_s, u"plan4"_s, u"plan5 open"_s}));
  QTest::mouseClick(view()->entry(u"plan5"_s)->header()->toggleArea(), Qt::LeftButton);
  ASSERT_TRUE(paneShows({u"plan1"_s, u"plan2"_s, u"plan3"_s, u"plan4"_s, u"plan5"_s}));
  // Only the messages opened load as a whole; the read older ones are not marked again.
  QTest::mouseClick(view()->entry(u"plan3"_s)->collapsed(), Qt::LeftButton);
  ASSERT_TRUE(paneShows({u"plan1"_s, u"plan2"_s, u"plan3 open"_s, u"plan4"_s, u"plan5"_s}));
  ASSERT_TRUE(test::spinUntil([&] { return loadedEntry(view(), u"plan3"_s) != nullptr; }));
  // The checks below are about requests that must not happen. Letting the network come to rest
  // first keeps a late request from slipping past them.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(server.requestsTo("GET", u"/messages/plan1"_s).size(), 0);
  EXPECT_EQ(readsSent(), QStringList{u"plan5"_s});
}

// What the user does once archiving "lunch" has moved the pane on to "plan5".
enum class Then { waits, opensItInTheList, movesOnWithinTheDelay, marksItUnread };

// One course of events after the pane has moved on. Both expectations concern plan5: the first is
// checked 1999 ms after the move, the second at 7000 ms. The label becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct AdvanceCase {
  const char* label;
  Then then;
  bool readAtOnce;  // before the delay has passed
  bool readAtEnd;   // long after it
};

// GoogleTest finds this overload by the argument's type and prints the label in its messages in
// place of the raw bytes of the struct.
void PrintTo(const AdvanceCase& c, std::ostream* os) {
  *os << c.label;
}

class MessageWindowAdvance : public MessageWindowTest,
                             public testing::WithParamInterface<AdvanceCase> {};

// Each case archives lunch, lets the pane move on to plan5 with its read still pending, does what
// the case says, and then steps the clock over the two-second mark. For "waits" no read has gone
// out at 1999 ms, and exactly one has by the end.
TEST_P(MessageWindowAdvance, ArchiveMovesThePaneOnAndTheNextIsReadOnlyAfterTheDelay) {
  const AdvanceCase& c = GetParam();
  openInbox(1400);
  clickRow(u"lunch"_s);
  msg::CommandButton* archive = nullptr;
  // The view's message id is checked along with the button, since the pane may not have turned to
  // lunch yet and a click on another message's bar would archive the wrong one.
  ASSERT_TRUE(test::spinUntil([&] {
    archive = view() && view()->messageId() == u"lunch"
                  ? barButton(view()->actionBar(), MessageCommand::archive)
                  : nullptr;
    return archive != nullptr;
  }));
  EXPECT_EQ(archive->toolTip(), u"Archive");
  QTest::mouseClick(archive, Qt::LeftButton);

  // The pane moves on to the message now at the archived one's place.
  ASSERT_TRUE(test::spinUntil([&] { return selected() == u"plan5"_s; }));
  EXPECT_EQ(scope().read(autoAdvancedMessageProvider), u"plan5"_s);
  EXPECT_EQ(pane()->shownId(), u"plan5"_s);
  ASSERT_TRUE(paneShows({u"plan1"_s, u"2 more messages"_s, u"plan4"_s, u"plan5 open"_s}));
  ASSERT_TRUE(test::spinUntil([&] { return loadedEntry(view(), u"plan5"_s) != nullptr; }));
  ASSERT_TRUE(test::spinUntil([&] {
    return isReadOnServer(u"lunch"_s) && inboxIds() == QStringList{u"plan5"_s, u"invoice"_s};
  }));
  EXPECT_EQ(sentActions().value(0), std::pair(u"archive"_s, QStringList{u"lunch"_s}));
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(view()->hasPendingRead());

  // Time a case uses up on its own. It is taken off the later step, so that every case is checked
  // at the same moment after the move.
  std::chrono::milliseconds elapsed{0};
  switch (c.then) {
    case Then::waits:
      break;
    case Then::opensItInTheList:
      // The row is selected already, so this click changes no selection; it turns the automatic
      // opening into one by the user, and the read goes out at once. The count at the end shows
      // that the delay does not send a second one.
      clickRow(u"plan5"_s);
      break;
    case Then::movesOnWithinTheDelay:
      advance(1000ms);
      elapsed += 1000ms;
      // Leaving after 1000 ms must drop the pending read of plan5 for good: the later steps pass
      // the two-second mark while invoice is shown, and plan5 has to stay unread.
      clickRow(u"invoice"_s);
      ASSERT_TRUE(test::spinUntil([&] { return pane()->shownId() == u"invoice"_s; }));
      break;
    case Then::marksItUnread: {
      advance(1000ms);
      elapsed += 1000ms;
      // A click into the message text, then "u".
      QWidget* text = loadedEntry(view(), u"plan5"_s)->content()->body();
      // A scroll area receives its mouse events on its viewport, so the click has to go there; any
      // other body takes it directly.
      auto* area = qobject_cast<QAbstractScrollArea*>(text);
      QTest::mouseClick(area ? area->viewport() : text, Qt::LeftButton, {}, QPoint(10, 10));
      // The key is pressed only once the message text has the focus, which shows that the shortcut
      // also works from inside the body.
      ASSERT_TRUE(test::spinUntil([&] { return text->hasFocus(); }));
      press(Qt::Key_U);
      // The two actions are the archive and this one. A read sent for plan5 in the meantime would
      // be a third and make the wait fail.
      ASSERT_TRUE(test::spinUntil([&] { return sentActions().size() == 2; }));
      EXPECT_EQ(sentActions()[1], std::pair(u"markUnread"_s, QStringList{u"plan5"_s}));
      break;
    }
  }
  ASSERT_TRUE(network->settle());
  // Brings the total to 1999 ms in every case: 1999 on from zero, or 999 after the 1000 already
  // spent. One millisecond less than the delay shows that the read isn't sent early.
  advance(1999ms - elapsed);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(readsSent().contains(u"plan5"_s), c.readAtOnce);

  // Crosses the two-second mark by the smallest step. The network settles before the clock moves
  // on, so that work started by the timer finishes first.
  advance(1ms);
  ASSERT_TRUE(network->settle());
  // Five more seconds would bring out a read that was only postponed, or a second one for the same
  // message.
  advance(5000ms);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(readsSent().contains(u"plan5"_s), c.readAtEnd);
  EXPECT_EQ(readsSent().count(u"plan5"_s), c.readAtEnd ? 1 : 0);
  EXPECT_EQ(isReadOnServer(u"plan5"_s), c.readAtEnd);
}

INSTANTIATE_TEST_SUITE_P(
    AutoAdvance, MessageWindowAdvance,
    testing::Values(AdvanceCase{"waits", Then::waits, false, true},
                    AdvanceCase{"opens_it_in_the_list", Then::opensItInTheList, true, true},
                    AdvanceCase{"moves_on_within_the_delay", Then::movesOnWithinTheDelay, false,
                                false},
                    AdvanceCase{"marks_it_unread", Then::marksItUnread, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MessageWindowTest, ReplyOpensComposeToTheSender) {
  openInbox(1400);
  clickRow(u"plan5"_s);
  msg::ReplyButtons* replies = nullptr;
  ASSERT_TRUE(test::spinUntil([&] {
    // The page inside the view may not be there yet, so each level is checked. The wait also asks
    // for the loaded message, so that the reply starts from the whole message and not from its row
    // in the list.
    replies = view() && view()->page() ? view()->page()->findChild<msg::ReplyButtons*>() : nullptr;
    return replies && loadedEntry(view(), u"plan5"_s);
  }));
  QPushButton* reply = replies->buttons().value(0);
  ASSERT_NE(reply, nullptr);
  ASSERT_EQ(reply->text(), u"Reply");
  QTest::mouseClick(reply, Qt::LeftButton);

  ASSERT_EQ(location(), Routes::compose);
  EXPECT_EQ(composeArgsOf(router().state()),
            (ComposeArgs{.mode = ComposeMode::reply, .messageId = u"plan5"_s}));
  auto* compose = top<ComposeScreen>();
  ASSERT_NE(compose, nullptr);
  EXPECT_TRUE(compose->isVisible());
  EXPECT_FALSE(shell()->isVisible());
  ASSERT_TRUE(test::spinUntil([&] { return compose->isLoaded(); }));
  const QList<Address> sender{Address{u"Grace Hopper"_s, u"grace@navy.example"_s}};
  // The controller holds the addresses as soon as compose has loaded; the chips on screen are
  // compared separately below, after a wait.
  EXPECT_EQ(compose->toField()->controller()->addresses(), sender);
  // The row draws its chips on a later turn.
  const auto shown = [&] {
    // Hidden chips are left out, so the comparison is with what the user can see and not with what
    // the field has created.
    QList<Address> addresses;
    for (auto* chip : compose->toField()->chips())
      if (chip->isVisible()) addresses << chip->address();
    return addresses;
  };
  ASSERT_TRUE(test::spinUntil([&] { return !shown().isEmpty(); }));
  EXPECT_EQ(shown(), sender);
  EXPECT_TRUE(compose->ccField()->controller()->addresses().isEmpty());
}

TEST_F(MessageWindowTest, AMessageDeletedForGoodOnTheServerWhileShownTurnsGone) {
  openInbox(1400);
  clickRow(u"plan5"_s);
  ASSERT_TRUE(test::spinUntil([&] { return loadedEntry(view(), u"plan5"_s) != nullptr; }));
  // Opening plan5 also marks it read. That exchange has to end before the message leaves the
  // store, or its answer could mix with the effects of the deletion.
  ASSERT_TRUE(network->settle());
  MessageView* shown = view();

  // Purged in another client: gone from the server, then the server's event.
  auto& stored = server.store().messages;
  // The store changes before the event is sent, so a client that asks again on hearing it already
  // finds the message missing.
  stored.erase(std::remove_if(stored.begin(), stored.end(),
                              [](const Json& m) { return m["id"] == "plan5"; }),
               stored.end());
  events.sendEvent({{"type", "message.deleted"}, {"data", {{"id", "plan5"}}}});
  ASSERT_TRUE(events.sync());

  ASSERT_TRUE(test::spinUntil([&] { return !emptyStateTexts(view()).isEmpty(); }));
  EXPECT_EQ(view(), shown);  // the pane keeps its place until the user moves on
  EXPECT_EQ(emptyStateTexts(view()), u"This message is gone|It was permanently deleted."_s);
  EXPECT_EQ(view()->actionBar(), nullptr);
  EXPECT_EQ(view()->entry(u"plan5"_s), nullptr);
  EXPECT_EQ(view()->findChild<ErrorView*>(), nullptr);  // no retry for what is gone
  EXPECT_FALSE(inboxIds().contains(u"plan5"_s));
}

TEST_F(MessageWindowTest, LoadingImagesFetchesThemOnlyThroughTheServersProxy) {
  test::HitCounter hits;
  // The original address sits in a data attribute and not in src, so showing this body gives no
  // cause to fetch it. Both addresses lead to the same counter, and only the path tells a direct
  // fetch from one through the proxy.
  const QString blocked = u"<p>This week's chart:</p><img data-zn-blocked-src=\""_s +
                          hits.url(u"/tracker.png"_s) + u"\" width=300 height=100>"_s;
  const QString proxied = u"<p>This week's chart:</p><img src=\""_s + hits.url(u"/proxy/chart"_s) +
                          u"\" width=300 height=100>"_s;
  Json news = mail("news", "thr_news", 0, "inbox", false,
                   {{"name", "Newsletter"}, {"email", "news@weekly.example"}}, kAda);
  news["subject"] = "Weekly digest";
  news["bodyHtml"] = blocked.toStdString();
  news["hasRemoteImages"] = true;
  news["remoteImagesBlocked"] = true;
  server.store().messages.push_back(news);
  // Started without openInbox(), whose list of three ids would not match now that "news" is in the
  // inbox as well.
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  clickRow(u"news"_s);

  BlockedImagesBanner* banner = nullptr;
  ASSERT_TRUE(test::spinUntil([&] {
    auto* entry = loadedEntry(view(), u"news"_s);
    banner = entry ? entry->content()->imagesBanner() : nullptr;
    return banner != nullptr;
  }));
  // Zero connections mean something only once the first load is over, so the network settles
  // before the count is read.
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(hits.connections(), 0);

  // Allowed, the server answers the body with its proxy's addresses in place of the originals.
  Json withImages = news;
  withImages["bodyHtml"] = proxied.toStdString();
  withImages["remoteImagesBlocked"] = false;
  // The new answer is put in place after the first load and before the click: earlier it would
  // have answered the blocked request, later the click could still get the blocked body.
  server.script("GET", u"/messages/news"_s, test::FakeAnswer::json(withImages));
  ASSERT_EQ(banner->loadButton()->text(), u"Load images");
  QTest::mouseClick(banner->loadButton(), Qt::LeftButton);

  ASSERT_TRUE(test::spinUntil([&] {
    auto* entry = loadedEntry(view(), u"news"_s);
    return entry && !entry->content()->imagesBanner() && !entry->content()->isLoadingImages();
  }));
  // Collects the loadImages value of each request for the message. Exactly "false" then "true"
  // proves one load with images held back and one after the click, with no further reload.
  QStringList choices;
  for (const auto& request : server.requestsTo("GET", u"/messages/news"_s))
    for (const auto& [key, value] : request.queryItems())
      if (key == u"loadImages") choices << value;
  EXPECT_EQ(choices, (QStringList{u"false"_s, u"true"_s}));
  // The image is fetched only after the new body is in place, so the banner's disappearance is not
  // yet proof of a hit.
  ASSERT_TRUE(test::spinUntil([&] { return !hits.paths().isEmpty(); }));
  ASSERT_TRUE(network->settle());
  // Comparing the whole list proves both halves: the proxy's path was asked for once, and the
  // tracker's path not at all.
  EXPECT_EQ(hits.paths(), QStringList{u"/proxy/chart"_s});
}

TEST_F(MessageWindowTest, ANarrowWindowShowsTheConversationOnItsOwnPageAndLeavesIt) {
  openInbox(600);
  ASSERT_EQ(shell()->currentLayout(), AppShell::Layout::narrow);
  // Two ways back to the inbox, tried one after the other in the same window, so the second pass
  // also shows that the page can be opened again after it was left.
  const struct {
    const char* how;
    bool escape;
  } leaves[] = {{"back button", false}, {"escape", true}};
  for (const auto& leave : leaves) {
    SCOPED_TRACE(leave.how);
    clickRow(u"plan5"_s);
    ASSERT_TRUE(test::spinUntil([&] { return location() == Routes::message(u"plan5"_s); }));
    auto* page = top<MessageScreen>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(shell()->isVisible());
    ASSERT_TRUE(showsShape([&] { return page->view(); },
                           {u"plan1"_s, u"2 more messages"_s, u"plan4"_s, u"plan5 open"_s}));
    // The commands sit in the page's bar, eight of them from 600 px on; the view has none.
    ASSERT_TRUE(test::spinUntil([&] { return inlineTips(page->actionBar()).size() == 8; }));
    EXPECT_EQ(inlineTips(page->actionBar()),
              (QStringList{u"Archive"_s, u"Delete"_s, u"Mark as unread"_s, u"Flag"_s, u"Snooze"_s,
                           u"Tags"_s, u"Pin"_s, u"Mark as spam"_s}));
    EXPECT_EQ(page->view()->actionBar(), nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return isReadOnServer(u"plan5"_s); }));
    ASSERT_TRUE(test::spinUntil([&] { return loadedEntry(page->view(), u"plan5"_s) != nullptr; }));
    if (!leave.escape) {
      // The page fades in under an opacity effect, which the grab would show half drawn.
      ASSERT_TRUE(test::spinUntil([&] { return page->graphicsEffect() == nullptr; }));
      // A fixed number of turns of the event loop, since there is no condition here to wait for:
      // the bodies get their final heights on later turns, and the picture should show those.
      for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // the bodies' heights
      shoot(u"window-message-page-600"_s);
      QTest::mouseClick(page->backButton(), Qt::LeftButton);
    } else {
      press(Qt::Key_Escape);
    }
    ASSERT_TRUE(test::spinUntil([&] { return location() == u"/view/inbox"; }));
    EXPECT_TRUE(shell()->isVisible());
    EXPECT_EQ(isReadInInbox(u"plan5"_s), true);
  }
  // Checked after both passes: the first opening marks plan5 read, and opening it again while
  // already read sends nothing.
  EXPECT_EQ(readsSent(), QStringList{u"plan5"_s});
}

// A look at a conversation in the reading pane of the whole window.
struct LookCase {
  // The label serves three times: in the test's name, in failure messages and in the picture's
  // file name. Two cases with the same label would write to the same file.
  const char* label;
  bool dark;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.label;
}

class MessageWindowScreens : public MessageWindowTest,
                             public testing::WithParamInterface<LookCase> {};

TEST_P(MessageWindowScreens, WriteTheConversationInThePane) {
  const bool dark = GetParam().dark;
  // The newest two unread, so two entries show open around the folded line.
  server.store().messages[3]["isRead"] = false;
  // Positions 3 and 4 are plan4 and plan5 as SetUp() stored them. The changes come before the
  // window opens, so the client's first load already has them.
  server.store().messages[4]["bodyHtml"] =
      "<p>Hi Ada,</p><p>here are the <b>plans</b> for the next quarter, with the "
      "<a href=\"https://example.org/plan\">full document</a>.</p>"
      "<blockquote>Earlier: can you send the plans?</blockquote><p>Grace</p>";
  server.store().messages[4]["cc"] =
      Json::array({{{"name", "Alan Turing"}, {"email", "alan@bletchley.example"}}});
  server.store().messages[4]["isFlagged"] = true;
  // Set before the application starts, so that it comes up in this theme; the check further down
  // confirms that it took it over.
  systemTheme.setDark(dark);
  openInbox(1400);
  clickRow(u"plan5"_s);
  // With plan4 unread too, the open part begins one message earlier. plan1 and plan3 stay as the
  // rows at either end, which leaves only plan2 to fold, and the line uses the singular.
  ASSERT_TRUE(
      paneShows({u"plan1"_s, u"1 more message"_s, u"plan3"_s, u"plan4 open"_s, u"plan5 open"_s}));
  ASSERT_TRUE(test::spinUntil(
      [&] { return loadedEntry(view(), u"plan4"_s) && loadedEntry(view(), u"plan5"_s); }));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(ui::activeTheme().isDark(), dark);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();  // the bodies' heights
  shoot(u"window-conversation-1400-"_s + QString::fromLatin1(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Themes, MessageWindowScreens,
                         testing::Values(LookCase{"light", false}, LookCase{"dark", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qp
