// The search page of "/search" through the real router against the fake server: the field and its
// chips, submitting, the recent searches, the date chips and Back.
#include "features/mailbox/search_screen.h"
#include "core/pickers/date_picker.h"
#include "features/mailbox/selection_bar.h"
#include "core/providers/local_state.h"
#include "core/providers/tags_controller.h"
#include "core/router/route_table.h"
#include "core/router/routes.h"
#include "core/theme/quillpost_theme.h"
#include "features/mailbox/list_view.h"
#include "features/mailbox/recent_searches.h"
#include "features/mailbox/search_focus.h"
#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"
#include "mailbox_fixture.h"
#include "platform/router/router.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// googletest finds PrintTo by the namespace of the argument's type, so it has to live in Qt's own,
// which these macros open if Qt was built with one. Failed comparisons then print readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qp::test {
namespace {

// Runs the real search screen and router inside the window; only the list page is a blank widget.
// Tests call start() first, then open() a location.
class SearchScreenTest : public MailboxFixture {
 protected:
  void SetUp() override {
    MailboxFixture::SetUp();
    RoutePages pages;
    // The name lets the tests for Back find this page once the router shows it.
    pages.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
      auto* page = new QWidget;
      page->setObjectName(u"listPage"_s);
      return page;
    };
    pages.search = [](state::Scope& scope, const nav::RouteState& state) {
      // The screen gets its text from the route, so opening a location with a query is the same as
      // arriving with that search submitted.
      return new SearchScreen(scope, SearchScreen::qOf(state));
    };
    extraOverrides = {
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages))};
  }
  void TearDown() override {
    // A failed assertion can leave a picker open; it is closed while its window still exists.
    for (const ui::OverlayHandle& o : ui::openOverlays(window.get())) o.close();
    MailboxFixture::TearDown();
  }

  // Accounts and tags are stored before signing in, and the router is attached to the stack before
  // any test navigates.
  void start() {
    server.store().accounts = Json::array({accountJson(u"a1"_s, 0, u"Work"_s)});
    server.store().tags = Json::array({tagJson(u"t1"_s, u"Family trip"_s, 0)});
    startSignedIn();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    stack = new QStackedWidget(window.get());
    column->addWidget(stack);
    router().attach(stack);
    window->activateWindow();
    // A widget only has the focus in an active window, so the focus checks below depend on this
    // wait. ASSERT ends start() alone, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    keep(tagsProvider);
    loaded(tagsProvider);
  }
  nav::Router& router() { return *scope().read(routerProvider); }
  QString location() { return router().location().toString(); }

  // The search page the router shows now.
  SearchScreen* screen() {
    // A page that is on its way out may still be a child of the window, so only a mounted and
    // visible one counts. Null if none appears in time.
    SearchScreen* found = nullptr;
    spinUntil([&] {
      for (auto* s : window->findChildren<SearchScreen*>())
        if (nav::isMounted(s) && s->isVisible()) found = s;
      return found != nullptr;
    });
    return found;
  }
  SearchScreen* open(const QString& location) {
    // Waits for a visible search page, not for a new one: if one is already shown, it may be the
    // same page with new text.
    router().go(location);
    return screen();
  }
  QStringList chipLabels(SearchScreen* s) {
    QStringList out;
    // Reads the suggestions the screen holds; chipsAre() compares them with the buttons on show.
    for (const auto& suggestion : s->suggestions()) out.append(suggestion.label);
    return out;
  }
  // Spins until the strip shows exactly these chips.
  bool chipsAre(SearchScreen* s, const QStringList& labels) {
    // Both the buttons and the suggestions must match, in order. It spins because the strip may
    // follow the text with a delay.
    return spinUntil([&] {
      QStringList shown;
      for (QAbstractButton* chip : s->suggestionChips()) shown.append(chip->text());
      return shown == labels && chipLabels(s) == labels;
    });
  }
  QAbstractButton* chip(SearchScreen* s, const QString& label) {
    for (QAbstractButton* c : s->suggestionChips())
      if (c->text() == label) return c;
    // The failure is recorded but not fatal; click() then stops at its null check.
    ADD_FAILURE() << "no chip " << label.toStdString();
    return nullptr;
  }
  void type(SearchScreen* s, const QString& text) {
    // With this reason a line edit keeps its cursor and does not select its text, as it would for
    // Tab, so typed keys are added and do not replace the text.
    s->field()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(s->field(), text);
  }
  void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QStringList recent() { return scope().read(recentSearchesProvider); }
  QByteArray lastListing() const {
    // The undecoded query of the latest listing, so tests look for the encoded form; empty if
    // nothing was listed.
    const auto listings = server.requestsTo("GET", u"/messages"_s);
    return listings.isEmpty() ? QByteArray() : listings.last().query;
  }

  QStackedWidget* stack = nullptr;
};

