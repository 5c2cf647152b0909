// The message view and the message page against the fake server: which messages of a
// conversation open, folding, marking read with the auto-advance delay, the view's commands,
// the gone state, loading images, and the page through the router.

#include "core/providers/accounts_controller.h"
#include "core/providers/kept_message.h"
#include "core/providers/tags_controller.h"
#include "core/providers/local_state.h"
#include "core/router/route_table.h"
#include "core/widgets/components.h"
#include "core/theme/quillpost_theme.h"
#include "features/message/message_action_bar.h"
#include "features/message/body/message_body.h"
#include "html_body_probe.h"
#include "features/message/message_header.h"
#include "features/message/message_holders.h"
#include "features/message/message_screen.h"
#include "features/message/message_view.h"
#include "features/message/thread_entry.h"
#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "helpers/hit_counter.h"
#include "message_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using C = MessageCommand;

// Drives one MessageView at a time inside the fixture's window and records what leaves it: how
// often it asked to be closed and which compose pages it opened. The usual order is
// conversation(), which seeds and signs in, then open(), then a wait on showsShape() or entry(),
// because the conversation and the whole messages arrive later than the view.
class MessageViewTest : public MessageFixture {
 protected:
  // Only the message page is the real one. Compose and list are bare widgets, so a test judges a
  // reply by the arguments in `composed` and needs no working editor.
  void SetUp() override {
    MessageFixture::SetUp();
    RoutePages pages;
    pages.compose = [this](state::Scope&, const ComposeArgs& args) {
      composed.append(args);
      return new QWidget;
    };
    pages.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
      return new QWidget;
    };
    pages.message = [](state::Scope& scope, const nav::RouteState& s) {
      return new MessageScreen(scope, s.params.value(u"id"_s));
    };
    extraOverrides.push_back(
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages)));
    // open() adds the view to this layout, and without margins the view gets the full width of the
    // window, which the tests set to choose between wide and narrow forms.
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
  }
  // The view goes before the window that is its parent; in the other order the window would delete
  // it first and this would delete it again. A test that ends the view itself must therefore leave
  // `view` null or open another.
  void TearDown() override {
    delete view;
    MessageFixture::TearDown();
  }

  // `count` messages of one conversation, m000 the newest; all read but those in `unread`.
  void conversation(int count, const QList<int>& unread = {0}) {
    // The account comes first because the messages belong to it and the "me" and account texts are
    // made from it. Every index in `unread` must be below `count`, as the store is indexed without
    // a check.
    server.store().accounts.push_back(accountJson(u"acc_1"_s, 0, u"Work"_s));
    seedMessages(count, {{"threadId", "thr_1"}, {"isRead", true}});
    // Done before the order is turned round, while index i is still message m00i: {0, 1, 4} leaves
    // m000, m001 and m004 unread. Afterwards the newest message is the last of the store.
    for (int i : unread) server.store().messages[size_t(i)]["isRead"] = false;
    // The server answers a conversation in order of arrival.
    auto& stored = server.store().messages;
    std::reverse(stored.begin(), stored.end());
    startSignedIn();
    loaded(accountsProvider);
  }

  // A view that is already open is not ended here, so a test that opens a second one deletes the
  // first. In the callback the count goes up before onClose, and nothing follows onClose, because
  // it may delete the view that is calling.
  MessageView* open(const QString& id, bool ownBar = true) {
    view = new MessageView(scope(), id, ownBar, [this] {
      ++closed;
      if (onClose) onClose();
    }, window.get());
    window->layout()->addWidget(view);
    view->show();
    return view;
  }

  // What the list shows, top to bottom: "m004" collapsed, "m000 open", "2 more messages".
  QStringList shape() const {
    // Told from the widgets themselves, so the order is that on screen. An item of neither type is
    // passed over, and the view must exist.
    QStringList out;
    for (QWidget* item : view->items()) {
      if (auto* entry = qobject_cast<msg::ThreadEntry*>(item))
        out << entry->message().id + (entry->isOpen() ? u" open"_s : QString());
      else if (auto* folded = qobject_cast<msg::FoldedMessages*>(item))
        out << folded->chip()->text();
    }
    return out;
  }
  // Waits instead of comparing once: the opened message can show before its conversation has
  // arrived, so the first shape may be a shorter one.
  bool showsShape(const QStringList& expected) {
    return spinUntil([&] { return shape() == expected; });
  }
  // Keeps one list per request, so a test can tell one action for two messages from two actions.
  // Where either is right, the test joins and sorts the ids.
  QList<QStringList> readsSent() const {
    QList<QStringList> ids;
    for (const auto& [action, sent] : sentActions())
      if (action == u"markRead") ids << sent;
    return ids;
  }
  std::shared_ptr<nav::Router> router() { return scope().read(routerProvider); }
  // A conversation of one unread message, opened by auto-advance and loaded.
  void openAutoAdvanced() {
    // The message is named as auto-advanced before the view exists; a view that opened it as an
    // ordinary selection would mark it read at once. An ASSERT leaves only this helper, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    conversation(1);
    scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m000"_s);
    open(u"m000"_s);
    ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s) != nullptr; }));
    ASSERT_TRUE(network->settle());
  }

  MessageView* view = nullptr;
  int closed = 0;
  // Runs after `closed` was counted, for a test that must act at the very moment the view asks to
  // be closed.
  std::function<void()> onClose;
  // In the order they were opened. Tests take the first out after checking it, so the next wait
  // for a non-empty list is a wait for a new page.
  QList<ComposeArgs> composed;
};

// ----- conversation -------------------------------------------------------------------------

