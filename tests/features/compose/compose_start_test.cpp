/*
 * Opens the compose screen in the ways the application does (reply, reply to all, forward, editing
 * a draft, a prefilled input) and checks what the user finds there. A test stores its messages and
 * settings on the fake server, calls start(0), then opens the screen, so the seeding is in place
 * before anything is loaded. Expectations are read both from the widgets and from screen->input(),
 * which carries the account and the links to the original. Expected quotes are computed from the
 * seeded message, not written out, so they follow the local time zone and locale.
 */
#include "compose_fixture.h"

#include "core/format/time_texts.h"
#include "core/models/compose_rules.h"
#include "core/router/route_table.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

// The two leading line breaks belong to the block: taking it out of "Yes" plus block leaves
// exactly "Yes", with no blank line behind.
const QString kWorkBlock = u"\n\n-- \nAda\nQuillpost"_s;  // the Work account's signature

// Without a name the key is still there and holds a JSON null. The null pointer is tested first
// because it must not be turned into a string.
Json person(const char* email, const char* name = nullptr) {
  return {{"name", name ? Json(name) : Json(nullptr)}, {"email", email}};
}

QStringList emails(const QList<Address>& list) {
  QStringList out;
  for (const Address& a : list) out.append(a.email);
  return out;
}

class Start : public ComposeFixture {
 protected:
  void SetUp() override {
    ComposeFixture::SetUp();
    // The message answered: to the Work account and Cat, copied to Dan, in a thread.
    original = messageAt(u"orig"_s, 30,
                         {{"accountId", "acc_a"},
                          {"threadId", "thr_lunch"},
                          {"subject", "Lunch"},
                          {"from", person("ann@x.org", "Ann")},
                          {"to", Json::array({person("acc_a@example.org"), person("cat@x.org")})},
                          {"cc", Json::array({person("dan@x.org")})},
                          {"bodyText", "Noon?"},
                          {"hasAttachments", true},
                          {"attachments", Json::array({{{"id", "att_1"},
                                                        {"filename", "menu.pdf"},
                                                        {"mimeType", "application/pdf"},
                                                        {"size", 5000},
                                                        {"inline", false},
                                                        {"contentId", nullptr}}})}});
    // The store gets a copy. A test that changes the stored message leaves the member as it was,
    // and with it the quotes and dates computed from it.
    server.store().messages.push_back(original);
  }
  // A draft in the same thread, written after the original.
  Json draft(const Json& overrides = Json::object()) {
    // The In-Reply-To value differs from the id in References by its blanks and capitals, so the
    // parent is found only if the comparison ignores both.
    Json d = messageAt(u"draft1"_s, 10,
                       {{"accountId", "acc_a"},
                        {"threadId", "thr_lunch"},
                        {"location", "drafts"},
                        {"subject", "Re: Lunch"},
                        {"to", Json::array({person("ann@x.org", "Ann")})},
                        {"bodyText", "Sounds good." + kWorkBlock.toStdString()},
                        {"inReplyTo", " <ORIG@example.org> "},
                        {"references", Json::array({"<orig@example.org>"})}});
    // An override replaces a whole top-level field: a new "attachments" array is not merged with
    // the old one, and an override of null leaves the key in place with a null value.
    for (const auto& [key, v] : overrides.items()) d[key] = v;
    return d;
  }
  // Takes the date through the same parsing as a loaded message and formats it in local time, so
  // the result can be handed to quoteForReply and forwardBlock as the expected date.
  QString dateText() const {
    const MessageDetail detail = MessageDetail::fromJson(original);
    return formatFullDateTime(detail.summary.date.toLocalDateTime(), dateLocale(), true);
  }
  // Acts like a user's choice in the box. Qt emits activated() for user interaction but not for
  // setCurrentIndex(), so it is emitted by hand, after the index is set so that a slot reading the
  // current entry sees the new account. Index 0 is Work, index 1 is Home.
  void pickAccount(ComposeScreen* screen, int index) {
    screen->fromBox()->setCurrentIndex(index);
    Q_EMIT screen->fromBox()->activated(index);
  }

  Json original;
};