// The chips for an empty word, in the order they are shown.
const QStringList kAllKeys{u"from:"_s,     u"to:"_s,        u"subject:"_s,  u"has:attachment"_s,
                           u"is:unread"_s, u"is:flagged"_s, u"is:pinned"_s, u"tag:"_s,
                           u"account:"_s,  u"in:"_s,        u"before:"_s,   u"after:"_s};

TEST_F(SearchScreenTest, OpeningWithoutATextFocusesTheFieldAndOffersEveryKey) {
  start();
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->field()->text().isEmpty());
  // The focus may arrive after the page has become visible, hence the wait.
  EXPECT_TRUE(spinUntil([&] { return s->field()->hasFocus(); }));
  EXPECT_TRUE(chipsAre(s, kAllKeys));
  // Without a text there is no query, and no results list is made either.
  EXPECT_FALSE(s->resultsQuery());
  EXPECT_EQ(s->results(), nullptr);
  EXPECT_TRUE(s->recentRows().isEmpty());
  // Asks whether the button is hidden within the screen, whatever the state of the window around
  // it.
  EXPECT_FALSE(s->clearButton()->isVisibleTo(s));
  EXPECT_EQ(s->field()->placeholderText(), u"Search all mail"_s);
}

// Suggestions depend on the last word only and are matched against what has been typed of it so
// far.
TEST_F(SearchScreenTest, TypingOffersTheSuggestionsOfTheWordBeingTyped) {
  start();
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  struct Step {
    QString typed;
    QStringList chips;
  };
  // The steps add up in one field: "fr", then "from:ada ", "from:ada i", "from:ada in:", "from:ada
  // in:t" and "from:ada in:trash". The last word is complete, so nothing is left to offer.
  const Step steps[] = {
      {u"fr"_s, {u"from:"_s}},
      {u"om:ada "_s, kAllKeys},  // a finished word: the next one may be any key
      {u"i"_s, {u"is:unread"_s, u"is:flagged"_s, u"is:pinned"_s, u"in:"_s}},
      {u"n:"_s,
       {u"in:inbox"_s, u"in:archive"_s, u"in:sent"_s, u"in:drafts"_s, u"in:spam"_s, u"in:trash"_s}},
      {u"t"_s, {u"in:trash"_s}},
      {u"rash"_s, {}},
  };
  for (const Step& step : steps) {
    type(s, step.typed);
    EXPECT_TRUE(chipsAre(s, step.chips)) << "after " << s->field()->text().toStdString() << ": "
                                         << chipLabels(s).join(u", "_s).toStdString();
  }
  EXPECT_EQ(s->field()->text(), u"from:ada in:trash"_s);
  EXPECT_TRUE(s->clearButton()->isVisibleTo(s));
}

