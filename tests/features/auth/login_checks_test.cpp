/*
 * Checks the login form's text rules as plain functions, with no widget and no server. The field
 * checks return the message to show or nullopt when the text passes, and tables run the same text
 * through several modes because a rule for new accounts need not apply to a sign-in. The last test
 * feeds wrapped exceptions to describeAuthError() and compares the sentence the user would read.
 */
#include "features/auth/login_checks.h"

#include "core/api/api_exception.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// One row of a field table; nullopt means that the check accepts the text.
struct FieldCase {
  const char* name;
  QString text;
  std::optional<QString> creating;  // the check's text when setting up or registering
  std::optional<QString> signingIn;
};

// Only the missing name is refused at sign-in; length and characters matter when an account is
// made. "al" has 2 characters, so setup and registration return the pattern text while login
// returns nullopt. "  alice  " passes everywhere, so outer blanks don't count against the name.
TEST(LoginChecks, Username) {
  const QString pattern = QStringLiteral("3\u201332 letters, digits, dots, dashes or underscores");
  const FieldCase cases[] = {
      {"empty", QString(), QStringLiteral("Enter a username"), QStringLiteral("Enter a username")},
      {"only blanks", QStringLiteral("   "), QStringLiteral("Enter a username"),
       QStringLiteral("Enter a username")},
      {"two characters", QStringLiteral("al"), pattern, std::nullopt},
      {"a blank inside", QStringLiteral("al ice"), pattern, std::nullopt},
      {"blanks around", QStringLiteral("  alice  "), std::nullopt, std::nullopt},
      {"dots, dashes, underscores", QStringLiteral("a.l-i_c3"), std::nullopt, std::nullopt},
      {"33 characters", QString(33, u'a'), pattern, std::nullopt},
      {"non-ASCII letter", QStringLiteral("j\u00f6rg"), pattern, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkUsername(c.text, LoginMode::setup), c.creating) << c.name;
    EXPECT_EQ(checkUsername(c.text, LoginMode::register_), c.creating) << c.name;
    EXPECT_EQ(checkUsername(c.text, LoginMode::login), c.signingIn) << c.name;
  }
}

TEST(LoginChecks, Password) {
  const FieldCase cases[] = {
      {"empty", QString(), QStringLiteral("Enter a password"), QStringLiteral("Enter a password")},
      {"nine characters", QStringLiteral("123456789"), QStringLiteral("Use at least 10 characters"),
       std::nullopt},
      {"ten characters", QStringLiteral("1234567890"), std::nullopt, std::nullopt},
      // Blanks count: a password is taken as typed.
      {"nine and a blank", QStringLiteral(" 123456789"), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkPassword(c.text, LoginMode::setup), c.creating) << c.name;
    EXPECT_EQ(checkPassword(c.text, LoginMode::login), c.signingIn) << c.name;
  }
  // The repeat is compared exactly: 10 characters against the same 10 plus a trailing blank is a
  // mismatch.
  EXPECT_EQ(checkRepeat(QStringLiteral("1234567890"), QStringLiteral("1234567890 ")),
            QStringLiteral("The passwords don't match"));
  EXPECT_EQ(checkRepeat(QStringLiteral("1234567890"), QStringLiteral("1234567890")), std::nullopt);
}

TEST(LoginChecks, DescribesFailedSignIns) {
  // The status is 400 in each case, so only the code, the message and the mode can decide the
  // text. The default "Server text" is expected nowhere: a row that leaves it in shows that the
  // sentence was chosen by code, not copied from the server.
  const auto api = [](const char* code, const char* message = "Server text") {
    return std::make_exception_ptr(
        ApiException(400, QString::fromLatin1(code), QString::fromLatin1(message)));
  };
  struct Case {
    std::exception_ptr error;
    LoginMode mode;
    QString text;
  };
  const Case cases[] = {
      {api("invalid_credentials"), LoginMode::login,
       QStringLiteral("Wrong username or password. Use your Quillpost user, not an e-mail "
                      "password.")},
      {api("rate_limited"), LoginMode::login,
       QStringLiteral("Too many attempts. Wait a minute and try again.")},
      {api("registration_closed"), LoginMode::register_,
       QStringLiteral("This server doesn't accept new users. Ask its owner to create one for "
                      "you.")},
      {api("forbidden"), LoginMode::setup,
       QStringLiteral("This server already has a user. Sign in with it.")},
      // Outside set-up a refusal is told in the server's own words.
      {api("forbidden", "Not for you"), LoginMode::login, QStringLiteral("Not for you")},
      {api("conflict"), LoginMode::register_,
       QStringLiteral("That username is taken. Choose another one.")},
      {api("validation_error", "username: too short"), LoginMode::setup,
       QStringLiteral("username: too short")},
  };
  for (const auto& c : cases) EXPECT_EQ(describeAuthError(c.error, c.mode), c.text);
}

}  // namespace
}  // namespace qp
