// Link safety: misleading shown texts, international hosts, Punycode and the look-alike
// characters of shown addresses.

#include "features/message/body/html_prepass.h"
#include "features/message/link_safety.h"
#include "features/message/body/message_body.h"

#include <gtest/gtest.h>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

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
        MisleadCase{u"paypal.com"_s, u"not a url"_s, false}));

TEST(Punycode, EncodesAndDecodesLikeTheStandard) {
  EXPECT_EQ(punycodeEncode(u"bücher"_s), u"bcher-kva"_s);
  EXPECT_EQ(punycodeDecode(u"bcher-kva"_s), u"bücher"_s);
  EXPECT_EQ(punycodeEncode(u"пример"_s), u"e1afmkfd"_s);
  EXPECT_EQ(punycodeDecode(u"E1AFMKFD"_s), u"пример"_s);
  for (const auto& bad : {u"-abc"_s, u"ab!c"_s, u"99999999999"_s, u"b\u00FCcher-kva"_s}) {
    EXPECT_EQ(punycodeDecode(bad), std::nullopt) << bad.toStdString();
  }
}

TEST(Hosts, UnicodeAndAsciiForms) {
  EXPECT_EQ(unicodeHost(u"xn--pple-43d.com"_s), u"\u0430pple.com"_s);
  EXPECT_TRUE(isInternationalHost(u"xn--pple-43d.com"_s));
  EXPECT_EQ(asciiHost(u"\u0430pple.com"_s), u"xn--pple-43d.com"_s);
  EXPECT_EQ(unicodeHost(u"xn--!!.com"_s), u"xn--!!.com"_s);
  EXPECT_FALSE(isInternationalHost(u"xn--!!.com"_s));
  EXPECT_EQ(unicodeHost(u"b%C3%BCcher.example"_s), u"bücher.example"_s);
  EXPECT_EQ(unicodeHost(u"a%zz.example"_s), u"a%zz.example"_s);
  EXPECT_EQ(unicodeHost(u"a%FF.example"_s), u"a%FF.example"_s);
}

TEST(Concerns, MisleadingTextComesBeforeTheInternationalHost) {
  const QUrl homograph(u"https://xn--pple-43d.com/login"_s);
  EXPECT_EQ(linkConcerns(homograph, u"apple.com"_s),
            (QList<LinkConcern>{LinkConcern::misleadingText, LinkConcern::internationalHost}));
  EXPECT_EQ(linkConcerns(homograph, std::nullopt),
            QList<LinkConcern>{LinkConcern::internationalHost});
  EXPECT_TRUE(linkConcerns(QUrl(u"https://a.example"_s), u"a.example"_s).isEmpty());
}

TEST(NormalizeLinkText, UnifiesLookAlikes) {
  EXPECT_EQ(normalizeLinkText(u"  a\u2215b\u00A0\u3000 c\u200D "_s), u"a/b c"_s);
}

TEST(LinkTexts, ALaterMisleadingTextOfTheSameAddressWins) {
  const auto map = linkTextsOf(prepareHtml(
      u"<a href=\"https://evil.example\">Click here</a> <a href=\"https://evil.example\">"
      u"bank.example</a> <a href=\"https://evil.example\">Again</a>"
      u"<a href=\"https://a.example\"><span style=\"display:none\">bank.example</span>Shop</a>"
      u"<a href=\"https://c.example\"><img></a>"_s));
  EXPECT_EQ(map.value(u"https://evil.example"_s), u"bank.example"_s);
  EXPECT_EQ(map.value(u"https://a.example"_s), u"Shop"_s);
  EXPECT_FALSE(map.contains(u"https://c.example"_s));
}

}  // namespace
}  // namespace qp::test
