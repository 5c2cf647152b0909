#include "compose_fixture.h"
#include "platform/ui/text_label.h"

#include "helpers/ink.h"
#include "helpers/screenshot.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qp::test {
namespace {

QStringList emails(const QList<Address>& list) {
  QStringList out;
  for (const Address& a : list) out.append(a.name ? *a.name + u" <"_s + a.email + u'>' : a.email);
  return out;
}

TEST(RecipientsController, AllCountsTypedTextWithoutChangingAnything) {
  RecipientsController row;
  int changes = 0;
  QObject::connect(&row, &RecipientsController::changed, [&] { ++changes; });
  row.add(Address{.name = u"Ann"_s, .email = u"ann@x.org"_s});
  row.add(Address{.email = u"ANN@X.ORG"_s});  // same address: nothing, nobody told
  EXPECT_EQ(changes, 1);
  row.setText(u"ANN@x.org, bob@y.org"_s);
  EXPECT_EQ(emails(row.all()), (QStringList{u"Ann <ann@x.org>"_s, u"bob@y.org"_s}));
  EXPECT_EQ(row.addresses().size(), 1);
  EXPECT_EQ(changes, 1);
  row.setText(u" ,; \n"_s);
  row.commitText();  // only separators: nothing happens, the text stays
  EXPECT_EQ(row.text(), u" ,; \n"_s);
  EXPECT_EQ(changes, 1);
}

TEST(RecipientsController, AvatarNamesABareAddressFromItsLocalPart) {
  EXPECT_EQ(avatarAddress(Address{.email = u"ada.lovelace+work@x.org"_s}).name, u"ada lovelace work"_s);
  EXPECT_EQ(avatarAddress(Address{.email = u"._@x.org"_s}).name, std::nullopt);
  EXPECT_EQ(avatarAddress(Address{.name = u"Ada"_s, .email = u"a@x.org"_s}).name, u"Ada"_s);
}

class RecipientRow : public ComposeFixture {
 protected:
  void SetUp() override {
    ComposeFixture::SetUp();
    start();
    screen = open();
    ASSERT_NE(screen, nullptr);
    field = screen->toField();
    input = field->input();
  }
  QStringList chipLabels() {
    QCoreApplication::processEvents();
    QStringList labels;
    for (RecipientChip* chip : field->chips()) labels.append(chip->address().email);
    return labels;
  }
  ComposeScreen* screen = nullptr;
  RecipientField* field = nullptr;
  QLineEdit* input = nullptr;
};

struct TypingCase {
  const char* name;
  QString typed;
  QStringList chips;
  QString left;
};

class Typing : public RecipientRow, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, SeparatorsTurnTextIntoChips) {
  type(input, GetParam().typed);
  EXPECT_EQ(chipLabels(), GetParam().chips);
  EXPECT_EQ(input->text(), GetParam().left);
  EXPECT_EQ(field->controller()->text(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Typing,
    ::testing::Values(
        TypingCase{"comma", u"ann@x.org,"_s, {u"ann@x.org"_s}, u""_s},
        TypingCase{"sameInOtherCase", u"ann@x.org, ANN@x.org;"_s, {u"ann@x.org"_s}, u""_s},
        TypingCase{"lastWithoutSeparator", u"ann@x.org;bob@y.org"_s, {u"ann@x.org"_s},
                   u"bob@y.org"_s},
        TypingCase{"quotedComma", u"\"Doe, Jane\" <jane@x.org>"_s, {}, u"\"Doe, Jane\" <jane@x.org>"_s},
        TypingCase{"bracketComma", u"<a,b@x.org>;"_s, {u"a,b@x.org"_s}, u""_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecipientRow, LeavingTheRowMakesAChipAndMarksAnInvalidOne) {
  type(input, u"ann@x.org; not an address"_s);
  screen->subjectEdit()->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  ASSERT_EQ(chipLabels(), (QStringList{u"ann@x.org"_s, u"not an address"_s}));
  RecipientChip* bad = field->chips().last();
  EXPECT_FALSE(bad->isValid());
  EXPECT_EQ(bad->toolTip(), ui::plainToolTip(u"Not a valid address: not an address"_s));
  EXPECT_EQ(bad->removeButton()->toolTip(), ui::plainToolTip(u"Remove not an address"_s));
  // Pressing the chip puts it back for editing.
  QTest::mouseClick(bad, Qt::LeftButton, {}, QPoint(10, bad->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(chipLabels(), (QStringList{u"ann@x.org"_s}));
  EXPECT_EQ(input->text(), u"not an address"_s);
  writeScreenshot(window.get(), u"compose-recipient-chips"_s);
}

// A chip's remove button, made when the chip is, comes within the recipients in the Tab order,
// before the subject and the body; removing a chip with it hands the focus to the next chip's.
TEST_F(RecipientRow, AChipsRemoveButtonIsReachedWithinTheRecipients) {
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  type(input, u"ann@x.org,bob@y.org,"_s);
  ASSERT_EQ(chipLabels(), (QStringList{u"ann@x.org"_s, u"bob@y.org"_s}));
  QWidget* annRemove = field->chips()[0]->removeButton();
  QWidget* bobRemove = field->chips()[1]->removeButton();
  annRemove->setFocus(Qt::TabFocusReason);
  QTest::keyClick(annRemove, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), bobRemove);
  QTest::keyClick(bobRemove, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), input) << "the text of the same row next";

  annRemove->setFocus(Qt::TabFocusReason);
  QTest::keyClick(annRemove, Qt::Key_Space);
  QCoreApplication::processEvents();
  ASSERT_EQ(chipLabels(), (QStringList{u"bob@y.org"_s}));
  EXPECT_EQ(QApplication::focusWidget(), field->chips()[0]->removeButton());
}

TEST_F(RecipientRow, BackspaceRemovesTheLastChipOnlyFromAnEmptyInput) {
  type(input, u"ann@x.org,bob@y.org,c"_s);
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(chipLabels(), (QStringList{u"ann@x.org"_s, u"bob@y.org"_s}));
  EXPECT_EQ(input->text(), u""_s);
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_EQ(chipLabels(), (QStringList{u"ann@x.org"_s}));
}

TEST_F(RecipientRow, SuggestionsAskOnceAfterAPauseAndSkipChosenAddresses) {
  type(input, u"gre"_s);
  advance(100);
  type(input, u"g"_s);  // "greg": the pause starts again
  advance(200);
  EXPECT_EQ(requestsTo("GET", "/contacts"), 0);
  advance(60);
  ASSERT_TRUE(waitForRequests("GET", "/contacts", 1));
  ASSERT_TRUE(spinUntil([&] { return field->suggestionsShown(); }));
  EXPECT_EQ(server.requestsTo("GET", u"/contacts"_s).last().queryItems(),
            (QList<QPair<QString, QString>>{{u"q"_s, u"greg"_s}, {u"limit"_s, u"8"_s}}));
  ASSERT_EQ(field->suggestions()->count(), 1);
  // Enter takes the highlighted contact; the following commit adds nothing more.
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(chipLabels(), (QStringList{u"gregor@x.org"_s}));
  EXPECT_EQ(input->text(), u""_s);
  EXPECT_TRUE(input->hasFocus());

  type(input, u"GREGOR"_s);
  advance(260);
  ASSERT_TRUE(waitForRequests("GET", "/contacts", 2));
  ASSERT_TRUE(network->settle());
  EXPECT_FALSE(field->suggestionsShown());  // the one match is already a chip

  input->clear();
  field->controller()->setText(QString());
  type(input, u"<gr"_s);
  advance(300);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(requestsTo("GET", "/contacts"), 2);
}

// What a row shows, light and dark: its chips and its label on the line of its text.
class RecipientLook : public RecipientRow, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    RecipientRow::SetUp();
    setDark(GetParam());
  }
  void TearDown() override {
    setDark(false);
    RecipientRow::TearDown();
  }
  QString suffix() const { return GetParam() ? u"-dark"_s : u"-light"_s; }
  // The middle of the ink inside a child's box, in the coordinates of `image`'s widget.
  static std::optional<double> inkCentreOf(const QImage& image, const QWidget* painted,
                                           const QWidget* child, const QColor& background) {
    const QRect box(child->mapTo(painted, QPoint(0, 0)), child->size());
    return inkCentreY(image, box, background);
  }
  QWidget* suggestionCard() const {
    return window->findChild<QWidget*>(u"qpRecipientSuggestions"_s);
  }
  void showSuggestionsFor(const QString& text) {
    type(input, text);
    advance(260);
    ASSERT_TRUE(spinUntil([&] { return field->suggestionsShown(); }));
    QCoreApplication::processEvents();
  }
};

// In a chip the avatar (or the error mark), the name and the remove button share one middle
// line; the row's label sits on the line of the typed text.
TEST_P(RecipientLook, ChipsAndTheLabelSitOnTheTextLine) {
  type(input, u"ADA LOVELACE <ada@x.org>, NOT VALID,HAL"_s);
  QCoreApplication::processEvents();
  ASSERT_EQ(field->chips().size(), 2);
  const ui::ColorScheme& c = ui::activeTheme().colors;
  for (RecipientChip* chip : field->chips()) {
    SCOPED_TRACE(chip->address().email.toStdString());
    const QImage image = chip->grab().toImage();
    const QColor fill = chip->isValid() ? c.surfaceContainerLow : c.errorContainer;
    const QList<QWidget*> parts = chip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(parts.size(), 3);  // the avatar or mark, the name, the remove button
    const double middle = (chip->height() - 1) / 2.0;
    for (QWidget* part : parts) {
      SCOPED_TRACE(part->metaObject()->className());
      const auto centre = inkCentreOf(image, chip, part, fill);
      ASSERT_TRUE(centre.has_value());
      EXPECT_NEAR(*centre, middle, 1.0);
    }
  }
  auto* caption = field->findChild<ui::TextLabel*>();
  ASSERT_NE(caption, nullptr);
  ASSERT_EQ(caption->text(), u"To"_s);
  const QImage row = field->grab().toImage();
  const QColor page = row.pixelColor(1, 1);
  const auto label = inkCentreOf(row, field, caption, page);
  const auto typed = inkCentreOf(row, field, input, page);
  ASSERT_TRUE(label && typed);
  EXPECT_NEAR(*label, *typed, 1.0);
  shoot(u"recipient-chips"_s + suffix());
}

// The suggestions stand on a raised card with round corners, 80 in from the row's start and 16
// from its end, no wider than 440, exactly as high as their rows; the highlighted row is
// filled in the selection colour from edge to edge, avatar included.
TEST_P(RecipientLook, SuggestionsStandOnARoundedCardAsHighAsTheirRows) {
  showSuggestionsFor(u"gr"_s);
  QWidget* card = suggestionCard();
  ASSERT_NE(card, nullptr);
  QListWidget* list = field->suggestions();
  ASSERT_EQ(list->count(), 2);  // Grace Hopper with her address, gregor@x.org alone
  const QRect row = QRect(field->mapTo(window.get(), QPoint(0, 0)), field->size());
  const QRect shown = card->geometry();
  EXPECT_EQ(shown.left(), row.left() + 80);
  EXPECT_EQ(shown.width(), std::min(440, row.width() - 96));
  EXPECT_EQ(shown.top(), row.bottom() + 1);
  const QRect last = list->visualItemRect(list->item(1));
  EXPECT_EQ(list->viewport()->mapTo(card, last.bottomLeft()).y(), shown.height() - 9);
  EXPECT_GT(list->visualItemRect(list->item(0)).height(), last.height());  // two lines, one

  const ui::ColorScheme& c = ui::activeTheme().colors;
  const QImage image = card->grab().toImage();
  for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0)})
    EXPECT_LT(image.pixelColor(corner).alpha(), 128) << corner.x();
  EXPECT_LE(channelDistance(image.pixelColor(image.width() / 2, 2), c.surfaceContainer), 3);
  const auto fillAt = [&](QListWidgetItem* item, QPoint offset) {
    const QRect r = list->visualItemRect(item);
    return image.pixelColor(list->viewport()->mapTo(card, r.topLeft() + offset));
  };
  const int rightEnd = list->viewport()->width() - 6;
  EXPECT_LE(channelDistance(fillAt(list->item(0), QPoint(rightEnd, 2)), c.secondaryContainer), 3);
  EXPECT_LE(channelDistance(fillAt(list->item(1), QPoint(rightEnd, 2)), c.surfaceContainer), 3);
  // The corner of the avatar's square, outside its circle.
  const int avatarTop = (list->visualItemRect(list->item(0)).height() - 32) / 2;
  EXPECT_LE(channelDistance(fillAt(list->item(0), QPoint(17, avatarTop + 1)),
                            c.secondaryContainer),
            3);
  shoot(u"contact-suggestions"_s + suffix());

  QTest::keyClick(input, Qt::Key_Down);
  const QImage moved = card->grab().toImage();
  const QRect second = list->visualItemRect(list->item(1));
  EXPECT_LE(channelDistance(moved.pixelColor(list->viewport()->mapTo(
                                card, second.topLeft() + QPoint(rightEnd, 2))),
                            c.secondaryContainer),
            3);
}

