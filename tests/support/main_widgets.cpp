#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QString>
#include <QTimer>

#include "test_end.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// A painter that could not begin draws nothing and only says so here: the test that caused it
// fails. Every message still reaches the handler before.
void failOnPainterWarnings(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (message.startsWith(u"QPainter") || message.startsWith(u"QPaintDevice"))
    ADD_FAILURE() << "Qt warned while painting: " << message.toStdString();
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // Widget tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  qp::test::drainAfterEachTest();
  previousHandler = qInstallMessageHandler(failOnPainterWarnings);
  const int result = RUN_ALL_TESTS();
  // The application ends as the program's does, through its event loop, so that what is told
  // of it (aboutToQuit) stops work still running elsewhere before the application goes: a body
  // laid out on a layout thread at the end of a test used fonts already gone.
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  app.exec();
  return result;
}