TEST_F(SearchScreenTest, SubmittingRunsTheSearchAndShowsItsResults) {
  start();
  const Json found =
      summary(messageAt(u"gone1"_s, 1, {{"location", "trash"}, {"subject", "Lunch with Ada"}}));
  // The answer is scripted and does not depend on the search, so the request's query has to be
  // checked separately below.
  server.script("GET", u"/messages"_s,
                FakeAnswer::json({{"items", Json::array({found})}, {"nextCursor", nullptr}}), -1);
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  type(s, u"from:ada in:trash"_s);
  QTest::keyClick(s->field(), Qt::Key_Return);

  ASSERT_TRUE(spinUntil([&] { return location() == Routes::search(u"from:ada in:trash"_s); }));
  EXPECT_EQ(screen(), s);  // the same page follows the new text
  EXPECT_EQ(recent(), QStringList{u"from:ada in:trash"_s});
  ASSERT_TRUE(s->resultsQuery());
  // The "in:trash" in the text decides which view is searched.
  EXPECT_EQ(s->resultsQuery()->view, MailView::trash);
  ASSERT_NE(s->results(), nullptr);
  ASSERT_TRUE(spinUntil([&] { return s->results()->listModel()->rowOf(u"gone1"_s) >= 0; }));
  // The whole text is also sent as q, form-encoded: a colon becomes %3A and a space a plus sign.
  const QByteArray query = lastListing();
  EXPECT_TRUE(query.contains("view=trash")) << query.toStdString();
  EXPECT_TRUE(query.contains("q=from%3Aada+in%3Atrash")) << query.toStdString();
  // The field has let go, so the strip is empty above the results.
  EXPECT_FALSE(s->field()->hasFocus());
  EXPECT_TRUE(chipsAre(s, {}));
  // Focusing the field again offers what its text can become.
  s->field()->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(chipsAre(s, {}));  // "in:trash" is typed out
  type(s, u" has"_s);
  EXPECT_TRUE(chipsAre(s, {u"has:attachment"_s}));
  EXPECT_NE(s->results(), nullptr);  // the results stay until the next search
}

// typed is what goes into the field, location the encoded route it must lead to, and fieldAfter
// what the field shows once the route has been followed.
struct SubmitCase {
  const char* name;
  // Prints the name alone, so a failing case is not listed with all its fields.
  friend void PrintTo(const SubmitCase& c, std::ostream* os) { *os << c.name; }
  QString typed;
  QString location;
  QStringList stored;
  QString fieldAfter;
};

class SearchSubmit : public SearchScreenTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(SearchSubmit, TrimsWhatItStoresAndRoutes) {
  const SubmitCase& c = GetParam();
  start();
  // Starts from another search, so submitting blanks has to change the route to be seen.
  SearchScreen* s = open(Routes::search(u"earlier"_s));
  ASSERT_NE(s, nullptr);
  // The page opened with "earlier" in the field, and typing adds to what is there.
  s->field()->clear();
  type(s, c.typed);
  QTest::keyClick(s->field(), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return location() == c.location; })) << location().toStdString();
  // The stored text is trimmed too, and blanks alone store nothing.
  EXPECT_EQ(recent(), c.stored);
  EXPECT_EQ(screen()->field()->text(), c.fieldAfter);
}

