// Return, Enter and Tab on every kind of control, as a user presses them: to the focused widget
// of an active window.
#include "platform/ui/chip.h"
#include "platform/ui/key_conventions.h"
#include "platform/ui/switch.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace qp::ui {
namespace {

// Counts the keys that its children leave to it.
class KeyedPage final : public QWidget {
 public:
  // Kept in order of arrival. Tests compare the whole list, so a stray Space or a second copy of
  // the same key fails them as well as a missing key.
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    keys.append(event->key());
    // The page is the top of the chain, so a key recorded here is one that the focused control and
    // each parent between them left alone.
    event->accept();
  }
};

// A painted card that opens on Space, and on Return too when it handles that key itself.
class SpaceCard final : public QWidget {
 public:
  SpaceCard(bool ownReturn, QWidget* parent) : QWidget(parent), ownReturn_(ownReturn) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(120, 40);
  }
  int opened = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Qt reports the main Return key and the keypad Enter as two different key codes, so both have
    // to be named.
    const bool own = ownReturn_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (event->key() == Qt::Key_Space || own) {
      ++opened;
      // Returning without ignore() leaves the event accepted, which ends its journey here. The
      // page's key list then stays empty.
      return;
    }
    // The base class ignores the key, and Qt then offers it to the parent widget. This is how an
    // unused Return gets from a card to the page.
    QWidget::keyPressEvent(event);
  }

 private:
  bool ownReturn_;
};

// A control that answers Return itself and has no use for Space.
class ReturnOnly final : public QWidget {
 public:
  explicit ReturnOnly(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(40, 40);
  }
  int returns = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The keypad Enter is not matched here and goes on to the parent like any other key.
    if (event->key() == Qt::Key_Return) {
      ++returns;
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

class KeyConventionsTest : public testing::Test {
 protected:
  void SetUp() override {
    // This runs before each test in the same process, so the tests also rely on install() being
    // callable again and again.
    KeyConventions::install();  // before the controls are polished
    page = std::make_unique<KeyedPage>();
    column = new QVBoxLayout(page.get());
    page->resize(400, 400);
  }

  // Shows the page with the focus on `control`.
  void focus(QWidget* control) {
    page->show();
    page->activateWindow();
    // A failed ASSERT leaves only this helper, not the test that called it. The test body goes on,
    // so its later failures may just follow from this one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    control->setFocus(Qt::TabFocusReason);
    // press() sends keys to whatever holds the focus and not to `control`, so a focus that landed
    // elsewhere would test the wrong widget.
    ASSERT_EQ(QApplication::focusWidget(), control);
  }
  // The target is looked up at each call, so after a Tab has moved the focus the next key goes to
  // the new widget.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

  std::unique_ptr<KeyedPage> page;
  QVBoxLayout* column = nullptr;
};

struct PressKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const PressKey& k, std::ostream* os) { *os << k.name; }
};

struct ControlKind {
  const char* name;
  // Adds the control to the page; the function answers how often it was pressed.
  std::function<std::function<int()>(QWidget* parent, QWidget*& control)> make;
  friend void PrintTo(const ControlKind& k, std::ostream* os) { *os << k.name; }
};

// Counts the clicks made from this call onwards. The spy sits in a shared_ptr because
// std::function needs a callable that can be copied and a QSignalSpy cannot be; the returned
// function keeps the spy alive.
template <class Button>
std::function<int()> countClicks(Button* button) {
  auto spy = std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked);
  return [spy] { return static_cast<int>(spy->count()); };
}