TEST_F(MessageViewTest, AConversationOpensTheNewestAndFoldsTheOlderRun) {
  conversation(5);
  window->resize(1000, 900);
  open(u"m000"_s);
  // A run of collapsed messages keeps its first and last in sight and folds those between. Here
  // m004 to m001 are collapsed, so m003 and m002 fold into "2 more messages".
  ASSERT_TRUE(showsShape({u"m004"_s, u"2 more messages"_s, u"m001"_s, u"m000 open"_s}))
      << shape().join(u" | "_s).toStdString();
  // The open entry loads its whole message; the collapsed ones stay one line.
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s)->content() != nullptr; }));
  EXPECT_EQ(view->entry(u"m004"_s)->collapsed()->senderText(), u"Grace Hopper"_s);
  // The sender on the collapsed line comes from the conversation's summary, so no fetch of m004
  // itself is due.
  EXPECT_EQ(requestsTo("GET", "/messages/m004"), 0);

  QTest::mouseClick(qobject_cast<msg::FoldedMessages*>(view->items()[1])->chip(), Qt::LeftButton);
  ASSERT_TRUE(showsShape({u"m004"_s, u"m003"_s, u"m002"_s, u"m001"_s, u"m000 open"_s}));
  // Once unfolded, collapsing never folds again.
  QTest::mouseClick(view->entry(u"m000"_s)->header()->toggleArea(), Qt::LeftButton);
  ASSERT_TRUE(showsShape({u"m004"_s, u"m003"_s, u"m002"_s, u"m001"_s, u"m000"_s}));
  // Opening a collapsed one loads it and marks nothing read that was read already.
  QTest::mouseClick(view->entry(u"m002"_s)->collapsed(), Qt::LeftButton);
  ASSERT_TRUE(showsShape({u"m004"_s, u"m003"_s, u"m002 open"_s, u"m001"_s, u"m000"_s}));
  ASSERT_TRUE(waitForRequests("GET", "/messages/m002", 1));
  ASSERT_TRUE(network->settle());
  // One request for the whole test: m000 was unread when it opened, while m002 was read already.
  // Settling the network first gives a surplus request the time to show up.
  EXPECT_EQ(readsSent(), (QList<QStringList>{{u"m000"_s}}));
}

TEST_F(MessageViewTest, EveryUnreadMemberOpensAndIsMarkedRead) {
  conversation(6, {0, 1, 4});
  open(u"m000"_s);
  // The unread m004, m001 and m000 are open. Between them m003 and m002 form a run of two, which
  // is nothing but its first and last, so no chip appears.
  ASSERT_TRUE(showsShape({u"m005"_s, u"m004 open"_s, u"m003"_s, u"m002"_s, u"m001 open"_s,
                          u"m000 open"_s}))
      << shape().join(u" | "_s).toStdString();
  // Waiting for a first request and only then settling keeps the test from looking before marking
  // has begun. The ids may be spread over several requests, so they are gathered and sorted before
  // the comparison.
  ASSERT_TRUE(spinUntil([&] { return readsSent().size() >= 1; }));
  ASSERT_TRUE(network->settle());
  QStringList all;
  for (const QStringList& ids : readsSent()) all += ids;
  all.sort();
  EXPECT_EQ(all, (QStringList{u"m000"_s, u"m001"_s, u"m004"_s}));
  // Only the opened message is kept in the lists it leaves.
  const KeptMessagePtr kept = scope().read(keptMessageProvider);
  // Keeping nothing is accepted here. If something is kept, it has to be the message that was
  // opened, not m001 or m004, which were read along with it.
  if (kept) {
    EXPECT_EQ(kept->message.id, u"m000"_s);
  }
}

TEST_F(MessageViewTest, TheOpenedMessageStaysInTheUnreadListItLeaves) {
  conversation(3, {0, 1});
  const MessageQuery unread{.view = MailView::unread};
  // The unread list is loaded while both messages are still in it. That gives the view a list to
  // keep the message in once reading takes it out.
  loadedList(unread);
  EXPECT_EQ(shown(unread), (QStringList{u"m000"_s, u"m001"_s}));
  scope().notifier(selectedMessageIdProvider)->select(u"m000"_s);
  open(u"m000"_s);
  // One action or two, as the message and its conversation arrive.
  const auto read = [&] {
    QStringList ids;
    for (const QStringList& sent : readsSent()) ids += sent;
    ids.sort();
    return ids;
  };
  // The match is exact, so an id sent twice would let this wait run out just as one that was not
  // sent.
  ASSERT_TRUE(spinUntil([&] { return read() == QStringList{u"m000"_s, u"m001"_s}; }));
  ASSERT_TRUE(network->settle());
  const KeptMessagePtr kept = scope().read(keptMessageProvider);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->message.id, u"m000"_s);
  EXPECT_TRUE(kept->message.isRead);
  // The kept copy carries the new read state, and with it the queries it is kept for: just the
  // unread list, the one loaded above.
  EXPECT_EQ(kept->queries, QSet<MessageQuery>{unread});
  // Both were read; only the opened one still shows in the list of unread mail.
  QStringList rows;
  for (const MessageSummary& m : visibleMessages(scope(), unread)) rows << m.id;
  EXPECT_EQ(rows, QStringList{u"m000"_s});
}

TEST_F(MessageViewTest, WithoutConversationsOnlyTheOpenedMessageShowsAndIsRead) {
  conversation(3, {0, 1});
  // Turned off before the view opens, so that it starts without a conversation. The old
  // preferences come as const, hence the changed copy.
  scope().notifier(prefsProvider)->update([](const AppPrefs& p) {
    AppPrefs off = p;
    off.conversationView = false;
    return off;
  });
  open(u"m000"_s);
  ASSERT_TRUE(showsShape({u"m000 open"_s}));
  ASSERT_TRUE(spinUntil([&] { return !readsSent().isEmpty(); }));
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(readsSent(), (QList<QStringList>{{u"m000"_s}}));
  // Checked after the network has settled, when a late request for the conversation would have
  // been counted too.
  EXPECT_EQ(requestsTo("GET", "/messages/m000/thread"), 0);
  // A single message has no divider, no menu and a header that does not collapse.
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s)->content() != nullptr; }));
  EXPECT_EQ(view->entry(u"m000"_s)->menuButton(), nullptr);
  EXPECT_EQ(view->entry(u"m000"_s)->header()->toggleArea(), nullptr);
}

TEST_F(MessageViewTest, ItemsAreCentredInBoxesOfAtMost860) {
  conversation(1);
  // For a pane of 1000 the box is 860 wide and starts at (1000 - 860) / 2 = 70; 24 of padding on
  // each side gives items of 812 at 94. A pane of 650 is narrower than the box, so only the
  // padding of 16 is taken off: 650 - 32 = 618 at 16.
  const struct {
    int window;
    int pane;
    int item;
    int left;
  } cases[] = {{1200, 1000, 812, 94}, {650, 650, 618, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    window->resize(c.window, 800);
    delete view;
    // Built by hand instead of through open(), which would put the view in the window's layout and
    // stretch it to the window. Here the pane is to be 1000 wide in a window of 1200.
    view = new MessageView(scope(), u"m000"_s, true, [] {});
    view->resize(c.pane, 700);
    view->setParent(window.get());
    view->show();
    ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s) != nullptr; }));
    msg::ThreadEntry* entry = view->entry(u"m000"_s);
    ASSERT_TRUE(spinUntil([&] { return entry->width() == c.item; })) << entry->width();
    EXPECT_EQ(entry->x(), c.left);
    // A short message leaves the space below it empty instead of spreading its items apart.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();  // the layout settles
    auto* header = view->page()->findChild<msg::SubjectHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->width(), c.item);
    EXPECT_EQ(header->y(), c.window >= 700 ? 20 : 12);
    // bottom() of a QRect is its last row, not the one after it, hence the extra 1. A header at 20
    // with a height of 40 has its bottom at 59, and an entry at 68 gives 68 - 59 - 1 = 8.
    EXPECT_EQ(entry->y() - header->geometry().bottom() - 1, 8);
  }
}