// The names become part of the test names, which allow no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, SearchSubmit,
                         ::testing::Values(SubmitCase{"BlanksAround",
                                                      u"  from:ann  "_s,
                                                      u"/search?q=from%3Aann"_s,
                                                      {u"from:ann"_s},
                                                      u"from:ann"_s},
                                           SubmitCase{
                                               "BlanksOnly", u"   "_s, u"/search"_s, {}, u""_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// A chip such as "from:" needs a value, so it only completes the word; "has:attachment" is whole
// and runs the search at once.
TEST_F(SearchScreenTest, ACompleteChipSubmitsAndAnOpenOneWaitsForTheValue) {
  start();
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  type(s, u"fr"_s);
  ASSERT_TRUE(chipsAre(s, {u"from:"_s}));
  click(chip(s, u"from:"_s));
  ASSERT_TRUE(spinUntil([&] { return s->field()->text() == u"from:"; }));
  // "from:" has five characters, so the cursor stands right after the colon, ready for the value.
  EXPECT_EQ(s->field()->cursorPosition(), 5);
  EXPECT_TRUE(s->field()->hasFocus());
  EXPECT_EQ(location(), u"/search"_s);

  s->field()->clear();
  type(s, u"invoice has"_s);
  ASSERT_TRUE(chipsAre(s, {u"has:attachment"_s}));
  // Completes "has" within "invoice has" and submits the result; the word before it is kept.
  click(chip(s, u"has:attachment"_s));
  ASSERT_TRUE(spinUntil([&] { return location() == Routes::search(u"invoice has:attachment"_s); }));
  EXPECT_EQ(recent(), QStringList{u"invoice has:attachment"_s});
  EXPECT_EQ(s->field()->text(), u"invoice has:attachment"_s);  // the route's trimmed text
}

// pick says whether a day is chosen or the picker is closed; byReturn only matters when one is
// chosen.
struct DateCase {
  const char* name;
  friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
  QString typed;
  QString title;
  bool pick;
  bool byReturn = false;  // Return on the day in place of OK
};

// How far a button's label stands from the end of its icon's glyph, as it is painted.
qreal iconToLabelGap(QAbstractButton* button) {
  // Records the paint calls, so the gap is measured as drawn and not taken from the layout.
  PaintRecorder recorder(button->size());
  button->render(&recorder);
  const auto lines = recorder.lines();
  // Anything but one pixmap and one line of text makes the measurement meaningless; -1 then fails
  // the comparison.
  if (recorder.pixmaps().size() != 1 || lines.size() != 1) return -1;
  const QRectF icon = recorder.pixmaps().first();
  // The height serves as the glyph's width: it is taken as square at the left edge, whatever the
  // width of the pixmap. An icon at 8 with height 18 and text from 34 give a gap of 8.
  return lines[0].baseline.x() - (icon.left() + icon.height());
}

class SearchDates : public SearchScreenTest, public ::testing::WithParamInterface<DateCase> {};

// A date key offers a single chip, which opens a calendar. Choosing a day completes the word and
// submits the search; closing the calendar leaves it all as it was.
TEST_P(SearchDates, TheDateChipAsksForADayAndNarrowsTheSearch) {
  const DateCase& c = GetParam();
  start();
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  type(s, c.typed);
  ASSERT_TRUE(chipsAre(s, {u"Pick a date\u2026"_s}));
  EXPECT_FALSE(chip(s, u"Pick a date\u2026"_s)->icon().isNull());
  EXPECT_NEAR(iconToLabelGap(chip(s, u"Pick a date\u2026"_s)), ui::kButtonIconGap, 0.5);
  click(chip(s, u"Pick a date\u2026"_s));
  QCalendarWidget* calendar = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    // The calendar does not exist until the picker opens, so it is looked up again on each turn.
    calendar = window->findChild<QCalendarWidget*>(u"searchDatePicker"_s);
    return calendar && calendar->isVisible();
  }));
  EXPECT_NE(qobject_cast<DatePicker*>(calendar), nullptr);  // the app's own, as the snooze one
  const auto overlays = ui::openOverlays(window.get());
  // Exactly one overlay, since front() below is taken to be the picker.
  ASSERT_EQ(overlays.size(), 1u);
  QWidget* panel = overlays.front().panel();
  // The title may be any of the panel's labels, so one match is enough.
  bool titled = false;
  for (auto* label : panel->findChildren<ui::TextLabel*>()) titled |= label->text() == c.title;
  EXPECT_TRUE(titled) << "no title " << c.title.toStdString();
  const int year = QDate::currentDate().year();
  // The range hangs on the current year: in 2025 it runs from 1 January 1995 to 31 December 2026.
  EXPECT_EQ(calendar->minimumDate(), QDate(year - 30, 1, 1));
  EXPECT_EQ(calendar->maximumDate(), QDate(year + 1, 12, 31));
  EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());

  if (!c.pick) {
    overlays.front().close();
    ASSERT_TRUE(spinUntil([&] { return ui::openOverlays(window.get()).empty(); }));
    // Gives a late reaction to the closing the chance to run before checking that nothing changed.
    QApplication::processEvents();
    EXPECT_EQ(s->field()->text(), c.typed);
    EXPECT_EQ(location(), u"/search"_s);
    EXPECT_TRUE(recent().isEmpty());
    return;
  }
  // Selecting a day confirms nothing yet; OK or Return on the day does.
  calendar->setSelectedDate(QDate(2024, 3, 9));
  if (c.byReturn) {
    // This is the name Qt gives to the view inside QCalendarWidget that holds the days and takes
    // their keys.
    auto* days = calendar->findChild<QWidget*>(u"qt_calendar_calendarview"_s);
    ASSERT_NE(days, nullptr);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Return);
  } else {
    QPushButton* ok = nullptr;
    for (auto* b : panel->findChildren<QPushButton*>())
      if (b->text() == u"OK") ok = b;
    // A missing OK button leaves ok null, which click() reports.
    click(ok);
  }
  // The day goes straight after the colon. "lunch after:" becomes "lunch after:2024-03-09", as the
  // route and the stored search are trimmed.
  const QString expected = c.typed + u"2024-03-09 "_s;
  ASSERT_TRUE(spinUntil([&] { return location() == Routes::search(expected.trimmed()); }))
      << location().toStdString();
  EXPECT_EQ(recent(), QStringList{expected.trimmed()});
  // The server is asked for the narrowed search.
  const QByteArray date =
      c.typed.startsWith(u"before") ? "before%3A2024-03-09" : "after%3A2024-03-09";
  // The request follows the change of route, so the latest listing is polled.
  ASSERT_TRUE(spinUntil([&] { return lastListing().contains(date); }))
      << lastListing().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchDates,
    ::testing::Values(DateCase{"Before", u"before:"_s, u"Mail before"_s, true},
                      DateCase{"After", u"lunch after:"_s, u"Mail after"_s, true},
                      DateCase{"AfterByReturn", u"lunch after:"_s, u"Mail after"_s, true, true},
                      DateCase{"Dismissed", u"before:"_s, u"Mail before"_s, false}),
    [](const auto& info) { return std::string(info.param.name); });

