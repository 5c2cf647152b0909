/*
 * Drives the tag management page as a user would, against a fake server whose store the tests fill
 * beforehand and inspect afterwards. The fixture seeds three tags, opens the page and waits for
 * its tiles. From there a test clicks, types or drags, lets the work settle, and compares up to
 * three views of the same tags: the tiles shown, the list held by the provider, and the requests
 * or rows that reached the server. Store contents and scripted answers have to be in place before
 * the step that reads them. Two plain tests check the count texts and the name rules without a
 * page.
 */
#include "settings_fixture.h"

#include "core/providers/tags_controller.h"
#include "features/settings/tag_manager.h"
#include "helpers/dialog_fit.h"
#include "helpers/screenshot.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "test_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The helpers look up the page, dialog and field anew on each call, because a render may replace
// the widgets. Only pointers a test keeps itself can go stale.
class TagManagerTest : public SettingsFixture {
 public:
  // Runs before the page is started, so the first load already finds the tags. Bank's colour is in
  // lower case on purpose of the tests below: they check that letter case alone neither counts as
  // a change nor makes a colour look unused.
  void SetUp() override {
    SettingsFixture::SetUp();
    addTag("t1", "Work", 0, "#8AB4F8");
    addTag("t2", "Bank", 1, "#7fd1ae");
    addTag("t3", "Travel", 2, "#F6AE99");
  }
  void addTag(const char* id, const char* name, int order, const char* color) {
    Json tag = tagJson(QString::fromLatin1(id), QString::fromLatin1(name), order);
    tag["color"] = color;
    server.store().tags.push_back(tag);
  }
  // Waits until there is one tile for each tag in the store, so tests can index tiles()
  // afterwards. Tags or messages meant for the first load must be added earlier. A failing ASSERT
  // in here leaves only this helper, not the calling test.
  void open() {
    start(u"/settings/tags"_s);
    ASSERT_TRUE(spinUntil([&] { return screen() && screen()->tiles().size() == int(server.store().tags.size()); }));
  }
  TagManagerScreen* screen() { return pageAs<TagManagerScreen>(); }
  // Reads the names from the tiles, so it lags behind heldNames() until the page has rendered
  // again; tests that changed something wait for it with spinUntil.
  QStringList shownNames() {
    QStringList names;
    for (TagTile* tile : screen()->tiles()) names << tile->tag().name;
    return names;
  }
  // Reads the provider rather than the widgets, which lets a test see a local change before the
  // tiles follow. The result is empty both when no value is held and when the held list has no
  // tags.
  QStringList heldNames() {
    QStringList names;
    const auto value = scope().read(tagsProvider);
    if (value.current())
      for (const Tag& t : *value.current()) names << t.name;
    return names;
  }
  // Needs an open dialog: the result of the outer lookup is used without a check.
  QLineEdit* nameEdit() {
    return dialogPanel()->findChild<QWidget*>(u"tagNameField"_s)->findChild<QLineEdit*>();
  }
  // Works through key events rather than setText(), since QLineEdit emits textEdited only for user
  // edits. The old text is deleted first, so the field ends up with just the new text.
  void typeName(const QString& text) {
    nameEdit()->selectAll();
    QTest::keyClick(nameEdit(), Qt::Key_Delete);
    QTest::keyClicks(nameEdit(), text);
  }
  // Collects the text of every label shown inside the name field, not only the error, which is why
  // callers search it with contains(). Visibility is judged relative to the panel, so it does not
  // depend on the window itself being shown.
  QString fieldMessage() {
    QStringList texts;
    for (auto* l : dialogPanel()->findChild<QWidget*>(u"tagNameField"_s)->findChildren<ui::TextLabel*>())
      if (l->isVisibleTo(dialogPanel())) texts << l->text();
    return texts.join(u'\n');
  }
  // The index is the position on screen. Exactly one dialog must result, so an earlier one has to
  // be closed before the next tile is opened.
  void openTile(int index) {
    click(screen()->tiles()[index]);
    ASSERT_EQ(dialogCount(), 1);
  }
};

