#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace qp {

// Paints the logo: a dark rounded tile holding an envelope that glows from inside, with bright
// cracks along its flap, glowing specks and three sparks. What it paints depends only on size.
class QuillpostMarkPainter {
 public:
  enum class Taper { middle, end, start };

  // Paints into the square (0, 0, size, size) of the painter's current coordinates.
  void paint(QPainter& painter, qreal size, qreal devicePixelRatio = 1.0) const;
  QImage render(int size, qreal devicePixelRatio = 1.0) const;

  // Width factor of segment i of n along a crack.
  static double taperFactor(Taper taper, int segment, int segments);
  bool shouldRepaint(const QuillpostMarkPainter&) const { return false; }
};

// The logo as a widget of `size` by `size`, announced as an image labelled "Quillpost".
class QuillpostMark final : public QWidget {
  Q_OBJECT
 public:
  explicit QuillpostMark(int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  QImage cache_;
};

}  // namespace qp