// stored is the last location in the preferences, location the place where Back must lead.
struct BackCase {
  const char* name;
  friend void PrintTo(const BackCase& c, std::ostream* os) { *os << c.name; }
  std::optional<QString> stored;
  QString location;
};

class SearchBack : public SearchScreenTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(SearchBack, ReturnsToTheLastList) {
  const BackCase& c = GetParam();
  start();
  // Written before the search opens, as though the user had come from that list.
  scope().notifier(prefsProvider)->update([&](const AppPrefs& prefs) {
    AppPrefs next = prefs;
    next.lastLocation = c.stored;
    return next;
  });
  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  click(s->backButton());
  ASSERT_TRUE(spinUntil([&] { return location() == c.location; })) << location().toStdString();
  EXPECT_TRUE(spinUntil([&] { return window->findChild<QWidget*>(u"listPage"_s) != nullptr; }));
}

// Only a list is a place to return to: a stored search, like no stored location at all, falls back
// to the inbox.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchBack,
    ::testing::Values(BackCase{"Tag", u"/tag/t1"_s, u"/tag/t1"_s},
                      BackCase{"View", u"/view/flagged"_s, u"/view/flagged"_s},
                      BackCase{"NothingStored", std::nullopt, u"/view/inbox"_s},
                      BackCase{"NotAList", u"/search?q=x"_s, u"/view/inbox"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchScreenTest, EscapeOnlyTakesTheFocusFromTheField) {
  start();
  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  s->field()->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(spinUntil([&] { return s->field()->hasFocus(); }));
  QTest::keyClick(s->field(), Qt::Key_Escape);
  EXPECT_FALSE(s->field()->hasFocus());
  // A navigation set off by the key would run here, before the location is checked.
  QApplication::processEvents();
  EXPECT_EQ(location(), Routes::search(u"invoice"_s));
  EXPECT_EQ(screen(), s);
}

TEST_F(SearchScreenTest, AFocusRequestFocusesTheFieldWithTheCursorAtTheEnd) {
  start();
  SearchScreen* s = open(Routes::search(u"i"_s));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->field()->hasFocus());  // a submitted search opens without the focus
  EXPECT_TRUE(chipsAre(s, {}));
  // Moves the cursor away from the end, so the request has to put it back: "i" has one character,
  // hence position 1.
  s->field()->setCursorPosition(0);
  scope().notifier(searchFocusRequestProvider)->request();
  ASSERT_TRUE(spinUntil([&] { return s->field()->hasFocus(); }));
  EXPECT_EQ(s->field()->cursorPosition(), 1);
  EXPECT_TRUE(chipsAre(s, {u"is:unread"_s, u"is:flagged"_s, u"is:pinned"_s, u"in:"_s}));
}