TEST_F(TagManagerTest, ListsTagsInOrderWithTheirCounts) {
  server.store().messages.push_back(
      FakeStore::messageJson(u"m1"_s, {{"tagIds", {"t1"}}, {"isRead", false}}));
  server.store().messages.push_back(
      FakeStore::messageJson(u"m2"_s, {{"tagIds", {"t1"}}, {"isRead", true}}));
  open();
  EXPECT_EQ(shownNames(), (QStringList{u"Work"_s, u"Bank"_s, u"Travel"_s}));
  // Tiles can appear before their counts, so the text is awaited separately. Both messages carry
  // t1 and one is unread, giving 2 and 1; Bank has none and reads "0 messages".
  ASSERT_TRUE(spinUntil([&] {
    return textsOf(screen()->tiles()[0]).contains(u"2 messages \u00b7 1 unread");
  })) << textsOf(screen()).toStdString();
  EXPECT_TRUE(textsOf(screen()->tiles()[1]).contains(u"0 messages"));
  EXPECT_TRUE(screen()->floatingButton()->isVisible());
}

TEST(TagTexts, CountsAndDeleteMessages) {
  // An absent count means it is not known, which differs from zero on the tile but not in the
  // delete question. The row with 1 covers the singular, the row with 12 the plural.
  struct Case {
    std::optional<UnreadCount> count;
    QString tile;
    QString deleteMessage;
  };
  const Case cases[] = {
      {std::nullopt, u"Shared by all accounts"_s, u"The tag is removed. No mail is deleted."_s},
      {UnreadCount{0, 0}, u"0 messages"_s, u"The tag is removed. No mail is deleted."_s},
      {UnreadCount{1, 1}, u"1 message \u00b7 1 unread"_s,
       u"Removes the tag from 1 message; no mail is deleted."_s},
      {UnreadCount{12, 3}, u"12 messages \u00b7 3 unread"_s,
       u"Removes the tag from 12 messages; no mail is deleted."_s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describeTagCount(c.count), c.tile);
    EXPECT_EQ(tagDeleteMessage(c.count), c.deleteMessage);
  }
}

TEST(TagTexts, NameChecks) {
  const QList<Tag> tags{Tag{.id = u"t1"_s, .name = u"Work"_s}};
  EXPECT_EQ(validateTagName(u""_s, tags, std::nullopt), u"Enter a name"_s);
  // The limit is inclusive: 65 characters are refused and 64 pass. Names are compared without
  // regard to case, and the last argument is the id of the tag being edited, which is left out of
  // the duplicate check.
  EXPECT_EQ(validateTagName(QString(65, u'x'), tags, std::nullopt), u"At most 64 characters"_s);
  EXPECT_EQ(validateTagName(QString(64, u'x'), tags, std::nullopt), std::nullopt);
  EXPECT_EQ(validateTagName(u"work"_s, tags, std::nullopt), u"A tag with this name exists"_s);
  EXPECT_EQ(validateTagName(u"work"_s, tags, u"t1"_s), std::nullopt);  // the tag itself
}

TEST_F(TagManagerTest, CreatesATagThatTheListShows) {
  open();
  click(screen()->floatingButton());
  ASSERT_EQ(dialogCount(), 1);
  EXPECT_TRUE(dialogText().contains(u"New tag"));
  // The surrounding spaces must be gone from the request, which carries "Invoices".
  typeName(u"  Invoices "_s);
  clickText(u"Create"_s);
  settle();
  EXPECT_EQ(dialogCount(), 0);
  ASSERT_EQ(requestsTo("POST", "/tags"), 1);
  const Json body = Json::parse(server.requestsTo("POST", u"/tags"_s)[0].body.toStdString());
  EXPECT_EQ(body["name"], "Invoices");
  // The palette colour no tag uses yet, written in upper case.
  const std::string color = body["color"];
  EXPECT_EQ(color.size(), 7u);
  EXPECT_EQ(QString::fromStdString(color), QString::fromStdString(color).toUpper());
  // Bank's colour is stored as #7fd1ae but compared here as #7FD1AE: a palette colour counts as
  // used whatever case the store has it in.
  for (const auto& t : {"#8AB4F8", "#7FD1AE", "#F6AE99"}) EXPECT_NE(color, t);
  ASSERT_TRUE(spinUntil([&] { return screen()->tiles().size() == 4; }));
  EXPECT_TRUE(heldNames().contains(u"Invoices"_s));
}

TEST_F(TagManagerTest, RefusesBadNamesWithoutARequest) {
  open();
  click(screen()->floatingButton());
  typeName(u"work"_s);
  clickText(u"Create"_s);
  EXPECT_TRUE(fieldMessage().contains(u"A tag with this name exists"));
  typeName(u"   "_s);
  EXPECT_FALSE(fieldMessage().contains(u"A tag with this name exists"));  // typing clears it
  clickText(u"Create"_s);
  EXPECT_TRUE(fieldMessage().contains(u"Enter a name"));
  // These keys follow the three spaces already typed, so 73 characters are offered in all and the
  // field itself stops at 64.
  QTest::keyClicks(nameEdit(), QString(70, u'x'));
  EXPECT_LE(nameEdit()->text().size(), 64);
  settle();
  EXPECT_EQ(requestsTo("POST", "/tags"), 0);
}

