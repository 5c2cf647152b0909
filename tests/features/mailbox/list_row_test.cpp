// What a row says, offers and how it swipes; and the painted rows in every variant as PNGs.

#include "core/theme/quillpost_theme.h"
#include "core/widgets/mail_row.h"
#include "features/mailbox/list_row.h"
#include "features/mailbox/list_swipe.h"
#include "features/mailbox/mail_icons.h"
#include "helpers/paint_recorder.h"
#include "helpers/screenshot.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Builds the message the tests start from: read, alone in its thread, not pinned or flagged by
// this code. Tests change just the fields they are about, so a new default here shifts the
// expected labels of many cases at once. The expected texts repeat the subject, snippet and names
// below word for word.
MessageSummary message(Location location = Location::inbox) {
  MessageSummary m;
  m.id = u"m1"_s;
  m.accountId = u"a1"_s;
  m.subject = u"Quarterly numbers"_s;
  // The blanks at both ends are there to be trimmed: the label is expected to say "Here are the
  // figures" without them.
  m.snippet = u"  Here are the figures  "_s;
  m.from = Address{u"Grace Hopper"_s, u"grace@example.org"_s};
  // Two recipients, because a draft's label names whom it goes to: "To: Ada, Bob".
  m.to = {Address{u"Ada"_s, u"ada@example.org"_s}, Address{u"Bob"_s, u"bob@example.org"_s}};
  m.location = location;
  m.isRead = true;
  m.threadCount = 1;
  return m;
}

// The id equals the name, so one word is enough to make a tag; the label shows the name only.
Tag tag(const QString& name) {
  return Tag{.id = name, .name = name, .color = u"#4A6FA5"_s};
}

// One call of messageRowLabel() and the text it must give. An empty optional means that the row
// has no such part.
struct LabelCase {
  // Becomes the end of the test's name, so it must be unique within the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Alters the message from message(); left empty when the case needs it unchanged.
  std::function<void(MessageSummary&)> change;
  std::optional<QString> account;
  // Permits the "Draft" part but does not force it: readPlain passes true for an inbox message and
  // gets no such line.
  bool draftMark;
  std::optional<QString> snooze;
  QList<Tag> tags;
  bool snippet;
  QString expected;
};

class RowLabels : public ::testing::TestWithParam<LabelCase> {};

// The parts are joined by line breaks, and a part that does not apply leaves no empty line behind.
// The time is handed in as finished text, so neither the clock nor the locale plays a role here.
TEST_P(RowLabels, JoinThePartsThatApply) {
  const LabelCase& c = GetParam();
  MessageSummary m = message();
  // Calling an empty std::function throws std::bad_function_call, hence the check for the cases
  // that pass {}.
  if (c.change) c.change(m);
  EXPECT_EQ(messageRowLabel(m, c.account, c.draftMark, c.snooze, c.tags, u"9:30 AM"_s, c.snippet),
            c.expected);
}