// With messages checked the selection bar stands where the field was: a request to search
// leaves the hidden field alone, so no key is typed into it unseen.
TEST_F(SearchScreenTest, AFocusRequestUnderTheSelectionBarLeavesTheHiddenFieldAlone) {
  start();
  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  // Checking needs only an id; the message does not have to be in the results.
  scope().notifier(selectionProvider)->toggle(u"m000"_s);
  ASSERT_NE(s->selectionBar(), nullptr);
  ASSERT_FALSE(s->header()->isVisible());
  scope().notifier(searchFocusRequestProvider)->request();
  QApplication::processEvents();
  EXPECT_FALSE(s->field()->hasFocus());
  // Sends the keys wherever the focus really is, or to the page if nowhere, as a user's typing
  // would go.
  QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : s, u"ab"_s);
  EXPECT_EQ(s->field()->text(), u"invoice"_s);
  // Once the selection is cleared the same request focuses it again.
  scope().notifier(selectionProvider)->clear();
  // The header has to be back before the field in it can take the focus.
  ASSERT_TRUE(spinUntil([&] { return s->header()->isVisible(); }));
  scope().notifier(searchFocusRequestProvider)->request();
  EXPECT_TRUE(spinUntil([&] { return s->field()->hasFocus(); }));
}

// After a search the chips show while the field is typed in; Tab onto one keeps them there, so
// the keyboard reaches them, and they go once the focus leaves them too.
TEST_F(SearchScreenTest, AfterASearchTheChipsStayWhileTheFocusIsOnThem) {
  start();
  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  type(s, u" has"_s);
  ASSERT_TRUE(chipsAre(s, {u"has:attachment"_s}));
  QAbstractButton* first = chip(s, u"has:attachment"_s);
  ASSERT_NE(first, nullptr);
  // Sets the focus as Tab would. The field loses it at that moment, which must not empty the
  // strip.
  first->setFocus(Qt::TabFocusReason);
  // Two rounds, so that work queued during the first one also runs before the chips are checked.
  QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_TRUE(chipsAre(s, {u"has:attachment"_s}));
  EXPECT_TRUE(first->hasFocus());
  // Space presses a focused button, so the chip works without the mouse.
  QTest::keyClick(first, Qt::Key_Space);
  ASSERT_TRUE(spinUntil([&] { return location() == Routes::search(u"invoice has:attachment"_s); }));

  type(s, u" is"_s);
  ASSERT_TRUE(spinUntil([&] { return !s->suggestionChips().isEmpty(); }));
  s->suggestionChips().first()->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // Now neither the field nor a chip has the focus, and the strip empties.
  s->suggestionChips().first()->clearFocus();
  EXPECT_TRUE(chipsAre(s, {}));
}