TEST_F(TagManagerTest, ConflictFromTheServerReadsAsAnExistingName) {
  open();
  // Scripted before Create is clicked. "Invoices" matches none of the seeded names, so it passes
  // the local check and the refusal can only come from the server's 409. The dialog then stays
  // open with the typed text.
  server.script("POST", u"/tags"_s, FakeAnswer::error(409, u"conflict"_s, u"Exists"_s));
  click(screen()->floatingButton());
  typeName(u"Invoices"_s);
  clickText(u"Create"_s);
  settle();
  ASSERT_EQ(dialogCount(), 1);
  EXPECT_TRUE(fieldMessage().contains(u"A tag with this name exists"));
  EXPECT_EQ(nameEdit()->text(), u"Invoices");
}

// What an edit sends: only what differs from the server's copy.
TEST_F(TagManagerTest, EditsSendOnlyWhatChanged) {
  open();
  openTile(0);
  EXPECT_TRUE(dialogText().contains(u"Edit tag"));
  typeName(u"work"_s);  // its own name in another case is no duplicate
  clickText(u"Save"_s);
  settle();
  ASSERT_EQ(requestsTo("PATCH", "/tags/:id"), 1);
  // Compares the whole body, so a colour sent along unchanged would fail the test too.
  EXPECT_EQ(Json::parse(server.requests().last().body.toStdString()), (Json{{"name", "work"}}));
  EXPECT_EQ(dialogCount(), 0);
  // The list has to show the new name before the next tile is opened, as tiles may be replaced by
  // the render.
  EXPECT_TRUE(spinUntil([&] { return shownNames().contains(u"work"_s); }));

  // A colour stored in lower case is no change.
  openTile(1);
  typeName(u"Banking"_s);
  clickText(u"Save"_s);
  settle();
  EXPECT_EQ(Json::parse(server.requests().last().body.toStdString()), (Json{{"name", "Banking"}}));

  // Nothing changed: an empty change, and the dialog closes with the answer.
  openTile(2);
  // Saving without a change still sends a request. If none went out, last() would be the previous
  // one, with the name "Banking", and the comparison would fail.
  clickText(u"Save"_s);
  settle();
  EXPECT_EQ(Json::parse(server.requests().last().body.toStdString()), Json::object());
  EXPECT_EQ(dialogCount(), 0);
}

TEST_F(TagManagerTest, RecolouringSendsTheNewColour) {
  open();
  openTile(0);
  QAbstractButton* swatch = nullptr;
  // Swatches are told apart by their accessible name. Work starts with another colour, so picking
  // this one is a real change and the body must hold the colour but no name.
  for (auto* b : dialogPanel()->findChildren<QAbstractButton*>())
    if (b->accessibleName().startsWith(u"Mint")) swatch = b;
  ASSERT_NE(swatch, nullptr);
  click(swatch);
  clickText(u"Save"_s);
  settle();
  const Json body = Json::parse(server.requests().last().body.toStdString());
  EXPECT_FALSE(body.contains("name"));
  ASSERT_TRUE(body.contains("color"));
  EXPECT_EQ(server.store().tags[0]["color"], body["color"]);
}

TEST_F(TagManagerTest, ReorderSendsTheNewOrderAndDroppingInPlaceSendsNothing) {
  open();
  // Source and target are the same, so the order stays as it is and no tag is patched.
  screen()->move(1, 1);
  settle();
  EXPECT_EQ(requestsTo("PATCH", "/tags/:id"), 0);
  // The second argument is the tile's final position: moving 0 to 2 turns Work, Bank, Travel into
  // Bank, Travel, Work.
  screen()->move(0, 2);
  // Checked before settle(): the held list takes the new order at once, without waiting for the
  // server's answer.
  EXPECT_EQ(heldNames(), (QStringList{u"Bank"_s, u"Travel"_s, u"Work"_s}));
  settle();
  // The store's rows stay where they were pushed and only sortOrder changes, so index 0 is still
  // Work, now with 2, while Bank gets 0 and Travel 1.
  EXPECT_EQ(server.store().tags[0]["sortOrder"], 2);  // Work
  EXPECT_EQ(server.store().tags[1]["sortOrder"], 0);
  EXPECT_EQ(server.store().tags[2]["sortOrder"], 1);
  ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{u"Bank"_s, u"Travel"_s, u"Work"_s}; }));
}