TEST_F(MessageViewTest, TheSubjectHeaderShowsPlaceSnoozeAndTags) {
  server.store().accounts.push_back(accountJson(u"acc_1"_s, 0, u"Work"_s));
  server.store().tags.push_back(tagJson(u"t1"_s, u"Urgent"_s, 0));
  // Two days ahead, so that the snooze has not run out while the test is running.
  const std::string later =
      QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODateWithMs).toStdString();
  // The tag id "gone" belongs to no tag: it gives no badge, and with nothing else beside it the
  // button still says "Add tag". A subject of blanks counts as none.
  const struct {
    const char* id;
    Json overrides;
    QString subject;
    QStringList badges;
    // The two kinds of nothing differ: std::nullopt in the trashed case means no button, while an
    // empty QString in the tagged case means a button with just its icon.
    std::optional<QString> addTag;  // its text, or none without the button
    QString tooltip;
  } cases[] = {
      {"blank", {{"subject", "   "}, {"tagIds", {"gone"}}}, u"(no subject)"_s,
       {u"Account Work"_s}, u"Add tag"_s, u"Add tag"_s},
      {"tagged", {{"location", "archive"}, {"tagIds", {"gone", "t1"}}}, u"Hello"_s,
       {u"Account Work"_s, u"Archive"_s, u"Urgent"_s}, QString(), u"Edit tags"_s},
      {"trashed", {{"location", "trash"}}, u"Hello"_s, {u"Account Work"_s, u"Recently deleted"_s},
       std::nullopt, QString()},
      {"snoozed", {{"snoozedUntil", later}}, u"Hello"_s, {u"Account Work"_s, u"Snoozed until"_s},
       u"Add tag"_s, u"Add tag"_s},
  };
  for (const auto& c : cases)
    server.store().messages.push_back(messageAt(QString::fromLatin1(c.id), 0, c.overrides));
  startSignedIn();
  loaded(accountsProvider);
  loaded(tagsProvider);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    delete view;
    open(QString::fromLatin1(c.id));
    msg::SubjectHeader* header = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      header = view->page() ? view->page()->findChild<msg::SubjectHeader*>() : nullptr;
      return header != nullptr;
    }));
    EXPECT_EQ(header->subject(), c.subject);
    // The time in the snooze badge depends on when the test runs, so the badge is cut back to its
    // constant words before the lists are compared.
    QStringList badges = header->badgeTexts();
    if (!badges.isEmpty() && badges.last().startsWith(u"Snoozed until "_s))
      badges.last() = u"Snoozed until"_s;
    EXPECT_EQ(badges, c.badges);
    // An ASSERT and not an EXPECT, because the lines below use the button wherever the case
    // expects a text.
    ASSERT_EQ(header->addTagButton() != nullptr, c.addTag.has_value());
    if (c.addTag) {
      EXPECT_EQ(header->addTagButton()->text(), *c.addTag);
      EXPECT_EQ(header->addTagButton()->toolTip(), c.tooltip);
      // As high as the tag chips beside it; without its text about as wide as high.
      QWidget* button = header->addTagButton();
      // The style has to be applied before sizeHint() is asked, otherwise the size would be that
      // of an unstyled button. The height is compared with a real chip's instead of a number,
      // since both follow the font.
      button->ensurePolished();
      const QSize size = button->sizeHint();
      EXPECT_EQ(size.height(), TagChip(Tag{}).sizeHint().height());
      if (c.addTag->isEmpty()) {
        EXPECT_LE(size.width(), size.height() + 4);
      } else {
        // "Add tag" keeps the app's gap between its icon and its label.
        PaintRecorder recorder(button->size());
        button->render(&recorder);
        ASSERT_EQ(recorder.lines().size(), 1);
        QRectF icon;  // the glyph's pixmap, 16 high (the chip's frame may be one too)
        for (const QRectF& drawn : recorder.pixmaps())
          if (qRound(drawn.height()) == 16) icon = drawn;
        ASSERT_FALSE(icon.isNull());
        // The icon's right edge is reckoned as its left plus its height, taking the glyph to be
        // square. The distance from there to the label must be the common gap, within half a
        // pixel.
        EXPECT_NEAR(recorder.lines()[0].baseline.x() - (icon.left() + icon.height()),
                    ui::kButtonIconGap, 0.5);
      }
    }
    // Trash, drafts and spam end without the reply buttons.
    EXPECT_EQ(view->page()->findChild<msg::ReplyButtons*>() == nullptr,
              QLatin1String(c.id) == QLatin1String("trashed"));
  }
}

