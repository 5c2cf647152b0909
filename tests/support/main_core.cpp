/*
 * Runs the tests under a QCoreApplication, draining queued work after each one.
 */
#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_end.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  qp::test::drainAfterEachTest();
  return RUN_ALL_TESTS();
}
