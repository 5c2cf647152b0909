/*
 * Checks the text rules used when composing mail: splitting and comparing addresses, choosing
 * reply recipients, prefixing subjects, quoting and forwarding, turning HTML into text, placing
 * signatures and reading mailto links. Most rules are tested with tables of inputs and expected
 * results. Address lists are first flattened to a short string, so that one comparison covers
 * order, names and addresses together. One group also limits the processor time that the HTML
 * conversion may take on very large broken input.
 */
#include "core/models/compose_rules.h"

#include <gtest/gtest.h>
#include <ctime>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

// Without a second argument the name is absent, which is a different input from a name that is
// present but blank.
Address addr(const QString& email, std::optional<QString> name = std::nullopt) {
  return Address{.name = std::move(name), .email = email};
}

// Writes each entry as [name|email], with a dash for an absent name, and an empty list as empty
// text. A name that is present but empty would show as nothing before the bar, so the two stay
// distinguishable.
QString shown(const QList<Address>& list) {
  QStringList parts;
  for (const Address& a : list) parts.append(u'[' + a.name.value_or(u"-"_s) + u'|' + a.email + u']');
  return parts.join(u' ');
}

// The expected text uses the notation of shown().
struct ParseCase {
  const char* name;
  QString text;
  QString expected;
};

class ParseAddresses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseAddresses, ReadsTheListInOrder) {
  EXPECT_EQ(shown(parseAddresses(GetParam().text)), GetParam().expected);
}

