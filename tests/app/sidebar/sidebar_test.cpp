// The shell's sidebar over a signed-in scope against the fake server: its rows, badges, markers,
// selection, layouts and where its taps lead.
#include "app/shell/sidebar.h"
#include "core/providers/accounts_controller.h"
#include "core/providers/counts_controller.h"
#include "core/providers/outbox_controller.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/theme/quillpost_theme.h"
#include "helpers/drain.h"
#include "helpers/screenshot.h"
#include "platform/router/router.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"
#include "providers_fixture.h"
#include "test_server.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Failures print texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qp::test {
namespace {

// Adds the sync fields to the basic account. A nullptr for lastError or progress becomes JSON
// null, which stands for "nothing reported".
Json account(const char* id, int order, const char* label, const char* status = "ok",
             const Json& lastError = nullptr, const Json& progress = nullptr) {
  Json a = accountJson(QString::fromLatin1(id), order, QString::fromUtf8(label));
  a["status"] = status;
  a["lastError"] = lastError;
  a["syncProgress"] = progress;
  return a;
}

// The syncProgress object of an account. Its values are passed on unchecked, so cases can also
// send a done beyond the total, or a total of zero.
Json progress(int done, int total) {
  return {{"phase", "messages"}, {"done", done}, {"total", total}};
}

// The body of a /counts answer. Inbox is the only view with both a total and an unread number; its
// total is fixed at 100, so a badge that took the total by mistake would show 100 instead of the
// number passed in.
Json counts(int inbox, int pinned, int flagged, int snoozed, int drafts, int junk, int trash,
            Json accounts = Json::object(), Json tags = Json::object()) {
  return {{"views",
           {{"inbox", {{"total", 100}, {"unread", inbox}}},
            {"flagged", flagged},
            {"pinned", pinned},
            {"snoozed", snoozed},
            {"drafts", drafts},
            {"junk", junk},
            {"trash", trash}}},
          {"accounts", std::move(accounts)},
          {"tags", std::move(tags)}};
}

// Builds the accounts part of counts(): {{"a1", 12}} becomes {"a1": {"inboxUnread": 12}}. An
// account left out has no entry at all, which is not the same as an entry of 0.
Json unreadByAccount(std::initializer_list<std::pair<const char*, int>> entries) {
  Json out = Json::object();
  for (const auto& [id, unread] : entries) out[id] = {{"inboxUnread", unread}};
  return out;
}

// The rows at the top of the sidebar in their display order. Two labels differ from the names used
// in routes and counts: "Spam" is junk and "Recently deleted" is trash.
const QStringList kFixedRows{u"Inbox"_s,   u"Pinned"_s,   u"Flagged"_s, u"Unread"_s,
                             u"Snoozed"_s, u"Drafts"_s,   u"Outbox"_s,  u"Sent"_s,
                             u"Archive"_s, u"All mail"_s, u"Spam"_s,    u"Recently deleted"_s};

// Puts a Sidebar into a plain window over a signed-in scope. Most tests call start() with the
// server's data and then look at the tiles; tests whose data must fail or never arrive build the
// sidebar themselves, because start() waits for all of it.
class SidebarTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    // The pages are blank widgets: the tests check where the router goes, not what is shown there.
    RoutePages pages;
    const auto stand = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
    pages.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
      return new QWidget;
    };
    pages.outbox = stand;
    pages.settings = stand;
    pages.tagManager = stand;
    pages.accounts = stand;
    pages.addAccount = stand;
    pages.compose = [](state::Scope&, const ComposeArgs&) { return new QWidget; };
    extraOverrides = {
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
  }
  void TearDown() override {
    // Deletes the sidebar too, as it is the window's child, before the base fixture tears down.
    // The sidebar pointer must not be used after this.
    window.reset();
    ProvidersFixture::TearDown();
  }

  // Signed in with this data on the server; the sidebar shown once its holders have answered.
  Sidebar& start(Json accounts = Json::array(), Json tags = Json::array(),
                 std::optional<Json> countsAnswer = std::nullopt, Json outbox = Json::array()) {
    // The server's data is set before signing in, so that the first load already finds it.
    server.store().accounts = std::move(accounts);
    server.store().tags = std::move(tags);
    server.store().outbox = std::move(outbox);
    // Without a countsAnswer nothing is scripted here, and /counts is left to the test server.
    if (countsAnswer) server.script("GET", u"/counts"_s, FakeAnswer::json(*countsAnswer), -1);
    makeScope();
    signIn();
    sidebar = new Sidebar(scope(), window.get());
    sidebar->setGeometry(0, 0, 264, 720);
    window->show();
    // EXPECT rather than ASSERT, since a fatal assertion can only return from a void function and
    // this one returns the sidebar. After a timeout the test therefore goes on.
    EXPECT_TRUE(spinUntil([&] {
      return scope().read(accountsProvider).hasData() && scope().read(tagsProvider).hasData() &&
             scope().read(countsProvider).hasValue() && scope().read(outboxProvider).hasData();
    })) << "the sidebar's holders did not load";
    // What they hold reaches the rows a turn or two later: derived holders, then the rows.
    EXPECT_TRUE(drainQueuedWork());
    return *sidebar;
  }
  // Labels of all rows from top to bottom, including action rows such as "Add account", so tests
  // can check the order across sections.
  QStringList labels() const {
    QStringList out;
    for (SidebarTile* t : sidebar->tiles()) out.append(t->label());
    return out;
  }
  // Records a failure when the row is missing, and then still returns null. Tests that expect a
  // row to be absent call sidebar->tile() instead, which reports nothing.
  SidebarTile* tile(const QString& label) const {
    SidebarTile* t = sidebar->tile(label);
    if (!t) ADD_FAILURE() << "no row " << label.toStdString();
    return t;
  }
  QString location() { return scope().read(routerProvider)->location().toString(); }
  // The assertion leaves only this helper, not the calling test; the caller goes on without a
  // click having happened.
  void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
  }

  std::unique_ptr<QWidget> window;
  // Not owned here: the window deletes it as its child.
  Sidebar* sidebar = nullptr;
};