// The two draft cases differ only in draftMark: with it the label starts with "Draft", without it
// directly with "To: Ada, Bob". One tag reads "Tag: Red", several read "Tags: A, B, …", and all
// five are named, although the painted row shows only some of its chips.
INSTANTIATE_TEST_SUITE_P(
    Row, RowLabels,
    ::testing::Values(
        LabelCase{"readPlain", {}, std::nullopt, true, std::nullopt, {}, true,
                  u"Grace Hopper\n9:30 AM\nQuarterly numbers\nHere are the figures"_s},
        LabelCase{"everyPart",
                  [](MessageSummary& m) {
                    m.isRead = false;
                    // Two is the smallest count that gives a conversation part; the other cases
                    // keep 1 and have none.
                    m.threadCount = 2;
                    m.isPinned = m.isFlagged = m.hasAttachments = true;
                  },
                  u"Work"_s, true, u"Tomorrow, 8:00 AM"_s, {tag(u"Red"_s)}, true,
                  u"Unread\nGrace Hopper\nAccount Work\n2 messages in this conversation\nPinned\n"
                  u"Flagged\nHas attachments\n9:30 AM\nQuarterly numbers\nHere are the figures\n"
                  u"Snoozed until Tomorrow, 8:00 AM\nTag: Red"_s},
        LabelCase{"draftInAllMail",
                  [](MessageSummary& m) { m.location = Location::drafts; }, std::nullopt, true,
                  std::nullopt, {}, false, u"Draft\nTo: Ada, Bob\n9:30 AM\nQuarterly numbers"_s},
        LabelCase{"draftInDrafts",
                  [](MessageSummary& m) { m.location = Location::drafts; }, std::nullopt, false,
                  std::nullopt, {}, false, u"To: Ada, Bob\n9:30 AM\nQuarterly numbers"_s},
        LabelCase{"blankSubjectAndSnippetNoSender",
                  [](MessageSummary& m) {
                    // Blanks instead of an empty string: the subject must be trimmed before the
                    // check for emptiness, or "(no subject)" would not appear. The blank snippet
                    // likewise gives no line at all, even though the case asks for the snippet.
                    m.subject = u"   "_s;
                    m.snippet = u"  "_s;
                    m.from.reset();
                  },
                  std::nullopt, true, std::nullopt, {}, true,
                  u"(no sender)\n9:30 AM\n(no subject)"_s},
        LabelCase{"fiveTags", {}, std::nullopt, true, std::nullopt,
                  {tag(u"A"_s), tag(u"B"_s), tag(u"C"_s), tag(u"D"_s), tag(u"E"_s)}, false,
                  u"Grace Hopper\n9:30 AM\nQuarterly numbers\nTags: A, B, C, D, E"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes through rowLabel(), which works out the parts from the message, the lookups and the
// context, where the table above passes them in directly.
TEST(RowLabel, TheRowsOwnLabelFollowsDensitySnoozeAndAccount) {
  MessageSummary m = message(Location::trash);
  m.tagIds = {u"t1"_s};
  // Still five hours ahead, so a missing snooze part comes from the trash and not from a snooze
  // that has run out.
  m.snoozedUntil = Timestamp::now() + std::chrono::hours(5);
  // Only the tag is entered. Account "a1" stays unknown, which is what the check on "Account" and
  // the grey accent below depend on.
  RowLookups lookups;
  lookups.tags.insert(u"t1"_s, Tag{.id = u"t1"_s, .name = u"Work"_s, .color = u"#FF0000"_s});
  RowContext context{.view = MailView::trash, .compact = false, .now = Timestamp::now(),
                     .locale = u"en"_s};
  const QString comfortable = rowLabel(m, lookups, context);
  EXPECT_FALSE(comfortable.contains(u"Snoozed"_s)) << "no snooze part in the trash";
  EXPECT_FALSE(comfortable.contains(u"Account"_s)) << "an unknown account has no part";
  // Tags come last in the label, so the end of the text is enough to check.
  EXPECT_TRUE(comfortable.endsWith(u"Tag: Work"_s));
  // Density is the one thing that changes between the two labels, so the lost tag and snippet are
  // due to it alone.
  context.compact = true;
  const QString compact = rowLabel(m, lookups, context);
  EXPECT_FALSE(compact.contains(u"Tag"_s));
  // "figures" occurs in the snippet but not in the subject, so finding it would mean the snippet
  // was still there.
  EXPECT_FALSE(compact.contains(u"figures"_s));
  // The grey of an unknown account.
  EXPECT_EQ(rowContent(m, lookups, context).accent, QColor(0x8D, 0x90, 0x95));
}

// A message's state and the labels of its row actions, in the order they are shown.
struct ActionsCase {
  Location location;
  bool flagged, pinned;
  QStringList labels;
};

class RowActions : public ::testing::TestWithParam<ActionsCase> {};

// Compares the whole list, so a missing, extra or misplaced action fails the case.
TEST_P(RowActions, FollowLocationAndFlags) {
  MessageSummary m = message(GetParam().location);
  m.isFlagged = GetParam().flagged;
  m.isPinned = GetParam().pinned;
  QStringList labels;
  for (const RowAction& a : rowActionsFor(m)) labels << a.label;
  EXPECT_EQ(labels, GetParam().labels);
  // The first action is Select in every case of the table; having no command sets it apart from
  // those that act on the message.
  EXPECT_FALSE(rowActionsFor(m).first().command.has_value()) << "Select toggles, no command";
}

// The trash case sets flag and pin and still expects neither action, so location wins over the
// flags there. Elsewhere the flags pick the wording: "Flag" or "Remove flag", "Pin" or "Unpin".
// Sent and drafts have no second action for moving the message, unlike inbox, archive and junk.
INSTANTIATE_TEST_SUITE_P(
    Row, RowActions,
    ::testing::Values(
        ActionsCase{Location::trash, true, true,
                    {u"Select"_s, u"Restore"_s, u"Delete forever"_s}},
        ActionsCase{Location::inbox, false, false,
                    {u"Select"_s, u"Archive"_s, u"Delete"_s, u"Flag"_s, u"Pin"_s}},
        ActionsCase{Location::archive, true, true,
                    {u"Select"_s, u"Move to inbox"_s, u"Delete"_s, u"Remove flag"_s, u"Unpin"_s}},
        ActionsCase{Location::junk, false, true,
                    {u"Select"_s, u"Not spam"_s, u"Delete"_s, u"Flag"_s, u"Unpin"_s}},
        ActionsCase{Location::sent, false, false,
                    {u"Select"_s, u"Delete"_s, u"Flag"_s, u"Pin"_s}},
        ActionsCase{Location::drafts, true, false,
                    {u"Select"_s, u"Delete"_s, u"Remove flag"_s, u"Pin"_s}}));

// What a configured swipe turns into for one message; without an expected action the swipe has
// nothing to do there.
struct SwipeCase {
  SwipeAction swipe;
  Location location;
  bool flagOn;  // read, flagged and pinned all at once
  std::optional<MessageAction> expected;
};

class SwipeActions : public ::testing::TestWithParam<SwipeCase> {};

// Takes the general swipe setting to the concrete action, which depends on where the message is
// and on its present state.
TEST_P(SwipeActions, MeanThisForTheMessage) {
  MessageSummary m = message(GetParam().location);
  // One switch can serve all three flags because each toggle looks at its own: toggleRead with
  // true gives markUnread, whatever the flag and pin say.
  m.isRead = m.isFlagged = m.isPinned = GetParam().flagOn;
  EXPECT_EQ(swipeActionFor(GetParam().swipe, m), GetParam().expected);
}

// Archive means three things: archive from the inbox, moveToInbox from the archive, notSpam from
// junk; in sent, drafts and trash it means nothing. Snooze is limited to inbox, archive and sent.
// The trash refuses delete but still lets a swipe toggle read and flag.
INSTANTIATE_TEST_SUITE_P(
    Swipe, SwipeActions,
    ::testing::Values(
        SwipeCase{SwipeAction::none, Location::inbox, false, std::nullopt},
        SwipeCase{SwipeAction::archive, Location::inbox, false, MessageAction::archive},
        SwipeCase{SwipeAction::archive, Location::archive, false, MessageAction::moveToInbox},
        SwipeCase{SwipeAction::archive, Location::junk, false, MessageAction::notSpam},
        SwipeCase{SwipeAction::archive, Location::sent, false, std::nullopt},
        SwipeCase{SwipeAction::archive, Location::drafts, false, std::nullopt},
        SwipeCase{SwipeAction::archive, Location::trash, false, std::nullopt},
        SwipeCase{SwipeAction::delete_, Location::sent, false, MessageAction::delete_},
        SwipeCase{SwipeAction::delete_, Location::trash, false, std::nullopt},
        SwipeCase{SwipeAction::toggleRead, Location::trash, false, MessageAction::markRead},
        SwipeCase{SwipeAction::toggleRead, Location::inbox, true, MessageAction::markUnread},
        SwipeCase{SwipeAction::toggleFlag, Location::trash, true, MessageAction::unflag},
        SwipeCase{SwipeAction::toggleFlag, Location::inbox, false, MessageAction::flag},
        SwipeCase{SwipeAction::togglePin, Location::junk, true, MessageAction::unpin},
        SwipeCase{SwipeAction::togglePin, Location::junk, false, MessageAction::pin},
        SwipeCase{SwipeAction::snooze, Location::inbox, false, MessageAction::snooze},
        SwipeCase{SwipeAction::snooze, Location::archive, false, MessageAction::snooze},
        SwipeCase{SwipeAction::snooze, Location::sent, false, MessageAction::snooze},
        SwipeCase{SwipeAction::snooze, Location::drafts, false, std::nullopt},
        SwipeCase{SwipeAction::snooze, Location::junk, false, std::nullopt},
        SwipeCase{SwipeAction::snooze, Location::trash, false, std::nullopt}));

// notSpam borrows the wording "Move to inbox", which is where the message goes. For purge, an
// action that no swipe in the table above yields, the look is grey and the label is the action's
// bare name.
TEST(SwipeLooks, CarryTheActionsColourAndLabel) {
  EXPECT_EQ(swipeLook(MessageAction::notSpam).color, QColor(0x6E, 0xDD, 0xB9));
  EXPECT_EQ(swipeLook(MessageAction::notSpam).label, u"Move to inbox");
  EXPECT_EQ(swipeLook(MessageAction::markRead).label, u"Read");
  EXPECT_EQ(swipeLook(MessageAction::delete_).color, QColor(0xC8, 0x7D, 0x6A));
  EXPECT_EQ(swipeLook(MessageAction::purge).label, u"purge");
  EXPECT_EQ(swipeLook(MessageAction::purge).color, QColor(0x8D, 0x90, 0x95));
  const SwipeLook archive = swipeLook(MessageAction::archive);
  // The light theme uses the action's colour as it is, while the dark theme must alter it. The
  // test fixes only that it differs, not the resulting shade.
  EXPECT_EQ(swipeBackgroundColor(archive, QuillpostTheme::light()), archive.color);
  EXPECT_NE(swipeBackgroundColor(archive, QuillpostTheme::dark()), archive.color);
}

// The answer depends on the list as well as the action: marking as read keeps the row in the inbox
// but takes it out of the unread view, because the message no longer belongs there.
TEST(SwipePrediction, TellsWhetherTheRowLeaves) {
  const Timestamp now = Timestamp::now();
  MessageSummary unread = message();
  unread.isRead = false;
  EXPECT_FALSE(swipeRemovesRow(unread, MessageAction::markRead, {.view = MailView::inbox}, now));
  EXPECT_TRUE(swipeRemovesRow(unread, MessageAction::markRead, {.view = MailView::unread}, now));
  MessageSummary flagged = message();
  flagged.isFlagged = true;
  EXPECT_TRUE(swipeRemovesRow(flagged, MessageAction::unflag, {.view = MailView::flagged}, now));
  EXPECT_TRUE(swipeRemovesRow(flagged, MessageAction::archive, {.view = MailView::inbox}, now));
}

// Pin and unpin tell themselves apart by shape: drawn in one colour, "Pin" is the outline of
// the push pin; "Unpin" is the filled one where the row's actions and the menu show it.
struct PinPlace {
  const char* name;
  // Gives the icon this place shows for a message that is pinned or not, so true asks for the
  // "Unpin" glyph.
  std::function<ui::Icon(bool pinned)> icon;
  // When false, the place uses the same outline for both directions.
  bool filledWhenPinned;
};

class PinIcons : public ::testing::TestWithParam<PinPlace> {};

// Draws the glyph in black and keeps only its alpha channel, so that comparing two results
// compares their shapes and not their colours.
QImage coverage(ui::Icon icon) {
  return ui::Icons::pixmap(icon, 48, Qt::black).toImage().convertToFormat(QImage::Format_Alpha8);
}

// Counts the pixels that are more than half opaque; the comparison adds 0 or 1 each time. Faint
// pixels along smoothed edges are left out.
int covered(const QImage& mask) {
  int n = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) n += qAlpha(mask.pixel(x, y)) > 128;
  return n;
}

// Judges shape by area: an outline covers clearly fewer pixels than the filled push pin.
TEST_P(PinIcons, ShowPinAsAnOutline) {
  // Must hold before anything is compared, because two blank masks would count as equal.
  ASSERT_TRUE(ui::Icons::available());
  const QImage filled = coverage(mail_icons::pushPin);
  const QImage pin = coverage(GetParam().icon(false));
  const QImage unpin = coverage(GetParam().icon(true));
  EXPECT_GT(covered(pin), 0);
  // Multiplying before dividing keeps the integer arithmetic useful: for 1000 filled pixels the
  // limit is 800, while 4 / 5 on its own would be 0.
  EXPECT_LT(covered(pin), covered(filled) * 4 / 5) << "a filled glyph for Pin";
  if (GetParam().filledWhenPinned) {
    // QImage's comparison looks at the pixels, so two separately drawn images of one glyph are
    // equal.
    EXPECT_TRUE(unpin == filled);
  } else {
    EXPECT_TRUE(unpin == pin);
  }
}

// The row offers either pin or unpin depending on its state, so both are searched for. None comes
// back if the row has neither, and the count check on the "Pin" mask then has nothing to count.
ui::Icon hoverIcon(bool pinned) {
  MessageSummary m = message();
  m.isPinned = pinned;
  for (const RowAction& a : rowActionsFor(m))
    if (a.command == MailCommand::pin || a.command == MailCommand::unpin) return a.icon;
  return ui::Icon::None;
}

INSTANTIATE_TEST_SUITE_P(
    Places, PinIcons,
    ::testing::Values(
        PinPlace{"hoverActions", hoverIcon, true},
        PinPlace{"contextMenu",
                 [](bool pinned) {
                   return commandIcon(pinned ? MailCommand::unpin : MailCommand::pin);
                 },
                 true},
        PinPlace{"swipe",
                 [](bool pinned) {
                   // The swipe takes its icon from swipeLook(), not from commandIcon(), so it is
                   // checked as a place of its own.
                   return swipeLook(pinned ? MessageAction::unpin : MessageAction::pin).icon;
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Archiving from the menu, the selection bar or a swipe shows the archive box's outline; the
// hover bar keeps the box of the font.
TEST(ArchiveIcons, TheCommandAndTheSwipeShowTheOutlinedBox) {
  ASSERT_TRUE(ui::Icons::available());
  const QImage filled = coverage(mail_icons::archive);
  const QImage outline = coverage(ui::Icon::ArchiveOutline);
  EXPECT_LT(covered(outline), covered(filled));
  EXPECT_TRUE(coverage(commandIcon(MailCommand::archive)) == outline);
  EXPECT_TRUE(coverage(swipeLook(MessageAction::archive).icon) == outline);
  // Kept in a variable because the iterator found below points into this list and is used until
  // the end of the test.
  const QList<RowAction> hover = rowActionsFor(message());
  const auto archive = std::find_if(hover.cbegin(), hover.cend(), [](const RowAction& a) {
    return a.command == MailCommand::archive;
  });
  // Stops the test here, as the end iterator must not be dereferenced on the next line.
  ASSERT_NE(archive, hover.cend());
  EXPECT_TRUE(coverage(archive->icon) == filled);
}

// Flag and "Remove flag" tell themselves apart by shape too, in the menu and on the row: the
// flag's outline with its pole, the plain outline, and the filled flag on the row.
TEST(FlagIcons, EachCommandHasItsOwnShape) {
  ASSERT_TRUE(ui::Icons::available());
  const QImage filled = coverage(mail_icons::flag);
  const QImage flag = coverage(commandIcon(MailCommand::flag));
  const QImage unflag = coverage(commandIcon(MailCommand::unflag));
  EXPECT_GT(covered(flag), 0);
  // The same four-fifths limit as for the pin: an outline has to stay well below the area of the
  // filled glyph.
  EXPECT_LT(covered(flag), covered(filled) * 4 / 5) << "a filled glyph for Flag";
  EXPECT_GT(covered(unflag), 0);
  EXPECT_FALSE(flag == unflag) << "Flag and Remove flag share a glyph";
  MessageSummary m = message();
  // Changes the shared message and asks for its actions again, since the flag decides which of the
  // two commands the row offers.
  const auto hoverFlag = [&](bool flagged) {
    m.isFlagged = flagged;
    for (const RowAction& a : rowActionsFor(m))
      if (a.command == MailCommand::flag || a.command == MailCommand::unflag) return a.icon;
    return ui::Icon::None;
  };
  EXPECT_TRUE(coverage(hoverFlag(false)) == flag);
  // A flagged row shows the filled glyph and not the menu's icon for unflag; only the unflagged
  // state has the same icon in both places.
  EXPECT_TRUE(coverage(hoverFlag(true)) == filled);
}

// A purge time, or none, and whether the row is then expected to count down.
struct TrashIconCase {
  const char* name;
  std::optional<Timestamp> purgeAt;
  bool hourglass;
};

class TrashIcon : public ::testing::TestWithParam<TrashIconCase> {};

// A trashed row with a purge time counts down under an hourglass; without one, the can.
TEST_P(TrashIcon, FollowsThePurgeTime) {
  MessageSummary m = message(Location::trash);
  // Set even when the case has none, so both cases take the same path through rowContent().
  m.purgeAt = GetParam().purgeAt;
  const RowContext context{.view = MailView::trash, .now = Timestamp::now(), .locale = u"en"_s};
  EXPECT_EQ(rowContent(m, {}, context).trashPurges, GetParam().hourglass);
}

// The time is taken when the cases are built, before the test body runs; with 30 hours in hand it
// is still in the future by then.
INSTANTIATE_TEST_SUITE_P(
    Row, TrashIcon,
    ::testing::Values(TrashIconCase{"withAPurgeTime", Timestamp::now() + std::chrono::hours(30), true},
                      TrashIconCase{"withoutOne", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The painted row --------------------------------------------------------------------------

MailRowContent everyLine() {
  // Fills every optional part, so a layout made from this content has all the lines a row can show
  // at its density. Other tests copy it and take parts away.
  MailRowContent c;
  c.accent = QColor(0x4A, 0x6F, 0xA5);
  c.unread = true;
  c.draftMark = true;
  // Long on purpose, as are the subject and the snippet, so that the narrow pictures show how the
  // text is cut.
  c.name = u"To: Ada Lovelace, Charles Babbage +3"_s;
  c.subject = u"Notes on the analytical engine and the numbers of Bernoulli"_s;
  c.snippet = u"The engine weaves algebraic patterns just as the loom weaves flowers"_s;
  c.time = u"9:30 AM"_s;
  c.threadCount = 4;
  c.pinned = c.flagged = c.attachments = true;
  c.snoozeText = u"Snoozed until Tomorrow, 8:00 AM"_s;
  // Five chips are more than a row shows: RowHeights expects three of them and a remainder of two.
  c.tags = {{u"Engines"_s, QColor(0xE5, 0x73, 0x73)},
            {u"Mathematics"_s, QColor(0x81, 0xC7, 0x84)},
            {u"Correspondence"_s, QColor(0x64, 0xB5, 0xF6)},
            {u"Later"_s, QColor(0xFF, 0xB7, 0x4D)},
            {u"Old"_s, QColor(0xBA, 0x68, 0xC8)}};
  c.trashText = u"Deleted forever in 3 hours"_s;
  c.trashUrgent = true;
  c.trashPurges = true;
  c.restoreButton = true;
  return c;
}

// Rows of one theme stacked: every variant of density, selection and hover.
class Gallery final : public QWidget {
 public:
  // Collects the rows first and then sums their heights, because the widget's fixed size must be
  // known before it is painted. Each density contributes four rows, eight in all.
  Gallery(const ui::Theme& theme, int width) : painter_(theme), theme_(theme), width_(width) {
    // Starts from the full content and strips it to an ordinary read message; the snippet and the
    // restore button stay.
    MailRowContent plain = everyLine();
    plain.unread = false;
    plain.draftMark = false;
    plain.name = u"Grace Hopper"_s;
    plain.snoozeText.clear();
    plain.trashText.reset();
    plain.threadCount = 1;
    plain.tags.clear();
    plain.pinned = plain.flagged = plain.attachments = false;
    for (bool compact : {false, true}) {
      rows_.append({everyLine(), {.compact = compact}});
      // A checked row is always paired with selection mode here; the next row shows the unchecked
      // box in the same mode.
      rows_.append({everyLine(), {.compact = compact, .selectionMode = true, .checked = true}});
      rows_.append({plain, {.compact = compact, .selectionMode = true}});
      rows_.append({plain, {.compact = compact, .hoverShown = true}});
    }
    int height = 0;
    for (const auto& [content, options] : rows_)
      height += painter_.layout(content, width, options).height;
    // The picture has exactly the height of the stacked rows, with no gap at the bottom.
    setFixedSize(width, height);
  }

 protected:
  // Lays every row out again with the same content, width and options as the constructor. The
  // heights therefore match those already summed, and y ends at the widget's lower edge.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme_.colors.surface);
    int y = 0;
    for (const auto& [content, options] : rows_) {
      const MailRowLayout layout = painter_.layout(content, width_, options);
      // A checked row gets the primary colour at 24 percent mixed into the surface. The result is
      // opaque and is also handed to the painter, which needs to know what lies behind its text.
      const QColor background =
          options.checked ? ui::blend(ui::withAlpha(theme_.colors.primary, 0.24), theme_.colors.surface)
                          : theme_.colors.surface;
      painter_.paint(&p, QRect(0, y, width_, layout.height), content, layout, options, background);
      y += layout.height;
    }
  }

 private:
  MailRowPainter painter_;
  ui::Theme theme_;
  // Used for layout and painting alike; a different value in one of them would break the line
  // wrapping and the summed height.
  int width_;
  QList<std::pair<MailRowContent, MailRowOptions>> rows_;
};

// One picture: its name, theme and width.
struct GalleryCase {
  const char* name;
  bool dark;
  int width;
};

class RowGallery : public ::testing::TestWithParam<GalleryCase> {};

// Checks that a picture was written, not how it looks; the image itself is for a person to look
// at.
TEST_P(RowGallery, PaintsEveryVariant) {
  const auto& c = GetParam();
  Gallery gallery(c.dark ? QuillpostTheme::dark() : QuillpostTheme::light(), c.width);
  EXPECT_FALSE(test::writeScreenshot(&gallery, u"mail-row-"_s + QLatin1StringView(c.name)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Row, RowGallery,
                         ::testing::Values(GalleryCase{"light-wide", false, 720},
                                           GalleryCase{"light-narrow", false, 320},
                                           GalleryCase{"dark-wide", true, 720},
                                           GalleryCase{"dark-narrow", true, 320}),
                         [](const auto& info) {
                           // Test names may not contain hyphens, so "light-wide" becomes
                           // "light_wide" here, while the screenshot keeps its hyphens as
                           // "mail-row-light-wide".
                           QString n = QLatin1StringView(info.param.name);
                           return n.replace(u'-', u'_').toStdString();
                         });

// Lays out the same content at several widths and densities with one painter, which also lets the
// last check see what that painter has remembered.
TEST(RowHeights, FollowTheLinesDensityAndWidth) {
  MailRowPainter painter(QuillpostTheme::light());
  const MailRowContent all = everyLine();
  const MailRowLayout wide = painter.layout(all, 720, {});
  EXPECT_TRUE(wide.snippet && wide.snooze && wide.trash);
  // Three chips and a remainder of two account for all five tags, and at 720 they fit on one line.
  EXPECT_EQ(wide.shownTags, 3);
  EXPECT_EQ(wide.moreTags, 2);
  EXPECT_EQ(wide.tagLines, 1);

  // Narrow rows wrap the chips; the checkbox narrows the content further.
  const MailRowLayout narrow = painter.layout(all, 200, {});
  EXPECT_GT(narrow.tagLines, 1);
  EXPECT_GT(narrow.height, wide.height);
  const MailRowLayout selecting = painter.layout(all, 260, {.selectionMode = true});
  const MailRowLayout notSelecting = painter.layout(all, 260, {});
  // At least as many lines, not strictly more: the checkbox takes width away, but that need not
  // push a chip onto another line.
  EXPECT_GE(selecting.tagLines, notSelecting.tagLines);

  // Compact: no snippet, no tags; padding 6 instead of 10.
  const MailRowLayout compact = painter.layout(all, 720, {.compact = true});
  EXPECT_FALSE(compact.snippet);
  EXPECT_EQ(compact.tagLines, 0);
  EXPECT_TRUE(compact.snooze && compact.trash);
  // Without snippet and tags the comfortable row has the same lines as the compact one, so only
  // the padding is left to differ: 10 − 6 = 4 at the top and again at the bottom, 8 in total.
  MailRowContent bare = all;
  bare.snippet.clear();
  bare.tags.clear();
  EXPECT_EQ(painter.layout(bare, 720, {}).height - compact.height, 8);

  // The chips' widths are measured once per name.
  const int measured = painter.measurements();
  // The results are not needed. New widths and the selection mode force a fresh layout, yet the
  // counter must stand still because all five names were measured earlier.
  painter.layout(all, 500, {});
  painter.layout(all, 300, {.selectionMode = true});
  EXPECT_EQ(painter.measurements(), measured);
}

// A snippet as a server stores it, with the breaks and blanks of the mail it comes from.
struct SnippetCase {
  const char* name;
  // The raw text as stored, before any blanks are collapsed.
  QString snippet;
  std::optional<QString> shown;  // none: the row has no snippet line
};

class SnippetLine : public ::testing::TestWithParam<SnippetCase> {};

// The painted row: the name, the subject and the snippet, each on one line of its own.
TEST_P(SnippetLine, IsOneLineUnderTheSubject) {
  // Each case replaces only the snippet, so the name, time and subject are the same in every
  // recorded row.
  MessageSummary m = message(Location::sent);
  m.snippet = GetParam().snippet;
  const RowContext context{.view = MailView::sent, .now = Timestamp::now(), .locale = u"en"_s};
  const MailRowContent content = rowContent(m, {}, context);
  const MailRowPainter painter(QuillpostTheme::light());
  // The cut text of the "long" case belongs to this width; another value would move the ellipsis.
  const int width = 420;
  const MailRowLayout layout = painter.layout(content, width, {});
  // Stops on a mismatch, since the checks below read the snippet as the fourth recorded text.
  ASSERT_EQ(layout.snippet, GetParam().shown.has_value());
  test::PaintRecorder recorder(QSize(width, layout.height));
  {
    // The inner block ends the painter before the recorder is read.
    QPainter p(&recorder);
    painter.paint(&p, QRect(0, 0, width, layout.height), content, layout, {}, Qt::white);
  }
  // The first line holds the name and the time; then the subject, then at most the snippet.
  const auto lines = recorder.lines();
  QStringList seen;
  for (const auto& line : lines) seen << line.text;
  // Every text of the row in one string, added to the failure messages so they show what was
  // really painted.
  const std::string dump = seen.join(u" | "_s).toStdString();
  // Name and time take the places 0 and 1, which puts the subject at 2 and the snippet, if there
  // is one, at 3.
  ASSERT_EQ(seen.indexOf(u"Quarterly numbers"_s), 2) << dump;
  ASSERT_EQ(lines.size(), GetParam().shown ? 4 : 3) << dump;
  if (!GetParam().shown) return;
  const QString& shown = *GetParam().shown;
  const auto& snippet = lines[3];
  // Applies to text cut to fit. The "signature" case has an ellipsis in the middle, not at the
  // end, and is compared in full.
  if (shown.endsWith(u'\u2026')) {
    EXPECT_TRUE(snippet.text.endsWith(u'\u2026')) << dump;
    // Without the ellipsis the expected text only has to be the beginning, so fonts of slightly
    // different width may cut a little later: "Hello Grace, here are the" may be followed by more.
    EXPECT_TRUE(snippet.text.startsWith(shown.chopped(1))) << dump;
    // The cut text must end 12 px before the right edge: at 408 or less for a width of 420.
    EXPECT_LE(snippet.baseline.x() + snippet.width, width - 12);
  } else {
    EXPECT_EQ(snippet.text, shown) << dump;
  }
  // Clear of the subject's line, within the row.
  const QFontMetrics subject(QuillpostTheme::light().text.bodyMedium.font);
  const QFontMetrics small(QuillpostTheme::light().text.bodySmall.font);
  // Baseline minus ascent is the snippet's top, baseline plus descent the subject's bottom. They
  // may overlap by one pixel at most, which leaves room for rounding.
  EXPECT_GE(snippet.baseline.y() - small.ascent(), lines[2].baseline.y() + subject.descent() - 1);
  EXPECT_LE(snippet.baseline.y() + small.descent(), layout.height - 1);
}

// Line breaks, tabs, no-break spaces and runs of blanks each shrink to one space, and blanks at
// the ends vanish: "Item\tCount\t\tTotal" becomes "Item Count Total". Text made only of blanks
// leaves no snippet line. Both the tests and the picture below draw on this table.
const SnippetCase kSnippets[] = {
    {"signature", u"Hello Grace\u2026\n\n-- \nAda"_s, u"Hello Grace\u2026 -- Ada"_s},
    {"crlf", u"Dear Ada,\r\n\r\nthe figures\r\n"_s, u"Dear Ada, the figures"_s},
    {"tabs", u"Item\tCount\t\tTotal"_s, u"Item Count Total"_s},
    {"runs", u"  Here    are   the figures  "_s, u"Here are the figures"_s},
    {"noBreakSpaces", u"Kind\u00A0\u00A0regards,\u00A0Ada"_s, u"Kind regards, Ada"_s},
    {"onlyBlanks", u"\n \t\r\n\u00A0"_s, std::nullopt},
    {"long",
     u"Hello Grace,\n\nhere are the quarterly figures you asked for, with the notes of the\n"
     u"meeting and the plans for the next quarter.\n\n-- \nAda"_s,
     u"Hello Grace, here are the\u2026"_s},
};

INSTANTIATE_TEST_SUITE_P(Blanks, SnippetLine, ::testing::ValuesIn(kSnippets),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows of the table above as the list paints them.
TEST(SnippetLine, Picture) {
  const MailRowPainter painter(QuillpostTheme::light());
  const RowContext context{.view = MailView::sent, .now = Timestamp::now(), .locale = u"en"_s};
  const int width = 420;
  // Keeps each content with its layout, so the painting loop reuses the very heights that
  // determined the image's size.
  QList<std::pair<MailRowContent, MailRowLayout>> rows;
  int height = 0;
  for (const SnippetCase& c : kSnippets) {
    MessageSummary m = message(Location::sent);
    m.snippet = c.snippet;
    MailRowContent content = rowContent(m, {}, context);
    rows.append({content, painter.layout(content, width, {})});
    height += rows.last().second.height;
  }
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  int y = 0;
  for (const auto& [content, layout] : rows) {
    painter.paint(&p, QRect(0, y, width, layout.height), content, layout, {},
                  QuillpostTheme::light().colors.surface);
    y += layout.height;
  }
  // The painter has to let go of the image before it is written.
  p.end();
  EXPECT_FALSE(test::writeScreenshot(image, u"mail-row-snippets"_s).isEmpty());
}

}  // namespace
}  // namespace qp
