#include "features/message/body/text_selection.h"

#include "platform/ui/selectable_text.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace qp {
namespace {

bool isBlank(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Runs share a line where they overlap by half the smaller height and the second does not start
// left of the first (that is a wrap, or another column).
bool sameLine(const QRectF& previous, const QRectF& run) {
  const qreal overlap = std::min(previous.bottom(), run.bottom()) -
                        std::max(previous.top(), run.top());
  const qreal smaller = std::min(previous.height(), run.height());
  return overlap >= smaller / 2 && run.left() >= previous.left() - 0.5;
}

// Cells or boxes side by side on one line are apart by more than a space.
bool apartOnLine(const TextRun& previous, const TextRun& run) {
  if (isBlank(previous.text) || isBlank(run.text)) return false;
  return run.rect.left() - previous.rect.right() > std::min(previous.rect.height(),
                                                             run.rect.height()) / 2;
}

// A gap of more than a good part of a line between two lines: a paragraph's margin.
bool blockGap(const QRectF& above, const QRectF& below) {
  const qreal gap = below.top() - above.bottom();
  return gap > 0.6 * std::min(above.height(), below.height());
}

}  // namespace

void TextSelection::setRuns(QList<TextRun> runs) {
  runs_ = std::move(runs);
  anchor_ = focus_ = {};
  index();
}

void TextSelection::index() {
  lines_.clear();
  lineOfRun_ = QList<int>(runs_.size(), 0);
  start_ = QList<int>(runs_.size(), 0);
  length_ = QList<int>(runs_.size(), 0);
  text_.clear();
  for (int i = 0; i < runs_.size(); ++i) {
    if (lines_.isEmpty() || !sameLine(runs_[i - 1].rect, runs_[i].rect)) {
      lines_.append({i, i, runs_[i].rect});
    }
    Line& line = lines_.last();
    line.end = i + 1;
    line.box |= runs_[i].rect;
    lineOfRun_[i] = int(lines_.size()) - 1;
  }

  for (int l = 0; l < lines_.size(); ++l) {
    const Line& line = lines_[l];
    if (l > 0) text_ += blockGap(lines_[l - 1].box, line.box) ? u"\n\n" : u"\n";
    // Spaces at either end of a line are not part of its text.
    int first = line.first;
    int last = line.end - 1;
    while (first <= last && isBlank(runs_[first].text)) ++first;
    while (last >= first && isBlank(runs_[last].text)) --last;
    for (int i = line.first; i < line.end; ++i) {
      if (i > first && i <= last && apartOnLine(runs_[i - 1], runs_[i])) text_ += u'\t';
      start_[i] = int(text_.size());
      if (i < first || i > last) continue;
      length_[i] = int(runs_[i].text.size());
      text_ += runs_[i].text;
    }
  }
  // A no-break space is copied as the space it shows.
  text_.replace(QChar::Nbsp, u' ');
  text_.squeeze();  // grown a word at a time, it held up to half as much again
  lines_.squeeze();

  byTop_.resize(lines_.size());
  for (int l = 0; l < lines_.size(); ++l) byTop_[l] = l;
  std::stable_sort(byTop_.begin(), byTop_.end(),
                   [this](int a, int b) { return lines_[a].box.top() < lines_[b].box.top(); });
  reachBelow_.resize(lines_.size());
  reachLine_.resize(lines_.size());
  for (int k = 0; k < byTop_.size(); ++k) {
    const int line = byTop_[k];
    const bool lower = k == 0 || lines_[line].box.bottom() > reachBelow_[k - 1];
    reachBelow_[k] = lower ? lines_[line].box.bottom() : reachBelow_[k - 1];
    reachLine_[k] = lower ? line : reachLine_[k - 1];
  }
}

qreal TextSelection::xOf(int run, int offset) const {
  const TextRun& r = runs_[run];
  if (offset <= 0 || r.text.isEmpty()) return r.rect.left();
  if (offset >= r.text.size()) return r.rect.right();
  const QFontMetricsF metrics(r.font);
  const qreal whole = metrics.horizontalAdvance(r.text);
  // The layout may have spaced the run out (justified text, letter spacing): follow its box.
  const qreal scale = whole > 0 ? r.rect.width() / whole : 1;
  return r.rect.left() + metrics.horizontalAdvance(r.text.left(offset)) * scale;
}

TextPosition TextSelection::placeInLine(const Line& line, qreal x) const {
  if (x <= runs_[line.first].rect.left()) return {line.first, 0};
  const int last = line.end - 1;
  if (x >= runs_[last].rect.right()) return {last, int(runs_[last].text.size())};
  // Runs of a line go left to right: the first that ends right of x.
  const auto begin = runs_.begin() + line.first;
  const auto it = std::lower_bound(begin, runs_.begin() + line.end, x,
                                   [](const TextRun& r, qreal at) { return r.rect.right() < at; });
  const int run = int(it - runs_.begin());
  const QString& text = runs_[run].text;
  // The character boundary nearest to x, never inside a surrogate pair or a cluster.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int best = 0;
  qreal bestDistance = std::abs(x - runs_[run].rect.left());
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
    const qreal distance = std::abs(x - xOf(run, int(at)));
    if (distance >= bestDistance) break;
    best = int(at);
    bestDistance = distance;
  }
  return {run, best};
}

