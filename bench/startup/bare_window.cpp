// The yardstick of the start measurement: a bare Qt Widgets window of the client's size with
// one line of text, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(1280, 720);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Sign in to Quillpost"), &window));
  window.show();
  return QApplication::exec();
}