TEST_F(TagManagerTest, DragByTheHandleMovesATile) {
  open();
  QWidget* handle = screen()->tiles()[0]->handle();
  QWidget* last = screen()->tiles()[2];
  // A point just inside the lower edge of the last tile. It is kept in global coordinates because
  // the events go to the handle, and each needs the position converted to the handle's own.
  const QPoint below = last->mapToGlobal(QPoint(10, last->height() - 2));
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  // Built by hand so that it carries the held left button along with matching local and global
  // positions.
  QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(below), below, Qt::NoButton,
                   Qt::LeftButton, {});
  QCoreApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(below));
  settle();
  EXPECT_EQ(heldNames(), (QStringList{u"Bank"_s, u"Travel"_s, u"Work"_s}));
}

// While a tile is held the others move aside to open room where it would land, and move back
// when it returns; the held tile no longer lies over the one it passed.
TEST_F(TagManagerTest, AHeldTileOpensRoomWhereItWouldLand) {
  open();
  settle();
  const QList<TagTile*> tiles = screen()->tiles();
  // Copies of the resting places, taken after settle() so the layout is final; all later checks
  // compare against them.
  const QRect work = tiles[0]->geometry(), bank = tiles[1]->geometry(), travel = tiles[2]->geometry();
  QWidget* handle = tiles[0]->handle();
  // Converts the global point on each call, so the local position stays right wherever the handle
  // has got to during the drag.
  const auto moveTo = [&](QPoint global) {
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &move);
  };
  const QPoint grab = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grab);
  // Down by one tile and a bit: past Bank's middle.
  moveTo(handle->mapToGlobal(grab) + QPoint(0, bank.top() - work.top() + bank.height() / 4));
  EXPECT_EQ(tiles[1]->geometry().top(), work.top());  // Bank moved up into the room
  EXPECT_EQ(tiles[2]->geometry().top(), travel.top());
  // The room is measured next. QRect::bottom() is top + height - 1, hence the extra 1 taken off: a
  // tile from 0 with height 50 ends at 49, and with the next at 100 the gap is 100 - 49 - 1 = 50.
  EXPECT_FALSE(tiles[0]->geometry().intersects(tiles[1]->geometry()));
  // The room between them holds the held tile.
  EXPECT_GE(tiles[2]->geometry().top() - tiles[1]->geometry().bottom() - 1, work.height());
  writeScreenshot(window.get(), u"tags-drag-room"_s);
  // Back at its place: everything where it was.
  moveTo(tiles[0]->parentWidget()->mapToGlobal(work.center()));
  EXPECT_EQ(tiles[1]->geometry(), bank);
  EXPECT_EQ(tiles[2]->geometry(), travel);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(
                                                      tiles[0]->parentWidget()->mapToGlobal(work.center())));
  settle();
  // The tile was released where it began, so opening and closing the room along the way must leave
  // no trace in the order or on the server.
  EXPECT_EQ(requestsTo("PATCH", "/tags/:id"), 0);
  EXPECT_EQ(heldNames(), (QStringList{u"Work"_s, u"Bank"_s, u"Travel"_s}));
}

// The keyboard's way to change the order: Alt+Up and Alt+Down on a tile, which keeps the focus.
TEST_F(TagManagerTest, AltUpAndDownMoveTheFocusedTile) {
  open();
  screen()->tiles()[0]->setFocus();
  QTest::keyClick(screen()->tiles()[0], Qt::Key_Up, Qt::AltModifier);  // already first
  settle();
  EXPECT_EQ(requestsTo("PATCH", "/tags/:id"), 0);
  QTest::keyClick(screen()->tiles()[0], Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(heldNames(), (QStringList{u"Bank"_s, u"Work"_s, u"Travel"_s}));
  settle();
  ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{u"Bank"_s, u"Work"_s, u"Travel"_s}; }));
  EXPECT_EQ(server.store().tags[0]["sortOrder"], 1);  // Work
  // The tile is looked up again because the render may have replaced it. The window's
  // focusWidget() is used, which also works when the window is not the active one.
  auto* focused = qobject_cast<TagTile*>(window->focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->tag().name, u"Work");
  QTest::keyClick(focused, Qt::Key_Down, Qt::AltModifier);
  settle();
  ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{u"Bank"_s, u"Travel"_s, u"Work"_s}; }));
  focused = qobject_cast<TagTile*>(window->focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->tag().name, u"Work");
  EXPECT_FALSE(screen()->tiles()[0]->accessibleDescription().isEmpty());
}