TextPosition TextSelection::positionAt(QPointF at) const {
  if (lines_.isEmpty()) return {};
  // The last line (by top) that begins above the point, then back over those that reach it.
  const auto after = std::upper_bound(byTop_.begin(), byTop_.end(), at.y(), [this](qreal y, int l) {
    return y < lines_[l].box.top();
  });
  const int k = int(after - byTop_.begin()) - 1;
  int best = -1;
  qreal bestDistance = 0;
  for (int i = k; i >= 0 && reachBelow_[i] >= at.y(); --i) {
    const QRectF& box = lines_[byTop_[i]].box;
    if (box.bottom() < at.y()) continue;
    const qreal distance = at.x() < box.left()    ? box.left() - at.x()
                           : at.x() > box.right() ? at.x() - box.right()
                                                  : 0;
    // Of equal ones the first in document order.
    if (best < 0 || distance < bestDistance ||
        (distance == bestDistance && byTop_[i] < best)) {
      best = byTop_[i];
      bestDistance = distance;
    }
  }
  if (best < 0) {
    // In a gap, or above or below the text: the nearer of the lines around it.
    const int above = k >= 0 ? reachLine_[k] : -1;
    const int below = k + 1 < byTop_.size() ? byTop_[k + 1] : -1;
    // Past all the text: a drag out of the body reaches its start or its end.
    if (above < 0) return {0, 0};
    if (below < 0) return {int(runs_.size()) - 1, int(runs_.last().text.size())};
    best = at.y() - lines_[above].box.bottom() < lines_[below].box.top() - at.y() ? above
                                                                                      : below;
  }
  return placeInLine(lines_[best], at.x());
}

int TextSelection::runAt(QPointF at) const {
  if (runs_.isEmpty()) return -1;
  const TextPosition near = positionAt(at);
  // The nearest place lies in or at the edge of the run under the point, if there is one.
  for (int run : {near.run, near.run + 1}) {
    if (run < runs_.size() && runs_[run].rect.contains(at)) return run;
  }
  return -1;
}

void TextSelection::press(QPointF at) { anchor_ = focus_ = positionAt(at); }

void TextSelection::dragTo(QPointF at) {
  if (!runs_.isEmpty()) focus_ = positionAt(at);
}

void TextSelection::selectWordAt(QPointF at) {
  if (runs_.isEmpty()) return;
  const TextPosition near = positionAt(at);
  int run = near.run;
  const int hit = runAt(at);
  if (hit >= 0) run = hit;
  const QString& text = runs_[run].text;
  // The character under the point, not the boundary nearest it.
  int character = 0;
  while (character + 1 < text.size() && xOf(run, character + 1) <= at.x()) ++character;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(character + 1);
  qsizetype start = finder.toPreviousBoundary();
  finder.setPosition(character);
  qsizetype end = finder.toNextBoundary();
  if (start < 0) start = 0;
  if (end < 0) end = text.size();
  // An e-mail address is one word to a reader, dots and "@" included.
  if (const auto address = ui::mailAddressAt(text, character)) std::tie(start, end) = *address;
  anchor_ = {run, int(start)};
  focus_ = {run, int(end)};
}