INSTANTIATE_TEST_SUITE_P(Themes, RecipientLook, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

// Eight suggestions are more than 320 pixels of rows: the card stops there and the list scrolls.
TEST_F(RecipientRow, ManySuggestionsScrollInACardOfAtMost320) {
  for (int i = 0; i < 9; ++i)
    server.store().contacts.push_back({{"name", u"Greta %1"_s.arg(i).toStdString()},
                                       {"email", u"greta%1@x.org"_s.arg(i).toStdString()},
                                       {"timesContacted", 1}});
  type(input, u"greta"_s);
  advance(260);
  ASSERT_TRUE(spinUntil([&] { return field->suggestionsShown(); }));
  QListWidget* list = field->suggestions();
  EXPECT_EQ(list->count(), 8);
  EXPECT_EQ(window->findChild<QWidget*>(u"qpRecipientSuggestions"_s)->height(), 320);
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
}

TEST_F(RecipientRow, EscapeClosesTheSuggestionsFirst) {
  type(input, u"grace"_s);
  advance(260);
  ASSERT_TRUE(spinUntil([&] { return field->suggestionsShown(); }));
  QTest::keyClick(input, Qt::Key_Escape);
  EXPECT_FALSE(field->suggestionsShown());
  EXPECT_FALSE(overlayOpen());  // the screen did not see it
  QTest::keyClick(input, Qt::Key_Escape);
  EXPECT_TRUE(spinUntil([&] { return overlayOpen(); }));  // typed text: the close question
}

// A send commits the typed text, invalid or not: the card of its suggestions goes with it, so
// the next Return chooses no contact that nobody picked.
TEST_F(RecipientRow, CommittedTextTakesItsSuggestionsAway) {
  type(input, u"gr"_s);
  advance(260);
  ASSERT_TRUE(spinUntil([&] { return field->suggestionsShown(); }));
  QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(network->settle());
  EXPECT_EQ(input->text(), u""_s);
  EXPECT_FALSE(field->suggestionsShown());
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_EQ(chipLabels(), (QStringList{u"gr"_s}));
}

// A window too low for the editor, so the page itself scrolls under the recipients.
class RecipientScroll : public RecipientRow {
 protected:
  void SetUp() override {
    RecipientRow::SetUp();
    window->resize(720, 340);
    QCoreApplication::processEvents();
    screen->bodyEdit()->setPlainText(u"A line of the message.\n"_s.repeated(80));
    scroll = nullptr;
    for (QWidget* w = field->parentWidget(); w && !scroll; w = w->parentWidget())
      scroll = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
  }
  QWidget* card() const { return window->findChild<QWidget*>(u"qpRecipientSuggestions"_s); }
  // A box of `w` in the window's coordinates.
  QRect inWindow(const QWidget* w) const {
    return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
  }
  // One notch of the wheel over the page, where the To row is.
  void wheel(int notches) {
    QWidget* viewport = scroll->viewport();
    const QPoint at = field->mapTo(viewport, QPoint(field->width() / 2, field->height() / 2));
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    QCoreApplication::processEvents();
  }
  QScrollArea* scroll = nullptr;
};

// The card lives on the window, over the page: when the page scrolls it goes with its field,
// its top on the field's bottom, and never stays behind over the Subject; with the field out of
// the page's view it hides, and comes back with it.
TEST_F(RecipientScroll, SuggestionsFollowTheirFieldWhenThePageScrolls) {
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), field->mapTo(scroll->widget(), QPoint(0, field->height())).y())
      << "the page scrolls the To row out of its view";
  type(input, u"gr"_s);
  advance(260);
  ASSERT_TRUE(spinUntil([&] { return field->suggestionsShown(); }));
  QCoreApplication::processEvents();
  ASSERT_NE(card(), nullptr);
  EXPECT_EQ(card()->geometry().top(), inWindow(field).bottom() + 1);
  writeScreenshot(window.get(), u"contact-suggestions-before-scroll"_s);

  const int fieldTop = inWindow(field).top();
  wheel(1);
  ASSERT_GT(bar->value(), 0) << "the wheel scrolled the page";
  ASSERT_LT(inWindow(field).top(), fieldTop) << "To moved up";
  ASSERT_TRUE(input->hasFocus());
  ASSERT_TRUE(field->suggestionsShown());
  EXPECT_EQ(card()->geometry().top(), inWindow(field).bottom() + 1) << "under its field";
  EXPECT_EQ(card()->geometry().left(), inWindow(field).left() + 80);
  // Where the card stood before the scroll is on the Subject now; it is not there.
  EXPECT_LT(card()->geometry().top(), inWindow(screen->subjectEdit()).top());
  writeScreenshot(window.get(), u"contact-suggestions-after-scroll"_s);

  // The field out of the page's view takes its card with it, off the Subject.
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  ASSERT_LE(field->mapTo(scroll->viewport(), QPoint(0, field->height())).y(), 0);
  EXPECT_FALSE(card()->isVisible());
  // Back in view, under the field again.
  bar->setValue(0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(input->hasFocus());
  ASSERT_TRUE(card()->isVisible());
  EXPECT_EQ(card()->geometry().top(), inWindow(field).bottom() + 1);
}

}  // namespace
}  // namespace qp::test