// A drag over a label of the header selects it, and Ctrl+C copies what it says in full, also
// where the line is cut short; a click on the recipients without a drag still shows the details.
TEST_F(MessageViewTest, TheHeadersTextsCanBeSelectedAndCopied) {
  conversation(1, {0});
  // Changed in the store before the view opens, so that the first fetch of the message already
  // brings the new subject and the copy recipient.
  for (auto& m : server.store().messages)
    if (m["id"] == "m000") {
      m["subject"] = "Quarterly numbers";
      m["cc"] = Json::array({{{"name", "Bob"}, {"email", "bob@example.org"}}});
    }
  open(u"m000"_s);
  msg::ThreadEntry* opened = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    opened = view->entry(u"m000"_s);
    return opened && opened->content() && opened->header();
  }));
  // Drags from the left edge to the right at mid height, then copies by key. The clipboard is
  // cleared in between, so text left from an earlier label cannot pass for a copy that did not
  // happen.
  const auto dragOver = [](ui::TextLabel* label) {
    const int y = label->height() / 2;
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(0, y));
    QTest::mouseMove(label, QPoint(label->width() - 1, y));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() - 1, y));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
  };
  const auto label = [&](const QString& name) {
    auto* found = view->page()->findChild<ui::TextLabel*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  };
  struct Row {
    QString name;
    QString copied;
  };
  // The sender's label gives the name alone, although senderLine() of the header also includes the
  // address. The recipients are compared with what the header says, so their wording is left to
  // other tests.
  const Row header[] = {{u"subject"_s, u"Quarterly numbers"_s},
                        {u"senderLine"_s, u"Grace Hopper"_s},
                        {u"recipients"_s, opened->header()->recipients()}};
  for (const Row& row : header) {
    SCOPED_TRACE(row.name.toStdString());
    ui::TextLabel* l = label(row.name);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(dragOver(l), row.copied);
  }
  // A narrow entry cuts the recipients; what is copied is still all of them.
  ui::TextLabel* recipients = label(u"recipients"_s);
  // Far too narrow for the recipients, so the label has to cut them. setFixedWidth() sets both the
  // minimum and the maximum, which is why both are put back afterwards.
  recipients->setFixedWidth(40);
  EXPECT_EQ(dragOver(recipients), opened->header()->recipients());
  recipients->setMinimumWidth(0);
  recipients->setMaximumWidth(QWIDGETSIZE_MAX);

  // Press and release at one point, after two drags over the same label: the earlier selections
  // must not have used up the click.
  QTest::mouseClick(recipients, Qt::LeftButton, {}, QPoint(4, recipients->height() / 2));
  ASSERT_TRUE(spinUntil([&] { return opened->header() && opened->header()->details(); }));
  ui::TextLabel* cc = label(u"detail_Cc"_s);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(dragOver(cc), u"Bob <bob@example.org>"_s);
  test::writeScreenshot(view->window(), u"message-header-selected"_s);
}

// A reload that fails shows its error and "Try again" in place of the body it had, and the
// details' account row follows a renamed account.
TEST_F(MessageViewTest, AnOpenEntryFollowsAFailedReloadAndItsAccount) {
  conversation(2, {0});
  open(u"m000"_s);
  msg::ThreadEntry* opened = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    opened = view->entry(u"m000"_s);
    return opened && opened->content() && opened->header();
  }));
  QTest::mouseClick(opened->header()->recipientsButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return opened->header() && opened->header()->details(); }));
  // Finds the row afresh on each call, because new account data may replace the details' widgets.
  // Without a row the text is empty, which makes a wait go on instead of failing.
  const auto accountRow = [&] {
    auto* row = opened->header()->details()->findChild<ui::TextLabel*>(u"detail_Account"_s);
    return row ? row->text() : QString();
  };
  EXPECT_EQ(accountRow(), u"Work \u00b7 acc_1@example.org"_s);

  server.store().accounts[0]["label"] = "Office";
  // The await covers the providers only; the label follows in its own time, so the new name is
  // waited for.
  await(scope().notifier(accountsProvider)->refresh());
  EXPECT_TRUE(spinUntil([&] { return accountRow() == u"Office \u00b7 acc_1@example.org"_s; }))
      << accountRow().toStdString();

  // The scripted answer stands for one fetch. The reload below uses it up, and "Try again" then
  // gets the stored message.
  server.script("GET", u"/messages/m000"_s,
                FakeAnswer::error(500, u"boom"_s, u"The store is resting"_s));
  scope().invalidate(messageDetailProvider(u"m000"_s));
  // The old body going away is the sign that the failure has arrived; the header stays, as the
  // sender line below shows.
  ASSERT_TRUE(spinUntil([&] { return opened->content() == nullptr; }));
  EXPECT_EQ(opened->bodyNotice(), u"The store is resting"_s);
  QPushButton* retry = nullptr;
  for (auto* b : opened->findChildren<QPushButton*>())
    if (b->text() == u"Try again") retry = b;
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isVisible());
  EXPECT_EQ(opened->header()->senderLine(), u"Grace Hopper  grace@example.org"_s);
  test::writeScreenshot(view->window(), u"message-entry-reload-failed"_s);
  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return opened->content() != nullptr; }));
}

TEST_F(MessageViewTest, AnEntryShowsItsSenderRecipientsAndDetails) {
  conversation(2, {0});
  for (auto& m : server.store().messages) {
    // The user's own address in capitals: the collapsed line must still say "Me", so addresses are
    // compared without regard to case. The opened header shows the name and the address as they
    // were written.
    if (m["id"] == "m001") m["from"] = {{"name", "Ada"}, {"email", "ACC_1@example.org"}};
    if (m["id"] == "m000") {
      m["to"] = Json::array({{{"name", nullptr}, {"email", "acc_1@example.org"}}});
      m["cc"] = Json::array({{{"name", " Bob "}, {"email", "bob@example.org"}}});
      m["bcc"] = Json::array({{{"name", nullptr}, {"email", "eve@example.org"}}});
      m["replyTo"] = Json::array({{{"name", "List"}, {"email", "list@example.org"}}});
    }
  }
  // Holds back the answer for m001, so that its entry stays in the loading state until release()
  // and can be examined there.
  auto held = server.hold("GET", u"/messages/m001"_s);
  open(u"m000"_s);
  ASSERT_TRUE(showsShape({u"m001"_s, u"m000 open"_s}));
  EXPECT_EQ(view->entry(u"m001"_s)->collapsed()->senderText(), u"Me"_s);
  msg::ThreadEntry* opened = view->entry(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] { return opened->content() && opened->menuButton(); }));
  // With the detail loaded the hidden copy shows too.
  EXPECT_EQ(opened->header()->recipients(), u"to me, Bob, eve@example.org"_s);
  EXPECT_EQ(opened->header()->senderLine(), u"Grace Hopper  grace@example.org"_s);

  QTest::mouseClick(opened->header()->recipientsButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return opened->header() && opened->header()->details(); }));
  QStringList rows;
  // The value labels are named "detail_" and their row, and mid(7) cuts off those seven
  // characters. Labels without the prefix are not values and are left out.
  for (const auto* value : opened->header()->details()->findChildren<ui::TextLabel*>())
    if (value->objectName().startsWith(u"detail_"_s))
      rows << value->objectName().mid(7) + u": "_s + value->text();
  // Must hold before the rows are read by index up to 6, hence the ASSERT.
  ASSERT_EQ(rows.size(), 7) << rows.join(u" | "_s).toStdString();
  EXPECT_EQ(rows[0], u"From: Grace Hopper <grace@example.org>"_s);
  EXPECT_EQ(rows[1], u"Reply to: List <list@example.org>"_s);
  EXPECT_EQ(rows[2], u"To: acc_1@example.org"_s);
  EXPECT_EQ(rows[3], u"Cc: Bob <bob@example.org>"_s);
  EXPECT_EQ(rows[4], u"Bcc: eve@example.org"_s);
  EXPECT_TRUE(rows[5].startsWith(u"Date: "_s));
  EXPECT_EQ(rows[6], u"Account: Work · acc_1@example.org"_s);

  // Collapsed and opened again, the details start hidden.
  QTest::mouseClick(opened->header()->toggleArea(), Qt::LeftButton);
  ASSERT_TRUE(showsShape({u"m001"_s, u"m000"_s}));
  QTest::mouseClick(opened->collapsed(), Qt::LeftButton);
  ASSERT_TRUE(showsShape({u"m001"_s, u"m000 open"_s}));
  ASSERT_TRUE(spinUntil([&] { return opened->header() != nullptr; }));
  EXPECT_EQ(opened->header()->details(), nullptr);

  // An entry still loading shows its summary and no menu until its message is there.
  QTest::mouseClick(view->entry(u"m001"_s)->collapsed(), Qt::LeftButton);
  ASSERT_TRUE(showsShape({u"m001 open"_s, u"m000 open"_s}));
  msg::ThreadEntry* older = view->entry(u"m001"_s);
  // Both conditions matter. The request must have reached the server and the entry must have its
  // header, or the checks below could see the entry before loading began.
  ASSERT_TRUE(spinUntil([&] { return held->held() == 1 && older->header(); }));
  EXPECT_EQ(older->header()->senderLine(), u"Ada  ACC_1@example.org"_s);
  EXPECT_EQ(older->menuButton(), nullptr);
  EXPECT_EQ(older->content(), nullptr);
  held->release();
  ASSERT_TRUE(spinUntil([&] { return older->menuButton() && older->content(); }));
}

