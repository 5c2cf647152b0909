#pragma once

// What a screen reader finds in a mail body: a read-only document named for what it is, with the
// body's whole text (and its selection), and its links as children that it can name, follow to
// their address and open.

#include <QRect>
#include <QString>
#include <utility>

class QWidget;

namespace qp {

// What a body tells its document node, in offsets of its whole text and in the coordinates of
// the widget that draws it.
class AccessibleBodyText {
 public:
  virtual ~AccessibleBodyText() = default;
  virtual QString bodyText() const = 0;
  virtual std::pair<int, int> bodySelection() const = 0;  // start == end: none
  virtual void selectBodyText(int start, int end) = 0;
  virtual QRect bodyCharacterRect(int offset) const = 0;
  virtual int bodyOffsetAt(QPoint point) const = 0;
  virtual void revealBodyOffset(int offset) = 0;
  // Its links in document order; a new generation when they are made again.
  virtual int bodyLinkCount() const = 0;
  virtual QString bodyLinkText(int position) const = 0;
  virtual QString bodyLinkAddress(int position) const = 0;
  virtual QRect bodyLinkRect(int position) const = 0;
  virtual std::pair<int, int> bodyLinkRange(int position) const = 0;  // in the text
  virtual int bodyFocusedLink() const = 0;                              // -1: none
  virtual void activateBodyLink(int position) = 0;
  virtual int bodyGeneration() const = 0;
};

// The name a body's document is read with.
inline constexpr QStringView kBodyDocumentName = u"Message text";

// Gives a body's widget its document node (the factory is installed once). The node reads the
// widget's BodyInteraction, else the widget itself as an AccessibleBodyText.
void installBodyAccessible(QWidget* canvas);

}  // namespace qp
