// An open overlay holds the keyboard: real key presses, the page's shortcuts behind it.
#include "platform/async/fake_timer_service.h"
#include "platform/ui/overlays.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>

#include <functional>
#include <memory>

namespace qp::ui {
namespace {

// A page that counts every shortcut and every key press that reaches it.
class Page final : public QWidget {
 public:
  explicit Page(QWidget* parent) : QWidget(parent) {
    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("search"));
    other = new QPushButton(QStringLiteral("Compose"), this);
    // Moved below the search field, as both would otherwise lie at the top left corner and
    // overlap.
    other->move(0, 40);
  }
  QLineEdit* search;
  QPushButton* other;
};

class Window final : public QWidget {
 public:
  int keyPresses = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The window is the last parent in line, so this counts the presses that no widget or shortcut
    // below it has used.
    ++keyPresses;
    event->accept();
  }
};

class OverlayKeyboardTest : public testing::Test {
 protected:
  OverlayKeyboardTest() {
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    // ASSERT cannot be used in a constructor, because it returns from the function, so a window
    // that fails to activate is reported with EXPECT.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    page->resize(800, 600);
    // The starting focus for each test. Those that expect the focus to return to `search` after a
    // close rely on it.
    page->search->setFocus();
  }
  // Closes what a test left open and runs the queued work while the window and page still exist;
  // both are destroyed only after this body.
  ~OverlayKeyboardTest() override {
    for (const OverlayHandle& open : openOverlays(&window)) open.close();
    FakeTimerService::runQueued();
  }

  // The third value of each button is the answer the dialog settles with: 0 for Cancel, 1 for
  // Delete. `content` is handed over without a parent, and the tests do not delete it.
  OverlayHandle confirmDialog(QWidget* content = nullptr) {
    DialogSpec spec;
    spec.title = QStringLiteral("Delete forever?");
    spec.message = QStringLiteral("This cannot be undone.");
    spec.content = content;
    spec.buttons = {{QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Delete"), ButtonVariant::Destructive, 1}};
    return showDialog(page, spec);
  }

  static QPushButton* button(const OverlayHandle& h, const QString& label) {
    for (auto* b : h.panel()->findChildren<QPushButton*>())
      if (b->text() == label) return b;
    return nullptr;
  }

  // Queued work runs first, so a close that finishes through the queue is seen. That work may also
  // move the focus, so tests call this before they check where the focus went.
  static std::optional<int> answer(const OverlayHandle& h) {
    FakeTimerService::runQueued();
    if (!h.closed().isSettled()) return std::nullopt;
    return h.closed().result();
  }

  // A real key press on whatever has the focus, as the keyboard would deliver it.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // keyClick() first offers the key to matching shortcuts and sends it to the widget only if
    // none takes it. The page's shortcuts can therefore fire here as they would for a user.
    QTest::keyClick(target, key, modifiers);
  }

  Window window;
  // Built after the window, which becomes its parent and deletes it.
  Page* page = new Page(&window);
};

struct ShortcutCase {
  const char* name;
  Qt::Key key;
  // Makes a shortcut of the page for `key` that counts into `fired`.
  std::function<void(Window&, Page&, QKeySequence, int& fired)> make;
};

// Each row has a key of its own because the shortcuts stay on the page or window for the later
// rounds. Two shortcuts on one key would be ambiguous, and Qt would then activate neither in the
// normal way.
const ShortcutCase kShortcuts[] = {
    {"a page shortcut", Qt::Key_E,
     [](Window&, Page& page, QKeySequence keys, int& fired) {
       auto* s = new QShortcut(keys, &page);
       QObject::connect(s, &QShortcut::activated, &page, [&fired] { ++fired; });
     }},
    {"a window action", Qt::Key_Delete,
     [](Window& window, Page&, QKeySequence keys, int& fired) {
       auto* a = new QAction(&window);
       a->setShortcut(keys);
       // The shortcut of an action works only once the action has been added to a widget; being a
       // child of the window is not enough.
       window.addAction(a);
       QObject::connect(a, &QAction::triggered, &window, [&fired] { ++fired; });
     }},
    {"an application shortcut", Qt::Key_Z,
     [](Window&, Page& page, QKeySequence keys, int& fired) {
       auto* s = new QShortcut(keys, &page);
       // The default context is the window. This one reaches across all windows of the
       // application, so it must be held back as well.
       s->setContext(Qt::ApplicationShortcut);
       QObject::connect(s, &QShortcut::activated, &page, [&fired] { ++fired; });
     }},
    {"a shortcut of the window itself", Qt::Key_J,
     [](Window& window, Page&, QKeySequence keys, int& fired) {
       auto* s = new QShortcut(keys, &window);
       QObject::connect(s, &QShortcut::activated, &window, [&fired] { ++fired; });
     }},
};

TEST_F(OverlayKeyboardTest, NoShortcutOfThePageFiresBehindAnOpenDialogAndAllDoAgainAfter) {
  for (const ShortcutCase& c : kShortcuts) {
    SCOPED_TRACE(c.name);
    int fired = 0;
    c.make(window, *page, QKeySequence(c.key), fired);
    // The focus must be on the button: a line edit claims plain letters as text before shortcuts
    // see them, and the first press would then fire nothing.
    page->other->setFocus();
    press(c.key);
    ASSERT_EQ(fired, 1) << "the shortcut works without an overlay";

    const OverlayHandle dialog = confirmDialog();
    press(c.key);
    press(c.key);
    // Still the 1 from before the dialog opened. That earlier press matters, since a shortcut that
    // never worked would pass this check too.
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(answer(dialog), std::nullopt);

    dialog.close(0);
    EXPECT_EQ(answer(dialog), 0);
    press(c.key);
    // Going from 1 to 2 shows that the block ended with the dialog and that neither blocked press
    // was kept and replayed.
    EXPECT_EQ(fired, 2);
  }
}

TEST_F(OverlayKeyboardTest, KeysThePageBindsStillWorkTheDialog) {
  // The page binds Escape and Enter itself; the dialog must still get them.
  int pageKeys = 0;
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
    auto* s = new QShortcut(QKeySequence(key), page);
    QObject::connect(s, &QShortcut::activated, page, [&pageKeys] { ++pageKeys; });
  }