// Tab from the field of a submitted search goes to its chips, one after the other, before the
// results: the chips are made after the results and joined the end of the Tab order.
TEST_F(SearchScreenTest, TabFromTheFieldReachesTheChipsOfASubmittedSearch) {
  start();
  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  type(s, u" is"_s);
  // At least two chips are needed to see Tab go from one to the next.
  ASSERT_TRUE(spinUntil([&] { return s->suggestionChips().size() >= 2; }));
  const QList<QAbstractButton*> chips = s->suggestionChips();
  QTest::keyClick(s->field(), Qt::Key_Tab);
  QApplication::processEvents();
  QApplication::processEvents();
  // Compares the pointers: chips built anew on the change of focus would have lost it.
  ASSERT_EQ(s->suggestionChips(), chips);  // the same chips, still shown
  EXPECT_TRUE(chips[0]->hasFocus()) << qPrintable(QApplication::focusWidget()
                                                      ? QApplication::focusWidget()->objectName()
                                                      : QString());
  QTest::keyClick(chips[0], Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(chips[1]->hasFocus());
}

TEST_F(SearchScreenTest, RecentSearchesCanBeRunRemovedAndCleared) {
  start();
  // Added from oldest to newest, so the rows show them in reverse.
  for (const QString& text : {u"older"_s, u"invoice"_s, u"from:ada"_s})
    scope().notifier(recentSearchesProvider)->add(text);
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  QStringList rows;
  ASSERT_TRUE(spinUntil([&] {
    // Cleared on each turn, or rows gathered in an earlier one would be counted again.
    rows.clear();
    for (RecentSearchRow* r : s->recentRows()) rows.append(r->text());
    return rows.size() == 3;
  }));
  EXPECT_EQ(rows, (QStringList{u"from:ada"_s, u"invoice"_s, u"older"_s}));
  EXPECT_EQ(s->recentRows().first()->removeButton()->toolTip(), u"Remove from recent searches"_s);

  // The last row is "older". The wait that follows matters, as the next click goes by index in the
  // shorter list.
  click(s->recentRows()[2]->removeButton());
  ASSERT_TRUE(spinUntil([&] { return s->recentRows().size() == 2; }));
  EXPECT_EQ(recent(), (QStringList{u"from:ada"_s, u"invoice"_s}));

  click(s->recentRows()[1]);  // runs "invoice", which moves to the top
  ASSERT_TRUE(spinUntil([&] { return location() == Routes::search(u"invoice"_s); }));
  EXPECT_EQ(s->field()->text(), u"invoice"_s);
  EXPECT_EQ(recent(), (QStringList{u"invoice"_s, u"from:ada"_s}));

  // The page stays the same, so s is still valid after going back to the empty search.
  open(Routes::search());
  ASSERT_TRUE(spinUntil([&] { return s->clearRecentButton() != nullptr; }));
  click(s->clearRecentButton());
  ASSERT_TRUE(spinUntil([&] { return s->recentRows().isEmpty(); }));
  EXPECT_TRUE(recent().isEmpty());
}

TEST_F(SearchScreenTest, ANewRouteReplacesOnlyTextTheUserHasNotKept) {
  start();
  SearchScreen* s = open(Routes::search(u"abc"_s));
  ASSERT_NE(s, nullptr);
  type(s, u"def"_s);
  ASSERT_EQ(s->field()->text(), u"abcdef"_s);
  // The route changes from "abc" to none, and the field follows it although "def" was never
  // submitted.
  open(Routes::search());  // unsubmitted text goes with the search it belonged to
  EXPECT_EQ(s->field()->text(), u""_s);
  EXPECT_FALSE(s->resultsQuery());
  type(s, u"xyz"_s);
  // The route is already this one, so text typed since then has to stay.
  router().go(Routes::search());  // the same route again changes nothing
  QApplication::processEvents();
  EXPECT_EQ(s->field()->text(), u"xyz"_s);
}

TEST_F(SearchScreenTest, SelectedMessagesKeepThePageOnTheBackAction) {
  start();
  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  scope().notifier(selectionProvider)->toggle(u"m000"_s);
  // With messages selected, the back action is used up by clearing the selection: nothing is
  // popped and the location stays.
  EXPECT_FALSE(router().maybePop());
  EXPECT_TRUE(scope().read(selectionProvider).isEmpty());
  EXPECT_EQ(location(), Routes::search(u"invoice"_s));
  EXPECT_EQ(screen(), s);
  EXPECT_TRUE(s->canLeave());  // a second back action may leave
}

// The bar needs a results query to act on, so it appears only once something has been searched.
TEST_F(SearchScreenTest, TheSelectionBarTakesTheHeadersPlaceOnlyOverResults) {
  start();
  SearchScreen* blank = open(Routes::search());
  ASSERT_NE(blank, nullptr);
  scope().notifier(selectionProvider)->toggle(u"m000"_s);
  EXPECT_EQ(blank->selectionBar(), nullptr);  // nothing searched: no list to act on
  EXPECT_TRUE(blank->header()->isVisible());
  scope().notifier(selectionProvider)->clear();

  SearchScreen* s = open(Routes::search(u"invoice"_s));
  ASSERT_NE(s, nullptr);
  scope().notifier(selectionProvider)->toggle(u"m000"_s);
  ASSERT_NE(s->selectionBar(), nullptr);
  EXPECT_TRUE(s->selectionBar()->isVisible());
  EXPECT_FALSE(s->header()->isVisible());
  // The bar must act on the same query the results show.
  EXPECT_EQ(s->selectionBar()->query(), *s->resultsQuery());
  EXPECT_EQ(s->selectionBar()->title(), u"1 selected"_s);
  // Clearing from the bar empties the shared selection, which in turn brings the header back.
  QTest::mouseClick(s->selectionBar()->clearButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return s->selectionBar() == nullptr; }));
  EXPECT_TRUE(s->header()->isVisible());
  EXPECT_TRUE(scope().read(selectionProvider).isEmpty());
}

TEST_F(SearchScreenTest, TheStripHoldsItsChipsWithinItsRowAndScrollsSideways) {
  start();
  // Narrow enough that the chips cannot all fit side by side.
  window->resize(480, 640);
  SearchScreen* s = open(Routes::search());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(chipsAre(s, kAllKeys));
  auto* strip = s->findChild<QWidget*>(u"suggestionStrip"_s);
  ASSERT_TRUE(spinUntil([&] { return strip->height() == 48; }));  // its height animates
  for (QAbstractButton* c : s->suggestionChips()) {
    // The chip's position is mapped to the strip, as the two are not direct parent and child in
    // coordinates.
    const QRect box(c->mapTo(strip, QPoint(0, 0)), c->size());
    EXPECT_GE(box.top(), 0);
    // A QRect's bottom is its top plus its height less one, so the last row inside 48 pixels is
    // 47.
    EXPECT_LE(box.bottom(), 47) << c->text().toStdString();
    EXPECT_EQ(c->height(), 32) << c->text().toStdString();
  }
  auto* scroll = strip->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->horizontalScrollBar()->maximum(), 0);  // twelve chips are wider than 480
  const QPoint at = scroll->viewport()->rect().center();
  // One notch down on an ordinary wheel, with no sideways part: the strip has to turn it into
  // horizontal scrolling.
  QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_GT(scroll->horizontalScrollBar()->value(), 0);
}

// Writes pictures of the recent searches and of the results in both themes. It checks that each
// was written, not how it looks.
TEST_F(SearchScreenTest, Pictures) {
  seedMessages(6, {{"subject", "Invoice for May"}});
  start();
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // The theme and the style sheet belong to the whole application, so they are put back even if an
  // assertion ends the test early.
  const auto plain = qScopeGuard([&] {
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  });
  for (const QString& text : {u"older search"_s, u"from:grace has:attachment"_s})
    scope().notifier(recentSearchesProvider)->add(text);
  window->resize(720, 640);
  for (const bool dark : {false, true}) {
    look.setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    SearchScreen* s = open(Routes::search());
    ASSERT_NE(s, nullptr);
    // Still two rows in the second pass: opening a search by its route does not store it.
    ASSERT_TRUE(spinUntil([&] { return s->recentRows().size() == 2; }));
    // Lets the strip finish growing before the picture; the result is not checked, since the
    // height has a test of its own.
    spinUntil([&] { return s->findChild<QWidget*>(u"suggestionStrip"_s)->height() == 48; });
    EXPECT_FALSE(writeScreenshot(window.get(), u"search-recent-"_s + theme).isEmpty());

    s = open(Routes::search(u"invoice"_s));
    ASSERT_TRUE(
        spinUntil([&] { return s->results() && s->results()->listModel()->messageCount() == 6; }));
    s->field()->setFocus(Qt::OtherFocusReason);
    type(s, u" is:"_s);
    ASSERT_TRUE(spinUntil([&] { return s->suggestionChips().size() == 4; }));
    spinUntil([&] { return s->findChild<QWidget*>(u"suggestionStrip"_s)->height() == 48; });
    EXPECT_FALSE(writeScreenshot(window.get(), u"search-results-"_s + theme).isEmpty());
    // Leaves the search, so the next theme starts again from another page.
    router().go(Routes::inbox);
  }
}

}  // namespace
}  // namespace qp::test
