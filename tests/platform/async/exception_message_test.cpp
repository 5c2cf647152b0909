/*
 * Checks that the text of an exception comes from what() for standard exceptions and is a fixed
 * phrase otherwise.
 */
#include "platform/async/exception_message.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qp {
namespace {

TEST(ExceptionMessage, NamesStandardFailuresAndNothingElse) {
  EXPECT_EQ(exceptionMessage(std::make_exception_ptr(std::runtime_error("disk full"))),
            QStringLiteral("disk full"));
  // what() is UTF-8.
  EXPECT_EQ(exceptionMessage(std::make_exception_ptr(std::logic_error("\xc3\xbc" "ber"))),
            QStringLiteral("\u00fcber"));
  // An int has no what(), and a null pointer holds no exception to rethrow.
  EXPECT_EQ(exceptionMessage(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
  EXPECT_EQ(exceptionMessage(nullptr), QStringLiteral("unknown error"));
}

}  // namespace
}  // namespace qp