// Each row must answer 0 before the key and 1 after a single press, whatever it measures: signals,
// a checked state or a plain counter.
const ControlKind kPressedKinds[] = {
    {"push_button",
     [](QWidget* parent, QWidget*& control) {
       auto* b = new QPushButton(QStringLiteral("Sync now"), parent);
       control = b;
       return countClicks(b);
     }},
    {"text_button_as_link",
     [](QWidget* parent, QWidget*& control) {
       auto* b = new QPushButton(QStringLiteral("Privacy policy"), parent);
       b->setFlat(true);
       b->setProperty("qpVariant", QStringLiteral("text"));
       control = b;
       return countClicks(b);
     }},
    {"tool_button",
     [](QWidget* parent, QWidget*& control) {
       auto* b = new QToolButton(parent);
       b->setText(QStringLiteral("Refresh"));
       control = b;
       return countClicks(b);
     }},
    {"painted_switch",
     [](QWidget* parent, QWidget*& control) {
       auto* s = new Switch(parent);
       control = s;
       // This reads a state and not a count, so it needs a switch that starts unchecked. A double
       // press would still be caught: 0 becomes 1, then 0 again, and the test expects 1.
       return std::function<int()>([s] { return s->isChecked() ? 1 : 0; });
     }},
    {"tappable_chip",
     [](QWidget* parent, QWidget*& control) {
       auto* chip = new Chip(parent);
       chip->setText(QStringLiteral("Work"));
       chip->setTappable(true);
       auto spy = std::make_shared<QSignalSpy>(chip, &Chip::tapped);
       control = chip;
       return std::function<int()>([spy] { return static_cast<int>(spy->count()); });
     }},
    {"card_on_space",
     [](QWidget* parent, QWidget*& control) {
       // With false the card counts nothing but Space, so an `opened` of 1 after Return means that
       // a Space was delivered in its place.
       auto* card = new SpaceCard(false, parent);
       control = card;
       return std::function<int()>([card] { return card->opened; });
     }},
    {"card_with_its_own_return",
     [](QWidget* parent, QWidget*& control) {
       // With true the card counts the Return by itself. If a Space were sent as well, `opened`
       // would be 2.
       auto* card = new SpaceCard(true, parent);
       control = card;
       return std::function<int()>([card] { return card->opened; });
     }},
};

class PressedByReturn : public KeyConventionsTest,
                        public testing::WithParamInterface<std::tuple<ControlKind, PressKey>> {};

// Once, as Space would, and the page behind never hears the key.
TEST_P(PressedByReturn, AsSpaceDoesAndOnlyOnce) {
  const auto& [kind, key] = GetParam();
  QWidget* control = nullptr;
  // The counter must exist before the key is pressed. `control` is filled in through the reference
  // parameter during this call.
  const std::function<int()> presses = kind.make(page.get(), control);
  column->addWidget(control);
  focus(control);
  press(key.key, key.modifiers);
  EXPECT_EQ(presses(), 1);
  EXPECT_TRUE(page->keys.isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), control);
}

// Seven kinds times two keys make 14 tests. Enter carries KeypadModifier, as Qt marks keys of the
// number pad, so that modifier must not count as one that blocks the press, unlike Shift and
// Control below.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PressedByReturn,
    testing::Combine(testing::ValuesIn(kPressedKinds),
                     testing::Values(PressKey{"Return", Qt::Key_Return, Qt::NoModifier},
                                     PressKey{"Enter", Qt::Key_Enter, Qt::KeypadModifier})),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the names in both tables keep
      // to those, as in push_button_Return.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(KeyConventionsTest, ReturnWithAModifierPressesNoButton) {
  auto* button = new QPushButton(QStringLiteral("Sync now"), page.get());
  column->addWidget(button);
  const auto clicks = countClicks(button);
  focus(button);
  press(Qt::Key_Return, Qt::ShiftModifier);
  press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(clicks(), 0);
  // Only Return is counted here, because QTest also sends presses of the Shift and Control keys
  // themselves, and these can reach the page too.
  EXPECT_EQ(page->keys.count(Qt::Key_Return), 2);
}

TEST_F(KeyConventionsTest, ADialogsButtonPressesItselfOnce) {
  auto* button = new QPushButton(QStringLiteral("Delete"), page.get());
  // An auto-default QPushButton already clicks itself on Return. Two keys must give 2 clicks; 4
  // would mean that the button and the convention had both acted on each key.
  button->setAutoDefault(true);
  column->addWidget(button);
  const auto clicks = countClicks(button);
  focus(button);
  press(Qt::Key_Return);
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(clicks(), 2);
}