TEST_F(MessageViewTest, AnEntryThatFailedToLoadOffersToTryAgain) {
  conversation(2, {0});
  server.script("GET", u"/messages/m001"_s,
                FakeAnswer::error(403, u"forbidden"_s, u"Not allowed here"_s));
  open(u"m000"_s);
  ASSERT_TRUE(showsShape({u"m001"_s, u"m000 open"_s}));
  QTest::mouseClick(view->entry(u"m001"_s)->collapsed(), Qt::LeftButton);
  msg::ThreadEntry* older = nullptr;
  // Awaits the notice inside the entry: one message of the conversation failing leaves the rest of
  // the view in place.
  ASSERT_TRUE(spinUntil([&] {
    older = view->entry(u"m001"_s);
    return older && older->bodyNotice() == u"Not allowed here";
  }));
  // The header keeps the summary from the conversation.
  EXPECT_EQ(older->header()->senderLine(), u"Grace Hopper  grace@example.org"_s);
  QPushButton* retry = nullptr;
  for (auto* b : older->findChildren<QPushButton*>())
    if (b->text() == u"Try again") retry = b;
  ASSERT_NE(retry, nullptr);
  retry->click();
  ASSERT_TRUE(spinUntil([&] { return older->content() != nullptr; }));
  // A successful retry has to take the old error away as well as bring the body.
  EXPECT_TRUE(older->bodyNotice().isEmpty());
}

// ----- marking read -------------------------------------------------------------------------

TEST_F(MessageViewTest, AnAutoAdvancedMessageIsReadOnlyAfterTheDelay) {
  ASSERT_NO_FATAL_FAILURE(openAutoAdvanced());
  // The delay is 2000 ms on fake timers. At 1999 nothing may be sent, even after the network has
  // settled, and the one millisecond more sends the read.
  advance(1999);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(readsSent().isEmpty());
  advance(1);
  ASSERT_TRUE(spinUntil([&] { return !readsSent().isEmpty(); }));
  EXPECT_EQ(readsSent(), (QList<QStringList>{{u"m000"_s}}));
}

TEST_F(MessageViewTest, OpeningTheAutoAdvancedMessageReadsItAtOnce) {
  conversation(1);
  scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m000"_s);
  open(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s) != nullptr; }));
  // The user opens it himself: still selected, no longer auto-advanced.
  scope().notifier(autoAdvancedMessageProvider)->clear();
  ASSERT_TRUE(spinUntil([&] { return !readsSent().isEmpty(); }));
  EXPECT_FALSE(view->hasPendingRead());
}

TEST_F(MessageViewTest, AMessageLeftOrMarkedUnreadWithinTheDelayStaysUnread) {
  conversation(2, {0, 1});
  scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m000"_s);
  open(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s) != nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return view->page() && view->page()->findChild<msg::SubjectHeader*>(); }));
  // "u" in the message text.
  view->page()->setFocus();
  QTest::keyClick(view->page(), Qt::Key_U, Qt::NoModifier);
  ASSERT_TRUE(spinUntil([&] { return !sentActions().isEmpty(); }));
  // Well past the delay: marking the message unread must have dropped the read that was waiting,
  // or it would undo the user's choice.
  advance(5000);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(readsSent().isEmpty());
  EXPECT_EQ(sentActions().constFirst().first, u"markUnread"_s);
  EXPECT_EQ(closed, 1);  // marking unread moves the pane on

  // Another message left within the delay: the view goes, the read with it.
  delete view;
  view = nullptr;
  scope().notifier(autoAdvancedMessageProvider)->advanceTo(u"m001"_s);
  open(u"m001"_s);
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m001"_s) != nullptr; }));
  // Half of the delay has passed when the view ends. The timers then run on without it, and
  // nothing may be sent for m001.
  advance(1000);
  scope().notifier(selectedMessageIdProvider)->select(u"m000"_s);
  delete view;
  view = nullptr;
  advance(5000);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(readsSent().isEmpty());
}

// A page over the pane hides the view without ending it: the delay runs out unseen, and the
// read is dropped rather than sent for a message the user never looked at.
TEST_F(MessageViewTest, AnAutoAdvancedMessageHiddenWithinTheDelayStaysUnread) {
  ASSERT_NO_FATAL_FAILURE(openAutoAdvanced());
  advance(1000);
  view->hide();
  // The delay ends in this stretch, while the view is hidden. Showing the view again and waiting
  // as long once more proves that the read was dropped and not put off.
  advance(5000);
  view->show();
  advance(5000);
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(readsSent().isEmpty());
  EXPECT_FALSE(view->hasPendingRead());
}