// One way of opening the screen and all that is expected of it. The name becomes part of the
// test's name, where GoogleTest takes letters, digits and underscores.
struct OpenCase {
  const char* name;
  ComposeMode mode;
  QString title;
  QStringList to;
  QStringList cc;
  QString subject;
  // The body from the original's quote or forward block.
  std::function<QString(const MessageDetail&, const QString& date)> body;
  // False means that the cursor stands behind the last character of the body.
  bool cursorAtStart;
  std::optional<QString> inReplyTo;
  std::optional<QString> forwardOf;
  bool includeOriginals;
  std::optional<QString> draftId;
};

class Opening : public Start, public ::testing::WithParamInterface<OpenCase> {
 protected:
  void SetUp() override {
    Start::SetUp();
    // The draft is stored in every case, so replies and forwards are also checked with a draft
    // already lying in the thread.
    server.store().messages.push_back(draft());
    start(0);
  }
};

TEST_P(Opening, StartsWithWhatTheWayOfOpeningGives) {
  const OpenCase c = GetParam();
  // Editing opens the draft itself; the other modes name the message they answer or pass on.
  const QString id = c.mode == ComposeMode::editDraft ? u"draft1"_s : u"orig"_s;
  ComposeScreen* screen = open(ComposeArgs{.mode = c.mode, .messageId = id});
  ASSERT_NE(screen, nullptr);
  const MessageDetail detail = MessageDetail::fromJson(original);

  EXPECT_EQ(screen->title(), c.title);
  EXPECT_EQ(emails(screen->toField()->controller()->addresses()), c.to);
  EXPECT_EQ(emails(screen->ccField()->controller()->addresses()), c.cc);
  // The Cc field is shown just when it has something in it, so a plain reply opens without it.
  EXPECT_EQ(screen->ccField()->isVisible(), !c.cc.isEmpty());
  EXPECT_EQ(screen->subjectEdit()->text(), c.subject);
  const QString body = c.body(detail, dateText());
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), body);
  EXPECT_EQ(screen->bodyEdit()->textCursor().position(), c.cursorAtStart ? 0 : body.size());
  EXPECT_EQ(screen->fromBox()->currentData().toString(), u"acc_a"_s);
  // The input is optional and is dereferenced below, so a missing one has to end the test here.
  const auto input = screen->input();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->inReplyToId, c.inReplyTo);
  EXPECT_EQ(input->forwardOfId, c.forwardOf);
  EXPECT_EQ(input->includeOriginalAttachments, c.includeOriginals);
  EXPECT_EQ(input->draftId, c.draftId);
  // What the screen filled in by itself does not count as a change by the user.
  EXPECT_FALSE(screen->isDirty());
  // Whoever is addressed already, the writing starts in the body.
  QCoreApplication::processEvents();
  // The forward case is the one without an addressee, so there the focus belongs in the To field.
  // The casts give both branches of the conditional one pointer type.
  QWidget* focused = c.to.isEmpty() ? static_cast<QWidget*>(screen->toField()->input())
                                    : static_cast<QWidget*>(screen->bodyEdit());
  EXPECT_TRUE(focused->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Opening,
    ::testing::Values(
        OpenCase{"reply", ComposeMode::reply, u"Reply"_s, {u"ann@x.org"_s}, {}, u"Re: Lunch"_s,
                 [](const MessageDetail& d, const QString& date) -> QString {
                   // From top to bottom: the signature, a blank line, the quote. With the cursor
                   // at 0 the answer is written above the signature.
                   return kWorkBlock + u"\n\n"_s + quoteForReply(d, date);
                 },
                 true, u"orig"_s, std::nullopt, false, std::nullopt},
        OpenCase{"reply_all", ComposeMode::replyAll, u"Reply all"_s, {u"ann@x.org"_s},
                 {u"cat@x.org"_s, u"dan@x.org"_s}, u"Re: Lunch"_s,
                 [](const MessageDetail& d, const QString& date) -> QString {
                   // The body is that of a plain reply; the addressees differ. The original went
                   // to acc_a and cat with a copy to dan, so Cc becomes cat and dan: the account's
                   // own address drops out, and the sender alone stays in To.
                   return kWorkBlock + u"\n\n"_s + quoteForReply(d, date);
                 },
                 true, u"orig"_s, std::nullopt, false, std::nullopt},
        OpenCase{"forward", ComposeMode::forward, u"Forward"_s, {}, {}, u"Fwd: Lunch"_s,
                 [](const MessageDetail& d, const QString& date) -> QString {
                   // A forward has no reply parent. It refers to the original through forwardOf
                   // instead and takes the original's attachment along.
                   return kWorkBlock + u"\n\n"_s + forwardBlock(d, date);
                 },
                 true, std::nullopt, u"orig"_s, true, std::nullopt},
        // The reply parent is found through the In-Reply-To header, whatever its blanks and case.
        OpenCase{"edit_draft", ComposeMode::editDraft, u"Edit draft"_s, {u"ann@x.org"_s}, {},
                 u"Re: Lunch"_s,
                 [](const MessageDetail&, const QString&) -> QString { return u"Sounds good."_s + kWorkBlock; },
                 false, u"orig"_s, std::nullopt, false, u"draft1"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Start, TheSignatureFollowsTheAccountUntilTheUserChangesIt) {
  start(0);
  ComposeScreen* screen = open(ComposeArgs{.mode = ComposeMode::reply, .messageId = u"orig"_s});
  ASSERT_NE(screen, nullptr);
  // The quote is kept apart with its leading blank line, because the signature comes and goes
  // between the typed text and this part.
  const QString quote = u"\n\n"_s + quoteForReply(MessageDetail::fromJson(original), dateText());
  ASSERT_EQ(screen->bodyEdit()->toPlainText(), kWorkBlock + quote);
  // The cursor opens at 0, so "Yes" lands in front of the signature and the body becomes "Yes",
  // block, quote.
  type(screen->bodyEdit(), u"Yes"_s);

  pickAccount(screen, 1);  // Home has no signature
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), u"Yes"_s + quote);
  EXPECT_EQ(screen->bodyEdit()->textCursor().position(), 3);  // where the user was typing
  pickAccount(screen, 0);
  // The signature returns to its old place between text and quote; it is not appended at the end.
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), u"Yes"_s + kWorkBlock + quote);
  EXPECT_EQ(screen->input()->accountId, u"acc_a"_s);

  // Once the user touches the signature it is theirs.
  QTextCursor cursor = screen->bodyEdit()->textCursor();
  // The offset is 3 + 2 + 3 + 1 + 3 = 12, just behind "Ada", so the insertion below makes the name
  // "Ada Lovelace". Line breaks count as one position in the document as in the plain text, so
  // string lengths serve as cursor positions.
  cursor.setPosition(int(QString(u"Yes\n\n-- \nAda"_s).size()));
  cursor.insertText(u" Lovelace"_s);
  const QString edited = screen->bodyEdit()->toPlainText();
  pickAccount(screen, 1);
  // The changed block is no longer the account's signature, so Home does not take it out, and
  // going back to Work below does not add a second one.
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), edited);
  pickAccount(screen, 0);
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), edited);
  // The account itself still changes with the box; just the body stays as it is.
  EXPECT_EQ(screen->input()->accountId, u"acc_a"_s);
}

