#pragma once

// A prepared mail laid out by litehtml at one width and drawn with a QPainter. Only values go
// in and no widget is touched, so a layout may be made and laid out on any thread (used by one
// thread at a time); litehtml's headers stay in the .cpp files.
//
//   HtmlLayout layout(prepared.html, look, slots);
//   layout.render(640);
//   QPainter p(&image);
//   layout.draw(p, QRectF(QPointF(), layout.size()), paintSlot);

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace qp {

// One laid-out word or space a reader is shown, in document coordinates; the runs of a layout
// are in document order. A word its box cuts holds only the part that shows, in the rectangle
// that shows; a held-back image whose placeholder draws its alt is a run of that alt. `link`
// is the index into PreparedHtml::links of the link it lies in, or -1.
struct TextRun {
  QString text;
  QRectF rect;
  QFont font;
  int link = -1;
};

// A text as it was drawn, with the colour it was drawn in and the colour painted under its
// centre, in the coordinates of whoever drew it.
struct DrawnText {
  QString text;
  QRectF rect;
  QColor color;
  QColor background;
};

// The room an image slot ("qp-img:N") takes in the layout.
struct SlotBox {
  enum class Kind {
    nothing,    // no room at all (a tracking pixel)
    inlineBox,  // `size`, in the line, centred on it
    box,        // a block as wide as `size` at most, never wider than the box it stands in
    picture,    // `size`, scaled down to fit its box, or sized by the mail's own style rules
  };
  Kind kind = Kind::nothing;
  QSizeF size;
  bool fullWidth = false;  // box: as wide as the box it stands in
  bool drawsAlt = true;    // box: its placeholder shows the image's alt (not while it loads)
};

// What the layout draws with: the default text and the colours links may take.
struct LayoutLook {
  QFont font;
  QColor text = Qt::black;
  // What the body is drawn on, under every element that paints no background of its own.
  QColor page = Qt::white;
  // Links take the first where it reads; where none does, the sender's own colour if that
  // reads, else whichever of these reads best.
  QList<QColor> linkColors;
};

// Paints slot `index` into `rect` (document coordinates); called while the layout draws.
using SlotPainter = std::function<void(QPainter& painter, int index, const QRectF& rect)>;

class HtmlLayout {
 public:
  // Parses `html` (the pre-pass's output) with our style sheet and the mail's own rules.
  HtmlLayout(const QString& html, const LayoutLook& look, QList<SlotBox> slots);
  // How many layouts were made so far, for tests that count the engine's work.
  static int made();
  // How many laid-out items and link parts linkRects and linkSpots looked at so far, for tests
  // that count their work.
  static qint64 linkItemsLookedAt();
  // How many layouts were freed on the application's main thread so far, for tests that check
  // a large one is let go elsewhere.
  static int freedOnWindowThread();
  ~HtmlLayout();
  HtmlLayout(const HtmlLayout&) = delete;
  HtmlLayout& operator=(const HtmlLayout&) = delete;

  // New room for the slots; takes effect at the next render.
  void setSlots(QList<SlotBox> slots);
  const QList<SlotBox>& slots() const;
  // Lays the document out for `width` px; an element of a fixed width may make it wider.
  void render(int width);
  // Keeps what the layout draws and answers, and lets the engine's document go: a long body's
  // tree takes many times the memory of its drawing. Later renders do nothing (a new width or
  // new slots take a new layout); everything else answers as before.
  void freeze();
  int renderedWidth() const;
  // The laid-out document: as wide as its widest element, as high as all of it.
  QSize size() const;

  // Draws the part of the document inside `clip` (document coordinates) at the painter's
  // origin; `record`, when given, gets every text drawn.
  void draw(QPainter& painter, const QRectF& clip, const SlotPainter& paintSlot,
            QList<DrawnText>* record = nullptr) const;

  // What a reader is shown: the runs judged visible on the laid-out boxes and the engine's
  // computed styles (not clipped away or pushed out of the document, not covered, type of
  // kSmallestType px or more, a colour that stands out from what lies under it, opacity), the
  // same for drawing, the link texts, the selection and the screen reader.
  const QList<TextRun>& textRuns() const;
  // The rectangles of a link's shown words and images, in document order.
  QList<QRectF> linkRects(int link) const;
  // The link a click at a document point goes to: the topmost drawn there, shown or not, or -1.
  int linkAt(QPointF point) const;
  // Where each link takes clicks, shown or not: the middles a keyboard's press stands for.
  QList<QPointF> linkSpots(int link) const;
  // What a reader is shown of a link, in reading order (lines top to bottom, each left to
  // right): its shown words, with the alts of its images a reader sees when `withAlts`.
  QString shownLinkText(int link, bool withAlts = true) const;
  // The link's shown text as drawn, piece after piece with nothing put between them: a box
  // that breaks the line between two halves of an address does not part them for the check.
  QString drawnLinkText(int link) const;
  // What a reader sees drawn at a point: the link shown there and its text, or the word of
  // plain text there (link -1); an empty text when nothing shown is drawn there.
  struct ShownAt {
    int link = -1;
    QString text;
  };
  ShownAt shownAt(QPointF point) const;

  // Type smaller than this, in px, is not read.
  static constexpr int kSmallestType = 3;
  // Text within this contrast of what lies under it is not told from it.
  static constexpr double kIndistinct = 1.1;
  // The rectangle of each slot, by index (empty for a slot not laid out).
  QList<QRectF> slotRects() const;
  // Where the in-page target of that name begins, if the document has one.
  std::optional<QPointF> anchorPosition(const QString& name) const;

  // Every source the engine asked the container for (images, style sheets), in order, for
  // tests that prove nothing but our own slots was ever asked for.
  QStringList requested() const;

 private:
  struct State;
  std::unique_ptr<State> d_;
};

// Runs `job` on a thread whose stack is deep enough for litehtml's recursion (a Windows
// thread's default megabyte is not), in a pool of its own that the application owns.
void runOnLayoutThread(std::function<void()> job);

// Drops the jobs that wait for a layout thread and waits for those running (each bounded by
// the pre-pass's budgets). Called when the application is about to quit; later jobs are
// dropped too, and `layoutThreadsStopped` tells a job under way to end at its next step.
void stopLayoutThreads();
bool layoutThreadsStopped();

// Hands the memory freed so far back to the system. The allocator keeps what a layout and its
// parse freed (tens of MB for a long newsletter, which is parsed twice when its width changes)
// in its pools, resident long after; called when a body drops a layout for another.
void releaseFreedMemory();

}  // namespace qp