// Commas, semicolons and line feeds separate entries, except inside quotes, brackets or comments;
// empty pieces vanish. A comment after a bare address serves as its name. A group's label is
// dropped and its members are kept, but mailto: is a scheme to strip and not a label. The parser
// does not validate or remove duplicates: "Nobody <>" gives an entry with an empty address. A
// quote that is never closed takes the rest of the text into a single entry.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseAddresses,
    ::testing::Values(
        ParseCase{"commaInsideQuotes", uR"("Doe, Jane" <jane@x.org>, bob@y.org)"_s,
                  u"[Doe, Jane|jane@x.org] [-|bob@y.org]"_s},
        ParseCase{"separatorsInsideBrackets", u"Odd <a,b;c@x.org>"_s, u"[Odd|a,b;c@x.org]"_s},
        ParseCase{"commentWithComma", u"jane@x.org (Jane, at work)"_s,
                  u"[Jane, at work|jane@x.org]"_s},
        ParseCase{"emptyPieces", u",;a@x.org,,\n;b@x.org;"_s, u"[-|a@x.org] [-|b@x.org]"_s},
        ParseCase{"escapedQuotes", uR"("Say \"hi\"" <a@x.org>)"_s, u"[Say \"hi\"|a@x.org]"_s},
        ParseCase{"blankName", u"\"   \" <a@x.org>"_s, u"[-|a@x.org]"_s},
        ParseCase{"bracketsAlone", u"<a@x.org>"_s, u"[-|a@x.org]"_s},
        ParseCase{"emptyBrackets", u"Nobody <>"_s, u"[Nobody|]"_s},
        ParseCase{"mailtoAnyCase", u"MailTo:Jane@X.org, <mailto:b@y.org>"_s,
                  u"[-|Jane@X.org] [-|b@y.org]"_s},
        ParseCase{"group", u"Team: a@x.org, \"B\" <b@x.org>;"_s, u"[-|a@x.org] [B|b@x.org]"_s},
        ParseCase{"emptyGroup", u"Nobody:;"_s, u""_s},
        ParseCase{"mailtoIsNoGroup", u"mailto:a@x.org"_s, u"[-|a@x.org]"_s},
        ParseCase{"idnDomain", u"Jörg <jörg@bücher.de>"_s, u"[Jörg|jörg@bücher.de]"_s},
        ParseCase{"duplicatesKept", u"a@x.org, A@X.ORG"_s, u"[-|a@x.org] [-|A@X.ORG]"_s},
        ParseCase{"unclosedQuoteSwallows", u"\"Doe, a@x.org, b@y.org"_s,
                  u"[-|\"Doe, a@x.org, b@y.org]"_s},
        // White space is white space in any script: a no-break or an em space too.
        ParseCase{"commentAfterNoBreakSpace", u"jane@x.org\u00A0(Jane)"_s, u"[Jane|jane@x.org]"_s},
        ParseCase{"commentAfterEmSpace", u"jane@x.org\u2003(Jane)"_s, u"[Jane|jane@x.org]"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressRules, SeparatorsSkipQuotesBracketsAndComments) {
  // The results are positions in the text. The commas at 4 (quotes), 9 (brackets), 14 and 17
  // (comment and nested comment) are skipped, which leaves those at 1 and 21.
  EXPECT_EQ(addressSeparators(uR"(a,"b,c"<d,e>(f,(g,)h),i)"_s), (QList<qsizetype>{1, 21}));
  EXPECT_EQ(addressSeparators(u"\\,x"_s), (QList<qsizetype>{1}));  // no escape outside quotes
}

// Addresses are compared without regard to case, and names play no part. The first entry stays
// exactly as written, so the name "Other" is lost with the later duplicate.
TEST(AddressRules, DedupeKeepsTheFirstOfAnyCase) {
  const auto kept = dedupeAddresses({addr(u"Ann@X.org"_s, u"Ann"_s), addr(u"bob@y.org"_s),
                                     addr(u"ann@x.ORG"_s, u"Other"_s)});
  EXPECT_EQ(shown(kept), u"[Ann|Ann@X.org] [-|bob@y.org]"_s);
}

TEST(AddressRules, FormatWritesTheNameOnlyWhenItIsNotBlank) {
  EXPECT_EQ(formatAddress(addr(u"a@x.org"_s, u"Ann Lee"_s)), u"Ann Lee <a@x.org>"_s);
  EXPECT_EQ(formatAddress(addr(u"a@x.org"_s, u"  "_s)), u"a@x.org"_s);
  EXPECT_EQ(formatAddress(addr(u"a@x.org"_s)), u"a@x.org"_s);
}

struct ValidCase {
  QString text;
  bool valid;
};

class ValidEmail : public ::testing::TestWithParam<ValidCase> {};

// The cases have no names, so the address is added to the failure message.
TEST_P(ValidEmail, JudgesTheAddress) {
  EXPECT_EQ(isValidEmail(GetParam().text), GetParam().valid) << GetParam().text.toStdString();
}

// White space of any script is ignored at the ends but refused inside. The domain needs a dot and
// no empty label. The part before the @ may have 64 characters but not 65. With 314 letters d the
// whole address has 2 + 314 + 4 = 320 characters and is accepted; one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ValidEmail,
    ::testing::Values(ValidCase{u"a@x.org"_s, true}, ValidCase{u"  a@x.org \t"_s, true},
                      ValidCase{u"jörg@bücher.de"_s, true}, ValidCase{u"a@localhost"_s, false},
                      ValidCase{u"a@x..org"_s, false}, ValidCase{u"a b@x.org"_s, false},
                      ValidCase{u"a@b@x.org"_s, false}, ValidCase{u"\"a\"@x.org"_s, false},
                      ValidCase{u""_s, false},
                      ValidCase{QString(64, u'l') + u"@x.org"_s, true},
                      ValidCase{QString(65, u'l') + u"@x.org"_s, false},
                      ValidCase{u"a@"_s + QString(314, u'd') + u".org"_s, true},
                      ValidCase{u"a@"_s + QString(315, u'd') + u".org"_s, false},
                      ValidCase{u"a\u00A0b@c.d"_s, false}, ValidCase{u"a@x\u2003y.org"_s, false},
                      ValidCase{u"a@x.org\u3000"_s, true}));

// Fills only the fields that the reply and quoting rules are tested with. The sender is optional
// because a message without one is a case of its own.
MessageDetail message(std::optional<Address> from, QList<Address> to, QList<Address> cc = {},
                      QList<Address> replyTo = {}) {
  MessageDetail detail;
  detail.summary.id = u"m1"_s;
  detail.summary.from = std::move(from);
  detail.summary.to = std::move(to);
  detail.summary.cc = std::move(cc);
  detail.replyTo = std::move(replyTo);
  return detail;
}

struct ReplyCase {
  const char* name;
  MessageDetail original;
  bool all;
  QString to;
  QString cc;
};

