#pragma once

#include <optional>

namespace qp {

// A body that tells where in its text the reader is, in a form that a new layout keeps: the
// message view holds the line at the top of its view in place when the body is laid out anew.
class ReadingPlaces {
 public:
  virtual ~ReadingPlaces() = default;
  // The place of the text at `y` (this body's coordinates), or of the first text below it.
  virtual int readingPlaceAt(int y) const = 0;
  // Where the line of that place begins now, in this body's coordinates; none when it is gone.
  virtual std::optional<int> readingPlaceTop(int place) const = 0;
};

}  // namespace qp
