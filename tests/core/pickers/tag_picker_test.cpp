/*
 * Works the tag picker as a user would, with clicks, typed text and keys on real widgets, while a
 * fake server answers the requests. A test loads tags, opens the picker, acts on its panel and
 * then awaits the answer that the show call promised. The panel redraws later than it changes, so
 * the helpers let pending events run before they look at it. Window, theme and messenger belong to
 * the fixture, while the server and the scope come from its base. The tests cover the answers
 * given, the creation of tags, failures, keyboard focus and the look of the search field.
 */
#include "core/pickers/tag_picker.h"

#include "core/pickers/picker_row.h"
#include "core/providers/tags_controller.h"
#include "core/theme/quillpost_theme.h"
#include "helpers/screenshot.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"
#include "providers_fixture.h"

#include "../../platform/os/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

class TagPickerTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    // The base goes first, since the messenger below uses the timers it provides.
    ProvidersFixture::SetUp();
    theme.setMode(ui::ThemeMode::Light);
    // Wide enough for the picker to open as a dialog; the sheet test narrows the window to 420.
    window.resize(1000, 760);
    messenger = new ui::Messenger(&window, timers);
    window.show();
  }
  void TearDown() override {
    // Open pickers are closed while the scope they read still exists; the base takes it down at
    // the end.
    for (const ui::OverlayHandle& o : ui::openOverlays(&window)) o.close();
    delete messenger;
    theme.setMode(ui::ThemeMode::Light);
    // The window and its overlays go before the scope they read.
    for (QObject* child : window.children())
      if (child->isWidgetType()) delete child;
    ProvidersFixture::TearDown();
  }

  // Signed in with these tags loaded (id, name).
  void startWithTags(const QList<std::pair<QString, QString>>& tags) {
    // Numbers the tags 0, 1, 2 as they are listed.
    int order = 0;
    for (const auto& [id, name] : tags) server.store().tags.push_back(tagJson(id, name, order++));
    // The tags are in the store before signing in and loading, so the first list fetched already
    // holds them.
    makeScope();
    signIn();
    keep(tagsProvider);
    loaded(tagsProvider);
  }

  TagPickerPanel* panel() {
    // Takes the overlay opened last and gives null when none is open. Callers that use the result
    // directly need an open picker.
    auto open = ui::openOverlays(&window);
    return open.empty() ? nullptr : open.back().panel()->findChild<TagPickerPanel*>();
  }
  // Lets the panel draw what the last change asked for.
  void drawn() {
    // A condition that never holds, with no time to wait, just gives the event loop a turn.
    // Drawing can queue more work, such as a layout, so events are run again after it.
    spinUntil([] { return false; }, std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  PickerRow* row(const QString& id) {
    // Draws first, so a row that a search has just hidden or shown is judged by its new state. The
    // result is null if the tag has no visible row.
    drawn();
    for (PickerRow* r : panel()->findChildren<PickerRow*>())
      if (r->property("qpTagId").toString() == id && r->isVisible()) return r;
    return nullptr;
  }
  // The tag must have a visible row, as the row is used without a check.
  Qt::CheckState box(const QString& id) { return row(id)->findChild<QCheckBox*>()->checkState(); }
  void tap(const QString& id) {
    PickerRow* r = row(id);
    // A failed assertion leaves only this helper; the calling test carries on after it.
    ASSERT_NE(r, nullptr) << id.toStdString();
    QTest::mouseClick(r, Qt::LeftButton);
    drawn();
  }
  void type(const QString& text) {
    // Replaces the whole text at once and does not send keys, so a second call does not add to the
    // first.
    panel()->searchField()->setText(text);
    drawn();
  }
  // The label as shown: "&&" is how a button writes one "&".
  QString applyText() {
    drawn();
    return panel()->applyButton()->text().replace(u"&&"_s, u"&"_s);
  }
  QPushButton* button(const char* objectName) {
    drawn();
    return panel()->findChild<QPushButton*>(QString::fromLatin1(objectName));
  }

  // Declared before the window and so destroyed after it: widgets never outlive the controller of
  // their theme.
  ui::ThemeController theme{QuillpostTheme::light(), QuillpostTheme::dark(), nullptr};
  QWidget window;
  ui::Messenger* messenger = nullptr;
};

// A tag named with "&" shows as written and its row takes no Alt key.
TEST_F(TagPickerTest, ATagNamedWithAnAmpersandIsShownAsWrittenAndTakesNoKey) {
  startWithTags({{u"rnd"_s, u"R&D"_s}});
  auto choosing = showTagPicker(&window, scope(), QStringList{});
  ASSERT_NE(panel(), nullptr);
  PickerRow* rnd = row(u"rnd"_s);
  ASSERT_NE(rnd, nullptr);
  EXPECT_EQ(rnd->title(), u"R&D");
  // Qt reads "R&D" on a button as a request for Alt+D. The row's own text must therefore hold the
  // sign in escaped form, while title, label and accessible name show it plainly.
  EXPECT_TRUE(QKeySequence::mnemonic(rnd->text()).isEmpty()) << rnd->text().toStdString();
  EXPECT_EQ(rnd->accessibleName(), u"R&D");
  QStringList shown;
  for (auto* label : rnd->findChildren<ui::TextLabel*>()) shown << label->text();
  EXPECT_TRUE(shown.contains(u"R&D"_s)) << shown.join(u'|').toStdString();
  ui::openOverlays(&window).back().close();
  // Closing settles the answer; awaiting it here keeps it from running on into the teardown.
  await(choosing);
}

// Three messages share Work; only one of them also has Travel.
TEST_F(TagPickerTest, MixedTagOfSomeMessagesCyclesAndIsLeftAsItIs) {
  startWithTags({{u"work"_s, u"Work"_s}, {u"travel"_s, u"Travel"_s}});
  // The first list holds the tags on all messages, the second those on only some of them.
  auto choosing = showBulkTagPicker(&window, scope(), {u"work"_s}, {u"travel"_s});
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(box(u"work"_s), Qt::Checked);
  EXPECT_EQ(box(u"travel"_s), Qt::PartiallyChecked);
  EXPECT_EQ(row(u"travel"_s)->subtitle(), u"On some of the selected messages"_s);
  EXPECT_EQ(row(u"work"_s)->subtitle(), QString());
  EXPECT_EQ(panel()->statusText(), u"1 tag selected \u00b7 1 unchanged"_s);
  writeScreenshot(&window, u"tag-picker-light"_s);

  // The taps go round three states: partly checked, checked, unchecked and back to partly checked.
  // The third state is offered because this tag began in it.
  tap(u"travel"_s);
  EXPECT_EQ(box(u"travel"_s), Qt::Checked);
  // Once Travel is checked it counts as selected, and the "unchanged" part of the text goes away.
  EXPECT_EQ(panel()->statusText(), u"2 tags selected"_s);
  tap(u"travel"_s);
  EXPECT_EQ(box(u"travel"_s), Qt::Unchecked);
  tap(u"travel"_s);
  EXPECT_EQ(box(u"travel"_s), Qt::PartiallyChecked);

  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  // Travel is back where it began and is reported as mixed, not as checked or removed, so the
  // caller can leave those messages alone.
  EXPECT_EQ(await(choosing),
            (TagPickerResult{.checked = {u"work"_s}, .mixed = {u"travel"_s}}));
}

TEST_F(TagPickerTest, OneMessageAnswersTheTagsToSetAndATapOutsideAnswersNone) {
  startWithTags({{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Beta"_s}});
  auto choosing = showTagPicker(&window, scope(), QStringList{u"a"_s, u"b"_s});
  tap(u"b"_s);  // a tag that is on no other message only switches
  EXPECT_EQ(box(u"b"_s), Qt::Unchecked);
  // Beta goes on again and off again, so only Alpha is left in the answer.
  tap(u"b"_s);
  tap(u"b"_s);
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  EXPECT_EQ(await(choosing), std::optional(QStringList{u"a"_s}));

  auto dismissed = showTagPicker(&window, scope(), QStringList{u"a"_s});
  tap(u"b"_s);
  // Dismissing gives no answer at all, which a caller can tell from an empty list, the wish to
  // remove all tags.
  ui::openOverlays(&window).back().close(ui::kDismissed);
  EXPECT_EQ(await(dismissed), std::nullopt);
}

TEST_F(TagPickerTest, TheAnswerKeepsTheTagsInPlaceAndAddsThePickedInTheirOrder) {
  startWithTags({{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Beta"_s}, {u"c"_s, u"Gamma"_s},
                 {u"d"_s, u"Delta"_s}});
  // The tags are passed as c, a, against the order of the list, to show that the picker does not
  // sort them.
  auto choosing = showTagPicker(&window, scope(), QStringList{u"c"_s, u"a"_s});
  tap(u"d"_s);
  tap(u"b"_s);
  tap(u"d"_s);  // off again
  tap(u"d"_s);  // and on: picked last
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  // Delta lost its place when it was switched off, so the added tags follow as b, d although d was
  // tapped first.
  EXPECT_EQ(await(choosing), std::optional(QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s}));
}

TEST_F(TagPickerTest, ATypedNewNameIsCreatedAndAppliedChecked) {
  startWithTags({{u"work"_s, u"Work"_s}});
  auto choosing = showBulkTagPicker(&window, scope(), {u"work"_s});
  // The blanks around the name are there to be removed: the request must carry just "Invoices".
  type(u"  Invoices "_s);
  EXPECT_EQ(applyText(), u"Create & apply"_s);
  ASSERT_NE(panel()->findChild<QWidget*>(u"qpCreateTag"_s), nullptr);
  writeScreenshot(&window, u"tag-picker-create-light"_s);
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  const auto result = await(choosing);
  ASSERT_TRUE(result);
  const auto posted = server.requestsTo("POST", u"/tags"_s);
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted[0].json()["name"], "Invoices");
  // The next colour of the palette, written in upper case.
  const std::string color = posted[0].json()["color"];
  EXPECT_EQ(QString::fromStdString(color), QString::fromStdString(color).toUpper());
  // The server chooses the id, so the expected one is read from the tag it stored last.
  const QString created = QString::fromStdString(server.store().tags.back()["id"]);
  EXPECT_EQ(*result, (TagPickerResult{.checked = {u"work"_s, created}}));
}

TEST_F(TagPickerTest, ARefusedCreationKeepsThePickerOpenWithTheReason) {
  startWithTags({});
  auto choosing = showBulkTagPicker(&window, scope());
  // A conflict is shown in the picker's own words; the 500 further down shows the server's message
  // instead.
  server.script("POST", u"/tags"_s,
                FakeAnswer::error(409, u"conflict"_s, u"Taken"_s));
  type(u"Receipts"_s);
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  // The answer arrives through the event loop, so the test waits for the error label and redraws
  // at each look.
  ASSERT_TRUE(spinUntil([&] {
    drawn();
    return panel()->findChild<ui::TextLabel*>(u"qpCreateTagError"_s) != nullptr;
  }));
  EXPECT_EQ(panel()->findChild<ui::TextLabel*>(u"qpCreateTagError"_s)->text(),
            u"A tag with this name already exists."_s);
  // The typed name stays and the picker is still waiting, so the user can try again.
  EXPECT_EQ(panel()->searchField()->text(), u"Receipts"_s);
  EXPECT_FALSE(choosing.isSettled());

  server.script("POST", u"/tags"_s, FakeAnswer::error(500, u"internal"_s, u"Disk full"_s));
  QTest::mouseClick(button("qpCreateTagButton"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] {
    drawn();
    auto* e = panel()->findChild<ui::TextLabel*>(u"qpCreateTagError"_s);
    // Waits for the new text and not just for a label, because the first error may still be on
    // show.
    return e && e->text() == u"Disk full"_s;
  }));
  type(u"Receipts2"_s);  // typing clears the error
  EXPECT_EQ(panel()->findChild<ui::TextLabel*>(u"qpCreateTagError"_s), nullptr);
}

TEST_F(TagPickerTest, NamesOfUpToSixtyFourCharactersAreSent) {
  startWithTags({});
  auto choosing = showBulkTagPicker(&window, scope());
  // One character over the limit: the picker refuses the name itself, and no request is sent.
  type(QString(65, u'n'));
  QTest::mouseClick(button("qpCreateTagButton"), Qt::LeftButton);
  drawn();
  ASSERT_NE(panel()->findChild<ui::TextLabel*>(u"qpCreateTagError"_s), nullptr);
  EXPECT_EQ(panel()->findChild<ui::TextLabel*>(u"qpCreateTagError"_s)->text(),
            u"Tag names can have up to 64 characters."_s);
  EXPECT_EQ(requestsTo("POST", "/tags"), 0);

  type(QString(64, u'n'));
  // Calls create directly and not through a button, so the test can await its outcome.
  auto creating = panel()->create(panel()->colorForNewTag());
  EXPECT_TRUE(await(creating));
  EXPECT_EQ(requestsTo("POST", "/tags"), 1);
  // Made and checked, and the search is empty again.
  EXPECT_EQ(panel()->searchField()->text(), QString());
  EXPECT_EQ(panel()->result().checked.size(), 1);
  // Creating a tag does not close the picker; only applying or closing does.
  EXPECT_FALSE(choosing.isSettled());
}

TEST_F(TagPickerTest, EnterTogglesTheOneTagThatContainsTheTextAndNamesCompareIgnoringCase) {
  startWithTags({{u"w"_s, u"work"_s}, {u"h"_s, u"Home"_s}});
  auto choosing = showBulkTagPicker(&window, scope());
  // The tag is named "work". Because case is ignored this counts as the same name, so no creation
  // is offered.
  type(u"Work"_s);
  EXPECT_EQ(panel()->findChild<QWidget*>(u"qpCreateTag"_s), nullptr);
  EXPECT_EQ(applyText(), u"Apply"_s);
  // "Home" does not contain the text, which leaves one match for Enter to toggle; the search is
  // then cleared.
  QTest::keyClick(panel()->searchField(), Qt::Key_Return);
  drawn();
  EXPECT_EQ(panel()->stateOf(u"w"_s), TagPickState::checked);
  EXPECT_EQ(panel()->searchField()->text(), QString());
  EXPECT_EQ(requestsTo("POST", "/tags"), 0);
}

TEST_F(TagPickerTest, EnterDoesNothingWhenSeveralTagsContainTheText) {
  startWithTags({{u"w"_s, u"work"_s}, {u"hw"_s, u"Homework"_s}});
  auto choosing = showBulkTagPicker(&window, scope());
  type(u"work"_s);
  // The text is the full name of one tag but also part of "Homework". Enter goes by the number of
  // matches, two here, and leaves states and text alone.
  QTest::keyClick(panel()->searchField(), Qt::Key_Return);
  drawn();
  EXPECT_EQ(panel()->stateOf(u"w"_s), TagPickState::unchecked);
  EXPECT_EQ(panel()->stateOf(u"hw"_s), TagPickState::unchecked);
  EXPECT_EQ(panel()->searchField()->text(), u"work"_s);
}

TEST_F(TagPickerTest, TickingAShownTagWhileSearchingMeansApplyNotCreate) {
  startWithTags({{u"i"_s, u"Invoices"_s}});
  auto choosing = showBulkTagPicker(&window, scope());
  type(u"inv"_s);
  // "inv" is only a part of "Invoices" and not its name, so a new tag with that name is still
  // possible.
  EXPECT_EQ(applyText(), u"Create & apply"_s);
  tap(u"i"_s);
  // The tick shows that the user meant the tag found, so applying no longer creates one.
  EXPECT_EQ(applyText(), u"Apply"_s);
  // A changed text starts a new search: the earlier tick no longer counts as an answer to it,
  // though the tag stays checked.
  type(u"invo"_s);
  EXPECT_EQ(applyText(), u"Create & apply"_s);
  type(u"inv"_s);
  // The tag is still checked from the first tap, so this one removes the tick and the next sets it
  // again.
  tap(u"i"_s);  // unticked again, still picked while searching
  tap(u"i"_s);
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  EXPECT_EQ(await(choosing), (TagPickerResult{.checked = {u"i"_s}}));
  EXPECT_EQ(requestsTo("POST", "/tags"), 0);
}

TEST_F(TagPickerTest, WithoutTagsTheEmptyTextShowsInTheDarkSheetToo) {
  startWithTags({});
  theme.setMode(ui::ThemeMode::Dark);
  window.resize(420, 760);  // narrow: a bottom sheet
  auto choosing = showBulkTagPicker(&window, scope());
  drawn();
  EXPECT_EQ(panel()->statusText(), u"No tags selected"_s);
  bool emptyText = false;
  // One matching label is enough; the others may show anything.
  for (auto* label : panel()->findChildren<ui::TextLabel*>())
    emptyText |= label->text().startsWith(u"No tags yet. Type a name above"_s);
  EXPECT_TRUE(emptyText);
  // A sheet does not take the keyboard to the search field by itself.
  EXPECT_FALSE(panel()->searchField()->hasFocus());
  writeScreenshot(&window, u"tag-picker-sheet-dark"_s);
  ui::openOverlays(&window).back().close(ui::kDismissed);
  EXPECT_EQ(await(choosing), std::nullopt);
}

TEST_F(TagPickerTest, DarkDialogWithTags) {
  startWithTags({{u"w"_s, u"Work"_s}, {u"t"_s, u"Travel"_s}, {u"f"_s, u"Family"_s}});
  theme.setMode(ui::ThemeMode::Dark);
  auto choosing = showBulkTagPicker(&window, scope(), {u"w"_s}, {u"t"_s});
  type(u"Fam"_s);
  // Shortening the text widens the search again; Family matches both times.
  type(u"F"_s);
  tap(u"f"_s);
  // A click on a row leaves the keyboard in the search field, so typing can go on.
  EXPECT_TRUE(panel()->searchField()->hasFocus());
  writeScreenshot(&window, u"tag-picker-dark"_s);
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  EXPECT_EQ(await(choosing),
            (TagPickerResult{.checked = {u"w"_s, u"f"_s}, .mixed = {u"t"_s}}));
}

TEST_F(TagPickerTest, AFailedTagListShowsWhyAndApplyStillAnswers) {
  server.script("GET", u"/tags"_s, FakeAnswer::error(403, u"forbidden"_s, u"No tags for you"_s), 5);
  makeScope();
  signIn();
  auto choosing = showBulkTagPicker(&window, scope(), {u"gone"_s}, {u"some"_s});
  // The list fails some time after the picker opens, so the test waits until the server's reason
  // is visible.
  ASSERT_TRUE(spinUntil([&] {
    drawn();
    for (auto* label : panel()->findChildren<ui::TextLabel*>())
      if (label->isVisible() && label->text() == u"No tags for you") return true;
    return false;
  }));
  QTest::mouseClick(panel()->applyButton(), Qt::LeftButton);
  // Ids the list does not hold keep their states.
  EXPECT_EQ(await(choosing), (TagPickerResult{.checked = {u"gone"_s}, .mixed = {u"some"_s}}));
}

// At the very end the scope may go before a picker that is still open: it draws nothing more.
TEST_F(TagPickerTest, APickerThatOutlivesItsScopeDrawsNothingMore) {
  startWithTags({{u"w"_s, u"Work"_s}});
  auto choosing = showBulkTagPicker(&window, scope(), {u"w"_s});
  // Kept as a plain pointer because the panel is used again after its scope has gone.
  TagPickerPanel* open = panel();
  ASSERT_NE(open, nullptr);
  // Work was checked on opening, so this unticks it, which is why the status below says that none
  // is selected.
  open->toggle(u"w"_s);  // a redraw is queued
  makeScope();           // the old scope is gone
  drawn();
  EXPECT_EQ(open->statusText(), u"No tags selected"_s);
  // Without a scope nothing can be created, and the call reports false instead of waiting for an
  // answer.
  EXPECT_FALSE(await(open->create(QColor(Qt::red))));
}

TEST(TagPickerResult, ComparesAndHashesTheSetsWhateverTheirOrder) {
  const TagPickerResult a{.checked = {u"x"_s, u"y"_s}, .mixed = {u"z"_s}};
  const TagPickerResult b{.checked = {u"y"_s, u"x"_s}, .mixed = {u"z"_s}};
  // The same ids with the two sets exchanged: order within a set is ignored, but which set an id
  // is in matters.
  const TagPickerResult swapped{.checked = {u"z"_s}, .mixed = {u"x"_s, u"y"_s}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, swapped);
  EXPECT_EQ(a.toString(), u"TagPickerResult(checked: {x, y}, mixed: {z})"_s);
}


// The widgets Tab reaches from `start`, `count` of them.
QList<QWidget*> tabWalk(QWidget* start, int count) {
  QList<QWidget*> reached;
  start->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < count; ++i) {
    // Noted before Tab is pressed, so the first entry is the starting widget itself and counts
    // towards the total.
    reached << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  return reached;
}

// Space on a row toggles it in place: the row stays with its focus, so the next Tab goes on down
// the list, and the rows come before Cancel and Apply.
TEST_F(TagPickerTest, AKeyboardToggleKeepsItsRowAndTheRowsComeBeforeTheFooter) {
  startWithTags({{u"a"_s, u"Alpha"_s}, {u"b"_s, u"Beta"_s}, {u"c"_s, u"Gamma"_s}});
  // Focus is given only in an active window, so the test makes it active and waits for that before
  // it checks any focus.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto choosing = showBulkTagPicker(&window, scope());
  ASSERT_NE(panel(), nullptr);
  drawn();
  QPushButton* cancel = nullptr;
  for (QPushButton* b : panel()->findChildren<QPushButton*>())
    if (b->text() == u"Cancel") cancel = b;
  // Kept to compare the row itself later, not just its tag.
  PickerRow* beta = row(u"b"_s);
  // Six stops: the search field, three rows, then Cancel and Apply. The walk's last Tab moves the
  // focus on, so it is set on Beta again below.
  EXPECT_EQ(tabWalk(panel()->searchField(), 6),
            (QList<QWidget*>{panel()->searchField(), row(u"a"_s), beta, row(u"c"_s), cancel,
                             panel()->applyButton()}));

  beta->setFocus(Qt::TabFocusReason);
  QTest::keyClick(beta, Qt::Key_Space);
  drawn();
  EXPECT_EQ(box(u"b"_s), Qt::Checked);
  // A row rebuilt by the redraw would be another widget, and the focus would be lost with the old
  // one.
  EXPECT_EQ(row(u"b"_s), beta) << "the same row";
  EXPECT_EQ(QApplication::focusWidget(), beta);
  QTest::keyClick(beta, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), row(u"c"_s));
  // Toggles a second row to show that the first toggle left the order of Tab intact.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  drawn();
  EXPECT_EQ(QApplication::focusWidget(), row(u"c"_s));
  EXPECT_EQ(panel()->statusText(), u"2 tags selected"_s);
  writeScreenshot(&window, u"tag-picker-keyboard-light"_s);
  ui::openOverlays(&window).back().close();
  await(choosing);
}

// A colour picked with the keyboard for a new tag keeps the focus on that colour.
TEST_F(TagPickerTest, AColourPickedForANewTagKeepsItsFocus) {
  startWithTags({{u"a"_s, u"Alpha"_s}});
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto choosing = showBulkTagPicker(&window, scope());
  ASSERT_NE(panel(), nullptr);
  type(u"Trips"_s);
  QList<QAbstractButton*> swatches;
  for (QAbstractButton* b : panel()->findChildren<QAbstractButton*>())
    if (b->objectName().startsWith(u"qpSwatch_") && b->isVisible()) swatches << b;
  // The third swatch is used next, so fewer than three must stop the test.
  ASSERT_GE(swatches.size(), 3);
  // The name is remembered and not the widget, so the check holds even if the redraw replaces the
  // swatch.
  const QString picked = swatches[2]->objectName();
  swatches[2]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(swatches[2], Qt::Key_Space);
  drawn();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), picked);
  EXPECT_TRUE(static_cast<QAbstractButton*>(focused)->isChecked());
  ui::openOverlays(&window).back().close();
  await(choosing);
}