  OverlayHandle dialog = confirmDialog();
  press(Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), kDismissed);

  dialog = confirmDialog();
  button(dialog, QStringLiteral("Delete"))->setFocus();
  press(Qt::Key_Space);
  EXPECT_EQ(answer(dialog), 1);
  // Checked after both dialogs, so it covers the Escape that dismissed the first and the Space
  // that pressed Delete in the second.
  EXPECT_EQ(pageKeys, 0);
}

TEST_F(OverlayKeyboardTest, KeyPressesEndAtTheOverlayAndNeverReachTheWindow) {
  page->other->setFocus();
  const OverlayHandle dialog = confirmDialog();
  for (Qt::Key key : {Qt::Key_J, Qt::Key_K, Qt::Key_Question, Qt::Key_Down, Qt::Key_F5}) press(key);
  EXPECT_EQ(window.keyPresses, 0);
  // Closing and running the queue give the focus back to the page's button. That button has no use
  // for J, so the key climbs through the page to the window.
  dialog.close();
  FakeTimerService::runQueued();
  press(Qt::Key_J);
  EXPECT_EQ(window.keyPresses, 1) << "without an overlay the window sees the key";
}

TEST_F(OverlayKeyboardTest, TabAndBacktabCycleInsideThePanel) {
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("name"));
  const OverlayHandle dialog = confirmDialog(field);
  const QList<QWidget*> cycle = {field, button(dialog, QStringLiteral("Cancel")),
                                 button(dialog, QStringLiteral("Delete"))};
  EXPECT_EQ(QApplication::focusWidget(), cycle[0]) << "the first field takes the focus";
  // Seven steps go round the three widgets twice and one further: Tab 3 is back on the field, and
  // Tab 7 ends on Cancel, as 7 % 3 is 1.
  for (int i = 1; i <= 7; ++i) {
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cycle[i % 3]) << "Tab " << i;
  }
  // Starts from Cancel, where Tab 7 ended. The first Backtab goes to index 6 % 3 = 0, the field,
  // the next to 5 % 3 = 2, Delete, which proves the wrap in this direction too.
  for (int i = 6; i >= 0; --i) {
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), cycle[i % 3]) << "Backtab to " << i;
  }
  // Typing in the panel's field still works.
  QTest::keyClicks(field, QStringLiteral("Work"));
  EXPECT_EQ(field->text(), u"Work");
}