void TextSelection::selectParagraphAt(QPointF at) {
  if (runs_.isEmpty()) return;
  const TextPosition near = positionAt(at);
  const int hit = runAt(at);
  const int line = lineOf(hit >= 0 ? hit : near.run);
  // The lines up to a gap that the copied text shows as a blank line.
  int first = line;
  int last = line;
  while (first > 0 && !blockGap(lines_[first - 1].box, lines_[first].box)) --first;
  while (last + 1 < lines_.size() && !blockGap(lines_[last].box, lines_[last + 1].box)) ++last;
  anchor_ = {lines_[first].first, 0};
  focus_ = {lines_[last].end - 1, int(runs_[lines_[last].end - 1].text.size())};
}

void TextSelection::selectAll() {
  if (runs_.isEmpty()) return;
  anchor_ = {0, 0};
  focus_ = {int(runs_.size()) - 1, int(runs_.last().text.size())};
}

void TextSelection::clear() { anchor_ = focus_ = {}; }

int TextSelection::offsetOf(TextPosition position) const {
  if (runs_.isEmpty()) return 0;
  const int run = std::clamp(position.run, 0, int(runs_.size()) - 1);
  return start_[run] + std::clamp(position.offset, 0, length_[run]);
}

TextPosition TextSelection::positionOf(int offset) const {
  if (runs_.isEmpty()) return {};
  const auto it = std::upper_bound(start_.begin(), start_.end(), offset);
  const int run = std::max(0, int(it - start_.begin()) - 1);
  return {run, std::clamp(offset - start_[run], 0, length_[run])};
}

std::pair<int, int> TextSelection::selectedOffsets() const {
  const auto [from, to] = std::minmax(anchor_, focus_);
  return {offsetOf(from), offsetOf(to)};
}

void TextSelection::selectOffsets(int start, int end) {
  anchor_ = positionOf(std::min(start, end));
  focus_ = positionOf(std::max(start, end));
}

QString TextSelection::selectedText() const {
  const auto [from, to] = selectedOffsets();
  return text_.mid(from, to - from);
}

QRectF TextSelection::characterRect(int offset) const {
  if (offset < 0 || offset >= text_.size()) return {};
  const TextPosition at = positionOf(offset);
  if (offsetOf(at) != offset || at.offset >= length_[at.run]) return {};  // between runs
  const QRectF& box = runs_[at.run].rect;
  const qreal left = xOf(at.run, at.offset);
  return QRectF(left, box.top(), xOf(at.run, at.offset + 1) - left, box.height());
}

int TextSelection::lineOf(int run) const { return lineOfRun_[run]; }

QList<QRectF> TextSelection::highlightRects(const QRectF& visible) const {
  QList<QRectF> rects;
  if (!hasSelection()) return rects;
  const auto [from, to] = std::minmax(anchor_, focus_);
  for (int l = lineOf(from.run); l <= lineOf(to.run); ++l) {
    const Line& line = lines_[l];
    if (!visible.isEmpty() && !line.box.intersects(visible)) continue;
    const int first = std::max(line.first, from.run);
    const int last = std::min(line.end - 1, to.run);
    for (int run = first; run <= last; ++run) {
      const int begin = run == from.run ? from.offset : 0;
      const int end = run == to.run ? to.offset : int(runs_[run].text.size());
      if (end <= begin) continue;
      const qreal left = xOf(run, begin);
      const QRectF part(left, line.box.top(), xOf(run, end) - left, line.box.height());
      // Runs that touch make one box: no seams between the words of a line.
      if (!rects.isEmpty() && rects.last().top() == part.top() &&
          std::abs(rects.last().right() - part.left()) < 1) {
        rects.last().setRight(part.right());
      } else {
        rects.append(part);
      }
    }
  }
  return rects;
}

}  // namespace qp
