// The key table, its firing rules and when a command may take its key; the help dialog that
// lists the commands.
#include "core/theme/quillpost_theme.h"
#include "core/widgets/mail_shortcuts.h"
#include "core/widgets/shortcuts_help.h"
#include "helpers/await.h"
#include "helpers/screenshot.h"
#include "platform/ui/overlays.h"
#include "platform/ui/selectable_text.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme_controller.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

using S = MailShortcut;

// One key press and the command it must give; an empty expected means the press must do nothing.
// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  // What the press types. It is left empty for keys that type nothing, such as the arrows, and for
  // most of the Ctrl and Meta combinations.
  QString text;
  std::optional<MailShortcut> expected;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in failure
// messages instead of its raw bytes. It must stay in the same namespace as KeyCase.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

// Needs no state. The plain TEST further down can use the same suite name because the
// parameterized suite is registered with its prefix, as Keys/KeyTable.
class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, FiresOnlyWithItsModifiers) {
  const KeyCase& c = GetParam();
  const auto intent = mailShortcutFor(c.key, c.modifiers, c.text);
  if (c.expected) {
    // Has to be an ASSERT: the next line dereferences the optional, which must not happen when it
    // is empty.
    ASSERT_TRUE(intent.has_value());
    EXPECT_EQ(intent->shortcut, *c.expected);
  } else {
    EXPECT_FALSE(intent.has_value());
  }
}

// Default-constructed flags are zero, that is, no modifier held.
const Qt::KeyboardModifiers kNone;

