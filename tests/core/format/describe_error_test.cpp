/*
 * Checks the sentence a user reads for a failure handed over as an exception pointer. The table
 * pairs errors, built by two small helpers, with the expected text. API errors with status 0 give
 * fixed sentences about the connection, those with a status show the server's own message, and
 * everything else in the table gives one general sentence.
 */
#include "core/format/describe_error.h"
#include "core/api/api_exception.h"
#include "platform/state/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qp {
namespace {

// The default message stands in no expected text, so a status 0 case fails if it shows the message
// instead of the fixed sentence.
std::exception_ptr api(int status, const char* code, const char* message = "Server text") {
  return std::make_exception_ptr(
      ApiException(status, QString::fromLatin1(code), QString::fromUtf8(message)));
}

// Calls can be nested, which makes describeError look through more than one wrapper to reach the
// API error.
std::exception_ptr passedOn(std::exception_ptr inner) {
  return std::make_exception_ptr(state::DependencyError(QStringLiteral("accountsProvider"), inner));
}

struct ErrorCase {
  const char* label;
  std::exception_ptr error;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.label;
}

class DescribeError : public testing::TestWithParam<ErrorCase> {};

TEST_P(DescribeError, GivesTheUserASentence) {
  const auto& c = GetParam();
  EXPECT_EQ(describeError(c.error), QString::fromUtf8(c.expected)) << c.label;
}

// The status decides before the code: "timeout" with status 0 gives the fixed sentence, with 504
// the server's "Gateway timed out".
INSTANTIATE_TEST_SUITE_P(
    Failures, DescribeError,
    testing::Values(
        ErrorCase{"time-out", api(0, "timeout"),
                  "The server did not respond in time. Check your connection."},
        ErrorCase{"no answer", api(0, "network_error"),
                  "Can't reach your Quillpost server. Check your connection."},
        ErrorCase{"invalid answer without status", api(0, "invalid_response"),
                  "Can't reach your Quillpost server. Check your connection."},
        ErrorCase{"timeout code with a status", api(504, "timeout", "Gateway timed out"),
                  "Gateway timed out"},
        ErrorCase{"refused", api(404, "not_found", "Message not found"), "Message not found"},
        ErrorCase{"server fault", api(500, "internal", "Überlastet"), "Überlastet"},
        ErrorCase{"passed on by another holder", passedOn(api(0, "timeout")),
                  "The server did not respond in time. Check your connection."},
        ErrorCase{"passed on twice", passedOn(passedOn(api(403, "forbidden", "No access"))),
                  "No access"},
        ErrorCase{"format error", std::make_exception_ptr(std::runtime_error("bad date")),
                  "Something went wrong."},
        ErrorCase{"programming error",
                  std::make_exception_ptr(state::ProgrammingError("Not logged in")),
                  "Something went wrong."},
        ErrorCase{"not an exception", std::make_exception_ptr(42), "Something went wrong."},
        ErrorCase{"nothing", std::exception_ptr(), "Something went wrong."}));

}  // namespace
}  // namespace qp