TEST_F(MessageViewTest, AReadMessageAndADraftAreNeverMarkedRead) {
  server.store().messages.push_back(messageAt(u"d1"_s, 0, {{"location", "drafts"}}));
  server.store().messages.push_back(messageAt(u"r1"_s, 1, {{"isRead", true}}));
  startSignedIn();
  for (const QString& id : {u"d1"_s, u"r1"_s}) {
    open(id);
    // Waits until the whole message has loaded, so the view has had its chance to mark it before
    // it is ended. A draft is passed over although it is not flagged as read.
    ASSERT_TRUE(spinUntil([&] { return view->entry(id) && view->entry(id)->content(); }));
    delete view;
    view = nullptr;
  }
  ASSERT_TRUE(network->settle());
  EXPECT_TRUE(readsSent().isEmpty());
}

// ----- commands -----------------------------------------------------------------------------

TEST_F(MessageViewTest, ArchiveInTheBarClosesTheMessage) {
  conversation(1);
  window->resize(1200, 800);
  open(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] { return view->actionBar() && !view->actionBar()->buttons().isEmpty(); }));
  msg::CommandButton* archive = nullptr;
  for (auto* b : view->actionBar()->buttons())
    if (b->command() == C::archive) archive = b;
  ASSERT_NE(archive, nullptr);
  // The pane moves on by dropping the view at once, while the button's press is still running.
  onClose = [this] {
    delete view;
    // Cleared in the same step as the delete, because TearDown deletes `view` again and the check
    // below reads it.
    view = nullptr;
  };
  QTest::mouseClick(archive, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return closed == 1; }));
  EXPECT_EQ(view, nullptr);
  // The snack bar and the change on the server have to come even though the view that began the
  // command is gone.
  ASSERT_TRUE(spinUntil([&] { return snackText() == u"Archived"; })) << snackText().toStdString();
  EXPECT_EQ(stored(u"m000"_s)["location"], "archive");
}

TEST_F(MessageViewTest, ReplyOpensComposeForTheSender) {
  conversation(2);
  window->resize(1200, 800);
  open(u"m000"_s);
  ASSERT_TRUE(showsShape({u"m001"_s, u"m000 open"_s}));
  ASSERT_TRUE(spinUntil([&] { return view->page() && view->page()->findChild<msg::ReplyButtons*>(); }));
  auto* replies = view->page()->findChild<msg::ReplyButtons*>();
  QStringList labels;
  for (auto* b : replies->buttons()) labels << b->text();
  EXPECT_EQ(labels, (QStringList{u"Reply"_s, u"Reply all"_s, u"Forward"_s}));
  replies->buttons().constFirst()->click();
  ASSERT_TRUE(spinUntil([&] { return !composed.isEmpty(); }));
  EXPECT_EQ(composed.takeFirst(), (ComposeArgs{.mode = ComposeMode::reply, .messageId = u"m000"_s}));
  const MessageDetail detail = loadedDetail(u"m000"_s);
  // The compose arguments carry just the message's id, so who the reply goes to is worked out here
  // from the loaded message and the user's own addresses.
  EXPECT_EQ(replyRecipients(detail, false, ownEmailsOf(loaded(accountsProvider))).to,
            QList<Address>{*detail.summary.from});

  // An entry's own menu answers that entry, here the older message, by key "r" only the opened.
  router()->pop();
  QTest::mouseClick(view->entry(u"m001"_s)->collapsed(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    auto* e = view->entry(u"m001"_s);
    return e && e->menuButton();
  }));
  auto* menu = view->entry(u"m001"_s)->menuButton()->commands();
  QStringList items;
  for (QAction* a : menu->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{u"Reply"_s, u"Reply all"_s, u"Forward"_s}));
  // The third action is Forward, as the list above has just confirmed. It must carry m001, the
  // entry whose menu this is, and not the opened m000.
  menu->actions()[2]->trigger();
  ASSERT_TRUE(spinUntil([&] { return !composed.isEmpty(); }));
  EXPECT_EQ(composed.takeFirst(),
            (ComposeArgs{.mode = ComposeMode::forward, .messageId = u"m001"_s}));
  router()->pop();
  view->page()->setFocus();
  // Both entries are open by now, yet the key answers m000, the message the view was opened for.
  QTest::keyClick(view->page(), Qt::Key_R);
  ASSERT_TRUE(spinUntil([&] { return !composed.isEmpty(); }));
  EXPECT_EQ(composed.takeFirst(), (ComposeArgs{.mode = ComposeMode::reply, .messageId = u"m000"_s}));
}

TEST_F(MessageViewTest, TheMessagesKeysActInsideTheViewAheadOfTheWindowsShortcuts) {
  conversation(1);
  int windowShortcut = 0;
  // Qt offers a key to matching shortcuts before it delivers it as a key press. If the view did
  // not claim "E" for itself, this shortcut would take it and count up.
  auto* shortcut = new QShortcut(QKeySequence(u"E"_s), window.get());
  QObject::connect(shortcut, &QShortcut::activated, window.get(), [&] { ++windowShortcut; });
  open(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] {
    auto* e = view->entry(u"m000"_s);
    return e && e->content() && e->content()->body();
  }));
  // As after a click into the message text.
  QWidget* text = view->entry(u"m000"_s)->content()->body();
  text->setFocus();
  // The focus has to have arrived in the text before the key is sent, as it would have after a
  // real click.
  ASSERT_TRUE(spinUntil([&] { return text->hasFocus(); }));
  QTest::keyClick(text, Qt::Key_E);
  ASSERT_TRUE(spinUntil([&] { return closed == 1; }));
  EXPECT_EQ(windowShortcut, 0);
  ASSERT_TRUE(spinUntil([&] { return !sentActions().isEmpty() && sentActions().last().first == u"archive"; }));
  // A key the message does not offer is left to the window.
  QTest::keyClick(text, Qt::Key_A);
  ASSERT_TRUE(network->settle());
  // The last action is still the archive from before, so "A" led to no further one.
  EXPECT_EQ(sentActions().last().first, u"archive"_s);
}

// ----- states -------------------------------------------------------------------------------

TEST_F(MessageViewTest, AMessageDeletedForGoodWhileShownTurnsGone) {
  conversation(1);
  open(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s) != nullptr; }));
  // The store is emptied before the event goes out, so a fetch the event sets off cannot find the
  // message again.
  server.store().messages.clear();
  sendEvent({{"type", "message.deleted"}, {"data", {{"id", "m000"}}}});
  ASSERT_TRUE(spinUntil([&] { return view->findChild<EmptyState*>() != nullptr; }));
  // The commands go along with the message: in the gone state there is nothing left for them to
  // act on.
  EXPECT_EQ(view->actionBar(), nullptr);
  EXPECT_EQ(view->entry(u"m000"_s), nullptr);
  QStringList texts;
  for (const auto* label : view->findChild<EmptyState*>()->findChildren<ui::TextLabel*>())
    texts << label->text();
  EXPECT_TRUE(texts.contains(u"This message is gone"_s)) << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(u"It was permanently deleted."_s));
}