// "New tag" floats over the end of the list and is reached after the tiles, not before them.
TEST_F(TagManagerTest, NewTagComesAfterTheTilesInTabOrder) {
  open();
  settle();
  QList<QWidget*> chain;
  QWidget* back = child(u"backButton"_s);
  // The focus chain is a ring, so the walk ends when it is back at the start. It keeps only what
  // Tab can really reach on this page.
  for (QWidget* w = back->nextInFocusChain(); w != back; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && page()->isAncestorOf(w)) chain << w;
  const auto at = [&](QWidget* w) { return chain.indexOf(w); };
  QWidget* fab = screen()->floatingButton();
  // indexOf() gives -1 for a widget outside the chain, so the button's presence is settled before
  // positions are compared with it.
  ASSERT_GE(at(fab), 0);
  for (TagTile* tile : screen()->tiles()) {
    EXPECT_LT(at(tile), at(fab)) << tile->tag().name.toStdString();
    for (auto* b : tile->findChildren<QAbstractButton*>()) EXPECT_LT(at(b), at(fab));
  }
}

TEST_F(TagManagerTest, DeletesAfterAskingAndPutsItBackWhenRefused) {
  open();
  click(screen()->tiles()[1]->findChild<QWidget*>(u"deleteTagButton"_s));
  EXPECT_TRUE(dialogText().contains(u"Delete the tag \u201cBank\u201d?"));
  clickText(u"Delete tag"_s);
  settle();
  EXPECT_EQ(snackText(), u"Tag \u201cBank\u201d deleted");
  EXPECT_EQ(heldNames(), (QStringList{u"Work"_s, u"Travel"_s}));
  EXPECT_EQ(server.store().tags.size(), 2u);

  // Scripted only now, so that the first deletion was carried out by the store and just the second
  // is refused.
  server.script("DELETE", u"/tags/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Down"_s));
  ASSERT_TRUE(spinUntil([&] { return screen()->tiles().size() == 2; }));
  click(screen()->tiles()[0]->findChild<QWidget*>(u"deleteTagButton"_s));
  clickText(u"Delete tag"_s);
  settle();
  // Work is back in its old place in the held list, and the snack bar says something other than
  // that the tag was deleted.
  EXPECT_EQ(heldNames(), (QStringList{u"Work"_s, u"Travel"_s}));
  EXPECT_FALSE(snackText().isEmpty());
  EXPECT_NE(snackText(), u"Tag \u201cWork\u201d deleted");
}

TEST_F(TagManagerTest, EmptyListOffersToCreateOne) {
  // Replaces the seeded tags before the page starts. With no tags the page itself offers the way
  // to create one, and the floating button is hidden.
  server.store().tags = Json::array();
  start(u"/settings/tags"_s);
  settle();
  EXPECT_TRUE(textsOf(page()).contains(u"No tags yet"));
  EXPECT_FALSE(screen()->floatingButton()->isVisible());
  clickText(u"Create a tag"_s);
  EXPECT_EQ(dialogCount(), 1);
}

// A new count from the server renders the tiles again; the tile (or its button) that has the
// focus keeps it and its place in the Tab order, also when that tile is made anew.
class TagFocusTest : public TagManagerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TagFocusTest, StaysAcrossACountChange) {
  const QString control = QString::fromLatin1(GetParam());
  open();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const QList<TagTile*> before = screen()->tiles();
  // Without a name in the parameter the tile itself takes the focus, otherwise its child of that
  // name.
  QWidget* focus = control.isEmpty() ? before[0] : before[0]->findChild<QWidget*>(control);
  ASSERT_NE(focus, nullptr);
  focus->setFocus(Qt::TabFocusReason);
  QList<QWidget*> focused;
  QObject recording;  // ends before the list
  // Connected after the focus was set, so the list records only what the render does to it.
  QObject::connect(qApp, &QApplication::focusChanged, &recording,
                   [&](QWidget*, QWidget* now) { focused << now; });