TEST_F(OverlayKeyboardTest, ThePanelsOwnShortcutsStillFire) {
  auto* content = new QWidget;
  int own = 0;
  int behind = 0;
  // The shortcut belongs to the content, which sits inside the panel once the dialog is open. What
  // decides is where the owner of a shortcut sits, not which keys it uses.
  auto* inside = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), content);
  QObject::connect(inside, &QShortcut::activated, content, [&own] { ++own; });
  auto* outside = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), page);
  QObject::connect(outside, &QShortcut::activated, page, [&behind] { ++behind; });
  const OverlayHandle dialog = confirmDialog(content);
  press(Qt::Key_Return, Qt::ControlModifier);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(behind, 0);
}

TEST_F(OverlayKeyboardTest, TheFocusReturnsWhereItWasOnClose) {
  struct Case {
    const char* how;
    std::function<void(const OverlayHandle&)> close;
    int expected;
  };
  // The expected answers come from the dialog's buttons, from kDismissed, or, for 5, from the
  // caller: close() passes on a number that belongs to no button.
  const Case cases[] = {
      {"Escape", [](const OverlayHandle&) { press(Qt::Key_Escape); }, kDismissed},
      {"a button",
       [](const OverlayHandle& d) {
         QTest::mouseClick(button(d, QStringLiteral("Delete")), Qt::LeftButton);
       },
       1},
      {"Enter on a button",
       [](const OverlayHandle& d) {
         button(d, QStringLiteral("Cancel"))->setFocus();
         press(Qt::Key_Return);
       },
       0},
      {"the caller", [](const OverlayHandle& d) { d.close(5); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Set again in each round, and to the button instead of the search field that the fixture
    // starts with, so the focus must return to the last holder and not to a fixed widget.
    page->other->setFocus();
    const OverlayHandle dialog = confirmDialog();
    EXPECT_TRUE(dialog.panel()->isAncestorOf(QApplication::focusWidget()));
    c.close(dialog);
    EXPECT_EQ(answer(dialog), c.expected);
    EXPECT_EQ(QApplication::focusWidget(), page->other);
  }
}

TEST_F(OverlayKeyboardTest, ANestedOverlayGivesTheFocusBackToTheOneBelow) {
  auto* item = new QPushButton(QStringLiteral("Inbox"));
  const OverlayHandle drawer = showDrawer(page, item);
  EXPECT_EQ(QApplication::focusWidget(), item);
  const OverlayHandle dialog = confirmDialog();
  // The dialog has two buttons, so two Tabs go past the end of its cycle. A leak would put the
  // focus on the drawer's item or on the page.
  press(Qt::Key_Tab);
  press(Qt::Key_Tab);
  EXPECT_TRUE(dialog.panel()->isAncestorOf(QApplication::focusWidget()));
  press(Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), kDismissed);
  EXPECT_EQ(answer(drawer), std::nullopt) << "one Escape closes only the top overlay";
  EXPECT_EQ(QApplication::focusWidget(), item);
  press(Qt::Key_Escape);
  EXPECT_EQ(answer(drawer), kDismissed);
  // Each close restores the focus saved when that overlay opened: first the drawer's item, then
  // the search field from before the drawer.
  EXPECT_EQ(QApplication::focusWidget(), page->search);
}

TEST_F(OverlayKeyboardTest, ThePageCannotTakeTheFocusWhileTheDialogIsOpen) {
  const OverlayHandle dialog = confirmDialog();
  QWidget* held = QApplication::focusWidget();
  ASSERT_TRUE(dialog.panel()->isAncestorOf(held));
  page->search->setFocus();  // e.g. a field that focuses itself once its list has loaded
  EXPECT_EQ(QApplication::focusWidget(), held);
  // The letters go to the dialog's button, which ignores them. They must not end up as text in the
  // search field behind it.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("jk"));
  EXPECT_TRUE(page->search->text().isEmpty());
}

TEST_F(OverlayKeyboardTest, AWidgetThatHadTheFocusAndIsGoneLeavesItInTheWindow) {
  auto* doomed = new QLineEdit(page);
  doomed->show();
  doomed->setFocus();
  const OverlayHandle dialog = confirmDialog();
  // Deleted while the dialog is open, so the widget to which the focus should return no longer
  // exists when Escape closes it.
  delete doomed;
  press(Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), kDismissed);
  QWidget* now = QApplication::focusWidget();
  // No particular widget is required. The focus may be nowhere, on the window or on something
  // inside it.
  EXPECT_TRUE(now == nullptr || now == &window || window.isAncestorOf(now));
  EXPECT_TRUE(openOverlays(&window).empty());
}

