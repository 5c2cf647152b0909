/*
 * Gathers Qt log messages so that tests can count them: the constructor swaps in its own message
 * handler and the destructor puts the earlier one back.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace qp::test {

// Collects what is written to the Qt log while it lives (one capture at a time).
class LogCapture {
 public:
  LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const QStringList& lines() const { return lines_; }
  qsizetype count(const QString& fragment) const {
    qsizetype n = 0;
    for (const QString& line : lines_) n += line.contains(fragment) ? 1 : 0;
    return n;
  }

 private:
  // Qt takes a plain function as handler, without an object, so the live capture is found through
  // this shared pointer.
  static LogCapture*& current() {
    static LogCapture* capture = nullptr;
    return capture;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Messages are stored but not passed on to the earlier handler.
    if (current() != nullptr) current()->lines_.append(message);
  }

  QtMessageHandler previous_;
  QStringList lines_;
};

}  // namespace qp::test
