/*
 * Turns paint calls into values through a private paint engine: text items and pixmaps are
 * appended to two lists, while polygons are dropped. The painter reports its transform through
 * updateState(), and the draw calls map positions with the latest one, so later changes do not
 * move what is already kept. The device owns the engine and gives out references to its lists;
 * lines() sorts and joins a copy, leaving the painting order in texts() as it was.
 */
#include "helpers/paint_recorder.h"

#include <QPaintEngine>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace qp::test {

class PaintRecorder::Engine final : public QPaintEngine {
 public:
  Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    // The engine claims AllFeatures, so the painter hands over untransformed coordinates and
    // leaves the mapping to it.
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
    pixmaps << transform_.mapRect(r);
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    texts << Text{item.text(), transform_.map(p), item.width()};
  }
  // Shapes are not kept; the base class would turn them into calls that end here anyway.
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

  QList<Text> texts;
  QList<QRectF> pixmaps;

 private:
  QTransform transform_;
};

PaintRecorder::PaintRecorder(QSize size) : size_(size), engine_(std::make_unique<Engine>()) {}

PaintRecorder::~PaintRecorder() = default;

QPaintEngine* PaintRecorder::paintEngine() const {
  return engine_.get();
}

const QList<PaintRecorder::Text>& PaintRecorder::texts() const {
  return engine_->texts;
}

const QList<QRectF>& PaintRecorder::pixmaps() const {
  return engine_->pixmaps;
}

QList<PaintRecorder::Text> PaintRecorder::lines() const {
  QList<Text> runs = engine_->texts;
  // Stable, so runs that start at the same point stay in painting order.
  std::stable_sort(runs.begin(), runs.end(), [](const Text& a, const Text& b) {
    return a.baseline.y() != b.baseline.y() ? a.baseline.y() < b.baseline.y()
                                            : a.baseline.x() < b.baseline.x();
  });
  QList<Text> out;
  for (const Text& run : runs) {
    // Compared with the line's first run: baselines 20.0 and 20.3 join, 20.6 starts a new line.
    if (!out.isEmpty() && std::abs(out.last().baseline.y() - run.baseline.y()) < 0.5) {
      out.last().text += run.text;
      // Gaps count: a line from 10 whose last run starts at 50 and is 30 wide becomes 70 wide.
      out.last().width = run.baseline.x() + run.width - out.last().baseline.x();
    } else {
      out << run;
    }
  }
  return out;
}

void PaintRecorder::clear() {
  engine_->texts.clear();
  engine_->pixmaps.clear();
}

int PaintRecorder::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    // 25.4 mm per inch at 96 dpi, multiplied first to stay in integers: 480 pixels give 127 mm.
    case PdmWidthMM: return size_.width() * 254 / 960;
    case PdmHeightMM: return size_.height() * 254 / 960;
    case PdmNumColors: return 1 << 24;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
  }
  return 0;
}

}  // namespace qp::test
