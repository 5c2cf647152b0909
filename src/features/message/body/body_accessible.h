#pragma once

// What a screen reader finds in a drawn body: a read-only document with the body's whole text
// (and its selection), and its links as children it can name and open.

class QWidget;

namespace qp {

// Gives the canvas of a BodyInteraction its accessible node (the factory is installed once).
void installBodyAccessible(QWidget* canvas);

}  // namespace qp
