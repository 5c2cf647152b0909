#include "compose_fixture.h"
#include "platform/ui/text_label.h"

#include "helpers/screenshot.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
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

}  // namespace
}  // namespace qp::test
