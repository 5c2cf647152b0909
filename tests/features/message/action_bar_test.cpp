// The pieces of the message view that follow from their inputs alone: folding a conversation,
// the keys, the command bar's sizing and order, the header's badges and the status banners.

#include "core/models/message.h"
#include "core/theme/quillpost_theme.h"
#include "features/message/message_action_bar.h"
#include "features/message/message_header.h"
#include "features/message/message_view.h"
#include "features/message/thread_entry.h"
#include "helpers/screenshot.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/theme_controller.h"

#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using C = MessageCommand;

// ----- folding ------------------------------------------------------------------------------

struct FoldCase {
  // Becomes part of the test's name in gtest, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  // One flag per entry of the conversation, in order; false is a collapsed entry, which may be
  // folded away.
  QList<bool> open;
  // True once the folded entries are to be shown, which turns folding off whatever the flags say.
  bool unfolded;
  // An item {i, 0} shows entry i; {-1, n} stands for n entries hidden at that place.
  QList<FoldItem> expected;
};

class Folding : public ::testing::TestWithParam<FoldCase> {};

// A run of collapsed entries keeps its first and last and hides those between, so it takes three
// to hide one. In twoRunsFoldApart, entries 0 to 2 hide entry 1, giving {-1, 1}, and entries 4 to
// 7 hide 5 and 6, giving {-1, 2}; the open entries 3 and 8 end the runs and stay.
TEST_P(Folding, ShowsTheEndsOfLongCollapsedRuns) {
  EXPECT_EQ(foldEntries(GetParam().open, GetParam().unfolded), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Folding,
    ::testing::Values(
        // Six opened on the last, only that one unread: 1, three folded, 5, then 6.
        FoldCase{"sixWithTheLastOpen",
                 {false, false, false, false, false, true},
                 false,
                 {{0, 0}, {-1, 3}, {4, 0}, {5, 0}}},
        FoldCase{"unfoldedShowsAll",
                 {false, false, false, false, false, true},
                 true,
                 {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        // Unread 2nd and 5th of six, opened on the 6th: the runs between are too short.
        FoldCase{"shortRunsStay",
                 {false, true, false, false, true, true},
                 false,
                 {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        FoldCase{"aRunOfThreeHidesOne",
                 {true, false, false, false},
                 false,
                 {{0, 0}, {1, 0}, {-1, 1}, {3, 0}}},
        FoldCase{"twoRunsFoldApart",
                 {false, false, false, true, false, false, false, false, true},
                 false,
                 {{0, 0}, {-1, 1}, {2, 0}, {3, 0}, {4, 0}, {-1, 2}, {7, 0}, {8, 0}}},
        // A single message is never collapsed, so never folded.
        FoldCase{"single", {false}, false, {{0, 0}}},
        FoldCase{"none", {}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- keys ---------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // What the key typed, kept apart from the key code because letters are told apart by it: "s" is
  // bound and "S" is not. Empty for the Delete key.
  QString text;
  // The commands the message allows at the moment; a key can only choose among these.
  QList<MessageCommand> offered;
  // Empty when the key means nothing here, be it unbound, pressed with a refused modifier or bound
  // to commands that are not offered.
  std::optional<MessageCommand> expected;
};

class ViewKeys : public ::testing::TestWithParam<KeyCase> {};

// One key can stand for several commands, and the offered list decides which: "e" archives in the
// inbox but moves to the inbox from the archive, and "#" deletes a message but discards a draft.
TEST_P(ViewKeys, BindTheFirstOfferedCommand) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(viewCommandForKey(c.key, c.modifiers, c.text, c.offered), c.expected);
}

// Eleven commands in the order the bar shows them. The bar tests rely on both the order and the
// number, and the key table relies on replyAll being absent.
const QList<MessageCommand> kInbox{C::reply,     C::forward,   C::archive, C::delete_,
                                   C::snooze,    C::tags,      C::toggleFlag, C::togglePin,
                                   C::markUnread, C::spam,     C::downloadEml};
// Has neither archive nor moveToInbox, so "e" finds nothing, while the Delete key finds
// deleteForever.
const QList<MessageCommand> kTrash{C::restore, C::deleteForever, C::forward, C::downloadEml};
// Has discardDraft where the inbox has delete_, so "#" must fall through to it.
const QList<MessageCommand> kDraft{C::editDraft, C::discardDraft, C::tags, C::downloadEml};
// Offers moveToInbox without archive, the counterpart of the inbox list for the "e" key.
const QList<MessageCommand> kArchived{C::reply, C::moveToInbox, C::delete_, C::snooze};

// Shift is accepted with "#", which many keyboards need it for, but not with the Delete key.
// Control and Alt are refused by the modifier itself: Alt+S still carries the text "s", so looking
// at the text alone would set the flag. Control+R carries the control character 0x12 instead of
// "r".
INSTANTIATE_TEST_SUITE_P(
    Table, ViewKeys,
    ::testing::Values(
        KeyCase{"reply", Qt::Key_R, {}, u"r"_s, kInbox, C::reply},
        KeyCase{"replyAllNotOffered", Qt::Key_A, {}, u"a"_s, kInbox, std::nullopt},
        KeyCase{"archive", Qt::Key_E, {}, u"e"_s, kInbox, C::archive},
        KeyCase{"moveToInboxInArchive", Qt::Key_E, {}, u"e"_s, kArchived, C::moveToInbox},
        KeyCase{"eInTrashIsNotBound", Qt::Key_E, {}, u"e"_s, kTrash, std::nullopt},
        KeyCase{"hashDeletes", Qt::Key_NumberSign, Qt::ShiftModifier, u"#"_s, kInbox, C::delete_},
        KeyCase{"hashOnDraftDiscards", Qt::Key_NumberSign, Qt::ShiftModifier, u"#"_s, kDraft,
                C::discardDraft},
        KeyCase{"deleteKeyInTrash", Qt::Key_Delete, {}, QString(), kTrash, C::deleteForever},
        KeyCase{"deleteKeyWithShift", Qt::Key_Delete, Qt::ShiftModifier, QString(), kInbox,
                std::nullopt},
        KeyCase{"controlR", Qt::Key_R, Qt::ControlModifier, u"\x12"_s, kInbox, std::nullopt},
        KeyCase{"altS", Qt::Key_S, Qt::AltModifier, u"s"_s, kInbox, std::nullopt},
        KeyCase{"capitalSIsAnotherCharacter", Qt::Key_S, Qt::ShiftModifier, u"S"_s, kInbox,
                std::nullopt},
        KeyCase{"flag", Qt::Key_S, {}, u"s"_s, kInbox, C::toggleFlag},
        KeyCase{"unread", Qt::Key_U, {}, u"u"_s, kInbox, C::markUnread},
        KeyCase{"snoozeNotOfferedWhileSnoozed", Qt::Key_B, {}, u"b"_s,
                QList<MessageCommand>{C::unsnooze}, std::nullopt},
        KeyCase{"unboundLetter", Qt::Key_X, {}, u"x"_s, kInbox, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- the command bar ----------------------------------------------------------------------

TEST(CommandBarSize, TakesWholeButtonsLeavingRoomForTheMenu) {
  // A button is 48 px wide and the menu button takes another 48. At 96 px one button fits beside
  // the menu, at 95 none does. At 400 px, 352 remain, which is 7 whole buttons. Grouping also
  // needs room for gaps, so the same 400 px hold 6, and 100 px hold none although 52 remain beside
  // the menu.
  const struct {
    int width;
    bool grouped;
    // The upper bound of the answer: 2000 px have room for far more than the 12 there are.
    int candidates;
    int expected;
  } cases[] = {{400, true, 12, 6},  {400, false, 12, 7}, {100, true, 12, 0}, {0, true, 12, 0},
               {2000, true, 12, 12}, {96, false, 3, 1},  {95, false, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(inlineButtonsFor(c.width, c.grouped, c.candidates), c.expected);
  }
}

// The result follows a fixed order and not that of the input: markUnread and toggleFlag come
// before snooze although they are given after it. The thirteen commands come out once each, so
// nothing is lost when a bar splits the list between its buttons and its menu.
TEST(PhoneOrder, PutsMovingCommandsFirstAndAnswersLast) {
  const QList<MessageCommand> inbox{C::reply,      C::replyAll,   C::forward,   C::archive,
                                    C::delete_,    C::snooze,     C::tags,      C::toggleFlag,
                                    C::togglePin,  C::markUnread, C::spam,      C::downloadEml,
                                    C::unsubscribe};
  EXPECT_EQ(phoneOrder(inbox),
            (QList<MessageCommand>{C::archive, C::delete_, C::markUnread, C::toggleFlag,
                                   C::snooze, C::tags, C::togglePin, C::spam, C::reply,
                                   C::replyAll, C::forward, C::downloadEml, C::unsubscribe}));
}

// The flags default to off, which gives the labels "Flag" and "Pin"; setting them turns these into
// "Remove flag" and "Unpin".
MessageSummary inboxMessage(bool flagged = false, bool pinned = false) {
  return MessageSummary{.id = u"m1"_s, .subject = u"Hello"_s, .location = Location::inbox,
                        .isFlagged = flagged, .isPinned = pinned};
}

// Names the inline buttons in bar order by their tooltips, so that a test can compare order and
// content at once.
QStringList tooltips(const MessageActionBar& bar) {
  QStringList texts;
  for (const auto* b : bar.buttons()) texts << b->toolTip();
  return texts;
}

QStringList menuTexts(const MessageActionBar& bar) {
  QStringList texts;
  // A bar without a menu button gives an empty list here instead of a null dereference.
  if (bar.moreButton())
    for (const QAction* a : bar.moreButton()->commands()->actions()) texts << a->text();
  return texts;
}

TEST(MessageActionBar, FollowsItsWidthWithGapsBetweenGroups) {
  // Declared before the bar, because the bar's callback refers to it and must not outlive it.
  QList<MessageCommand> ran;
  MessageActionBar bar(inboxMessage(), kInbox, [&](C c) { ran << c; }, {.grouped = true});
  // At 400 px with groups 6 of the 11 commands fit; the other 5 go to the menu in their order.
  bar.resize(400, 48);
  bar.show();
  EXPECT_EQ(tooltips(bar), (QStringList{u"Reply"_s, u"Forward"_s, u"Archive"_s, u"Delete"_s,
                                        u"Snooze"_s, u"Tags"_s}));
  EXPECT_EQ(menuTexts(bar), (QStringList{u"Flag"_s, u"Pin"_s, u"Mark as unread"_s,
                                         u"Mark as spam"_s, u"Download .eml"_s}));
  // A gap of 12 between forward and archive, and between delete and snooze.
  const auto buttons = bar.buttons();
  // QRect's right() is the last pixel inside, x + width - 1, hence the extra 1. A button at 0 that
  // is 48 wide ends at 47, and a neighbour at 60 gives 60 - 47 - 1 = 12.
  EXPECT_EQ(buttons[2]->x() - buttons[1]->geometry().right() - 1, 12);
  EXPECT_EQ(buttons[3]->x() - buttons[2]->geometry().right() - 1, 0);
  EXPECT_EQ(buttons[4]->x() - buttons[3]->geometry().right() - 1, 12);

  // Too narrow for a button with its gap, so nothing may vanish: the menu has to hold all eleven.
  bar.resize(100, 48);
  EXPECT_TRUE(bar.buttons().isEmpty());
  EXPECT_EQ(menuTexts(bar).size(), kInbox.size());

  // Even with room to spare the download command stays in the menu, so ten buttons are inline and
  // not eleven.
  bar.resize(2000, 48);
  EXPECT_EQ(bar.buttons().size(), kInbox.size() - 1);
  EXPECT_EQ(menuTexts(bar), QStringList{u"Download .eml"_s});
  bar.moreButton()->commands()->actions().constFirst()->trigger();
  // The buttons are asked for again, since the list taken at 400 px describes a bar that has been
  // resized twice since. Index 2 is archive, after reply and forward.
  QTest::mouseClick(bar.buttons()[2], Qt::LeftButton);
  EXPECT_EQ(ran, (QList<MessageCommand>{C::downloadEml, C::archive}));
}

// With a maximum of 4 the first four of the phone order are inline even at 2000 px, and the
// remaining seven follow in the menu. This is why phoneOrder decides what a phone shows without
// opening the menu.
TEST(MessageActionBar, AGivenMaximumIgnoresTheWidth) {
  MessageActionBar bar(inboxMessage(), phoneOrder(kInbox), [](C) {}, {.maxInline = 4});
  bar.resize(2000, 48);
  EXPECT_EQ(tooltips(bar), (QStringList{u"Archive"_s, u"Delete"_s, u"Mark as unread"_s,
                                        u"Flag"_s}));
  EXPECT_EQ(menuTexts(bar), (QStringList{u"Snooze"_s, u"Tags"_s, u"Pin"_s, u"Mark as spam"_s,
                                         u"Reply"_s, u"Forward"_s, u"Download .eml"_s}));
}

TEST(MessageActionBar, FlagAndPinShowTheirState) {
  // Run in both themes because the flag has a colour of its own for each, while the pin takes the
  // primary colour of the active one.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    // Set before the bars are made, and global to the process.
    ui::setActiveTheme(dark ? QuillpostTheme::dark() : QuillpostTheme::light());
    MessageActionBar flagged(inboxMessage(true, true), {C::toggleFlag, C::togglePin}, [](C) {},
                             {.maxInline = 2});
    const auto buttons = flagged.buttons();
    // An ASSERT, since the lines below index both buttons.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), u"Remove flag"_s);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(buttons[0]->iconColor(), QColor::fromRgba(dark ? 0xFFF28B82 : 0xFFC5392F));
    EXPECT_EQ(buttons[1]->toolTip(), u"Unpin"_s);
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_EQ(buttons[1]->iconColor(), ui::activeTheme().colors.primary);

    // The same two commands on a message with neither state: the labels name what a click would
    // do, and the buttons are unchecked.
    MessageActionBar plain(inboxMessage(), {C::toggleFlag, C::togglePin}, [](C) {},
                           {.maxInline = 2});
    EXPECT_EQ(plain.buttons()[0]->toolTip(), u"Flag"_s);
    EXPECT_FALSE(plain.buttons()[0]->isChecked());
    EXPECT_EQ(plain.buttons()[1]->toolTip(), u"Pin"_s);
    EXPECT_FALSE(plain.buttons()[1]->isChecked());
  }
  // Puts the light theme back, as later tests would otherwise run with the dark one.
  ui::setActiveTheme(QuillpostTheme::light());
}

// Pixels an icon covers at 24 px, whatever its colour.
int covered(const QIcon& icon) {
  // Keeping only the alpha channel makes icons of different colours comparable. Just the pixels
  // more than half opaque are counted, which leaves out the faint edges of smoothing.
  const QImage mask = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_Alpha8);
  int n = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) n += qAlpha(mask.pixel(x, y)) > 128;
  return n;
}

// Not only the colour tells them apart: "Pin" is the push pin's outline, "Unpin" the filled pin,
// on the bar and in its menu.
TEST(MessageActionBar, PinIsAnOutlineAndUnpinTheFilledPin) {
  // Without the icons there would be no shapes to compare, so the test stops here.
  ASSERT_TRUE(ui::Icons::available());
  for (const bool inMenu : {false, true}) {
    SCOPED_TRACE(inMenu);
    // Builds a bar for one pin state and returns its icon by value, so the icon outlives the bar.
    // A maximum of 0 pushes the command into the menu, a maximum of 1 keeps it on the bar.
    const auto pinIcon = [&](bool pinned) {
      const MessageActionBar bar(inboxMessage(false, pinned), {C::togglePin}, [](C) {},
                                 {.maxInline = inMenu ? 0 : 1});
      return inMenu ? bar.moreButton()->commands()->actions().constFirst()->icon()
                    : bar.buttons().constFirst()->icon();
    };
    const int pin = covered(pinIcon(false));
    const int unpin = covered(pinIcon(true));
    // An icon that draws nothing would pass the comparison below with ease, so it is ruled out
    // first.
    EXPECT_GT(pin, 0);
    // The outline must cover less than four fifths of the filled pin: if the filled one covers 200
    // pixels, the outline has to stay below 160. A bare "less than" could pass on a few stray edge
    // pixels.
    EXPECT_LT(pin, unpin * 4 / 5) << pin << " of " << unpin;
  }
  ui::ThemeController look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr);
  // Undoes the application-wide style sheet when the test ends, so that tests after it start
  // without it.
  const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
  look.setMode(ui::ThemeMode::Light);
  QWidget page;
  page.setAutoFillBackground(true);
  // Laying out on the page gives it the bars added below as children, and it deletes them with
  // itself.
  auto* column = new QVBoxLayout(&page);
  for (const bool pinned : {false, true})
    column->addWidget(new MessageActionBar(inboxMessage(pinned, pinned), {C::toggleFlag, C::togglePin},
                                           [](C) {}, {.maxInline = 2}));
  page.resize(page.sizeHint());
  EXPECT_FALSE(writeScreenshot(&page, u"action-bar-flag-and-pin"_s).isEmpty());
}

// "Archive" is the archive box's outline on the bar and in its menu.
TEST(MessageActionBar, ArchiveIsTheOutlinedBox) {
  ASSERT_TRUE(ui::Icons::available());
  // Both references are drawn at 24 px, the size that covered() measures, so that their counts can
  // be set against the bar's icon.
  const int filled = covered(ui::Icons::icon(static_cast<ui::Icon>(0xe149), 24, Qt::black));
  const int outline = covered(ui::Icons::icon(ui::Icon::ArchiveOutline, 24, Qt::black));
  for (const bool inMenu : {false, true}) {
    SCOPED_TRACE(inMenu);
    const MessageActionBar bar(inboxMessage(false, false), {C::archive}, [](C) {},
                               {.maxInline = inMenu ? 0 : 1});
    const QIcon icon = inMenu ? bar.moreButton()->commands()->actions().constFirst()->icon()
                              : bar.buttons().constFirst()->icon();
    // The same glyph at the same size covers exactly as many pixels, so equality is asked for. The
    // second check keeps this from passing when both references look alike.
    EXPECT_EQ(covered(icon), outline);
    EXPECT_LT(covered(icon), filled);
  }
}

// ----- banners and entry texts --------------------------------------------------------------

TEST(TrashText, NamesThePurgeTimeAndItsCountdown) {
  // Taken once and handed in, so the countdown does not depend on how long the test runs.
  const Timestamp now = Timestamp::now();
  // 77 hours are 3 days and 5 hours; the countdown names whole days, so it reads "in 3 days".
  const Timestamp soon = now + std::chrono::hours(3 * 24 + 5);
  const msg::TrashText later = msg::trashText(soon, now);
  EXPECT_EQ(later.before, u"This message will be permanently deleted on "_s);
  // The date moves with the current time, so it is only checked to be there.
  EXPECT_FALSE(later.date.isEmpty());
  EXPECT_EQ(later.after, u" (in 3 days)."_s);
  // A purge time already past gets no countdown, just the full stop that ends the sentence.
  EXPECT_EQ(msg::trashText(now - std::chrono::hours(1), now).after, u"."_s);
  EXPECT_EQ(msg::trashText(std::nullopt, now).plain(),
            u"This message is in the provider's trash and is not deleted automatically."_s);
}

// Sets nothing but the place, so what a banner shows can come from the location alone.
MessageDetail detailIn(Location location) {
  MessageDetail d;
  d.summary = inboxMessage();
  d.summary.location = location;
  return d;
}

TEST(StatusBanner, OffersTheActionsOfItsPlaceWhateverIsOffered) {
  const struct {
    Location location;
    QString text;
    QStringList actions;
    // The command each button runs, in the same order as the labels in actions.
    QList<MessageCommand> runs;
    bool danger;
  } cases[] = {
      {Location::trash,
       u"This message is in the provider's trash and is not deleted automatically."_s,
       {u"Restore"_s, u"Delete forever"_s},
       {C::restore, C::deleteForever},
       true},
      {Location::drafts,
       u"This is a draft. It has not been sent."_s,
       {u"Discard"_s, u"Edit draft"_s},
       {C::discardDraft, C::editDraft},
       false},
      {Location::junk,
       u"This message is in Spam. Be careful with links and attachments."_s,
       {u"Not spam"_s},
       {C::notSpam},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QList<MessageCommand> ran;
    // Held by a unique_ptr because the caller owns the banner that of() returns; it is null for a
    // place without one.
    std::unique_ptr<msg::StatusBanner> banner(
        msg::StatusBanner::of(detailIn(c.location), [&](C command) { ran << command; }));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(), c.text);
    EXPECT_EQ(banner->isDanger(), c.danger);
    QStringList labels;
    for (QPushButton* b : banner->actions()) {
      labels << b->text();
      // Clicking while collecting the labels ties them together: a label with the wrong command,
      // or two buttons swapped, shows up in ran.
      b->click();
    }
    EXPECT_EQ(labels, c.actions);
    EXPECT_EQ(ran, c.runs);
  }
  // These places need no notice, and no banner at all is made for them, rather than an empty one.
  for (const Location none : {Location::inbox, Location::archive, Location::sent})
    EXPECT_EQ(msg::StatusBanner::of(detailIn(none), [](C) {}), nullptr);
}

TEST(EntryTexts, NameTheUserAndFallBackForMissingSenders) {
  const QSet<QString> own{u"ada@example.org"_s};
  EXPECT_EQ(msg::senderName(Address{.email = u"ADA@example.org"_s}, own), u"Me"_s);
  // A name of blanks counts as no name, and the address stands in for it.
  EXPECT_EQ(msg::senderName(Address{.name = u"  "_s, .email = u"x@example.org"_s}, own),
            u"x@example.org"_s);
  EXPECT_EQ(msg::senderName(std::nullopt, own), u"(no sender)"_s);

  MessageSummary m = inboxMessage();
  EXPECT_EQ(msg::recipientsLine(m, nullptr, own), u"No recipients"_s);
  m.to = {Address{.email = u"Ada@Example.org"_s}, Address{.name = u" Bob "_s, .email = u"b@x.org"_s}};
  m.cc = {Address{.email = u"c@x.org"_s}};
  // Copies m, so it has to come after to and cc are filled. It adds the bcc, which the summary
  // does not carry.
  MessageDetail detail{.summary = m, .bcc = {Address{.email = u"hidden@x.org"_s}}};
  // Without the detail the hidden recipient is unknown and left out; with it, as below, bcc
  // follows to and cc.
  EXPECT_EQ(msg::recipientsLine(m, nullptr, own), u"to me, Bob, c@x.org"_s);
  EXPECT_EQ(msg::recipientsLine(m, &detail, own), u"to me, Bob, c@x.org, hidden@x.org"_s);
  // The name is trimmed before it is joined with the address; an empty name leaves the bare
  // address, without angle brackets.
  EXPECT_EQ(msg::fullAddress(Address{.name = u" Bob "_s, .email = u"b@x.org"_s}),
            u"Bob <b@x.org>"_s);
  EXPECT_EQ(msg::fullAddress(Address{.name = u""_s, .email = u"b@x.org"_s}), u"b@x.org"_s);
}

}  // namespace
}  // namespace qp::test
