#pragma once

// A paint device that draws nothing and keeps what was painted on it: the runs of text with
// their baselines and the rectangles that pixmaps were drawn into. What a widget or a painter
// shows, read as values instead of pixels.
//
//   PaintRecorder recorder(QSize(480, 120));
//   button->render(&recorder);
//   for (const auto& run : recorder.texts()) ...

#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>

namespace qp::test {

class PaintRecorder final : public QPaintDevice {
 public:
  struct Text {
    QString text;
    QPointF baseline;  // the start of the run, in device coordinates
    qreal width = 0;
  };

  explicit PaintRecorder(QSize size);
  ~PaintRecorder() override;

  QPaintEngine* paintEngine() const override;
  const QList<Text>& texts() const;
  const QList<QRectF>& pixmaps() const;
  // The runs on one baseline joined in their order from the start, one entry per baseline from
  // the top: the lines a reader sees.
  QList<Text> lines() const;
  void clear();

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  class Engine;
  QSize size_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace qp::test
