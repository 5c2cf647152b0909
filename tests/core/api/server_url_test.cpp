/*
 * Checks how typed text becomes the server address that is stored, and how the API base is built
 * from such an address. Accepted text leaves parseServerUrl trimmed, with https where no scheme
 * was typed, and without user info, query, fragment or closing slashes; refused text throws a
 * FormatError. The last test hands plain QUrl values to apiBaseFor, so it does not rely on
 * parseServerUrl having cleaned them first.
 */
#include "core/api/server_url.h"
#include "core/api/format_error.h"
#include "core/api/http_quillpost_api.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

struct UrlCase {
  QString typed;
  QString stored;
};

class ParseServerUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseServerUrl, GivesTheStoredAddress) {
  EXPECT_EQ(parseServerUrl(GetParam().typed).toString(), GetParam().stored);
}

// Port 443 is dropped after https but kept after http, because only the default port of the
// address's own scheme goes away.
INSTANTIATE_TEST_SUITE_P(
    ServerAddress, ParseServerUrl,
    ::testing::Values(UrlCase{u"mail.example.org"_s, u"https://mail.example.org"_s},
                      UrlCase{u"  mail.example.org/  "_s, u"https://mail.example.org"_s},
                      UrlCase{u"http://10.0.0.2:8080/quill///"_s, u"http://10.0.0.2:8080/quill"_s},
                      UrlCase{u"HTTPS://Mail.Example.org"_s, u"https://mail.example.org"_s},
                      // The scheme's own port is no explicit port.
                      UrlCase{u"https://mail.example.org:443/"_s, u"https://mail.example.org"_s},
                      UrlCase{u"http://mail.example.org:80"_s, u"http://mail.example.org"_s},
                      UrlCase{u"http://mail.example.org:443"_s, u"http://mail.example.org:443"_s},
                      UrlCase{u"https://ada:pw@mail.example.org/x?y=1#z"_s,
                              u"https://mail.example.org/x"_s}));

TEST(ServerAddress, RefusesWhatIsNoServerAddress) {
  for (const QString& typed : {u"ftp://mail.example.org"_s, u"https://"_s,
                               u"ws://mail.example.org"_s, u"file:///etc/passwd"_s}) {
    SCOPED_TRACE(typed.toStdString());
    try {
      parseServerUrl(typed);
      // Runs only when nothing was thrown. Without it an accepted address would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), u"Not a server address");
      EXPECT_EQ(e.source(), typed);
    }
  }
}

// The session keeps the address as fully encoded text: whatever parseServerUrl answers must
// parse again to itself, or the session could not be read at the next start.
TEST(ServerAddress, TheStoredFormParsesAgainToTheSameAddress) {
  // The first two cases hold no "://", so "hps:/Ous%202%82" is read as host hps with an empty
  // port, which disappears. The byte %82 alone is no valid UTF-8 and has to stay percent-encoded.
  const std::pair<const char*, const char*> cases[] = {
      {"hps:/Ous%202%82", "https://hps/Ous%202%82"},
      {"ht/%2F///?", "https://ht/%2F"},
      {"mail.example.org/a%20b", "https://mail.example.org/a%20b"},
      {"mail.example.org/%C3%A9", "https://mail.example.org/%C3%A9"},
      {"h/x%3Bfilename*=utf-8%27%27a%22b", "https://h/x%3Bfilename*=utf-8%27%27a%22b"},
      {"h/%7B%7D%3C%3E", "https://h/%7B%7D%3C%3E"},
  };
  for (const auto& [typed, stored] : cases) {
    SCOPED_TRACE(typed);
    const QUrl url = parseServerUrl(QString::fromUtf8(typed));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(stored));
    EXPECT_EQ(parseServerUrl(url.toString(QUrl::FullyEncoded)), url);
  }
}

TEST(ServerAddress, TextThatIsNoUriFailsWithAFormatError) {
  // The blank sits inside the host, where trimming the ends cannot remove it.
  EXPECT_THROW(parseServerUrl(u"https://mail example.org"_s), FormatError);
}

TEST(ServerAddress, TheApiBaseAppendsTheApiPathToTheServerPath) {
  const struct {
    const char* server;
    const char* base;
  } cases[] = {
      {"https://mail.example.org", "https://mail.example.org/api/v1"},
      {"https://mail.example.org/", "https://mail.example.org/api/v1"},
      {"http://127.0.0.1:8080/sub///", "http://127.0.0.1:8080/sub/api/v1"},
      {"https://ada:pw@mail.example.org:8443/a/b?x#y", "https://mail.example.org:8443/a/b/api/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    // In the last case user info, query and fragment go, while port 8443 and the path /a/b stay in
    // front of /api/v1.
    EXPECT_EQ(HttpQuillpostApi::apiBaseFor(QUrl(QString::fromLatin1(c.server))).toString(),
              QString::fromLatin1(c.base));
  }
}

}  // namespace
}  // namespace qp