// Controls that answer Return their own way keep it, and what they leave goes on as before.
TEST_F(KeyConventionsTest, AFieldSubmitsAndNoCardAroundItOpens) {
  auto* card = new SpaceCard(false, page.get());
  // The field is a child of the card, so a Return that it leaves travels from field to card to
  // page. The card would open if it were sent a Space on the way.
  auto* field = new QLineEdit(card);
  field->setGeometry(0, 0, 120, 30);
  column->addWidget(card);
  QSignalSpy submitted(field, &QLineEdit::returnPressed);
  focus(field);
  press(Qt::Key_Return);
  EXPECT_EQ(submitted.count(), 1);
  EXPECT_EQ(card->opened, 0);
  // A Return turned into Space would have typed a blank into the field.
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(page->keys, QList<int>{Qt::Key_Return});
}

TEST_F(KeyConventionsTest, ADropDownOpensNoListOnReturn) {
  auto* combo = new QComboBox(page.get());
  combo->addItems({QStringLiteral("System"), QStringLiteral("Dark")});
  column->addWidget(combo);
  focus(combo);
  press(Qt::Key_Return);
  EXPECT_EQ(combo->currentIndex(), 0);
  // Space opens the list of a combo box that cannot be edited, so a visible list would show that
  // Return had been turned into Space.
  EXPECT_FALSE(combo->view()->isVisible());
  EXPECT_EQ(page->keys, QList<int>{Qt::Key_Return});
}

TEST_F(KeyConventionsTest, AListActivatesItsRowAndKeepsItsSelection) {
  auto* list = new QListWidget(page.get());
  list->addItems({QStringLiteral("Inbox"), QStringLiteral("Sent")});
  column->addWidget(list);
  // NoUpdate makes "Sent" the current row without selecting it. Space would select the current
  // row, so a selection that is still empty at the end shows that none was sent.
  list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
  QSignalSpy activated(list, &QListWidget::activated);
  focus(list);
  press(Qt::Key_Return);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

TEST_F(KeyConventionsTest, AControlWithoutUseForSpaceKeepsItsReturn) {
  auto* control = new ReturnOnly(page.get());
  auto* plain = new QWidget(page.get());
  plain->setFocusPolicy(Qt::StrongFocus);
  column->addWidget(control);
  column->addWidget(plain);
  focus(control);
  press(Qt::Key_Return);
  EXPECT_EQ(control->returns, 1);
  EXPECT_TRUE(page->keys.isEmpty());
  // Nothing takes it: it reaches the page, and Space never did.
  plain->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Return);
  // The list must hold exactly one key. An attempt with Space that nobody took would have bubbled
  // up to the page and stood here too.
  EXPECT_EQ(page->keys, QList<int>{Qt::Key_Return});
}

// ---- Tab in multi-line fields ---------------------------------------------------------------

struct MultiLineKind {
  const char* name;
  std::function<QWidget*(QWidget*)> make;
  friend void PrintTo(const MultiLineKind& k, std::ostream* os) { *os << k.name; }
};

class TabLeaves : public KeyConventionsTest, public testing::WithParamInterface<MultiLineKind> {};

TEST_P(TabLeaves, AMultiLineFieldBothWaysAndTypesNoTab) {
  // The three widgets are made in the order in which Tab should visit them, since Qt appends each
  // new child to the end of the focus chain.
  auto* before = new QPushButton(QStringLiteral("Before"), page.get());
  QWidget* field = GetParam().make(page.get());
  auto* after = new QPushButton(QStringLiteral("After"), page.get());
  column->addWidget(before);
  column->addWidget(field);
  column->addWidget(after);
  focus(field);
  QTest::keyClicks(field, QStringLiteral("Ada"));
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  field->setFocus(Qt::TabFocusReason);
  // Qt delivers Shift+Tab as its own key, Key_Backtab, with Shift still held.
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), before);
  // Both editor classes have a plainText property, so one check serves both. A Tab taken as text
  // would give "Ada" plus a tab character.
  EXPECT_EQ(field->property("plainText").toString(), u"Ada");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TabLeaves,
    testing::Values(MultiLineKind{"plain_text", [](QWidget* p) { return new QPlainTextEdit(p); }},
                    MultiLineKind{"rich_text", [](QWidget* p) { return new QTextEdit(p); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::ui