// ---- the fixed views and their badges -------------------------------------------------------

struct ViewBadgeCase {
  const char* name;
  // GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
  // raw bytes. The other case structs do the same.
  friend void PrintTo(const ViewBadgeCase& c, std::ostream* os) { *os << c.name; }
  std::optional<Json> counts;  // none: the counts never answer
  QMap<QString, int> badges;   // every row with a badge; the rest show none
};

class SidebarViewBadges : public SidebarTest,
                          public ::testing::WithParamInterface<ViewBadgeCase> {};

TEST_P(SidebarViewBadges, ShowBadgesOnlyWhereTheCountsGiveOne) {
  const ViewBadgeCase& c = GetParam();
  // start() would wait for a counts value that never comes here, so this case builds the sidebar
  // itself and waits for the tags instead.
  if (!c.counts) {
    server.script("GET", u"/counts"_s, FakeAnswer::hang(), -1);
    makeScope();
    signIn();
    sidebar = new Sidebar(scope(), window.get());
    window->show();
    ASSERT_TRUE(spinUntil([&] { return scope().read(tagsProvider).hasData(); }));
    ASSERT_TRUE(drainQueuedWork());
  } else {
    start(Json::array(), Json::array(), *c.counts);
  }
  // Only the first twelve labels are compared; the rows of tags, accounts and settings follow
  // them.
  EXPECT_EQ(labels().mid(0, kFixedRows.size()), kFixedRows);
  // Collects only the rows that show a badge, so one comparison finds a missing badge, a wrong
  // number and a badge on a row that should have none.
  QMap<QString, int> shown;
  for (const QString& label : kFixedRows)
    if (const auto badge = tile(label)->shownBadge()) shown.insert(label, *badge);
  EXPECT_EQ(shown, c.badges);
  // Emphasis belongs to the Inbox row itself, not to its number: it is also expected when the
  // counts never loaded or are zero.
  EXPECT_TRUE(tile(u"Inbox"_s)->emphasisedBadge());
  for (const QString& label : kFixedRows)
    if (label != u"Inbox") {
      EXPECT_FALSE(tile(label)->emphasisedBadge()) << label.toStdString();
    }
}

