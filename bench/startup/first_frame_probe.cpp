// Preloaded into a Qt program (LD_PRELOAD) by scripts/bench-start: writes the wall-clock time of
// the program's first frame, the first paint of a shown top-level window once it is flushed, to
// the file named by QP_FIRST_FRAME_FILE, then ends the program. With QP_FIRST_FRAME_ROWS set, the
// frame counted is the first that paints rows of a message list.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

long long wallClockNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void report(long long at) {
  const QByteArray file = qgetenv("QP_FIRST_FRAME_FILE");
  if (FILE* out = std::fopen(file.constData(), "w")) {
    std::fprintf(out, "%lld\n", at);
    std::fclose(out);
  }
  QCoreApplication::exit(0);
}

// A paint of a message list's viewport while the list holds rows.
bool paintsRows(QWidget* widget) {
  auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
  return view && widget == view->viewport() && view->inherits("qp::MessageListView") &&
         view->isVisible() && view->model() && view->model()->rowCount() > 0;
}

class FirstFrame final : public QObject {
 public:
  explicit FirstFrame(bool rows) : rows_(rows) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (reported_) return QObject::eventFilter(watched, event);
    // A window paints and flushes its backing store inside one expose or update request: the
    // probe delivers that event itself, so the time is taken right after the flush and not on a
    // later turn, after whatever work the program queued behind its first frame.
    const bool frame = event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest;
    if (frame && !delivering_ && watched->isWindowType()) {
      delivering_ = true;
      QCoreApplication::sendEvent(watched, event);
      delivering_ = false;
      if (seen_) finish(wallClockNanoseconds());
      return true;
    }
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (rows_ ? paintsRows(widget) : widget->isWindow() && widget->isVisible()) {
        seen_ = true;
        // A paint outside an expose or update request: its flush follows before the next turn.
        if (!delivering_) QTimer::singleShot(0, qApp, [this] { finish(wallClockNanoseconds()); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void finish(long long at) {
    if (reported_) return;
    reported_ = true;
    report(at);
  }

  const bool rows_;
  bool seen_ = false;
  bool delivering_ = false;
  bool reported_ = false;
};

void install() {
  if (qEnvironmentVariableIsEmpty("QP_FIRST_FRAME_FILE")) return;
  QCoreApplication::instance()->installEventFilter(
      new FirstFrame(!qEnvironmentVariableIsEmpty("QP_FIRST_FRAME_ROWS")));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