// The cases pin down how strictly modifiers count. The keypad flag is ignored (Down, Enter), but
// Ctrl+Up, Shift+Enter and Alt+E do nothing. For "#", "/" and "?" Shift is allowed, as many
// layouts need it to type them; Key_7 with Shift and the text "/" still gives search, so the typed
// text decides there, not the key code. The A key has three outcomes: plain is reply all, Ctrl or
// Meta selects all, and Shift, with or without Ctrl, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    testing::Values(
        KeyCase{"j", Qt::Key_J, kNone, u"j"_s, S::next},
        KeyCase{"shiftJ", Qt::Key_J, Qt::ShiftModifier, u"J"_s, std::nullopt},
        KeyCase{"down", Qt::Key_Down, kNone, {}, S::next},
        KeyCase{"downWithNumLock", Qt::Key_Down, Qt::KeypadModifier, {}, S::next},
        KeyCase{"k", Qt::Key_K, kNone, u"k"_s, S::previous},
        KeyCase{"up", Qt::Key_Up, kNone, {}, S::previous},
        KeyCase{"ctrlUp", Qt::Key_Up, Qt::ControlModifier, {}, std::nullopt},
        KeyCase{"enter", Qt::Key_Return, kNone, u"\r"_s, S::open},
        KeyCase{"padEnter", Qt::Key_Enter, Qt::KeypadModifier, u"\r"_s, S::open},
        KeyCase{"shiftEnter", Qt::Key_Return, Qt::ShiftModifier, u"\r"_s, std::nullopt},
        KeyCase{"e", Qt::Key_E, kNone, u"e"_s, S::archive},
        KeyCase{"altE", Qt::Key_E, Qt::AltModifier, u"e"_s, std::nullopt},
        KeyCase{"hashWithShift", Qt::Key_NumberSign, Qt::ShiftModifier, u"#"_s, S::delete_},
        KeyCase{"hashOwnKey", Qt::Key_NumberSign, kNone, u"#"_s, S::delete_},
        KeyCase{"ctrlHash", Qt::Key_NumberSign, Qt::ControlModifier, u"#"_s, std::nullopt},
        KeyCase{"deleteKey", Qt::Key_Delete, kNone, {}, S::delete_},
        KeyCase{"s", Qt::Key_S, kNone, u"s"_s, S::flag},
        KeyCase{"p", Qt::Key_P, kNone, u"p"_s, S::pin},
        KeyCase{"u", Qt::Key_U, kNone, u"u"_s, S::markUnread},
        KeyCase{"t", Qt::Key_T, kNone, u"t"_s, S::tags},
        KeyCase{"r", Qt::Key_R, kNone, u"r"_s, S::reply},
        KeyCase{"a", Qt::Key_A, kNone, u"a"_s, S::replyAll},
        KeyCase{"f", Qt::Key_F, kNone, u"f"_s, S::forward},
        KeyCase{"c", Qt::Key_C, kNone, u"c"_s, S::compose},
        KeyCase{"ctrlC", Qt::Key_C, Qt::ControlModifier, {}, std::nullopt},
        KeyCase{"slash", Qt::Key_Slash, kNone, u"/"_s, S::search},
        KeyCase{"slashOnShiftedKey", Qt::Key_7, Qt::ShiftModifier, u"/"_s, S::search},
        KeyCase{"z", Qt::Key_Z, kNone, u"z"_s, S::undo},
        KeyCase{"ctrlZ", Qt::Key_Z, Qt::ControlModifier, {}, std::nullopt},
        KeyCase{"escape", Qt::Key_Escape, kNone, {}, S::escape},
        KeyCase{"question", Qt::Key_Question, Qt::ShiftModifier, u"?"_s, S::help},
        KeyCase{"metaQuestion", Qt::Key_Question, Qt::MetaModifier, u"?"_s, std::nullopt},
        KeyCase{"x", Qt::Key_X, kNone, u"x"_s, S::toggleSelect},
        KeyCase{"ctrlA", Qt::Key_A, Qt::ControlModifier, {}, S::selectAll},
        KeyCase{"metaA", Qt::Key_A, Qt::MetaModifier, {}, S::selectAll},
        KeyCase{"shiftA", Qt::Key_A, Qt::ShiftModifier, u"A"_s, std::nullopt},
        KeyCase{"ctrlShiftA", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, {},
                std::nullopt},
        KeyCase{"unbound", Qt::Key_Q, kNone, u"q"_s, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(KeyTable, EveryCommandHasAKeyAndTheTableKeepsItsOrder) {
  QList<MailShortcut> order;
  // A command may have more than one key, so only its first appearance counts: next is bound to
  // both j and Down but enters the list once.
  for (const MailKeyBinding& binding : mailShortcutBindings())
    if (!order.contains(binding.intent.shortcut)) order.append(binding.intent.shortcut);
  // These nineteen commands are compared as a sequence, so moving a binding in the table fails
  // here even when every key still works.
  const QList<MailShortcut> expected{
      S::next,    S::previous, S::open,    S::archive, S::delete_, S::flag,   S::pin,
      S::markUnread, S::tags,  S::reply,   S::replyAll, S::forward, S::compose, S::search,
      S::undo,    S::escape,   S::help,    S::toggleSelect, S::selectAll};
  EXPECT_EQ(order, expected);
}

// open is the answer wanted for the open command; others is the one answer wanted for all five
// commands sampled in the test.
struct EnabledCase {
  const char* name;
  ShortcutFocus focus;
  bool open;
  bool others;
};

void PrintTo(const EnabledCase& c, std::ostream* out) {
  *out << c.name;
}

class Enablement : public testing::TestWithParam<EnabledCase> {};

// Three levels of focus: on the scope itself everything fires, on a control inside it everything
// but open does, and while typing nothing does. Open is singled out because it is the one command
// here that depends on onScope.
TEST_P(Enablement, TypingDisablesAllAndOpenWantsTheScopeItself) {
  const EnabledCase& c = GetParam();
  EXPECT_EQ(isMailShortcutEnabled(S::open, c.focus), c.open);
  for (const MailShortcut s : {S::next, S::archive, S::escape, S::help, S::selectAll})
    EXPECT_EQ(isMailShortcutEnabled(s, c.focus), c.others);
}

// inText is not named in these initializers and so keeps its default; the test on selectable text
// below covers it. The names must follow the order in which the struct declares its members.
INSTANTIATE_TEST_SUITE_P(
    Focus, Enablement,
    testing::Values(EnabledCase{"onScope", {.typing = false, .onScope = true}, true, true},
                    EnabledCase{"onAControl", {.typing = false, .onScope = false}, false, true},
                    EnabledCase{"typing", {.typing = true, .onScope = false}, false, false}),
    [](const testing::TestParamInfo<EnabledCase>& info) { return info.param.name; });

TEST(Enablement, EditableFieldsCountAsTypingReadOnlyOnesDoNot) {
  QLineEdit line;
  EXPECT_TRUE(isEditableTextField(&line));
  line.setReadOnly(true);
  EXPECT_FALSE(isEditableTextField(&line));
  QPlainTextEdit plain;
  EXPECT_TRUE(isEditableTextField(&plain));
  // Mouse and paint events of a scrolling editor go to its viewport, a child widget, so the
  // viewport has to count as the editor it belongs to.
  EXPECT_TRUE(isEditableTextField(plain.viewport()));
  QTextEdit rich;
  rich.setReadOnly(true);
  EXPECT_FALSE(isEditableTextField(&rich));
  QComboBox combo;
  EXPECT_FALSE(isEditableTextField(&combo));
  // The combo has a line edit only from here on; before this call lineEdit() returns null. Both
  // the combo and its inner field must then count as typing.
  combo.setEditable(true);
  EXPECT_TRUE(isEditableTextField(&combo));
  EXPECT_TRUE(isEditableTextField(combo.lineEdit()));
  QPushButton button;
  EXPECT_FALSE(isEditableTextField(&button));
  // Null is a valid argument and answers false. QApplication::focusWidget() returns null whenever
  // no widget has the focus.
  EXPECT_FALSE(isEditableTextField(nullptr));
}

TEST(Enablement, TextAReaderSelectsKeepsCtrlAAndLeavesTheOtherKeys) {
  // The reader's focus is in text that can be selected but not edited. Ctrl+A then belongs to that
  // text, while single-letter commands still fire because nothing is being typed.
  const ShortcutFocus inText{.typing = false, .onScope = false, .inText = true};
  EXPECT_FALSE(isMailShortcutEnabled(S::selectAll, inText));
  for (const MailShortcut s : {S::next, S::archive, S::escape, S::reply})
    EXPECT_TRUE(isMailShortcutEnabled(s, inText));

  QWidget marked;
  EXPECT_FALSE(isSelectableTextView(&marked));
  // An ordinary widget counts as selectable text only once it is marked; text edits and labels are
  // recognised by their own settings.
  ui::markSelectableText(&marked);
  EXPECT_TRUE(isSelectableTextView(&marked));
  QTextEdit text;
  EXPECT_FALSE(isSelectableTextView(&text));  // editable: typing, not reading
  text.setReadOnly(true);
  EXPECT_TRUE(isSelectableTextView(&text));
  QLabel label(u"ada@home.example"_s);
  EXPECT_FALSE(isSelectableTextView(&label));
  // A label lets its text be selected only when told to, and being selectable by mouse alone is
  // enough to count.
  label.setTextInteractionFlags(Qt::TextSelectableByMouse);
  EXPECT_TRUE(isSelectableTextView(&label));
  QPushButton button;
  EXPECT_FALSE(isSelectableTextView(&button));
  EXPECT_FALSE(isSelectableTextView(nullptr));
}

// Goes through real focus changes rather than made-up focus values: the scope, then a button
// inside it, then a field. shortcutFocus is asked anew after each move, so its answer must follow
// the window's present state.
TEST(Enablement, FocusIsReadFromTheWindow) {
  QWidget scope;
  scope.setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(&scope);
  auto* button = new QPushButton(u"Archive"_s, &scope);
  auto* field = new QLineEdit(&scope);
  column->addWidget(button);
  column->addWidget(field);
  scope.show();
  scope.activateWindow();
  // While no window of the application is active, focusWidget() does not report the widget that
  // was given the focus, and the waits below would run out.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&scope));
  scope.setFocus();
  ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == &scope; }));
  EXPECT_TRUE(shortcutFocus(&scope).onScope);
  EXPECT_FALSE(shortcutFocus(&scope).typing);
  button->setFocus();
  ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == button; }));
  EXPECT_FALSE(shortcutFocus(&scope).onScope);
  EXPECT_TRUE(isMailShortcutEnabled(S::next, shortcutFocus(&scope)));
  // The pair that tells the cases apart: with the button focused, next still fires but open does
  // not.
  EXPECT_FALSE(isMailShortcutEnabled(S::open, shortcutFocus(&scope)));
  field->setFocus();
  ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == field; }));
  EXPECT_TRUE(shortcutFocus(&scope).typing);
  EXPECT_FALSE(isMailShortcutEnabled(S::next, shortcutFocus(&scope)));
}