// A stored draft body and what is left of it under an account without a signature. Back on Work,
// the body has to be the stored one again.
struct DraftSignatureCase {
  const char* name;
  std::string body;
  std::string afterChange;  // the body once Home is chosen
};

// Adds no set-up of its own: the draft differs from case to case, so the test stores it and calls
// start(0) afterwards.
class DraftSignature : public Start, public ::testing::WithParamInterface<DraftSignatureCase> {};

TEST_P(DraftSignature, ADraftKeepsOrLosesOnlyTheSignatureItHas) {
  const auto c = GetParam();
  server.store().messages.push_back(draft({{"bodyText", c.body}}));
  start(0);
  ComposeScreen* screen =
      open(ComposeArgs{.mode = ComposeMode::editDraft, .messageId = u"draft1"_s});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), QString::fromStdString(c.body));
  pickAccount(screen, 1);
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), QString::fromStdString(c.afterChange));
  pickAccount(screen, 0);
  // The way back tells the two cases apart: "Sure." that lost its signature gets it again, while
  // "Sure." that never had one stays bare.
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), QString::fromStdString(c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DraftSignature,
    ::testing::Values(
        DraftSignatureCase{"with_signature", "Sure." + kWorkBlock.toStdString(), "Sure."},
        DraftSignatureCase{"without_signature", "Sure.", "Sure."}),
    [](const auto& info) { return std::string(info.param.name); });

