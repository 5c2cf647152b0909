/*
 * Checks where a download's file name and type come from, in two layers. A table of header values
 * runs against the parser alone, and then whole downloads through the client and the fake server
 * add the fallbacks for what the headers leave out.
 */
#include "api_fixture.h"

#include "core/api/content_disposition.h"

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

struct NameCase {
  // An absent name means the parser found nothing usable, and the caller picks its own.
  const char* header;  // null: no header
  std::optional<QString> name;
};

class FilenameForms : public ::testing::TestWithParam<NameCase> {};

// First is meant by kind and not by place: filename* wins even when it stands after filename, and
// one that cannot be decoded gives way to filename.
TEST_P(FilenameForms, TakesTheFirstFormThatMatches) {
  const NameCase& c = GetParam();
  std::optional<QString> header;
  if (c.header) header = QString::fromUtf8(c.header);
  EXPECT_EQ(filenameFromContentDisposition(header), c.name);
}

// The escapes are bytes of UTF-8: %C3%AF together make the one letter U+00EF, and %E2%82%AC the
// euro sign. %FF%FE are proper escapes but not valid UTF-8, so the plain form is used. In cut%4 a
// digit is missing and there is no plain form, which leaves no name.
INSTANTIATE_TEST_SUITE_P(
    Downloads, FilenameForms,
    ::testing::Values(
        NameCase{nullptr, std::nullopt}, NameCase{"attachment", std::nullopt},
        NameCase{"attachment; filename*=UTF-8''na%C3%AFve%20file.txt", u"na\u00efve file.txt"_s},
        NameCase{"attachment; FILENAME*=utf-8'en'%E2%82%AC.pdf", u"\u20ac.pdf"_s},
        NameCase{"attachment; filename*=ISO-8859-1''x.txt; filename=\"y.txt\"", u"y.txt"_s},
        NameCase{"attachment; filename*=UTF-8''bad%zz.txt; filename=fallback.txt",
                 u"fallback.txt"_s},
        NameCase{"attachment; filename*=UTF-8''%FF%FE.txt; filename=ok.txt", u"ok.txt"_s},
        // Not escapes, though a number parser reads them as 1: never a control character.
        NameCase{"attachment; filename*=UTF-8''a%+1.txt; filename=sign.txt", u"sign.txt"_s},
        NameCase{"attachment; filename*=UTF-8''a% 1.txt; filename=blank.txt", u"blank.txt"_s},
        NameCase{"attachment; filename*=UTF-8''a%-1.txt; filename=minus.txt", u"minus.txt"_s},
        NameCase{"attachment; filename*=UTF-8''cut%4", std::nullopt},
        NameCase{"attachment; filename=\"a\\\"b.txt\"", u"a\"b.txt"_s},
        NameCase{"attachment; filename = \"with space.txt\"", u"with space.txt"_s},
        NameCase{"attachment; filename=plain.txt; size=3", u"plain.txt"_s},
        NameCase{"attachment; filename=two words.txt", u"two"_s},
        NameCase{"inline; filename=\"x.txt\"; filename*=UTF-8''y.txt", u"y.txt"_s}));

TEST_F(ApiFixture, ADownloadTakesItsNameAndTypeFromTheHeadersOrTheFallbacks) {
  FakeStore& store = server.store();
  // The id has a space, so the request must carry it as att%201. The type comes with a parameter,
  // which has to be cut off: application/pdf is left.
  store.files.insert(u"m1/att 1"_s,
                     {"PDF", "application/pdf; name=x.pdf", "attachment; filename=\"r.pdf\""});
  // Neither type nor disposition, so both values come from the client's fallbacks.
  store.files.insert(u"m1/att2"_s, {"bytes", {}, {}});
  store.files.insert(u"a/b/raw"_s, {"raw", "message/rfc822", {}});
  auto api = client();

  const Download named = await(api->downloadAttachment(u"m1"_s, u"att 1"_s));
  EXPECT_EQ(named.bytes, "PDF");
  EXPECT_EQ(named.filename, u"r.pdf");
  EXPECT_EQ(named.mimeType, u"application/pdf");
  EXPECT_EQ(lastRequest().path, "/api/v1/messages/m1/attachments/att%201");
  EXPECT_FALSE(lastRequest().hasHeader("content-type"));

  const Download bare = await(api->downloadAttachment(u"m1"_s, u"att2"_s));
  EXPECT_EQ(bare.filename, u"attachment");
  EXPECT_EQ(bare.mimeType, u"application/octet-stream");

  // With no name in the headers, a raw message is named after its id plus ".eml". The slash in the
  // id stays in that name.
  const Download raw = await(api->downloadRaw(u"a/b"_s));
  EXPECT_EQ(raw.filename, u"a/b.eml");
  EXPECT_EQ(raw.mimeType, u"message/rfc822");
}

TEST_F(ApiFixture, AFailedDownloadIsAnApiException) {
  const ApiException e = awaitApiError(client()->downloadRaw(u"missing"_s));
  EXPECT_EQ(e.statusCode(), 404);
  EXPECT_EQ(e.code(), u"not_found");
}

}  // namespace
}  // namespace qp::test