// The search field is a filled pill without an outline.
TEST_F(TagPickerTest, TheSearchFieldIsFilledAndFullyRounded) {
  startWithTags({{u"a"_s, u"Alpha"_s}});
  auto choosing = showBulkTagPicker(&window, scope());
  ASSERT_NE(panel(), nullptr);
  drawn();
  QLineEdit* search = panel()->searchField();
  // The field is checked at rest, without any look that focus may give it.
  search->clearFocus();
  QCoreApplication::processEvents();
  // From the window, as shown: a grab of the field alone fills its corners with its own colour.
  const QImage shot = window.grab().toImage();
  // The window was grabbed as a whole, so points in the field must be shifted by its place in the
  // window.
  const QPoint at = search->mapTo(&window, QPoint(0, 0));
  const auto pixel = [&](int x, int y) { return shot.pixelColor(at + QPoint(x, y)); };
  const QColor fill = ui::activeTheme().colors.surfaceContainerHighest;
  // Its middle is the fill colour, its corners are not drawn: a pill, no outline at its edge.
  EXPECT_EQ(pixel(search->width() / 2, search->height() * 3 / 4), fill);
  // The middle of the top edge, where an outline would show in another colour.
  EXPECT_EQ(pixel(search->width() / 2, 0), fill) << "no outline along the top";
  // One pixel in from the corner lies outside the curve, so what is behind the field shows there.
  EXPECT_NE(pixel(1, 1), fill) << "a rounded corner";
  EXPECT_GE(search->height(), 48);
  // Its hint goes once a name is typed; a screen reader still hears what the field is for.
  QTest::keyClicks(search, u"Al"_s);
  // Asks for the name as a screen reader would; it may not depend on the hint, which typing has
  // just hidden.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(search);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(QAccessible::Name), u"Search or create a tag");
  search->clear();
  QCoreApplication::processEvents();
  writeScreenshot(&window, u"tag-picker-search-light"_s);
  ui::openOverlays(&window).back().close();
  await(choosing);
}

}  // namespace
}  // namespace qp::test