// The default is a Json value so that a case can also say null, meaning that the settings name no
// default.
struct AccountCase {
  const char* name;
  Json defaultAccount;
  QString expected;
};

class SendingAccount : public Start, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(SendingAccount, AnAccountThatIsGoneGivesWayToTheDefaultThenTheFirst) {
  const auto c = GetParam();
  // SetUp appends the original, so front() is that message as long as nothing is stored ahead of
  // it. Its account is now one that does not exist.
  server.store().messages.front()["accountId"] = "acc_gone";
  server.store().settings["defaultAccountId"] = c.defaultAccount;
  start(0);
  ComposeScreen* screen = open(ComposeArgs{.mode = ComposeMode::reply, .messageId = u"orig"_s});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->fromBox()->currentData().toString(), c.expected);
  // The signature goes with the account chosen in the end, not with the one the message names:
  // Work brings the block, acc_b brings none.
  EXPECT_EQ(screen->bodyEdit()->toPlainText().contains(u"-- \nAda"_s), c.expected == u"acc_a");
}

// The search goes from the message's account to the default and then to the first in the list.
// With acc_gone and acc_old both unknown, acc_a is what remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendingAccount,
    ::testing::Values(AccountCase{"default_of_the_settings", "acc_b", u"acc_b"_s},
                      AccountCase{"no_default", nullptr, u"acc_a"_s},
                      AccountCase{"default_gone_too", "acc_old", u"acc_a"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Start, AMailLinkStartsFromTheDefaultAccountWithItsOwnBody) {
  server.store().settings["defaultAccountId"] = "acc_a";
  start(0);
  ComposeInput link{.accountId = QString(),
                    .to = {Address{.name = std::nullopt, .email = u"list@x.org"_s}},
                    .subject = u"unsubscribe"_s,
                    .bodyText = u"Please remove me."_s};
  ComposeScreen* screen = open(ComposeArgs{.prefill = link});
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->fromBox()->currentData().toString(), u"acc_a"_s);
  // A signature the body lacks is never added, not even on a change of account.
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), u"Please remove me."_s);
  // Going to Home and back runs through both the removal and the insertion of a signature; neither
  // may touch the link's text.
  pickAccount(screen, 1);
  pickAccount(screen, 0);
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), u"Please remove me."_s);
}

TEST_F(Start, APrefillWithOnlyAnHtmlBodyOpensAsItsText) {
  start(0);
  ComposeInput taken{.accountId = u"acc_b"_s,
                     .subject = u"Back"_s,
                     .bodyText = std::nullopt,
                     .bodyHtml = u"<p>Hello <b>there</b></p>"_s,
                     .inReplyToId = u"orig"_s};
  ComposeScreen* screen = open(ComposeArgs{.prefill = taken});
  ASSERT_NE(screen, nullptr);
  // The expected text comes from htmlToText itself, so this checks that the conversion is used,
  // not how it words its result.
  EXPECT_EQ(screen->bodyEdit()->toPlainText(), htmlToText(u"<p>Hello <b>there</b></p>"_s));
  EXPECT_EQ(screen->fromBox()->currentData().toString(), u"acc_b"_s);
  EXPECT_EQ(screen->input()->inReplyToId, u"orig"_s);
}

// A variation of the draft and the links it must open with. threadRequests counts how often the
// thread was asked for to find the parent.
struct DraftLinkCase {
  const char* name;
  Json overrides;
  std::optional<QString> inReplyTo;
  std::optional<QString> forwardOf;
  bool includeOriginals;
  int threadRequests;
};

class DraftLinks : public Start, public ::testing::WithParamInterface<DraftLinkCase> {};

TEST_P(DraftLinks, AnEditedDraftFindsWhatItAnswersAndKeepsItsFiles) {
  const auto c = GetParam();
  server.store().messages.push_back(draft(c.overrides));
  start(0);
  ComposeScreen* screen =
      open(ComposeArgs{.mode = ComposeMode::editDraft, .messageId = u"draft1"_s});
  ASSERT_NE(screen, nullptr);
  const auto input = screen->input();
  EXPECT_EQ(input->inReplyToId, c.inReplyTo);
  // A draft can name itself as the message it forwards. This is how its own References and files
  // are carried over when the reply link alone does not cover them.
  EXPECT_EQ(input->forwardOfId, c.forwardOf);
  EXPECT_EQ(input->includeOriginalAttachments, c.includeOriginals);
  EXPECT_EQ(requestsTo("GET", "/messages/:id/thread"), c.threadRequests);
}

// The one file is inline and there is no ordinary attachment, so the case shows that inline files
// alone are enough to make the draft bring its files along.
const Json kInlineOnly = Json::array({{{"id", "att_9"},
                                       {"filename", "logo.png"},
                                       {"mimeType", "image/png"},
                                       {"size", 900},
                                       {"inline", true},
                                       {"contentId", "logo"}}});

// With the parent found and no files, the reply link suffices and forwardOf stays empty. With a
// header that matches nothing, the thread is asked once in vain and the draft refers to itself,
// which is also what happens without a header.
INSTANTIATE_TEST_SUITE_P(
    Cases, DraftLinks,
    ::testing::Values(
        DraftLinkCase{"parent_found", Json::object(), u"orig"_s, std::nullopt, false, 1},
        // No header: the server is not asked; its References still tie it to the thread.
        DraftLinkCase{"no_header", {{"inReplyTo", nullptr}}, std::nullopt, u"draft1"_s, false, 0},
        DraftLinkCase{"no_header_no_references",
                      {{"inReplyTo", nullptr}, {"references", Json::array()}},
                      std::nullopt, std::nullopt, false, 0},
        DraftLinkCase{"parent_not_in_thread", {{"inReplyTo", "<elsewhere@x.org>"}},
                      std::nullopt, u"draft1"_s, false, 1},
        // Files of any kind travel with the draft, taken over from the draft itself.
        DraftLinkCase{"inline_files", {{"attachments", kInlineOnly}}, u"orig"_s, u"draft1"_s,
                      true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Start, ADraftWhoseParentCannotBeLookedUpStillOpens) {
  server.store().messages.push_back(draft());
  start(0);
  // Scripted after start(0) and before the draft is opened, so the failure meets the parent
  // lookup.
  server.script("GET", u"/messages/:id/thread"_s,
                FakeAnswer::error(500, u"internal"_s, u"Broken"_s));
  ComposeScreen* screen =
      open(ComposeArgs{.mode = ComposeMode::editDraft, .messageId = u"draft1"_s});
  ASSERT_NE(screen, nullptr);
  // A failed lookup ends like one without a match: no reply parent, and the screen opens all the
  // same.
  EXPECT_EQ(screen->input()->inReplyToId, std::nullopt);
  EXPECT_EQ(screen->input()->forwardOfId, u"draft1"_s);  // its References remain
}

TEST_F(Start, AFailedLoadShowsTheErrorAndRetryLoadsAgain) {
  start(0);
  server.script("GET", u"/messages/:id"_s, FakeAnswer::error(500, u"internal"_s, u"Broken"_s));
  scope().read(routerProvider)
      ->push(Routes::compose, ComposeArgs{.mode = ComposeMode::reply, .messageId = u"orig"_s})
      .detach();
  QAbstractButton* retry = nullptr;
  // The screen may not exist yet in the first rounds, so screen and button are looked up anew each
  // time until a visible retry button turns up.
  ASSERT_TRUE(spinUntil([&] {
    if (ComposeScreen* s = shownScreen())
      for (QAbstractButton* b : s->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().contains(u"Try again"_s)) retry = b;
    return retry != nullptr;
  }));
  EXPECT_FALSE(shownScreen()->isLoaded());
  click(retry);
  ComposeScreen* screen = waitForScreen();
  ASSERT_NE(screen, nullptr);
  // The subject is derived from the original, so it proves that the second load brought the
  // message and did not merely hide the error.
  EXPECT_EQ(screen->subjectEdit()->text(), u"Re: Lunch"_s);
}

}  // namespace
}  // namespace qp::test