// In AllCounted each view has a different number, so badges swapped between two rows are noticed.
// Inbox shows its 4 unread, not its total of 100. In ZerosShowNothing only Flagged, with 1, keeps
// a badge: a count of 0 hides the badge rather than showing "0".
INSTANTIATE_TEST_SUITE_P(Cases, SidebarViewBadges,
                         ::testing::Values(ViewBadgeCase{"NotLoaded", std::nullopt, {}},
                                           ViewBadgeCase{"AllCounted",
                                                         counts(4, 2, 3, 5, 6, 7, 8),
                                                         {{u"Inbox"_s, 4},
                                                          {u"Pinned"_s, 2},
                                                          {u"Flagged"_s, 3},
                                                          {u"Snoozed"_s, 5},
                                                          {u"Drafts"_s, 6},
                                                          {u"Spam"_s, 7},
                                                          {u"Recently deleted"_s, 8}}},
                                           ViewBadgeCase{"ZerosShowNothing",
                                                         counts(0, 0, 1, 0, 0, 0, 0),
                                                         {{u"Flagged"_s, 1}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SidebarTest, CountsFollowACountsEventFromTheServer) {
  start(Json::array(), Json::array(), counts(3, 0, 0, 0, 0, 0, 0));
  ASSERT_EQ(tile(u"Inbox"_s)->shownBadge(), 3);
  // Drops the answer scripted by start(), so that the request after the event gets the new
  // numbers.
  server.clearScripts();
  server.script("GET", u"/counts"_s, FakeAnswer::json(counts(7, 0, 2, 0, 0, 0, 0)), -1);
  sendEvent({{"type", "counts.changed"}});
  advance(300);  // the counts refresh once the burst is over
  // The refresh is a round trip to the server, so the new badge is polled for. Once Inbox shows 7,
  // Flagged must have its 2 from the same answer.
  ASSERT_TRUE(spinUntil([&] { return sidebar->tile(u"Inbox"_s)->shownBadge() == 7; }));
  EXPECT_EQ(tile(u"Flagged"_s)->shownBadge(), 2);
}

// ---- the outbox row --------------------------------------------------------------------------

struct OutboxCase {
  const char* name;
  friend void PrintTo(const OutboxCase& c, std::ostream* os) { *os << c.name; }
  // One outbox item is made for each status, in this order.
  QStringList statuses;
  // None means that no badge is shown, as opposed to a badge of 0.
  std::optional<int> badge;
  // The text expected as the marker's tooltip and accessible name; none means that the row has no
  // marker.
  std::optional<QString> marker;
};

class SidebarOutbox : public SidebarTest, public ::testing::WithParamInterface<OutboxCase> {};

// The row's badge comes from the outbox items, not from /counts. For failed, scheduled, failed the
// items o0, o1 and o2 are made: all three are counted, and the two failed ones give the marker "2
// not sent".
TEST_P(SidebarOutbox, CountsWaitingItemsAndMarksFailedOnes) {
  const OutboxCase& c = GetParam();
  Json items = Json::array();
  int n = 0;
  for (const QString& status : c.statuses)
    items.push_back(
        outboxJson(u"o"_s + QString::number(n++), status, u"2030-01-01T00:00:00.000Z"_s));
  start(Json::array(), Json::array(), std::nullopt, items);
  SidebarTile* outbox = tile(u"Outbox"_s);
  ASSERT_NE(outbox, nullptr);
  EXPECT_EQ(outbox->shownBadge(), c.badge);
  // The checks below dereference the marker and also the badge, so each case with a marker must
  // give a badge as well.
  if (!c.marker) {
    EXPECT_EQ(outbox->marker(), nullptr);
    return;
  }
  ASSERT_NE(outbox->marker(), nullptr);
  EXPECT_EQ(outbox->marker()->toolTip(), ui::plainToolTip(*c.marker));
  EXPECT_EQ(outbox->marker()->accessibleName(), *c.marker);
  // Between the label and the badge, centred in the row, at its own size.
  const QRect marker = outbox->marker()->geometry();
  EXPECT_EQ(marker.size(), QSize(18, 18));
  // QRect::center() rounds down for an even size, hence the tolerance. In a row 40 high, a marker
  // of 18 spans 11 to 28 and its centre is 19, while half the height is 20.
  EXPECT_NEAR(marker.center().y(), outbox->height() / 2, 1);
  // The badge's text is measured in the row's font to find where it begins: 16 pixels of margin
  // plus the text's width from the right edge. The marker must end before that point.
  const int badgeWidth = QFontMetrics(outbox->font()).horizontalAdvance(QString::number(*c.badge));
  EXPECT_LT(marker.right(), outbox->width() - 16 - badgeWidth);
  EXPECT_GT(marker.left(), outbox->width() / 2);
}

// Failed, scheduled and sending items count towards the badge; sent and cancelled ones do not.
// Only failed items bring the marker, so PendingOnly has a badge of 2 and no marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarOutbox,
    ::testing::Values(OutboxCase{"Empty", {}, std::nullopt, std::nullopt},
                      OutboxCase{"TwoFailedOneScheduled",
                                 {u"failed"_s, u"scheduled"_s, u"failed"_s},
                                 3,
                                 u"2 not sent"_s},
                      OutboxCase{"OneFailed", {u"failed"_s}, 1, u"1 not sent"_s},
                      OutboxCase{"PendingOnly", {u"scheduled"_s, u"sending"_s}, 2, std::nullopt},
                      OutboxCase{"SentItemsCountNothing",
                                 {u"sent"_s, u"cancelled"_s},
                                 std::nullopt,
                                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tags ------------------------------------------------------------------------------------

TEST_F(SidebarTest, TagRowsFollowTheTagListWithTheirUnreadCounts) {
  Json work = tagJson(u"t1"_s, u"Work"_s, 0);
  work["color"] = "#FF98B8";
  // Only t1 is in the counts, with a total of 9 and 4 unread. The badge must be the 4; t2 has no
  // entry and so no badge.
  start(Json::array(), Json::array({work, tagJson(u"t2"_s, u"Family trip"_s, 1)}),
        counts(0, 0, 0, 0, 0, 0, 0, Json::object(), {{"t1", {{"total", 9}, {"unread", 4}}}}));
  const QStringList all = labels();
  const auto tags = all.indexOf(u"Work"_s);
  // Also fails when the row is missing, as indexOf() then gives -1. An index of 12 or more puts
  // the tags below the fixed views.
  ASSERT_GE(tags, kFixedRows.size());
  EXPECT_EQ(all.mid(tags, 3), (QStringList{u"Work"_s, u"Family trip"_s, u"Manage tags"_s}));
  EXPECT_EQ(tile(u"Work"_s)->dot(), QColor(0xFF, 0x98, 0xB8));
  EXPECT_EQ(tile(u"Work"_s)->shownBadge(), 4);
  EXPECT_EQ(tile(u"Family trip"_s)->shownBadge(), std::nullopt);  // the counts do not list it
  EXPECT_TRUE(tile(u"Manage tags"_s)->muted());
  // The last row of the section is either "Manage tags" or "Create tags", depending on whether
  // there are tags; never both.
  EXPECT_EQ(sidebar->tile(u"Create tags"_s), nullptr);
}

TEST_F(SidebarTest, WithoutTagsOnlyCreateTagsStandsInTheirSection) {
  start();
  const QStringList all = labels();
  const auto create = all.indexOf(u"Create tags"_s);
  ASSERT_EQ(create, kFixedRows.size());  // right after the views
  // value() gives an empty string past the end of the list, where at() would abort. With neither
  // tags nor accounts, the two action rows are neighbours.
  EXPECT_EQ(all.value(create + 1), u"Add account"_s);
  EXPECT_EQ(sidebar->tile(u"Manage tags"_s), nullptr);
}

TEST_F(SidebarTest, WhileTagsNeverLoadedTheSectionOffersToCreateThem) {
  // The tags never load, so start(), which waits for their data, cannot be used. The test waits
  // for the provider's error instead.
  server.script("GET", u"/tags"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s), -1);
  makeScope();
  signIn();
  sidebar = new Sidebar(scope(), window.get());
  window->show();
  ASSERT_TRUE(spinUntil([&] { return scope().read(tagsProvider).hasError(); }));
  ASSERT_TRUE(drainQueuedWork());
  // A failed load without earlier data is treated like an empty tag list: the row to create tags
  // is there.
  EXPECT_NE(sidebar->tile(u"Create tags"_s), nullptr);
}

TEST_F(SidebarTest, ATagRowOpensItsListAndIsMarkedThere) {
  // An id with a slash stays one segment of the route.
  start(Json::array(), Json::array({tagJson(u"t/1"_s, u"Work"_s, 0)}));
  // actionTaken is the signal that a tap sends besides navigating; one tap must send it exactly
  // once.
  QSignalSpy taken(sidebar, &Sidebar::actionTaken);
  tap(tile(u"Work"_s));
  ASSERT_TRUE(spinUntil([&] { return location() == Routes::tag(u"t/1"_s); }));
  EXPECT_EQ(taken.count(), 1);
  // The marked row follows setLocation(), not the tap, so the router's new location is handed over
  // here.
  sidebar->setLocation(scope().read(routerProvider)->location());
  EXPECT_TRUE(tile(u"Work"_s)->isSelected());
  EXPECT_FALSE(tile(u"Inbox"_s)->isSelected());
}

// ---- accounts and their sync state -----------------------------------------------------------

struct AccountCase {
  const char* name;
  friend void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }
  // The status as the server sends it; it may be one that the client does not know.
  const char* status;
  Json lastError;
  Json progress;
  std::optional<QString> tooltip;  // none: no marker at all
  // Kept apart from the tooltip because the two can differ: an error with the server's text has
  // that text as its tooltip but "Sync error" as its accessible name.
  QString accessibleName;
  // Only compared when spinner is true. None then stands for an indicator without a known share of
  // progress.
  std::optional<double> value = std::nullopt;  // a progress indicator's value
  bool spinner = false;
};

class SidebarAccounts : public SidebarTest, public ::testing::WithParamInterface<AccountCase> {};

// Each case runs with a single account named "Work", whose status, error and progress decide which
// marker its row gets, if any.
TEST_P(SidebarAccounts, MarkTheSyncStateWithATooltip) {
  const AccountCase& c = GetParam();
  start(Json::array({account("a1", 0, "Work", c.status, c.lastError, c.progress)}));
  SidebarTile* row = tile(u"Work"_s);
  ASSERT_NE(row, nullptr);
  if (!c.tooltip) {
    EXPECT_EQ(row->marker(), nullptr);
    return;
  }
  ASSERT_NE(row->marker(), nullptr);
  EXPECT_EQ(row->marker()->toolTip(), ui::plainToolTip(*c.tooltip));
  EXPECT_EQ(row->marker()->accessibleName(), c.accessibleName);
  // Null when the marker is some other widget, such as the one for an error or a pause, so the
  // cast itself tells whether the marker is a progress indicator.
  auto* indicator = qobject_cast<ui::CircularProgress*>(row->marker());
  EXPECT_EQ(indicator != nullptr, c.spinner);
  if (indicator) {
    EXPECT_EQ(indicator->diameter(), 14);
    EXPECT_EQ(indicator->stroke(), 2);
    // Compared exactly, which is why the case gives 1.0 / 3 and not a rounded decimal.
    EXPECT_EQ(indicator->value(), c.value);
  }
}

// The share is done / total: 1 of 3 gives "Syncing, 33 %". It is capped, so 5 of 4 gives 1.0 and
// 100 %. With no progress, or a total of 0 that cannot be divided by, the indicator has no value
// and the text no percentage. Only a first sync gets an indicator: "ok", "syncing" and unknown
// statuses leave the row unmarked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarAccounts,
    ::testing::Values(AccountCase{"FirstSyncOneOfThree", "initial_sync", nullptr, progress(1, 3),
                                  u"Syncing, 33 %"_s, u"Syncing, 33 %"_s, 1.0 / 3, true},
                      AccountCase{"FirstSyncPastTheTotal", "initial_sync", nullptr, progress(5, 4),
                                  u"Syncing, 100 %"_s, u"Syncing, 100 %"_s, 1.0, true},
                      AccountCase{"FirstSyncNoProgress", "initial_sync", nullptr, nullptr,
                                  u"Syncing"_s, u"Syncing"_s, std::nullopt, true},
                      AccountCase{"FirstSyncTotalZero", "initial_sync", nullptr, progress(0, 0),
                                  u"Syncing"_s, u"Syncing"_s, std::nullopt, true},
                      AccountCase{"ErrorWithoutText", "error", nullptr, nullptr, u"Sync error"_s,
                                  u"Sync error"_s},
                      // The server's text is shown as written: plainToolTip escapes it.
                      AccountCase{"ErrorWithText", "error", "<b>IMAP</b> refused", nullptr,
                                  u"<b>IMAP</b> refused"_s, u"Sync error"_s},
                      AccountCase{"NeedsSignIn", "reauth_required", nullptr, nullptr,
                                  u"Sign in again"_s, u"Needs sign-in"_s},
                      AccountCase{"Paused", "paused", nullptr, nullptr, u"Paused"_s, u"Paused"_s},
                      AccountCase{"Ok", "ok", nullptr, nullptr, std::nullopt, {}},
                      AccountCase{"Syncing", "syncing", nullptr, nullptr, std::nullopt, {}},
                      AccountCase{"Unknown", "something new", nullptr, nullptr, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SidebarTest, AccountRowsFollowTheAccountListWithTheirInboxUnread) {
  // "Home" comes first although its id, a2, sorts after a1: the rows keep the order of the account
  // list. Only a1 is in the counts.
  start(Json::array({account("a2", 0, "Home"), account("a1", 1, "Work")}), Json::array(),
        counts(0, 0, 0, 0, 0, 0, 0, unreadByAccount({{"a1", 12}})));
  const QStringList all = labels();
  const auto first = all.indexOf(u"Home"_s);
  ASSERT_GT(first, 0);
  EXPECT_EQ(all.mid(first, 3), (QStringList{u"Home"_s, u"Work"_s, u"Add account"_s}));
  EXPECT_EQ(tile(u"Work"_s)->shownBadge(), 12);
  EXPECT_EQ(tile(u"Home"_s)->shownBadge(), std::nullopt);
  // Unlike Inbox, an account row shows its unread number without emphasis.
  EXPECT_FALSE(tile(u"Work"_s)->emphasisedBadge());
  EXPECT_TRUE(tile(u"Add account"_s)->muted());
}

// ---- selection by location -------------------------------------------------------------------

struct SelectionCase {
  const char* name;
  friend void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
  QString location;
  // None means that no row at all may be selected.
  std::optional<QString> selected;
};

class SidebarSelection : public SidebarTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SidebarSelection, MarksTheRowOfTheLocation) {
  const SelectionCase& c = GetParam();
  start(Json::array({account("a1", 0, "Work")}), Json::array({tagJson(u"t1"_s, u"Bills"_s, 0)}));
  // The location goes straight to the sidebar; the router is not moved.
  sidebar->setLocation(QUrl(c.location));
  // All selected rows are collected, so a second row marked by mistake fails the comparison too.
  QStringList selected;
  for (SidebarTile* t : sidebar->tiles())
    if (t->isSelected()) selected.append(t->label());
  EXPECT_EQ(selected, c.selected ? QStringList{*c.selected} : QStringList{});
  // Outbox has its own location but is not marked for any of the cases, not even for "/outbox".
  const bool outboxSelected = tile(u"Outbox"_s)->isSelected();
  EXPECT_FALSE(outboxSelected);
}

// The path decides, not the query: "/view/all?x=1" still marks "All mail", and "/search?q=inbox"
// does not mark Inbox. An unknown view or tag marks nothing rather than falling back to another
// row.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarSelection,
    ::testing::Values(SelectionCase{"Inbox", u"/view/inbox"_s, u"Inbox"_s},
                      SelectionCase{"Trash", u"/view/trash"_s, u"Recently deleted"_s},
                      SelectionCase{"Junk", u"/view/junk"_s, u"Spam"_s},
                      SelectionCase{"QueryIgnored", u"/view/all?x=1"_s, u"All mail"_s},
                      SelectionCase{"UnknownView", u"/view/bogus"_s, std::nullopt},
                      SelectionCase{"Tag", u"/tag/t1"_s, u"Bills"_s},
                      SelectionCase{"UnknownTag", u"/tag/t9"_s, std::nullopt},
                      SelectionCase{"Account", u"/account/a1"_s, u"Work"_s},
                      SelectionCase{"Search", u"/search?q=inbox"_s, std::nullopt},
                      SelectionCase{"Outbox", u"/outbox"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SidebarTest, ASelectedViewShowsItsFilledIconAndKeepsItAcrossARebuild) {
  start();
  sidebar->setLocation(QUrl(u"/view/flagged"_s));
  EXPECT_EQ(tile(u"Flagged"_s)->icon(), static_cast<ui::Icon>(0xe153));
  EXPECT_EQ(tile(u"Recently deleted"_s)->icon(), static_cast<ui::Icon>(0xe92e));
  // Turns null when the old tile is deleted, which is how the test learns that the rows were
  // replaced.
  const QPointer<SidebarTile> before = tile(u"Flagged"_s);
  scope().notifier(tagsProvider)->refresh().detach();  // the rows are made anew
  ASSERT_TRUE(spinUntil([&] { return before.isNull(); }));
  // setLocation() was not called again: the new rows get their selection from the location that
  // the sidebar kept.
  EXPECT_TRUE(tile(u"Flagged"_s)->isSelected());
  EXPECT_EQ(tile(u"Flagged"_s)->icon(), static_cast<ui::Icon>(0xe153));
  // Moving on swaps both icons: Flagged goes back to its outline, and "Recently deleted" changes
  // from its outline to the filled glyph.
  sidebar->setLocation(QUrl(u"/view/trash"_s));
  EXPECT_EQ(tile(u"Flagged"_s)->icon(), static_cast<ui::Icon>(0xe16e));
  EXPECT_EQ(tile(u"Recently deleted"_s)->icon(), static_cast<ui::Icon>(0xe872));
}

struct ViewIconCase {
  const char* name;
  friend void PrintTo(const ViewIconCase& c, std::ostream* os) { *os << c.name; }
  // The row's label as shown, which can differ from the view's name in the location, as with
  // "Spam" and "/view/junk".
  QString label;
  QString location;
  ui::Icon filled;
  ui::Icon outlined;
};

// Lets the cases below give an icon by its codepoint where they do not use a name from ui::Icon.
constexpr ui::Icon glyph(char16_t codepoint) {
  return static_cast<ui::Icon>(codepoint);
}

class SidebarViewIcons : public SidebarTest, public ::testing::WithParamInterface<ViewIconCase> {};

// Selected and unselected rows differ in shape, not only in their colours.
TEST_P(SidebarViewIcons, AreOutlinedUnlessTheirViewIsShown) {
  const ViewIconCase& c = GetParam();
  start();
  sidebar->setLocation(QUrl(c.location));
  EXPECT_EQ(tile(c.label)->icon(), c.filled);
  // Covers three ways of not being selected: two other views, and a location that marks no row,
  // since start() without data leaves no tag t1.
  for (const QString& elsewhere : {u"/view/trash"_s, u"/view/inbox"_s, u"/tag/t1"_s}) {
    // The Inbox and Trash cases would otherwise expect an outline at their own location.
    if (elsewhere == c.location) continue;
    sidebar->setLocation(QUrl(elsewhere));
    EXPECT_EQ(tile(c.label)->icon(), c.outlined) << elsewhere.toStdString();
  }
  // Coming back must restore the filled icon, so the change works in both directions on the same
  // tile.
  sidebar->setLocation(QUrl(c.location));
  EXPECT_EQ(tile(c.label)->icon(), c.filled);
}

// Every fixed row except Outbox is here, as Outbox has no "/view/" location to select it by. For
// Snoozed both glyphs are equal, so its case only checks that the icon stays the same.
INSTANTIATE_TEST_SUITE_P(
    Views, SidebarViewIcons,
    ::testing::Values(
        ViewIconCase{"Inbox", u"Inbox"_s, u"/view/inbox"_s, glyph(0xe156), ui::Icon::InboxOutline},
        ViewIconCase{"Pinned", u"Pinned"_s, u"/view/pinned"_s, glyph(0xf10d),
                     ui::Icon::PushPinOutline},
        ViewIconCase{"Flagged", u"Flagged"_s, u"/view/flagged"_s, glyph(0xe153), glyph(0xe16e)},
        ViewIconCase{"Unread", u"Unread"_s, u"/view/unread"_s, glyph(0xe159), glyph(0xe0e1)},
        // The font's snooze already is the outline of a clock.
        ViewIconCase{"Snoozed", u"Snoozed"_s, u"/view/snoozed"_s, glyph(0xe046), glyph(0xe046)},
        ViewIconCase{"Drafts", u"Drafts"_s, u"/view/drafts"_s, glyph(0xe151),
                     ui::Icon::DraftsOutline},
        ViewIconCase{"Sent", u"Sent"_s, u"/view/sent"_s, glyph(0xe163), ui::Icon::SendOutline},
        ViewIconCase{"Archive", u"Archive"_s, u"/view/archive"_s, glyph(0xe149),
                     ui::Icon::ArchiveOutline},
        ViewIconCase{"All", u"All mail"_s, u"/view/all"_s, glyph(0xe97f),
                     ui::Icon::AllInboxesOutline},
        ViewIconCase{"Junk", u"Spam"_s, u"/view/junk"_s, glyph(0xe160), glyph(0xf052)},
        ViewIconCase{"Trash", u"Recently deleted"_s, u"/view/trash"_s, glyph(0xe872),
                     glyph(0xe92e)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- wide and narrow -------------------------------------------------------------------------

TEST_F(SidebarTest, WideAndNarrowLayoutsDifferInTheirHeadAndLastRow) {
  start();
  // A new sidebar is wide until told otherwise, so the wide layout is checked first.
  ASSERT_TRUE(sidebar->isWide());
  ASSERT_NE(sidebar->composeButton(), nullptr);
  EXPECT_EQ(sidebar->composeButton()->text(), u"Compose"_s);
  EXPECT_EQ(sidebar->drawerHeader(), nullptr);
  EXPECT_EQ(labels().last(), u"Keyboard shortcuts"_s);
  EXPECT_EQ(tile(u"Inbox"_s)->height(), 40);

  sidebar->setWide(false);
  // The old head may outlive the call to setWide(), so its removal is waited for before the narrow
  // layout is checked.
  ASSERT_TRUE(spinUntil([&] { return sidebar->composeButton() == nullptr; }));
  ASSERT_NE(sidebar->drawerHeader(), nullptr);
  EXPECT_TRUE(sidebar->drawerHeader()->isVisibleTo(sidebar));
  EXPECT_EQ(labels().last(), u"Settings"_s);
  EXPECT_EQ(sidebar->tile(u"Keyboard shortcuts"_s), nullptr);
  // Rows grow from 40 to 48 in the narrow layout.
  EXPECT_EQ(tile(u"Inbox"_s)->height(), 48);
}

// ---- taps ------------------------------------------------------------------------------------

struct TapCase {
  const char* name;
  friend void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }
  QString row;  // "compose": the compose button
  // The whole location expected after the tap, as a string.
  QString location;
  bool pushed;  // on top of the list rather than in its place
};

class SidebarTaps : public SidebarTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(SidebarTaps, LeadToTheirPlaceAfterClosingTheDrawer) {
  const TapCase& c = GetParam();
  start(Json::array({account("a1", 0, "Work")}));
  auto& router = *scope().read(routerProvider);
  // Gives each case the same start: the check of the signal's order compares with the inbox, and
  // so does the pop at the end.
  router.go(Routes::inbox);
  QSignalSpy taken(sidebar, &Sidebar::actionTaken);
  bool closedFirst = false;
  // The slot runs while the signal is being emitted, so it sees where the router is at that
  // moment. If it is still at the inbox, the signal came before the navigation, which is the order
  // needed to close the drawer first.
  QObject::connect(sidebar, &Sidebar::actionTaken, sidebar,
                   [&] { closedFirst = router.location().toString() == Routes::inbox; });
  // The compose button is not a tile and has no label to look up. The cast gives both branches the
  // common type QWidget*.
  tap(c.row == u"compose" ? static_cast<QWidget*>(sidebar->composeButton()) : tile(c.row));
  ASSERT_TRUE(spinUntil([&] { return router.location().toString() == c.location; }));
  EXPECT_EQ(taken.count(), 1);
  EXPECT_TRUE(closedFirst);
  // A pushed place has the inbox beneath it, so a single pop must lead back there.
  if (c.pushed) {
    router.pop();
    EXPECT_EQ(router.location().toString(), Routes::inbox);
  }
}

// Views and accounts take the place of the list; composing, the outbox and the settings pages are
// put on top of it. "Create tags" is there because this test's server has no tags.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarTaps,
    ::testing::Values(TapCase{"Compose", u"compose"_s, u"/compose"_s, true},
                      TapCase{"View", u"Spam"_s, u"/view/junk"_s, false},
                      TapCase{"Outbox", u"Outbox"_s, u"/outbox"_s, true},
                      TapCase{"Account", u"Work"_s, u"/account/a1"_s, false},
                      TapCase{"CreateTags", u"Create tags"_s, u"/settings/tags"_s, true},
                      TapCase{"AddAccount", u"Add account"_s, u"/settings/accounts/add"_s, true},
                      TapCase{"Settings", u"Settings"_s, u"/settings"_s, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SidebarTest, KeyboardShortcutsRowOpensTheHelp) {
  start();
  QSignalSpy taken(sidebar, &Sidebar::actionTaken);
  // This row opens an overlay in the window, so the test waits for the overlay and not for a
  // location.
  tap(tile(u"Keyboard shortcuts"_s));
  ASSERT_TRUE(spinUntil([&] { return !ui::openOverlays(window.get()).empty(); }));
  EXPECT_EQ(taken.count(), 1);
  ui::openOverlays(window.get()).front().close();
}

TEST_F(SidebarTest, RowsAreButtonsThatSayWhetherTheyAreSelected) {
  start();
  // The router is put elsewhere while the sidebar is told "inbox". Otherwise the wait at the end
  // could succeed without the press having done anything.
  scope().read(routerProvider)->go(Routes::view(MailView::trash));
  sidebar->setLocation(QUrl(u"/view/inbox"_s));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(tile(u"Inbox"_s));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), u"Inbox"_s);
  EXPECT_TRUE(node->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(tile(u"Sent"_s))->state().selected);
  ASSERT_NE(node->actionInterface(), nullptr);
  // Presses the row through the accessibility interface, as assistive technology does, with no
  // mouse event involved.
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(spinUntil([&] { return location() == Routes::inbox; }));
}

// The row under a still pointer takes the highlight when the wheel scrolls the rows under it.
TEST_F(SidebarTest, TheHighlightFollowsThePointerWhenTheWheelScrolls) {
  start();
  // A height of 300 cannot hold even the twelve fixed rows of 40, which need 480, so there is
  // something to scroll.
  sidebar->setGeometry(0, 0, 264, 300);
  QApplication::processEvents();
  QScrollArea* area = sidebar->scrollArea();
  ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
  SidebarTile* first = tile(u"Flagged"_s);
  QTest::mouseMove(first, first->rect().center());
  // Qt's own view of the pointer must have caught up before the row's highlight is checked.
  ASSERT_TRUE(spinUntil([&] { return first->underMouse(); }));
  EXPECT_TRUE(first->isHovered());
  // The row's end, where neither text nor badge is drawn.
  const auto shade = [](SidebarTile* t) {
    return t->grab().toImage().pixelColor(t->width() - 8, t->height() / 2);
  };
  // The colour of a row without the pointer, taken as the reference for "not highlighted".
  const QColor idle = shade(tile(u"Recently deleted"_s));
  EXPECT_NE(shade(first), idle);

  const QPoint pointer = QCursor::pos();
  const QPoint at = area->viewport()->mapFromGlobal(pointer);
  // One notch of a usual wheel, 120 units, downwards. The event goes straight to the viewport and
  // the pointer stays where it is, so no mouse move can help the highlight along.
  QWheelEvent wheel(at, pointer, {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &wheel);
  QApplication::processEvents();
  ASSERT_GT(area->verticalScrollBar()->value(), 0);
  SidebarTile* under = nullptr;
  // The row under the pointer is found from geometry alone, independent of the hover state being
  // tested.
  for (SidebarTile* t : sidebar->tiles())
    if (t->isVisible() && t->rect().contains(t->mapFromGlobal(pointer))) under = t;
  ASSERT_NE(under, nullptr);
  // Makes sure the scroll really brought another row under the pointer; without this the checks
  // below would contradict each other.
  ASSERT_NE(under, first);
  EXPECT_TRUE(under->isHovered()) << under->label().toStdString();
  EXPECT_FALSE(first->isHovered());
  // Both the state and the painted pixel are checked, so a row that changes its state without
  // repainting is noticed.
  EXPECT_NE(shade(under), idle);
  EXPECT_EQ(shade(first), idle);
}

// No row hears of these, yet the highlight follows the pointer: it is on the row under the
// pointer while the pointer is in the window, and on none otherwise. Each step comes after the
// pointer entered a row, and again after the wheel then scrolled another row under it (which Qt
// never tells the row either).
struct PointerCase {
  const char* name;
  friend void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }
  // Gets the window, the sidebar and the list widget beside it, and changes one thing about them
  // or the pointer.
  std::function<void(QWidget& window, Sidebar& sidebar, QWidget& list)> step;
  // False makes the test expect no highlighted row, wherever the cursor's position is.
  bool pointerInWindow = true;
};

// Each step is paired with a bool: whether the wheel has scrolled another row under the pointer
// beforehand.
class SidebarPointer : public SidebarTest,
                       public ::testing::WithParamInterface<std::tuple<PointerCase, bool>> {};

TEST_P(SidebarPointer, TheHighlightStaysWithThePointer) {
  const auto& [step, scrolled] = GetParam();
  start();
  // In a frame beside a list, as the shell holds it.
  auto* frame = new QWidget(window.get());
  frame->setGeometry(window->rect());
  // Changing a widget's parent hides it in Qt, hence the show() further down.
  sidebar->setParent(frame);
  sidebar->setGeometry(0, 0, 264, 300);
  // Sits just right of the sidebar, which is 264 wide, and gives the pointer somewhere to go that
  // is in the window but on no row.
  auto* list = new QWidget(frame);
  list->setGeometry(265, 0, 600, 720);
  frame->show();
  sidebar->show();
  QApplication::processEvents();
  SidebarTile* first = tile(u"Flagged"_s);
  // Into the window, then onto the row.
  QTest::mouseMove(list, list->rect().center());
  QTest::mouseMove(first, first->rect().center());
  ASSERT_TRUE(spinUntil([&] { return first->underMouse(); }));
  ASSERT_TRUE(first->isHovered());
  if (scrolled) {
    QScrollArea* area = sidebar->scrollArea();
    const QPoint at = area->viewport()->mapFromGlobal(QCursor::pos());
    QWheelEvent wheel(at, QCursor::pos(), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    QApplication::processEvents();
    // The scroll must have taken the highlight off the first row, or the second variant would test
    // the same as the first.
    ASSERT_FALSE(first->isHovered());
  }
  step.step(*window, *sidebar, *list);
  QApplication::processEvents();
  // Read again after the step, which may have moved the pointer.
  const QPoint pointer = QCursor::pos();
  QStringList hovered;
  QStringList under;
  for (SidebarTile* t : sidebar->tiles()) {
    if (t->isHovered()) hovered << t->label();
    // The expected row comes from geometry. When a page covers the sidebar its frame is hidden, so
    // isVisible() is false for each tile and the expected list is empty.
    if (step.pointerInWindow && t->isVisible() && t->rect().contains(t->mapFromGlobal(pointer)))
      under << t->label();
  }
  EXPECT_EQ(hovered, under);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SidebarPointer,
    ::testing::Combine(
        ::testing::Values(
            PointerCase{"a_page_shown_over_it",
                        [](QWidget& window, Sidebar& sidebar, QWidget&) {
                          // As the router shows a page: the frame around the sidebar hides.
                          auto* page = new QWidget(&window);
                          page->setGeometry(window.rect());
                          // The sidebar's parent is the frame made by the test, so this hides the
                          // list along with it.
                          sidebar.parentWidget()->hide();
                          page->show();
                        }},
            PointerCase{"the_page_gone_again",
                        [](QWidget&, Sidebar& sidebar, QWidget&) {
                          sidebar.parentWidget()->hide();
                          // Lets the hiding take effect before the frame comes back; the highlight
                          // must then be found again without the pointer moving.
                          QApplication::processEvents();
                          sidebar.parentWidget()->show();
                        }},
            PointerCase{"the_window_moved",
                        [](QWidget& window, Sidebar& sidebar, QWidget&) {
                          const QPoint before = sidebar.mapToGlobal(QPoint());
                          // 80 pixels are two rows of 40, so a still pointer ends up over a
                          // different place in the sidebar.
                          window.move(window.pos() + QPoint(0, 80));
                          EXPECT_TRUE(
                              spinUntil([&] { return sidebar.mapToGlobal(QPoint()) != before; }));
                        }},
            PointerCase{"the_pointer_onto_another_row",
                        [](QWidget&, Sidebar& sidebar, QWidget&) {
                          // Two rows further down, measured from wherever the pointer is, so it
                          // also works after a scroll.
                          const QPoint below = QCursor::pos() + QPoint(0, 80);
                          SidebarTile* other = nullptr;
                          for (SidebarTile* t : sidebar.tiles())
                            if (t->isVisible() && t->rect().contains(t->mapFromGlobal(below)))
                              other = t;
                          // Leaves only this lambda; the comparison in the test still runs.
                          ASSERT_NE(other, nullptr);
                          QTest::mouseMove(other, other->mapFromGlobal(below));
                        }},
            PointerCase{"the_pointer_onto_the_list",
                        [](QWidget&, Sidebar&, QWidget& list) {
                          QTest::mouseMove(&list, list.rect().center());
                        }},
            PointerCase{"the_pointer_out_of_the_window",
                        [](QWidget& window, Sidebar&, QWidget&) {
                          // Only the event is sent; the cursor itself stays over the row. Geometry
                          // would still name that row, which is why this case sets pointerInWindow
                          // to false.
                          QEvent leave(QEvent::Leave);
                          QApplication::sendEvent(window.windowHandle(), &leave);
                        },
                        false}),
        ::testing::Bool()),
    [](const auto& info) {
      // Joins both parameters into one name, such as "the_window_moved_after_a_scroll". The suffix
      // keeps the two variants apart, as names within a suite must be unique.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_after_a_scroll" : "");
    });

// ---- pictures --------------------------------------------------------------------------------

TEST_F(SidebarTest, Pictures) {
  Json work = tagJson(u"t1"_s, u"Work"_s, 0);
  work["color"] = "#FF98B8";
  // One picture shows the different row states together: a plain account, one at 2 of 5 in its
  // first sync, one that needs sign-in, tags with and without a badge, and an outbox with a failed
  // item.
  start(Json::array({account("a1", 0, "Personal"),
                     account("a2", 1, "Work mail", "initial_sync", nullptr, progress(2, 5)),
                     account("a3", 2, "Old job", "reauth_required")}),
        Json::array({work, tagJson(u"t2"_s, u"Family trip"_s, 1)}),
        counts(12, 2, 3, 1, 4, 0, 9, unreadByAccount({{"a1", 5}, {"a2", 7}}),
               {{"t1", {{"total", 9}, {"unread", 4}}}}),
        Json::array({outboxJson(u"o1"_s, u"failed"_s, u"2030-01-01T00:00:00.000Z"_s),
                     outboxJson(u"o2"_s, u"scheduled"_s, u"2030-01-01T00:00:00.000Z"_s)}));
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // Puts the look back however the test ends, also when an assertion returns early: the style
  // sheet belongs to the application, which outlives this test. Declared after look, the guard
  // runs before look is destroyed.
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  sidebar->setLocation(QUrl(u"/view/inbox"_s));
  for (const bool wide : {true, false}) {
    sidebar->setWide(wide);
    // The compose button exists only in the wide layout, so its presence tells when the switch is
    // complete.
    ASSERT_TRUE(spinUntil([&] { return (sidebar->composeButton() != nullptr) == wide; }));
    sidebar->setLocation(QUrl(u"/view/inbox"_s));
    for (const bool dark : {false, true}) {
      look.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
      window->setAutoFillBackground(true);
      // The sidebar and the window get the same size, so the picture holds the sidebar and nothing
      // else.
      sidebar->setGeometry(0, 0, wide ? 264 : 304, 1040);
      window->resize(wide ? 264 : 304, 1040);
      QApplication::processEvents();
      // Four pictures are written, from "sidebar-wide-light" to "sidebar-narrow-dark". The test
      // checks only that writing gave a result; it does not compare the images with anything.
      EXPECT_FALSE(writeScreenshot(window.get(), u"sidebar-"_s +
                                                     (wide ? u"wide-"_s : u"narrow-"_s) +
                                                     (dark ? u"dark"_s : u"light"_s))
                       .isEmpty());
    }
  }
}

}  // namespace
}  // namespace qp::test