class ReplyTo : public ::testing::TestWithParam<ReplyCase> {};

// The user's own addresses, in lower case. Some originals write them in capitals, so the match has
// to ignore case.
const QSet<QString> kOwn{u"me@home.org"_s, u"me@work.org"_s};

TEST_P(ReplyTo, ChoosesTheRecipients) {
  const auto& c = GetParam();
  const ReplyRecipients r = replyRecipients(c.original, c.all, kOwn);
  EXPECT_EQ(shown(r.to), c.to);
  EXPECT_EQ(shown(r.cc), c.cc);
  // Asks for a reply to all whatever the case itself uses, so the yes or no answer must agree with
  // the real cc list for each original.
  EXPECT_EQ(hasReplyAllRecipients(c.original, kOwn), !replyRecipients(c.original, true, kOwn).cc.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Originals, ReplyTo,
    ::testing::Values(
        ReplyCase{"replyToOnly",
                  message(addr(u"ann@x.org"_s), {addr(u"ME@home.org"_s), addr(u"bob@x.org"_s)}, {},
                          {addr(u"list@x.org"_s)}),
                  false, u"[-|list@x.org]"_s, u""_s},
        ReplyCase{"allWithoutSelfOrReplyTo",
                  message(addr(u"ann@x.org"_s),
                          {addr(u"ME@home.org"_s), addr(u"bob@x.org"_s), addr(u"LIST@x.org"_s)},
                          {addr(u"Bob@X.org"_s), addr(u"me@work.org"_s), addr(u"cat@x.org"_s)},
                          {addr(u"list@x.org"_s)}),
                  true, u"[-|list@x.org]"_s, u"[-|bob@x.org] [-|cat@x.org]"_s},
        ReplyCase{"sentByUser",
                  message(addr(u"me@home.org"_s), {addr(u"me@work.org"_s), addr(u"ann@x.org"_s)},
                          {addr(u"ann@x.org"_s), addr(u"me@home.org"_s), addr(u"bob@x.org"_s)}),
                  true, u"[-|me@work.org] [-|ann@x.org]"_s, u"[-|bob@x.org]"_s},
        ReplyCase{"noSender", message(std::nullopt, {addr(u"me@home.org"_s)}), true, u""_s, u""_s},
        ReplyCase{"onlyTheUserBesides",
                  message(addr(u"ann@x.org"_s), {addr(u"me@home.org"_s)}), true, u"[-|ann@x.org]"_s,
                  u""_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct SubjectCase {
  QString subject;
  QString reply;
  QString forward;
};

class Subjects : public ::testing::TestWithParam<SubjectCase> {};

// Each subject goes through both functions, since a prefix that stops one of them need not stop
// the other.
TEST_P(Subjects, PrefixOnce) {
  EXPECT_EQ(replySubject(GetParam().subject), GetParam().reply);
  EXPECT_EQ(forwardSubject(GetParam().subject), GetParam().forward);
}

// A prefix is left out only when one of the same kind is there: Re, Aw, Antw and SV for replies,
// Fw, Fwd, WG and tr for forwards. VS counts as both, so neither function adds anything. Case is
// ignored and white space may stand before the colon, but the colon is required, which is why
// Review gets a prefix. An empty subject gives "Re:" without a trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, Subjects,
    ::testing::Values(SubjectCase{u"Lunch"_s, u"Re: Lunch"_s, u"Fwd: Lunch"_s},
                      SubjectCase{u"  RE: Lunch "_s, u"RE: Lunch"_s, u"Fwd: RE: Lunch"_s},
                      SubjectCase{u"Aw : Essen"_s, u"Aw : Essen"_s, u"Fwd: Aw : Essen"_s},
                      SubjectCase{u"Antw: x"_s, u"Antw: x"_s, u"Fwd: Antw: x"_s},
                      SubjectCase{u"SV: x"_s, u"SV: x"_s, u"Fwd: SV: x"_s},
                      SubjectCase{u"Fw: x"_s, u"Re: Fw: x"_s, u"Fw: x"_s},
                      SubjectCase{u"WG: x"_s, u"Re: WG: x"_s, u"WG: x"_s},
                      SubjectCase{u"tr: x"_s, u"Re: tr: x"_s, u"tr: x"_s},
                      SubjectCase{u"VS: x"_s, u"VS: x"_s, u"VS: x"_s},
                      SubjectCase{u"Review"_s, u"Re: Review"_s, u"Fwd: Review"_s},
                      SubjectCase{u""_s, u"Re:"_s, u"Fwd:"_s},
                      SubjectCase{u"Re\u00A0: x"_s, u"Re\u00A0: x"_s, u"Fwd: Re\u00A0: x"_s},
                      SubjectCase{u"Fwd\u2002: x"_s, u"Re: Fwd\u2002: x"_s, u"Fwd\u2002: x"_s}));

TEST(QuoteRules, QuotesAPlainOriginal) {
  MessageDetail m = message(addr(u"ann@x.org"_s, u" Ann "_s), {});
  // The CRLF pairs become plain line feeds and the white space at the end is dropped. An empty
  // line becomes a bare ">", and a line that is already quoted gets its new ">" without a blank,
  // so "> earlier" turns into ">> earlier".
  m.bodyText = u"Hello\r\n\r\n> earlier\r\nbye  \r\n\r\n"_s;
  EXPECT_EQ(quoteForReply(m, u"Mon, May 6, 2024, 09:30"_s),
            u"On Mon, May 6, 2024, 09:30, Ann wrote:\n> Hello\n>\n>> earlier\n> bye"_s);
  // Without a sender the heading still needs a subject for "wrote", so a fixed text stands in.
  m.summary.from = std::nullopt;
  EXPECT_TRUE(quoteForReply(m, u"D"_s).startsWith(u"On D, Unknown sender wrote:\n"_s));
}

TEST(QuoteRules, QuotesAnHtmlOriginalAsText) {
  MessageDetail m = message(addr(u"ann@x.org"_s), {});
  // A text body of white space only counts as absent, so the HTML body is used. Its title is
  // hidden with the head, and the address fills the place of the missing name.
  m.bodyText = u"  \n"_s;
  m.bodyHtml = u"<html><head><title>T</title></head><body><p>One &amp; two</p><p>Three</p></body>"_s;
  EXPECT_EQ(quoteForReply(m, u"D"_s), u"On D, ann@x.org wrote:\n> One & two\n> Three"_s);
}

// A table quoted in a reply keeps its cells apart (a tab) and its rows on lines of their own.
TEST(QuoteRules, QuotesAnHtmlTableCellByCellAndRowByRow) {
  MessageDetail m = message(addr(u"ann@x.org"_s), {});
  m.bodyHtml = u"<p>Prices:</p><table><tr><td>Cell one</td><td>Cell two</td></tr>"
               u"<tr><td>Cell three</td><td>Cell four</td></tr></table><p>Thanks</p>"_s;
  // The tab stands between cells, so the last cell of a row has none after it. The end of the
  // table leaves an empty line, quoted as a bare ">", before the next paragraph.
  EXPECT_EQ(quoteForReply(m, u"D"_s),
            u"On D, ann@x.org wrote:\n> Prices:\n> Cell one\tCell two\n> Cell three\tCell four\n"
            u">\n> Thanks"_s);
}

// The From, To and Cc lines disappear when they have nothing to show. Date and Subject are written
// even for the bare message, and the empty line before the body stays when the body is empty.
TEST(QuoteRules, ForwardBlockListsOnlyWhatIsThere) {
  MessageDetail m = message(addr(u"ann@x.org"_s, u"Ann"_s), {addr(u"b@x.org"_s), addr(u"c@x.org"_s, u"C"_s)},
                            {addr(u"d@x.org"_s)});
  m.summary.subject = u"Plans"_s;
  m.bodyText = u"Text"_s;
  EXPECT_EQ(forwardBlock(m, u"D"_s),
            u"---------- Forwarded message ---------\nFrom: Ann <ann@x.org>\nDate: D\n"
            u"Subject: Plans\nTo: b@x.org, C <c@x.org>\nCc: d@x.org\n\nText"_s);
  MessageDetail bare = message(std::nullopt, {});
  EXPECT_EQ(forwardBlock(bare, u"D"_s),
            u"---------- Forwarded message ---------\nDate: D\nSubject: \n\n"_s);
}

TEST(QuoteRules, HtmlToTextKeepsParagraphsAndLists) {
  // Tag names match in any case and the style element goes with its content. The line feed inside
  // the first paragraph is only a blank. The two empty paragraphs add nothing: however many blocks
  // end in a row, a single empty line separates First line from Second.
  const QString html =
      u"<STYLE type=\"text/css\">p { color: red }</STYLE >\n<p>First\n  line</p><p></p><p></p>"
      u"<div>Second<br/>break<BR></div><ul><li>one</li><li class=x>two</li></ul>a&NBSP;b"_s;
  EXPECT_EQ(htmlToText(html), u"First line\n\nSecond\nbreak\n\n• one\n• two\n\na b"_s);
}

// A run of white space around a line break is one blank, whatever the kind of space.
TEST(QuoteRules, HtmlToTextJoinsBrokenLinesAcrossAnySpace) {
  EXPECT_EQ(htmlToText(u"<p>one\u00A0\n two\u2003\n\u3000three</p>"_s), u"one two three"_s);
}

struct TextCase {
  const char* name;
  QString html;
  QString text;
  // GoogleTest uses this to print a parameter. Printing the name alone keeps the inputs of over
  // half a million characters out of the test output.
  friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class HtmlToText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlToText, ReadsTheMarkupAsAParserWould) {
  EXPECT_EQ(htmlToText(GetParam().html), GetParam().text);
}

// A script or style hides everything up to its own end tag or, without one, to the end of the
// input. An open head ends at the body tag; with no body only the head tag itself goes. Tags are
// removed before references are decoded, and decoding runs once: &am<b>p;lt; becomes &amp;lt; and
// then &lt;. Blanks around cells are dropped, yet an empty cell keeps its place, so a, nothing and
// 3 give two tabs in a row. End tags carrying more than blanks have no effect on the layout.
INSTANTIATE_TEST_SUITE_P(
    Markup, HtmlToText,
    ::testing::Values(
        TextCase{"ScriptLeftOpenHidesTheRest",
                 u"<p>Hello</p><script>var a = '</p>';<p>never</p>"_s, u"Hello"_s},
        TextCase{"StyleLeftOpenHidesTheRest", u"Hi<style type=x>p { }</styl>after"_s, u"Hi"_s},
        TextCase{"EndTagOfAnotherNameClosesNothing",
                 u"A<script>x</style>y</script >B"_s, u"AB"_s},
        TextCase{"HeadLeftOpenEndsAtTheBody",
                 u"<html><head><title>T</title><BODY class=x>Hello</body>"_s, u"Hello"_s},
        TextCase{"HeadLeftOpenWithoutABodyIsOnlyItsTag", u"<head>Hello"_s, u"Hello"_s},
        TextCase{"ALongerNameIsNoHiddenElement", u"<scripts>a</scripts> <header>b"_s,
                 u"a b"_s},
        TextCase{"WhiteSpaceAroundAHiddenElementIsOneRun",
                 u"a \n<style>x</style>\n b"_s, u"a b"_s},
        TextCase{"ATagThatNeverEndsIsText", u"1 < 2 <b"_s, u"1 < 2 <b"_s},
        TextCase{"ATagRunsToTheFirstGreaterThan", u"a<b title=\"x>y\">c"_s, u"ay\">c"_s},
        TextCase{"OnlyAPlainBrBreaksTheLine", u"a<br / >b<br class=x>c<brx>d"_s,
                 u"a\nbcd"_s},
        TextCase{"AnEndTagWithMoreThanBlanksIsNoBlockEnd", u"a</p x>b</P\t>c"_s,
                 u"ab\nc"_s},
        TextCase{"ReferencesSplitByATagJoin", u"&am<b>p;lt;"_s, u"&lt;"_s},
        TextCase{"TheBlanksAroundACellAreTheMarkups",
                 u"<table>\n <tr>\n  <th> Name </th>\n  <TH class=x>Size</TH >\n </tr>\n"
                 u" <tr><td><b>a</b> </td><td></td><td>3</td></tr>\n</table>after"_s,
                 u"Name\tSize\na\t\t3\n\nafter"_s},
        TextCase{"ACellOfBlocksKeepsItsLines",
                 u"<tr><td><p>A</p><p>B</p></td><td>C</td></tr>"_s, u"A\nB\nC"_s},
        TextCase{"OnlyACellsOwnEndTagSeparates", u"a</tdx>b</td x>c</td>d"_s,
                 u"abc\td"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Markup that a pattern reading ahead to a closing tag (or a ">") from every "<" would take
// minutes over: each is read in one pass, in milliseconds. The bound is this thread's processor
// time, which a loaded machine does not stretch as it does the wall clock, and leaves room for
// the sanitizers; the old patterns took 9 to 28 s here without them.
class HostileHtmlToText : public ::testing::TestWithParam<TextCase> {};

// Gives the processor time used by the calling thread in whole milliseconds, the rest cut off: 1 s
// and 250'000'000 ns give 1250. Only the difference between two calls on the same thread has a
// meaning.
qint64 threadProcessorMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

TEST_P(HostileHtmlToText, TakesTimeInProportionToTheInput) {
  // The leading paragraph proves that text before the broken markup survives it.
  const QString html = u"<p>Start</p>"_s + GetParam().html;
  // Keeps the time limit meaningful: a case cut down to a short input would meet it even with a
  // slow algorithm.
  ASSERT_GE(html.size(), 500'000);
  const qint64 start = threadProcessorMs();
  const QString text = htmlToText(html);
  EXPECT_LT(threadProcessorMs() - start, 5000);
  EXPECT_TRUE(text.startsWith(u"Start"_s)) << text.left(40).toStdString();
  // Compares lengths only, so a failure does not print texts of several hundred thousand
  // characters.
  EXPECT_EQ(text.size(), GetParam().text.size());
}

// Open scripts and styles hide all that follows, and open heads lose just their tags, so only
// Start is left. A "<" that never becomes a tag stays as text at full length. The long run of
// blanks also stays, because white space is joined only around a line break.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileHtmlToText,
    ::testing::Values(
        TextCase{"UnclosedScripts", u"<script>"_s.repeated(80'000), u"Start"_s},
        TextCase{"UnclosedStylesWithAttributes", u"<style media=x>"_s.repeated(40'000),
                 u"Start"_s},
        TextCase{"UnclosedHeads", u"<head>"_s.repeated(100'000), u"Start"_s},
        TextCase{"LessThanSigns", u"<"_s.repeated(600'000), u"Start\n"_s + u"<"_s.repeated(600'000)},
        TextCase{"ListItemsNeverClosed", u"<li"_s.repeated(200'000),
                 u"Start\n"_s + u"<li"_s.repeated(200'000)},
        TextCase{"BlanksWithoutABreak", u"a"_s + u" "_s.repeated(600'000) + u"b"_s,
                 u"Start\na"_s + u" "_s.repeated(600'000) + u"b"_s}),
    [](const auto& info) { return std::string(info.param.name); });

struct EntityCase {
  QString text;
  QString decoded;
};

class Entities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(Entities, DecodeOnce) { EXPECT_EQ(decodeHtmlEntities(GetParam().text), GetParam().decoded); }

// Decoding does not look at its own result again, so &amp;lt; stops at &lt;. Zero, numbers above
// 10FFFF and numbers too long for an integer stay as written, while a lone surrogate such as D800
// becomes the replacement character. 1F600 lies above FFFF and takes two QChars. Names match in
// any case, and an unsupported one such as &copy; is kept.
INSTANTIATE_TEST_SUITE_P(
    References, Entities,
    ::testing::Values(EntityCase{u"&amp;lt;"_s, u"&lt;"_s}, EntityCase{u"&#0;"_s, u"&#0;"_s},
                      EntityCase{u"&#x41;&#X42;&#67;"_s, u"ABC"_s},
                      EntityCase{u"&#x1F600;"_s, QString::fromUtf8("\xF0\x9F\x98\x80")},
                      EntityCase{u"&#xD800;"_s, QString(QChar(0xFFFD))},
                      EntityCase{u"&#x110000;"_s, u"&#x110000;"_s},
                      EntityCase{u"&#99999999999999999999999;"_s, u"&#99999999999999999999999;"_s},
                      EntityCase{u"&copy; &QUOT;&apos;&GT;"_s, u"&copy; \"'>"_s},
                      EntityCase{u"&NBSP;"_s, QString(QChar(0x00A0))}));

TEST(SignatureRules, BlockIsTrimmedWithPlainLineFeeds) {
  // No signature and a blank one both give empty text, so there is no delimiter with nothing under
  // it.
  EXPECT_EQ(signatureBlock(std::nullopt), u""_s);
  EXPECT_EQ(signatureBlock(u"  \r\n "_s), u""_s);
  // The block brings its own empty line and the "-- " delimiter, so it can be appended directly to
  // a trimmed body.
  EXPECT_EQ(signatureBlock(u" Ann\r\nLee \r\n"_s), u"\n\n-- \nAnn\nLee"_s);
  // A signature that starts with its own delimiter does not get a second one; a later "--" line
  // is the user's text and stays.
  EXPECT_EQ(signatureBlock(u"--\nAda\n--\nSent with Quillpost"_s),
            u"\n\n-- \nAda\n--\nSent with Quillpost"_s);
  // The delimiter is recognised with its trailing blank and a CRLF as well. Alone it leaves no
  // signature, and "--Ada" is ordinary text because the dashes do not fill the line.
  EXPECT_EQ(signatureBlock(u"-- \r\nAda"_s), u"\n\n-- \nAda"_s);
  EXPECT_EQ(signatureBlock(u"--"_s), u""_s);
  EXPECT_EQ(signatureBlock(u"--Ada"_s), u"\n\n-- \n--Ada"_s);
}

// The arguments are the body, the block known to be in it, the quote if there is one, and the new
// block. A result of nullopt means that the body must not be changed.
TEST(SignatureRules, SwapsWhenTheAccountChanges) {
  const QString ann = signatureBlock(u"Ann"_s);
  const QString bob = signatureBlock(u"Bob"_s);
  // Starts with its own empty line, as a signature block does, so the expected bodies are plain
  // concatenations.
  const QString quote = u"\n\nOn D, X wrote:\n> hi"_s;
  // The known block is exchanged in place.
  EXPECT_EQ(swapSignature(u"Hi"_s + ann + quote, ann, quote, bob), u"Hi"_s + bob + quote);
  // The user removed the block: the body is left alone.
  EXPECT_EQ(swapSignature(u"Hi"_s + quote, ann, quote, bob), std::nullopt);
  // No block yet: before the quote, else at the end of the trimmed body.
  EXPECT_EQ(swapSignature(u"Hi"_s + quote, u""_s, quote, bob), u"Hi"_s + bob + quote);
  EXPECT_EQ(swapSignature(u"Hi \n\n"_s, u""_s, std::nullopt, bob), u"Hi"_s + bob);
  // With no block before or after there is nothing to place, and the body keeps even its trailing
  // white space.
  EXPECT_EQ(swapSignature(u"Hi \n"_s, u""_s, std::nullopt, u""_s), u"Hi \n"_s);
  // Moving to an account without a signature removes the block.
  EXPECT_EQ(swapSignature(u"Hi"_s + ann, ann, std::nullopt, u""_s), u"Hi"_s);
}

TEST(MailtoRules, ReadsRecipientsSubjectAndBody) {
  // The path and each to field feed one list, with field names matched in any case. Unknown fields
  // and the empty pieces after && are ignored.
  const ComposeInput input = composeInputFromMailto(
      u"mailto:ann@x.org,Bob%20%3Cbob@y.org%3E?to=ANN@x.org&TO=cat@z.org&cc=d@x.org,d@x.org"
      u"&bcc=e@x.org&subject=Hello%20there&subject=Second&body=Line%201%0ALine+2&x=y&&"_s);
  EXPECT_EQ(shown(input.to), u"[-|ann@x.org] [Bob|bob@y.org] [-|cat@z.org]"_s);
  EXPECT_EQ(shown(input.cc), u"[-|d@x.org] [-|d@x.org]"_s);
  EXPECT_EQ(shown(input.bcc), u"[-|e@x.org]"_s);
  // The first subject wins over a later one.
  EXPECT_EQ(input.subject, u"Hello there"_s);
  // A plus sign is kept as it is; only percent escapes are decoded.
  EXPECT_EQ(input.bodyText, u"Line 1\nLine+2"_s);
  EXPECT_EQ(input.accountId, u""_s);
  EXPECT_EQ(input.bodyHtml, std::nullopt);
}

TEST(MailtoRules, MalformedEscapeKeepsTheRawText) {
  // The subject stays raw as a whole because of %zz, so its valid %25 is not decoded either. %FF
  // is a proper escape, but the byte is not valid UTF-8, and that has the same effect.
  const ComposeInput input = composeInputFromMailto(u"mailto:a@x.org?subject=100%25%zz&body=%FF"_s);
  EXPECT_EQ(input.subject, u"100%25%zz"_s);
  EXPECT_EQ(input.bodyText, u"%FF"_s);
  const ComposeInput none = composeInputFromMailto(u"mailto:a@x.org"_s);
  // Without its field the subject is empty text, while the body is absent, so an empty body and no
  // body remain different.
  EXPECT_EQ(none.subject, u""_s);
  EXPECT_EQ(none.bodyText, std::nullopt);
}

// The expected values are zero-terminated UTF-16 literals. A body of "(none)" means that the link
// must give no body at all.
struct MailtoEscapeCase {
  const char* name;
  const char* link;
  const char16_t* to;
  const char16_t* subject;
  const char16_t* body;
};

class MailtoEscapes : public ::testing::TestWithParam<MailtoEscapeCase> {};

// Each part is decoded from the link as written: a malformed escape keeps only its own part as
// written, and every other part still decodes.
TEST_P(MailtoEscapes, DecodeEachPartOnItsOwn) {
  const MailtoEscapeCase& c = GetParam();
  // The link is read as UTF-8, which lets a case hold letters that are not percent-encoded.
  const ComposeInput input = composeInputFromMailto(QString::fromUtf8(c.link));
  EXPECT_EQ(shown(input.to), QString::fromUtf16(c.to));
  EXPECT_EQ(input.subject, QString::fromUtf16(c.subject));
  EXPECT_EQ(input.bodyText.value_or(u"(none)"_s), QString::fromUtf16(c.body));
}

// A fragment such as #part is cut off. In the subject with line breaks, %0D%0A is one break and
// gives one space, while %0A%0D is two breaks and gives two; the text "Bcc:" stays part of the
// subject. A tab is no line break and is kept. The literal in WrittenUnencoded is split before the
// "e" because the compiler would otherwise read that letter as another hex digit of \x9F.
INSTANTIATE_TEST_SUITE_P(
    Links, MailtoEscapes,
    ::testing::Values(
        MailtoEscapeCase{"StraySubjectEscape",
                         "mailto:a@x.example?subject=100%25%&body=%E2%82%AC", u"[-|a@x.example]",
                         u"100%25%", u"\u20AC"},
        MailtoEscapeCase{"StrayBodyEscape", "mailto:a@x.example?subject=%E2%82%AC&body=50%",
                         u"[-|a@x.example]", u"\u20AC", u"50%"},
        MailtoEscapeCase{"StrayPathEscape", "mailto:a%@x.example?subject=Caf%C3%A9",
                         u"[-|a%@x.example]", u"Caf\u00E9", u"(none)"},
        MailtoEscapeCase{"SchemeInCapitals", "MAILTO:b@y.example?Subject=Hi%21#part",
                         u"[-|b@y.example]", u"Hi!", u"(none)"},
        MailtoEscapeCase{"WrittenUnencoded", "mailto:Ann <a@x.example>?subject=Gr\xC3\xBC\xC3\x9F" "e",
                         u"[Ann|a@x.example]", u"Gr\u00FC\u00DFe", u"(none)"},
        // A subject is one line: each break of it becomes one space; the body keeps its lines.
        MailtoEscapeCase{"LineBreaksInTheSubject",
                         "mailto:a@x.example?subject=Hi%0D%0ABcc:%20all@x.example%0A%0Dx"
                         "&body=One%0D%0ATwo",
                         u"[-|a@x.example]", u"Hi Bcc: all@x.example  x", u"One\r\nTwo"},
        MailtoEscapeCase{"OtherLineBreaksInTheSubject",
                         "mailto:a@x.example?subject=a%E2%80%A8b%C2%85c%0Bd%0Ce%09f",
                         u"[-|a@x.example]", u"a b c d e\tf", u"(none)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp
