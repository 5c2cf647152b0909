#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_end.h"

int main(int argc, char** argv) {
  // Widget tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  qp::test::drainAfterEachTest();
  return RUN_ALL_TESTS();
}