// Every command of the key table, as the help dialog names it.
const std::map<MailShortcut, std::pair<QString, QString>> kHelpFor{
    {S::next, {u"j  /  Down"_s, u"Next message"_s}},
    {S::previous, {u"k  /  Up"_s, u"Previous message"_s}},
    {S::open, {u"Enter"_s, u"Open message"_s}},
    {S::search, {u"/"_s, u"Search"_s}},
    {S::escape, {u"Esc"_s, u"Clear selection"_s}},
    {S::archive, {u"e"_s, u"Archive"_s}},
    {S::delete_, {u"#  /  Del"_s, u"Delete"_s}},
    {S::flag, {u"s"_s, u"Flag or unflag"_s}},
    {S::pin, {u"p"_s, u"Pin or unpin"_s}},
    {S::markUnread, {u"u"_s, u"Mark as unread"_s}},
    {S::tags, {u"t"_s, u"Tags"_s}},
    {S::undo, {u"z"_s, u"Undo"_s}},
    {S::compose, {u"c"_s, u"Compose"_s}},
    {S::reply, {u"r"_s, u"Reply"_s}},
    {S::replyAll, {u"a"_s, u"Reply all"_s}},
    {S::forward, {u"f"_s, u"Forward"_s}},
    {S::toggleSelect, {u"x"_s, u"Select message"_s}},
    {S::selectAll, {u"Ctrl + A"_s, u"Select all"_s}},
    {S::help, {u"?"_s, u"This help"_s}},
};

