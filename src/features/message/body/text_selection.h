#pragma once

// The selectable text of a laid-out body: runs in document order, gathered into lines, with a
// selection from an anchor to a focus that the mouse and the keyboard move. Pure: the widget
// feeds it points in document coordinates and paints what it answers.
//
//   TextSelection selection;
//   selection.setRuns(layout.runs());
//   selection.press(event->position());  // then dragTo on each move
//   painter.fillRect(..., selection.highlightRects(visible));

#include "features/message/body/html_layout.h"  // TextRun

#include <QList>
#include <QRectF>
#include <QString>

namespace qp {

// A place between two characters: before character `offset` of run `run`.
struct TextPosition {
  int run = 0;
  int offset = 0;
  auto operator<=>(const TextPosition&) const = default;
};

class TextSelection {
 public:
  void setRuns(QList<TextRun> runs);
  const QList<TextRun>& runs() const { return runs_; }

  void press(QPointF at);
  void dragTo(QPointF at);
  void selectWordAt(QPointF at);
  // The paragraph: the lines around the point up to a blank line's gap, as a triple click.
  void selectParagraphAt(QPointF at);
  void selectAll();
  void clear();
  // Offsets in text(), as a screen reader sets them.
  void selectOffsets(int start, int end);

  bool hasSelection() const { return anchor_ != focus_; }
  QString selectedText() const;
  // The selection's start and end in text().
  std::pair<int, int> selectedOffsets() const;
  // Merged along each line, only those that meet `visible` (an empty one: all).
  QList<QRectF> highlightRects(const QRectF& visible = {}) const;

  // The whole text as it is copied: spaces kept, a line break between lines and a blank line
  // between blocks set apart by a gap.
  const QString& text() const { return text_; }
  // The run whose box holds the point, or -1.
  int runAt(QPointF at) const;
  // The nearest place to the point: what a press there starts from.
  TextPosition positionAt(QPointF at) const;
  int offsetOf(TextPosition position) const;
  TextPosition positionOf(int offset) const;
  // Where character `offset` of text() is drawn (empty for a line break).
  QRectF characterRect(int offset) const;

 private:
  struct Line {
    int first = 0;  // runs [first, end)
    int end = 0;
    QRectF box;
  };
  void index();
  int lineOf(int run) const;
  // The x of the place before character `offset` of a run.
  qreal xOf(int run, int offset) const;
  TextPosition placeInLine(const Line& line, qreal x) const;

  QList<TextRun> runs_;
  QList<Line> lines_;
  QList<int> lineOfRun_;
  QList<int> byTop_;         // lines sorted by their top
  QList<qreal> reachBelow_;  // along byTop_: the lowest bottom so far
  QList<int> reachLine_;     // and the line that has it
  QList<int> start_;         // each run's offset in text_
  QList<int> length_;        // how much of each run text_ holds (nothing for a space at an edge)
  QString text_;
  TextPosition anchor_;
  TextPosition focus_;
};

}  // namespace qp
