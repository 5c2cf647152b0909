// Link safety: misleading shown texts, international hosts, Punycode and the look-alike
// characters of shown addresses.

#include "features/message/body/html_prepass.h"
#include "features/message/link_safety.h"
#include "features/message/body/message_body.h"

#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Checks the judgement of a link on plain values, with no window: tables of cases for the
// comparison of text and host and for the clean-up of shown text, and single tests for Punycode,
// host forms and the ordered list of concerns. The last tests start from HTML: prepareHtml gathers
// each anchor's text, linkTextMisleads judges it, and linkTextsOf keeps one text for each address.
// The stages depend on each other, since a character or tag wrongly kept or dropped early on can
// make a false site name look like ordinary words.
struct MisleadCase {
  QString text;
  QString address;
  bool misleads;
};

class Misleads : public ::testing::TestWithParam<MisleadCase> {};

TEST_P(Misleads, ComparesTheNamedSiteWithTheRealHost) {
  const auto& c = GetParam();
  EXPECT_EQ(linkTextMisleads(c.text, QUrl(c.address)), c.misleads)
      << c.text.toStdString() << " -> " << c.address.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Misleads,
    ::testing::Values(
        MisleadCase{u"www.bank.example"_s, u"https://bank.example/login"_s, false},
        MisleadCase{u"www.bank.example"_s, u"https://secure.bank.example/"_s, false},
        MisleadCase{u"bank.example"_s, u"https://bank.example.evil.example/"_s, true},
        MisleadCase{u"secure.bank.example"_s, u"https://bank.example/"_s, true},
        MisleadCase{u"bank.example"_s, u"https://bankexample.com/"_s, true},
        MisleadCase{u"Read our terms"_s, u"https://evil.example/"_s, false},
        MisleadCase{u"ann@bank.example"_s, u"https://evil.example/"_s, false},
        MisleadCase{u"192.168.1.1"_s, u"https://evil.example/"_s, false},
        MisleadCase{u"bank"_s, u"https://evil.example/"_s, false},
        MisleadCase{u"Go to bank.example now"_s, u"https://evil.example/"_s, false},
        MisleadCase{u"bank\u3002example"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank\u3002example"_s, u"https://bank.example/"_s, false},
        MisleadCase{u"ba\u200Bnk.example"_s, u"https://bank.example/"_s, false},
        MisleadCase{u"HTTPS://WWW.BANK.EXAMPLE/"_s, u"https://Bank.Example./x"_s, false},
        MisleadCase{u"paypal.com"_s, u"not a url"_s, false},
        // A bidi control reorders what is shown: "www.<RLO>elpmaxe.knab" shows
        // "www.bank.example". Such a text misleads whatever it names.
        MisleadCase{u"www.\u202Eelpmaxe.knab\u202C"_s, u"https://www.elpmaxe.knab/"_s, true},
        MisleadCase{u"\u2067Your account\u2069"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank.example\u200E"_s, u"https://bank.example/"_s, true},
        MisleadCase{u"bank.example\u061C"_s, u"https://bank.example/"_s, true},
        // Every default-ignorable character goes before the text is read: tag characters after
        // it, musical format marks or a reserved code point inside it.
        MisleadCase{u"www.bank.example\U000E0020\U000E0041"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank\U0001D173.exam\U0001D17Aple"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank.\uFFF0example\U000E0001"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"ba\U000E0100nk.example"_s, u"https://bank.example/"_s, false},
        // Look-alike dots between labels.
        MisleadCase{u"www\u0660bank\u0660example"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank\u06F0example"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank\u00B7example"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank\u2027example"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"bank\u30FBexample"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"www\uFF65bank\uFF65example"_s, u"https://evil.example/"_s, true},
        MisleadCase{u"www\uFF65bank\uFF65example"_s, u"https://bank.example/"_s, false}));

TEST(Punycode, EncodesAndDecodesLikeTheStandard) {
  // The ASCII letters come first, then a hyphen, then the place and value of the "ü".
  EXPECT_EQ(punycodeEncode(u"bücher"_s), u"bcher-kva"_s);
  EXPECT_EQ(punycodeDecode(u"bcher-kva"_s), u"bücher"_s);
  // With no ASCII letters there is nothing to put before a hyphen, so none is written.
  EXPECT_EQ(punycodeEncode(u"пример"_s), u"e1afmkfd"_s);
  // Punycode digits ignore case, so an upper-case label decodes to the same lower-case text.
  EXPECT_EQ(punycodeDecode(u"E1AFMKFD"_s), u"пример"_s);
  // Each input breaks the format in its own way: a hyphen with nothing before it, a character that
  // is no digit, a number that never ends (a "9" counts 35, above the highest threshold of 26, so
  // another digit must follow), and a letter outside ASCII. The result is then nullopt, not a
  // partly decoded text.
  for (const auto& bad : {u"-abc"_s, u"ab!c"_s, u"99999999999"_s, u"b\u00FCcher-kva"_s}) {
    EXPECT_EQ(punycodeDecode(bad), std::nullopt) << bad.toStdString();
  }
}

TEST(Hosts, UnicodeAndAsciiForms) {
  EXPECT_EQ(unicodeHost(u"xn--pple-43d.com"_s), u"\u0430pple.com"_s);
  EXPECT_TRUE(isInternationalHost(u"xn--pple-43d.com"_s));
  EXPECT_EQ(asciiHost(u"\u0430pple.com"_s), u"xn--pple-43d.com"_s);
  // A label that cannot be decoded stays as written, and the host then does not count as
  // international, since there is no second form to show.
  EXPECT_EQ(unicodeHost(u"xn--!!.com"_s), u"xn--!!.com"_s);
  EXPECT_FALSE(isInternationalHost(u"xn--!!.com"_s));
  // Percent escapes are read as UTF-8: %C3%BC is "ü". A broken escape (%zz) or a byte that is not
  // UTF-8 (%FF) leaves the host as it was.
  EXPECT_EQ(unicodeHost(u"b%C3%BCcher.example"_s), u"bücher.example"_s);
  EXPECT_EQ(unicodeHost(u"a%zz.example"_s), u"a%zz.example"_s);
  EXPECT_EQ(unicodeHost(u"a%FF.example"_s), u"a%FF.example"_s);
}

TEST(Concerns, MisleadingTextComesBeforeTheInternationalHost) {
  const QUrl homograph(u"https://xn--pple-43d.com/login"_s);
  // The whole list is compared, order included. The text "apple.com" is all Latin and the host's
  // first letter is Cyrillic, so the two look alike and still count as different sites.
  EXPECT_EQ(linkConcerns(homograph, u"apple.com"_s),
            (QList<LinkConcern>{LinkConcern::misleadingText, LinkConcern::internationalHost}));
  EXPECT_EQ(linkConcerns(homograph, std::nullopt),
            QList<LinkConcern>{LinkConcern::internationalHost});
  EXPECT_TRUE(linkConcerns(QUrl(u"https://a.example"_s), u"a.example"_s).isEmpty());
}

// Text before an "@" in the authority reads as a site and is none: always asked, also when the
// address is its own text.
TEST(Concerns, UserInformationInTheAddressIsAlwaysOne) {
  const QString address = u"https://www.bank.example@evil.example/login"_s;
  const QUrl url(address, QUrl::TolerantMode);
  EXPECT_EQ(linkConcerns(url, std::nullopt), QList<LinkConcern>{LinkConcern::userInformation});
  // The address as its own text names evil.example, the real host, so misleadingText must not be
  // added.
  EXPECT_EQ(linkConcerns(url, address), QList<LinkConcern>{LinkConcern::userInformation});
  // Here the text repeats the part before the "@", which is not the host, so both concerns apply.
  EXPECT_EQ(linkConcerns(url, u"www.bank.example"_s),
            (QList<LinkConcern>{LinkConcern::misleadingText, LinkConcern::userInformation}));
  EXPECT_EQ(linkConcerns(QUrl(u"https://user:pw@xn--pple-43d.com/"_s), std::nullopt),
            (QList<LinkConcern>{LinkConcern::internationalHost, LinkConcern::userInformation}));
  // After the first slash of the path an "@" is an ordinary character and parts no user
  // information from a host.
  EXPECT_TRUE(linkConcerns(QUrl(u"https://evil.example/@www.bank.example"_s), std::nullopt)
                  .isEmpty());
}

struct NormalizeCase {
  QString text;
  QString normal;
  QString kept;  // with the bidi controls kept
};

class NormalizeLinkText : public ::testing::TestWithParam<NormalizeCase> {};

// Each case runs in both modes. The results may differ only in the bidi controls; everything else
// is cleaned the same way.
TEST_P(NormalizeLinkText, UnifiesLookAlikes) {
  const auto& c = GetParam();
  EXPECT_EQ(normalizeLinkText(c.text), c.normal);
  EXPECT_EQ(normalizeLinkText(c.text, BidiControls::keep), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeLinkText,
    ::testing::Values(
        NormalizeCase{u"  a\u2215b\u00A0\u3000 c\u200D "_s, u"a/b c"_s, u"a/b c"_s},
        NormalizeCase{u"bank.example\U000E0020\U000E007F"_s, u"bank.example"_s,
                      u"bank.example"_s},
        NormalizeCase{u"ba\U0001D173\U0001D17And\u2065\uFFF8\U000E0FFF"_s, u"band"_s,
                      u"band"_s},
        // Beside the ignorables lie characters that are seen.
        NormalizeCase{u"\U0001D172\U0001D17B"_s, u"\U0001D172\U0001D17B"_s,
                      u"\U0001D172\U0001D17B"_s},
        NormalizeCase{u"www\u00B7bank\u2027example\u30FBorg\uFF65net"_s,
                      u"www.bank.example.org.net"_s, u"www.bank.example.org.net"_s},
        NormalizeCase{u"bank\u0660example \u06F0x"_s, u"bank.example \u06F0x"_s,
                      u"bank.example \u06F0x"_s},
        // Only between labels: not at an end, not among Arabic digits.
        NormalizeCase{u"\u00B7 a\u00B7"_s, u"\u00B7 a\u00B7"_s, u"\u00B7 a\u00B7"_s},
        NormalizeCase{u"\u0661\u0660\u0660 \u06F1\u06F0\u06F5"_s,
                      u"\u0661\u0660\u0660 \u06F1\u06F0\u06F5"_s,
                      u"\u0661\u0660\u0660 \u06F1\u06F0\u06F5"_s},
        NormalizeCase{u"www.\u202Eelpmaxe.knab\u202C"_s, u"www.elpmaxe.knab"_s,
                      u"www.\u202Eelpmaxe.knab\u202C"_s},
        NormalizeCase{u"\u2066\u200F \u2069"_s, u""_s, u""_s}));

struct TagCase {
  const char* name;
  QString inner;  // of an anchor
  QString text;
  bool misleads = false;  // on a link to evil.example
};

class LinkTextTags : public ::testing::TestWithParam<TagCase> {};

// Only the block elements part a link's text; every other tag joins what is on its sides, as
// the reader sees "www.bank.example".
TEST_P(LinkTextTags, BlocksPartTheTextAndOtherTagsJoinIt) {
  const PreparedHtml prepared = prepareHtml(
      u"<div><a href=\"https://evil.example/\">"_s + GetParam().inner + u"</a></div>"_s);
  ASSERT_EQ(prepared.links.size(), 1);
  EXPECT_EQ(prepared.links[0].text, GetParam().text);
  // No case has an image with an alt text, so both forms of the text must be equal.
  EXPECT_EQ(prepared.links[0].textWithoutAlts, GetParam().text);
  EXPECT_EQ(linkTextMisleads(GetParam().text, QUrl(u"https://evil.example/"_s)),
            GetParam().misleads);
}

TagCase joined(const char* tag) {
  const QString name = QString::fromLatin1(tag);
  return {tag, u"www.bank.<"_s + name + u">exam</"_s + name + u">ple"_s, u"www.bank.example"_s,
          true};
}

// Unknown elements join like known inline ones, so a made-up tag cannot split a name. An image
// without alt text adds nothing, even when held back with a width of 300. A break, a table cell or
// a block puts one blank in the text. Bidi controls written as character references are decoded
// and kept, since they alone make that text misleading.
INSTANTIATE_TEST_SUITE_P(
    Tags, LinkTextTags,
    ::testing::Values(
        TagCase{"wbr", u"www.bank.<wbr>example"_s, u"www.bank.example"_s, true},
        TagCase{"wbr_closed", u"www.<WBR/>bank.<wbr />example"_s, u"www.bank.example"_s, true},
        joined("abbr"), joined("kbd"), joined("mark"), joined("bdi"), joined("bdo"),
        joined("ins"), joined("del"), joined("label"), joined("nobr"), joined("time"),
        joined("data"), joined("var"), joined("cite"), joined("dfn"), joined("samp"),
        joined("q"), joined("strike"), joined("blink"), joined("acronym"), joined("span"),
        joined("unknownword"),
        TagCase{"image_without_alt", u"www.bank.<img src=\"https://t.example/dot.png\">example"_s,
                u"www.bank.example"_s, true},
        TagCase{"held_back_image_without_alt",
                u"www.bank<img data-zn-blocked-src=\"https://t.example/d.png\" width=\"300\">"
                u".example"_s,
                u"www.bank.example"_s, true},
        TagCase{"br", u"www.bank.<br>example"_s, u"www.bank. example"_s},
        TagCase{"div", u"www.bank.<div>example</div>"_s, u"www.bank. example"_s},
        TagCase{"table_cell", u"<table><tr><td>www.bank.</td><td>example</td></tr></table>"_s,
                u"www.bank. example"_s},
        TagCase{"heading", u"www.bank.<h2>example</h2>"_s, u"www.bank. example"_s},
        TagCase{"section", u"www.bank.<section>example</section>"_s, u"www.bank. example"_s},
        TagCase{"centre", u"www.bank.<center>example</center>"_s, u"www.bank. example"_s},
        TagCase{"bidi_override", u"www.&#x202E;elpmaxe.knab&#x202C;"_s,
                u"www.\u202Eelpmaxe.knab\u202C"_s, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkTexts, ALaterMisleadingTextOfTheSameAddressWins) {
  // Three links share one address: "bank.example" replaces the harmless "Click here" before it,
  // and the harmless "Again" after it does not replace it in turn. Keeping simply the first or the
  // last text would lose the one that needs a question.
  const auto map = linkTextsOf(prepareHtml(
      u"<a href=\"https://evil.example\">Click here</a> <a href=\"https://evil.example\">"
      u"bank.example</a> <a href=\"https://evil.example\">Again</a>"
      u"<a href=\"https://a.example\">Shop</a>"
      u"<a href=\"https://c.example\"><img></a>"_s));
  EXPECT_EQ(map.value(u"https://evil.example"_s), u"bank.example"_s);
  EXPECT_EQ(map.value(u"https://a.example"_s), u"Shop"_s);
  // A link with no text gets no entry, so a lookup can tell it from a link whose text was judged.
  EXPECT_FALSE(map.contains(u"https://c.example"_s));
}

}  // namespace
}  // namespace qp::test
