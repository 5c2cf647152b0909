// Opening links from a message: which dialogs ask first, what reaches the launcher and the
// compose page.

#include "core/router/route_table.h"
#include "features/message/link_opening.h"
#include "helpers/fake_opener.h"
#include "helpers/screenshot.h"
#include "message_fixture.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Runs openMailLink in the fixture's window and checks where a link ends: in `launched`, in
// `composed`, or in a dialog or snack the reader sees. Where a link asks first, a test starts
// open(), reads the dialog, presses a button and only then awaits the future, which would
// otherwise wait for an answer nobody gives. The future tells whether the link was dealt with, not
// whether something opened: it is false for an in-page anchor, and true after Cancel, a refusal or
// a failed launch.
class LinkOpening : public MessageFixture {
 protected:
  void SetUp() override {
    MessageFixture::SetUp();
    RoutePages pages;
    // The compose page is replaced by an empty widget that records its arguments, so a mail link
    // can be followed to its end without building the real page.
    pages.compose = [this](state::Scope&, const ComposeArgs& args) {
      composed.append(args);
      return new QWidget;
    };
    // Added before start(), so that the replaced pages are already in the list when the fixture
    // starts.
    extraOverrides.push_back(
        routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages)));
    start(1);
  }
  // Without `text` there is no shown text to compare, so only the address itself can make a link
  // ask.
  Future<bool> open(const QString& address, std::optional<QString> text = std::nullopt) {
    return openMailLink(window.get(), scope(), address, text);
  }
  QList<ComposeArgs> composed;
};

TEST_F(LinkOpening, AnchorsGoBackToTheBodyAndPlainWebLinksOpenAtOnce) {
  // Blanks before the "#" do not hide the anchor. False leaves the jump to the caller, which knows
  // the body's layout.
  EXPECT_FALSE(await(open(u"  #section"_s)));
  EXPECT_TRUE(await(open(u"https://a.example/page#part"_s, u"Read more"_s)));
  // The fragment of a web address must reach the browser, unlike an anchor of the message itself.
  EXPECT_EQ(launched, QList<QUrl>{QUrl(u"https://a.example/page#part"_s)});
  EXPECT_EQ(topOverlay(), nullptr);
}

TEST_F(LinkOpening, MisleadingTextAsksAndOnlyOpenLinkOpens) {
  // Both answers are given to the same link: the future is true either way, and only `launched`
  // tells them apart.
  for (const bool confirm : {false, true}) {
    launched.clear();
    auto opening = open(u"https://user:pw@evil.example:8443/login?x=1"_s, u"www.bank.example"_s);
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(u"The link shows"_s));
    EXPECT_TRUE(texts.contains(u"www.bank.example"_s));
    EXPECT_TRUE(texts.contains(u"but it opens"_s));
    // The shown address drops "user:pw@" and sets the host in bold, while port, path and query
    // stay as they are.
    EXPECT_TRUE(texts.contains(u"https://<b>evil.example</b>:8443/login?x=1"_s))
        << texts.join(u" | ").toStdString();
    pressInOverlay(confirm ? u"Open link"_s : u"Cancel"_s);
    EXPECT_TRUE(await(opening));
    EXPECT_EQ(launched.size(), confirm ? 1 : 0);
  }
}

// The dialog names the host the browser opens, never what stands before the "@".
TEST_F(LinkOpening, UserInformationAsksAndNamesOnlyTheRealHost) {
  const QString address = u"https://www.bank.example@evil.example/login"_s;
  // Once with no text and once with the address as its own text. The second names the same host as
  // the link, so it must not turn into "The link shows" either.
  for (const std::optional<QString>& text : {std::optional<QString>(), std::optional(address)}) {
    auto opening = open(address, text);
    const QStringList texts = dialogTexts();
    const QString all = texts.join(u" | ");
    EXPECT_TRUE(texts.contains(u"The link opens"_s)) << all.toStdString();
    EXPECT_TRUE(texts.contains(u"https://<b>evil.example</b>/login"_s)) << all.toStdString();
    EXPECT_TRUE(all.contains(u"Text before an \u201C@\u201D in the address"_s));
    // Searched in all texts joined, so the false site may not turn up in the explanation either.
    EXPECT_FALSE(all.contains(u"bank"_s)) << all.toStdString();
    if (!text) writeScreenshot(window.get(), u"link-check-user-information"_s);
    pressInOverlay(u"Cancel"_s);
    EXPECT_TRUE(await(opening));
  }
  EXPECT_TRUE(launched.isEmpty());
}

// A text reordered by a bidi control is shown as the reader saw it, above where it goes.
TEST_F(LinkOpening, ReorderedTextAsksAndShowsWhatTheReaderSaw) {
  // Without its two controls this text equals the link's host, so a plain comparison would find
  // nothing wrong. The control alone has to make the link ask.
  const QString shown = u"www.\u202Eelpmaxe.knab\u202C"_s;
  auto opening = open(u"https://www.elpmaxe.knab/"_s, shown);
  const QStringList texts = dialogTexts();
  EXPECT_TRUE(texts.contains(u"The link shows"_s)) << texts.join(u" | ").toStdString();
  // An exact match: the controls must still be in the dialog's text, or it would read differently
  // from the link in the message.
  EXPECT_TRUE(texts.contains(shown));
  EXPECT_TRUE(texts.contains(u"https://<b>www.elpmaxe.knab</b>/"_s));
  writeScreenshot(window.get(), u"link-check-reordered-text"_s);
  pressInOverlay(u"Open link"_s);
  EXPECT_TRUE(await(opening));
  EXPECT_EQ(launched, QList<QUrl>{QUrl(u"https://www.elpmaxe.knab/"_s)});
}

TEST_F(LinkOpening, InternationalHostNamesBothForms) {
  // No text is given: the host alone makes the link ask, as its first letter is the Cyrillic
  // U+0430, not a Latin "a".
  auto opening = open(u"https://xn--pple-43d.com/"_s);
  const QStringList texts = dialogTexts();
  EXPECT_TRUE(texts.contains(u"The link opens"_s));
  EXPECT_TRUE(texts.contains(u"https://<b>xn--pple-43d.com</b>/"_s)) << texts.join(u" | ").toStdString();
  EXPECT_TRUE(texts.join(u' ').contains(u"\u201C\u0430pple.com\u201D."_s));
  pressInOverlay(u"Cancel"_s);
  EXPECT_TRUE(await(opening));
  EXPECT_TRUE(launched.isEmpty());
}

TEST_F(LinkOpening, FailedWebLaunchSaysSo) {
  launchAnswer = false;
  // True although nothing opened: the failure is told in a snack, and the link is not handed back
  // to the caller.
  EXPECT_TRUE(await(open(u"https://a.example"_s)));
  ASSERT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), u"No app can open this link."_s);
}

// Through the system's launcher: a web link that the desktop's opener fails on says so.
TEST_F(LinkOpening, TheDesktopsFailingOpenerReachesTheReader) {
  FakeOpener xdgOpen;
  // The fake opener ends with status 3, so the failure comes from a process that did start, not
  // from a missing one.
  launcher = xdgOpen.launcher(timers, u"exit 3"_s);
  EXPECT_TRUE(await(open(u"https://a.example/page"_s)));
  ASSERT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(xdgOpen.recordedArgs(), u"https://a.example/page"_s);
  EXPECT_EQ(snackText(), u"No app can open this link."_s);
}

TEST_F(LinkOpening, PhoneAndTextLinksConfirmFirst) {
  struct Case {
    QString address, title, button, number;
  };
  // Percent escapes are decoded for display ("+1%20555%200100" becomes "+1 555 0100") and the
  // scheme's case does not matter. With no number after "tel:", the dialog shows the whole address
  // instead of an empty line.
  for (const Case& c : {Case{u"tel:+1%20555%200100"_s, u"Call this number?"_s, u"Call"_s, u"+1 555 0100"_s},
                        Case{u"SMS:+15550100"_s, u"Send a text message?"_s, u"Open messages"_s, u"+15550100"_s},
                        Case{u"tel:"_s, u"Call this number?"_s, u"Call"_s, u"tel:"_s}}) {
    launched.clear();
    auto opening = open(c.address);
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(c.number)) << texts.join(u" | ").toStdString();
    pressInOverlay(c.button);
    EXPECT_TRUE(await(opening));
    EXPECT_EQ(launched.size(), 1) << c.address.toStdString();
  }
}

TEST_F(LinkOpening, OtherSchemesAreRefusedAndNeverLaunched) {
  struct Case {
    QString address, says;
  };
  // The dialog names the scheme in lower case, so "FTP:" is reported as "ftp:". An address with no
  // scheme gets a sentence of its own, as there is nothing to name.
  for (const Case& c :
       {Case{u"javascript:alert(1)"_s, u"(\u201Cjavascript:\u201D)"_s},
        Case{u"data:text/html,<b>x</b>"_s, u"(\u201Cdata:\u201D)"_s},
        Case{u"file:///C:/Windows/calc.exe"_s, u"(\u201Cfile:\u201D)"_s},
        Case{u"FTP://files.example/x"_s, u"(\u201Cftp:\u201D)"_s},
        Case{u"www.example.com"_s, u"It is not a complete web address."_s}}) {
    auto opening = open(c.address);
    const QString texts = dialogTexts().join(u" | ");
    EXPECT_TRUE(texts.contains(c.says)) << texts.toStdString();
    pressInOverlay(u"Close"_s);
    EXPECT_TRUE(await(opening));
  }
  EXPECT_TRUE(launched.isEmpty());
}

// A warning draws its icon in the error colour; a plain question (a call) keeps the usual one.
TEST_F(LinkOpening, WarningsDrawTheirIconInTheErrorColour) {
  struct Case {
    QString address;
    std::optional<QString> text;
    QString close;
    bool warning;
  };
  for (const Case& c : {Case{u"https://evil.example/login"_s, u"www.bank.example"_s,
                             u"Cancel"_s, true},
                        Case{u"javascript:alert(1)"_s, std::nullopt, u"Close"_s, true},
                        Case{u"tel:+441234567"_s, std::nullopt, u"Cancel"_s, false}}) {
    SCOPED_TRACE(c.address.toStdString());
    auto opening = open(c.address, c.text);
    ASSERT_TRUE(spinUntil([&] { return topOverlay() != nullptr; }));
    auto* icon = topOverlay()->findChild<ui::IconView*>(u"qpDialogIcon"_s);
    ASSERT_NE(icon, nullptr);
    const ui::ColorScheme& colors = ui::activeTheme().colors;
    // Read from the active theme, so the check holds whichever theme the window uses.
    EXPECT_EQ(icon->color(), c.warning ? colors.error : colors.secondary);
    pressInOverlay(c.close);
    (void)await(opening);
  }
}

TEST_F(LinkOpening, MailLinksOpenComposeWithTheirFields) {
  // One address covers the parsing: an upper-case scheme, two recipients parted by a comma, an
  // escaped blank in the subject, and fields in no fixed order.
  EXPECT_TRUE(await(open(u"MAILTO:ann@example.com,bo@example.com?subject=Hi%20there&cc=cy@example.com&body=Line"_s)));
  ASSERT_TRUE(spinUntil([&] { return composed.size() == 1; }));
  const ComposeArgs& args = composed.first();
  EXPECT_EQ(args.mode, ComposeMode::newMessage);
  ASSERT_TRUE(args.prefill.has_value());
  // A mail link names no account, so the prefill leaves it empty.
  EXPECT_EQ(args.prefill->accountId, QString());
  ASSERT_EQ(args.prefill->to.size(), 2);
  EXPECT_EQ(args.prefill->to[1].email, u"bo@example.com"_s);
  // value(0) gives an empty entry when the list is empty, so a lost "cc" fails the check instead
  // of reading past the end.
  EXPECT_EQ(args.prefill->cc.value(0).email, u"cy@example.com"_s);
  EXPECT_EQ(args.prefill->subject, u"Hi there"_s);
  EXPECT_EQ(args.prefill->bodyText, u"Line"_s);
  EXPECT_TRUE(launched.isEmpty());
}

}  // namespace
}  // namespace qp::test