// Runs each test in light (false) and dark (true). One window is shared by all openings of the
// dialog within a test.
class HelpDialog : public testing::TestWithParam<bool> {
 protected:
  HelpDialog() : look(QuillpostTheme::light(), QuillpostTheme::dark(), nullptr) {
    look.setMode(GetParam() ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
  }
  ~HelpDialog() override {
    // The window member still exists while this body runs, since members are destroyed after it.
    // As in the other fixtures' clean-up, the sheet set on the application would otherwise reach
    // later tests.
    look.setMode(ui::ThemeMode::Light);
    qApp->setStyleSheet(QString());
  }
  QString theme() const { return GetParam() ? u"dark"_s : u"light"_s; }

  // Opens the dialog over a window of that width; answers its one panel.
  QWidget* open(int width) {
    window.resize(width, 760);
    window.show();
    // The future is kept in the fixture so that a test can wait for the dialog to close. Each call
    // replaces it, so the earlier dialog should be closed and awaited first.
    closed = showShortcutsHelp(&window);
    const auto overlays = ui::openOverlays(&window);
    // Any number of overlays other than one gives null, so a leftover dialog shows up as a failed
    // check in the caller instead of being mixed with the new one.
    return overlays.size() == 1 ? overlays[0].panel() : nullptr;
  }
  // (key text, description) of every row, in the order of the rows on screen: by column, then
  // from the top.
  static QList<std::pair<QString, QString>> rows(QWidget* panel) {
    // The tuple's order is the sort key: the column's x, then the y of the row, then the texts.
    QList<std::tuple<int, int, QString, QString>> found;
    for (auto* cap : panel->findChildren<KeyCap*>()) {
      const QWidget* group = cap->parentWidget();
      // Nothing links a key cap to its description but position: the label in the same group whose
      // vertical centre is less than 8 pixels away. A cap centred at 100 takes a label centred
      // from 93 to 107. Both geometries are relative to the parent, so cap and label must be
      // direct children of the same widget.
      const auto* description = [&]() -> const ui::TextLabel* {
        for (auto* label : group->findChildren<ui::TextLabel*>(u"shortcutDescription"_s))
          if (std::abs(label->geometry().center().y() - cap->geometry().center().y()) < 8)
            return label;
        return nullptr;
      }();
      if (!description) {
        // Records the failure and goes on with the other rows. An ASSERT cannot be used here
        // because the function returns a value.
        ADD_FAILURE() << "no description beside " << cap->text().toStdString();
        continue;
      }
      const QPoint at = cap->mapTo(panel, QPoint(0, 0));
      // Takes the x of the group, not of the cap, so that all rows of a group share the same first
      // key and are ordered by height alone.
      found.append({group->mapTo(panel, QPoint(0, 0)).x(), at.y(), cap->text(),
                    description->text()});
    }
    // Tuples compare from left to right: a row at (24, 300) comes before one at (340, 40), so the
    // whole left column precedes the right one.
    std::sort(found.begin(), found.end());
    QList<std::pair<QString, QString>> out;
    for (const auto& [x, y, keys, text] : found) out.append({keys, text});
    return out;
  }
  static QStringList groupTitles(QWidget* panel) {
    QList<std::tuple<int, int, QString>> found;
    // Ordered as rows() orders its entries, but by the title's own x, so titles in the same column
    // must start at the same x.
    for (auto* title : panel->findChildren<ui::TextLabel*>(u"shortcutGroupTitle"_s)) {
      const QPoint at = title->mapTo(panel, QPoint(0, 0));
      found.append({at.x(), at.y(), title->text()});
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& [x, y, text] : found) out.append(text);
    return out;
  }

  // Declared before the window, so it is destroyed after it.
  ui::ThemeController look;
  QWidget window;
  // Starts out settled, so waiting on it before any dialog was opened returns at once.
  Future<void> closed = ready();
};

TEST_P(HelpDialog, ListsEveryCommandOfTheKeyTable) {
  QWidget* panel = open(1000);
  ASSERT_NE(panel, nullptr);
  // Positions are only meaningful once the layout has run, and rows() pairs keys with descriptions
  // by position.
  QApplication::processEvents();
  const auto shown = rows(panel);
  for (const MailKeyBinding& binding : mailShortcutBindings()) {
    const auto help = kHelpFor.find(binding.intent.shortcut);
    // A command added to the key table without an entry in kHelpFor stops the test here, before
    // the iterator is used. The texts must match exactly, down to the two spaces around each
    // slash.
    ASSERT_NE(help, kHelpFor.end());
    EXPECT_TRUE(shown.contains(help->second)) << help->second.second.toStdString();
  }
  // This row is about the mouse and has no entry in the key table. With it, the nineteen commands
  // make the twenty rows counted next.
  EXPECT_TRUE(shown.contains(std::pair(u"Ctrl / Shift + click"_s, u"Add to selection"_s)));
  EXPECT_EQ(shown.size(), 20);
  auto* title = panel->findChild<ui::TextLabel*>(u"qpDialogTitle"_s);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), u"Keyboard shortcuts"_s);
  EXPECT_NE(panel->findChild<QWidget*>(u"qpDialogIcon"_s), nullptr);
  test::writeScreenshot(&window, u"shortcuts-help-wide-"_s + theme());

  // Takes the first button found in the panel; the check of its text makes sure it is the one that
  // closes the dialog.
  auto* close = panel->findChild<QPushButton*>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), u"Close"_s);
  // Checked before the click, so that the await below proves the click settled the future and not
  // that it had been settled all along.
  EXPECT_FALSE(closed.isSettled());
  QTest::mouseClick(close, Qt::LeftButton);
  test::await(closed);
  EXPECT_TRUE(ui::openOverlays(&window).empty());
}