// The dialogs of the client, by their buttons: Return at once presses the highlighted button, or
// the safe one where the dialog destroys something; Escape leaves without an answer.
struct DialogKind {
  const char* name;
  std::vector<DialogButton> buttons;
  // The label of the button that must hold the focus on opening; `onReturn` is that same button's
  // answer.
  const char* focused;
  int onReturn;
};

class DialogKinds : public OverlayKeyboardTest, public testing::WithParamInterface<DialogKind> {
 protected:
  OverlayHandle open() {
    DialogSpec spec;
    spec.title = QString::fromLatin1(GetParam().name);
    spec.buttons = GetParam().buttons;
    return showDialog(page, spec);
  }
};

TEST_P(DialogKinds, ReturnPressesTheDefaultAndEscapeLeaves) {
  OverlayHandle dialog = open();
  // The cast gives null when the focus is nowhere or on something other than a push button, so the
  // label is read only from a real button.
  auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->text(), QString::fromLatin1(GetParam().focused));
  press(Qt::Key_Return);
  EXPECT_EQ(answer(dialog), GetParam().onReturn);

  // The first dialog has been answered by Return, so Escape needs a fresh one of the same kind.
  dialog = open();
  press(Qt::Key_Escape);
  EXPECT_EQ(answer(dialog), kDismissed);
  EXPECT_EQ(QApplication::focusWidget(), page->search);
}

// In these rows a Filled button takes the focus wherever it stands, as "Save draft" does in third
// place. Without one it is the first button listed, which is Cancel next to a Destructive button
// and "Not now" when all are Text. The names become parts of test names, hence no spaces.
INSTANTIATE_TEST_SUITE_P(
    Client, DialogKinds,
    testing::Values(
        DialogKind{"leave",
                   {{QStringLiteral("Discard"), ButtonVariant::Text, 2},
                    {QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Save draft"), ButtonVariant::Filled, 1}},
                   "Save draft",
                   1},
        DialogKind{"discard",
                   {{QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Discard"), ButtonVariant::Destructive, 1}},
                   "Cancel",
                   0},
        DialogKind{"deleteForever",
                   {{QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Delete forever"), ButtonVariant::Destructive, 1}},
                   "Cancel",
                   0},
        DialogKind{"signOut",
                   {{QStringLiteral("Cancel"), ButtonVariant::Text, 0},
                    {QStringLiteral("Log out"), ButtonVariant::Filled, 1}},
                   "Log out",
                   1},
        DialogKind{"textButtonsOnly",
                   {{QStringLiteral("Not now"), ButtonVariant::Text, 0},
                    {QStringLiteral("Open"), ButtonVariant::Text, 1}},
                   "Not now",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::ui