  server.store().messages.push_back(
      FakeStore::messageJson(u"m1"_s, {{"tagIds", {"t1"}}, {"isRead", false}}));
  // The event carries no count; the new number comes from the message just added to the store.
  sendEvent({{"type", "counts.changed"}, {"data", nullptr}});
  advance(1000);
  ASSERT_TRUE(spinUntil([&] {
    return textsOf(screen()->tiles()[0]).contains(u"1 message \u00b7 1 unread");
  })) << textsOf(screen()).toStdString();
  settle();
  TagTile* work = screen()->tiles()[0];
  // The old first tile may already be deleted, so its pointer is only compared, never followed.
  ASSERT_NE(work, before[0]) << "its count changed";
  EXPECT_EQ(screen()->tiles()[1], before[1]) << "the others stay";
  QWidget* heir = control.isEmpty() ? work : work->findChild<QWidget*>(control);
  EXPECT_EQ(QApplication::focusWidget(), heir);
  // Exactly one change is allowed: the focus goes straight to the successor and does not pass
  // through another widget or through none.
  EXPECT_EQ(focused, QList<QWidget*>{heir});
  // Tab and Shift+Tab walk the tile's controls, then the next tile, in the order on screen.
  QList<QWidget*> order{work, work->findChild<QWidget*>(u"showMailButton"_s),
                        work->findChild<QWidget*>(u"deleteTagButton"_s), screen()->tiles()[1]};
  work->setFocus(Qt::TabFocusReason);
  for (int i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
  }
  // The loop ended on the second tile, so one step back must land on the first tile's delete
  // button, order[2].
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), order[2]);
}

INSTANTIATE_TEST_SUITE_P(Focus, TagFocusTest, ::testing::Values("", "deleteTagButton"),
                         [](const auto& info) {
                           // GoogleTest does not accept empty test names, so the parameter cannot
                           // serve as the name directly.
                           return std::string(*info.param ? "onItsDeleteButton" : "onTheTile");
                         });

TEST_F(TagManagerTest, Screenshots) {
  open();
  shootBoth(u"tag-manager"_s);
  openTile(0);
  shootBoth(u"tag-dialog"_s);
}

// The error under the name takes its own line: it never sits on the field's border nor pushes
// the second row of swatches out of the card.
TEST_F(TagManagerTest, TheDialogMakesRoomForTheNamesError) {
  open();
  click(screen()->floatingButton());
  QApplication::processEvents();
  EXPECT_EQ(dialogFitProblems(dialogPanel()), std::vector<std::string>{});
  typeName(u"work"_s);
  // Return in the name field submits the dialog just as Create does, which brings up the error.
  QTest::keyClick(nameEdit(), Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_TRUE(fieldMessage().contains(u"A tag with this name exists"));
  EXPECT_EQ(dialogFitProblems(dialogPanel()), std::vector<std::string>{});
  auto* swatches = dialogPanel()->findChild<QWidget*>(u"swatches"_s);
  ASSERT_NE(swatches, nullptr);
  // Brings the swatch holder into the panel's coordinates, as its own position is relative to its
  // parent.
  const QRect box(swatches->mapTo(dialogPanel(), QPoint()), swatches->size());
  EXPECT_TRUE(dialogPanel()->rect().contains(box));
  for (auto* swatch : swatches->findChildren<QAbstractButton*>())
    EXPECT_TRUE(swatches->rect().contains(swatch->geometry())) << swatch->toolTip().toStdString();
  EXPECT_FALSE(writeScreenshot(window.get(), u"tag-dialog-error"_s).isEmpty());
}

// Typing renames the preview chips in place; the row stays where it started.
TEST_F(TagManagerTest, ThePreviewStaysInPlaceWhileTyping) {
  open();
  click(screen()->floatingButton());
  QApplication::processEvents();
  const auto chipX = [&] {
    QWidget* panel = dialogPanel();
    auto* chip = panel->findChild<QWidget*>(u"previewChip"_s);
    // The -1 for a missing chip matters: the check that start is above 0 then stops the test,
    // where two missing chips would otherwise compare as equal.
    return chip ? chip->mapTo(panel, QPoint()).x() : -1;
  };
  QTest::keyClicks(nameEdit(), u"T"_s);
  test::settleLayouts();
  const int start = chipX();
  ASSERT_GT(start, 0) << "the chip is laid out";
  // Adds to the letter already there instead of retyping, so the name grows from "T" to "Travel
  // plans" while the chip's left edge must not move.
  QTest::keyClicks(nameEdit(), u"ravel plans"_s);
  test::settleLayouts();
  EXPECT_EQ(chipX(), start);
}

}  // namespace
}  // namespace qp::test