TEST_P(HelpDialog, TwoColumnsFromAWindowOf720OneColumnBelow) {
  struct Case {
    int window;
    // The width the scrolling content must have, in pixels, not that of the panel around it.
    int content;
    QStringList groups;  // by column, then from the top
  };
  // One pixel of window width separates the cases: 720 gives a content of 600, 719 a content of
  // 320. The same four titles come out in a different order because the wide layout is read column
  // by column.
  for (const Case& c :
       {Case{720, 600, {u"Navigate"_s, u"Write"_s, u"Act"_s, u"Select"_s}},
        Case{719, 320, {u"Navigate"_s, u"Act"_s, u"Write"_s, u"Select"_s}}}) {
    // Adds the window's width to any failure message, since both cases run through the same lines.
    SCOPED_TRACE(c.window);
    QWidget* panel = open(c.window);
    ASSERT_NE(panel, nullptr);
    QApplication::processEvents();
    auto* content = panel->findChild<QScrollArea*>(u"shortcutsHelpContent"_s);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->width(), c.content);
    EXPECT_EQ(groupTitles(panel), c.groups);
    // Only the narrow layout can be compared with the table directly; in the wide one, reading by
    // column changes the order of the groups.
    if (c.window < kShortcutsHelpWideFrom) {
      // One column: the rows in the order of the table.
      QList<std::pair<QString, QString>> expected;
      for (const ShortcutHelpGroup& group : shortcutHelpGroups())
        for (const ShortcutHelpRow& row : group.rows) expected.append({row.keys, row.description});
      EXPECT_EQ(rows(panel), expected);
      test::writeScreenshot(&window, u"shortcuts-help-narrow-"_s + theme());
    }
    // The dialog must be closed before the next turn, as open() returns null when it finds two
    // overlays. Waiting on the future also finishes with it before open() replaces it.
    ui::openOverlays(&window)[0].close();
    test::await(closed);
  }
}

INSTANTIATE_TEST_SUITE_P(Themes, HelpDialog, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Gives names such as
                           // Themes/HelpDialog.ListsEveryCommandOfTheKeyTable/dark.
                           return info.param ? "dark" : "light";
                         });

}  // namespace
}  // namespace qp