TEST_F(MessageViewTest, AFailedLoadOffersARetry) {
  server.store().messages.push_back(messageAt(u"m000"_s, 0));
  server.script("GET", u"/messages/m000"_s, FakeAnswer::error(403, u"forbidden"_s, u"Not yours"_s));
  startSignedIn();
  open(u"m000"_s);
  // Here the opened message itself fails, so the error takes the place of the whole view and not
  // of one entry's body. The scripted answer is used up by then, and the retry gets the stored
  // message.
  ASSERT_TRUE(spinUntil([&] { return view->findChild<ErrorView*>() != nullptr; }));
  EXPECT_EQ(view->findChild<ErrorView*>()->text(), u"Not yours"_s);
  view->findChild<ErrorView*>()->retryButton()->click();
  ASSERT_TRUE(spinUntil([&] { return view->entry(u"m000"_s) != nullptr; }));
}

TEST_F(MessageViewTest, LoadImagesReloadsWithImagesThatComeOnlyFromTheProxy) {
  HitCounter hits;
  // Both versions of the mail point at the counter, so a fetch of either picture would be seen. In
  // the blocked one the address sits in an attribute that is not `src`, and nothing may load it.
  const QString blocked = u"<p>Newsletter</p><img data-zn-blocked-src=\""_s +
                          hits.url(u"/tracker.png"_s) + u"\" width=300 height=100>"_s;
  const QString live = u"<p>Newsletter</p><img src=\""_s + hits.url(u"/proxy/1"_s) +
                       u"\" width=300 height=100>"_s;
  server.store().messages.push_back(messageAt(
      u"m000"_s, 0,
      {{"bodyHtml", blocked.toStdString()}, {"hasRemoteImages", true}, {"remoteImagesBlocked", true}}));
  startSignedIn();
  open(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] {
    auto* e = view->entry(u"m000"_s);
    return e && e->content() && e->content()->imagesBanner();
  }));
  // Gives the event loop a turn, so that a connection already under way can reach the counter.
  // Connections are counted rather than requests, because merely opening one would already be too
  // much.
  QTest::qWait(0);
  EXPECT_EQ(hits.connections(), 0);
  // Works on a copy and scripts it as one answer; the record in the server's store keeps its
  // blocked form.
  Json withImages = stored(u"m000"_s);
  withImages["bodyHtml"] = live.toStdString();
  withImages["remoteImagesBlocked"] = false;
  server.script("GET", u"/messages/m000"_s, FakeAnswer::json(withImages));
  view->entry(u"m000"_s)->content()->imagesBanner()->loadButton()->click();
  // Looked at straight after the click, before the event loop has run, so the loading state must
  // be set at once and not with the reply.
  EXPECT_TRUE(view->entry(u"m000"_s)->content()->isLoadingImages());
  ASSERT_TRUE(spinUntil([&] {
    auto* c = view->entry(u"m000"_s)->content();
    return c && !c->imagesBanner() && !c->isLoadingImages();
  }));
  // The first fetch asked for the message without images and the click for the same message with
  // them; no third fetch took place.
  EXPECT_EQ(imageChoices(u"m000"_s), (QStringList{u"false"_s, u"true"_s}));
  ASSERT_TRUE(spinUntil([&] { return !hits.paths().isEmpty(); }));
  EXPECT_EQ(hits.paths(), QStringList{u"/proxy/1"_s});
}

// ----- the page -----------------------------------------------------------------------------

TEST_F(MessageViewTest, ThePageShowsTheCommandsForItsWidthAndGoesBack) {
  conversation(1);
  auto* stack = new QStackedWidget(window.get());
  window->layout()->addWidget(stack);
  router()->attach(stack);
  // Puts the list under the message page, so that going back has a place to arrive at.
  router()->go(u"/view/inbox"_s);
  // The two sides of the limit: at 600 all eight commands are in the bar, at 599 the first four.
  // Each width also tries another way back, the button or Escape.
  for (const int width : {600, 599}) {
    SCOPED_TRACE(width);
    window->resize(width, 800);
    auto opening = router()->push(Routes::message(u"m000"_s));
    MessageScreen* page = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      page = qobject_cast<MessageScreen*>(stack->currentWidget());
      return page && page->actionBar();
    }));
    const QStringList expected =
        width == 600 ? QStringList{u"Archive"_s, u"Delete"_s, u"Mark as unread"_s, u"Flag"_s,
                                   u"Snooze"_s, u"Tags"_s, u"Pin"_s, u"Mark as spam"_s}
                     : QStringList{u"Archive"_s, u"Delete"_s, u"Mark as unread"_s, u"Flag"_s};
    // Asks the page for its bar on each call and gives an empty list without one, since the bar
    // can change while the message loads.
    const auto inlined = [&] {
      QStringList texts;
      if (page->actionBar())
        for (auto* b : page->actionBar()->buttons()) texts << b->toolTip();
      return texts;
    };
    ASSERT_TRUE(spinUntil([&] { return inlined() == expected; }))
        << inlined().join(u", "_s).toStdString();
    // The page has the commands in its own bar, so the view within it must not show a second one.
    EXPECT_EQ(page->view()->actionBar(), nullptr);
    if (width == 600) {
      ASSERT_TRUE(spinUntil([&] { return page->view()->entry(u"m000"_s) != nullptr; }));
      for (int i = 0; i < 10; ++i) QApplication::processEvents();
      EXPECT_FALSE(writeScreenshot(window.get(), u"message-page-600"_s).isEmpty());
      QTest::mouseClick(page->backButton(), Qt::LeftButton);
    } else {
      QTest::keyClick(page, Qt::Key_Escape);
    }
    ASSERT_TRUE(spinUntil([&] { return router()->location().path() == u"/view/inbox"; }));
    // The push is finished only once its page has been left, so it is awaited here and not where
    // the page opens.
    await(opening);
  }
}

TEST_F(MessageViewTest, BodiesAreTextOnThePageNotFieldsInTheApplicationsStyle) {
  server.store().messages.push_back(messageAt(u"h1"_s, 0, {{"bodyHtml", "<p>Hello there</p>"}}));
  server.store().messages.push_back(messageAt(u"p1"_s, 1));
  startSignedIn();
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The controller's look applies to the whole application. The guard puts it back even when an
  // ASSERT returns early, and because it is declared after `look` it runs while the controller
  // still exists.
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  look.setMode(ui::ThemeMode::Dark);
  for (const QString& id : {u"h1"_s, u"p1"_s}) {
    SCOPED_TRACE(id.toStdString());
    delete view;
    open(id);
    ASSERT_TRUE(spinUntil([&] {
      auto* e = view->entry(id);
      return e && e->content() && e->content()->body();
    }));
    QWidget* body = view->entry(id)->content()->body();
    // The two messages give two kinds of body: h1 has HTML and is checked here, p1 is plain text
    // and falls through to the QTextEdit below.
    if (auto* html = qobject_cast<HtmlMailBody*>(body)) {
      ASSERT_TRUE(spinUntil([&] { return html->isComplete() && html->documentSize().height() > 0; }));
      // The whole document shows on its page, at the height it asked for.
      EXPECT_EQ(html->height(), html->documentSize().height() + 2 * 16);
      // An HTML body keeps the light page's dark text in the dark theme.
      const auto hello = drawnWord(*html, u"Hello"_s);
      ASSERT_TRUE(hello.has_value());
      EXPECT_EQ(hello->color, QuillpostTheme::light().colors.onSurface);
      continue;
    }
    auto* text = qobject_cast<QTextEdit*>(body);
    ASSERT_NE(text, nullptr);
    text->ensurePolished();
    // No field frame or padding: the whole document shows at the height it asked for.
    EXPECT_EQ(text->viewport()->geometry(), text->rect());
    EXPECT_EQ(text->palette().color(QPalette::Text), QuillpostTheme::dark().colors.onSurface);
  }
}

// The rows and columns of `area` that hold ink: pixels unlike the line's background.
QRect inkIn(const QImage& image, const QRect& area) {
  const QColor ground = image.pixelColor(image.width() - 1, 0);
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor px = image.pixelColor(x, y);
      if (std::abs(px.lightness() - ground.lightness()) > 60) ink |= QRect(x, y, 1, 1);
    }
  return ink;
}

// "to me" and its chevron stand on one line: the chevron right after the text, both centred on
// the same line.
TEST_F(MessageViewTest, TheRecipientsLineIsOneLineWithItsChevron) {
  conversation(2, {0});
  // With the user as the only recipient the line is the short "to me", so the text leaves room for
  // the chevron beside it.
  for (auto& m : server.store().messages)
    if (m["id"] == "m000") m["to"] = Json::array({{{"name", nullptr}, {"email", "acc_1@example.org"}}});
  open(u"m000"_s);
  ASSERT_TRUE(showsShape({u"m001"_s, u"m000 open"_s}));
  msg::ThreadEntry* opened = view->entry(u"m000"_s);
  ASSERT_TRUE(spinUntil([&] { return opened->content() && opened->menuButton(); }));
  ASSERT_EQ(opened->header()->recipients(), u"to me"_s);
  QWidget* line = opened->header()->recipientsButton();
  auto* text = line->findChild<ui::TextLabel*>(u"recipients"_s);
  auto* chevron = line->findChild<ui::IconView*>();
  ASSERT_TRUE(text && chevron);
  // Laid out: both inside the line, which has come to its height.
  ASSERT_TRUE(spinUntil([&] {
    return text->width() > 0 && line->rect().contains(text->geometry()) &&
           line->rect().contains(chevron->geometry());
  }));
  const QImage image = line->grab().toImage();
  const QRect words = inkIn(image, text->geometry());
  const QRect mark = inkIn(image, chevron->geometry());
  ASSERT_FALSE(words.isEmpty());
  ASSERT_FALSE(mark.isEmpty());
  // Beside the text, not under it: the chevron's ink lies within the text's rows, just after it.
  EXPECT_GE(mark.top(), words.top());
  // One row of tolerance below the text. Sideways the chevron has to begin after the last ink of
  // the words, at most 12 pixels on.
  EXPECT_LE(mark.bottom(), words.bottom() + 1);
  EXPECT_GT(mark.left(), words.right());
  EXPECT_LE(mark.left() - words.right(), 12);
  EXPECT_EQ(chevron->height(), 18);
}

TEST_F(MessageViewTest, PicturesOfAConversation) {
  conversation(6, {0, 4});
  // conversation() leaves the store with the oldest first, so back() is m000. The reference stays
  // good because no message is added to the store while it is in use.
  Json& newest = server.store().messages.back();
  newest["bodyHtml"] =
      "<h2>Quarterly plans</h2><p>Hi Ada,</p><p>here are the <b>plans</b> for the next "
      "quarter, with the <a href=\"https://example.org/plan\">full document</a>.</p>"
      "<blockquote>Earlier: can you send the plans?</blockquote><p>Grace</p>";
  newest["cc"] = Json::array({{{"name", "Bob"}, {"email", "bob@example.org"}}});
  newest["isFlagged"] = true;
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  const struct {
    ui::ThemeMode mode;
    int width;
    const char* name;
  } shots[] = {{ui::ThemeMode::Light, 1000, "message-conversation-light-wide"},
               {ui::ThemeMode::Dark, 1000, "message-conversation-dark-wide"},
               {ui::ThemeMode::Light, 420, "message-conversation-light-narrow"},
               {ui::ThemeMode::Dark, 420, "message-conversation-dark-narrow"}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    look.setMode(shot.mode);
    window->resize(shot.width, 900);
    delete view;
    view = nullptr;
    // With the view gone its conversation is dropped too, but not at once. Opening again before
    // that would show the old data, in which both messages are already read and m004 would stay
    // collapsed.
    ASSERT_TRUE(spinUntil([&] { return !scope().exists(messageThreadProvider(u"m000"_s)); }));
    // The shot before marked them read.
    for (auto& m : server.store().messages)
      if (m["id"] == "m000" || m["id"] == "m004") m["isRead"] = false;
    open(u"m000"_s);
    // The unread m000 and m004 are open. Between them m003 to m001 are collapsed: the ends of that
    // run stay and m002 folds alone.
    ASSERT_TRUE(showsShape({u"m005"_s, u"m004 open"_s, u"m003"_s, u"1 more message"_s,
                            u"m001"_s, u"m000 open"_s}))
        << shape().join(u" | "_s).toStdString();
    ASSERT_TRUE(spinUntil([&] {
      return view->entry(u"m000"_s)->content() && view->entry(u"m004"_s)->content();
    }));
    // Let the bodies' heights settle into the layout.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_FALSE(writeScreenshot(window.get(), QString::fromLatin1(shot.name)).isEmpty());
  }
}

}  // namespace
}  // namespace qp::test
