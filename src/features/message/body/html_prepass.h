#pragma once

// Turns a mail's HTML into the inert HTML the body's engine lays out: one parse (gumbo) that
// both the view and the link check read, so what is shown and what is checked cannot differ.
// Its <style> rules and inline styles are read and written again without anything that
// fetches, every length clamped, and what the engine does not read of old HTML (centring,
// cell padding, bgcolor, valign, gradients) written as the CSS it does.
// Pure and free of Qt objects beyond values, so it may run anywhere.
//
//   auto prepared = qp::prepareHtml(detail.bodyHtml);
//   if (!prepared.usable) showPlainText();

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace qp {

// An image slot of the prepared HTML ("qp-img:<index>"): the only images the view draws.
struct HtmlImage {
  enum class Kind { blocked, remote };
  Kind kind = Kind::blocked;
  std::optional<double> width, height;  // the declared size, plain decimal numbers only
  QString alt;
  QString source;  // remote: the http(s) address as written; blocked: empty (never read)
};

// A link of the prepared HTML ("qp-link:<index>"): its address as written and the text a reader
// sees of it, once with the alts of the images a reader sees and once with no alt at all (an
// image sized where the pre-pass does not look may be a pixel).
struct HtmlLink {
  QString address;
  QString text;
  QString textWithoutAlts;
};

struct PreparedHtml {
  bool usable = false;  // false: too large or too deep; show the text body instead
  QString html;  // its kept <style> rules first, in one <style> element
  QList<HtmlLink> links;
  QList<HtmlImage> images;
  QStringList anchors;  // names of in-page targets
  // The colour the mail's own page (its <body> or <html>) sets, drawn behind it; none when it
  // looks like the page the body was prepared for.
  std::optional<QColor> page;
  // What the engine is estimated to take: the steps of matching the sheet, of laying out its
  // boxes, floats and tables, and the bytes of its tree.
  double layoutWork = 0;
  double layoutBytes = 0;
};

// The largest HTML body shown formatted; above it, its text.
inline constexpr qsizetype kMaxHtmlChars = 2 * 1024 * 1024;
// Above this, a body is prepared and laid out off the window's thread: one of them takes longer
// than a frame.
inline constexpr qsizetype kPreparedAsideAbove = 256 * 1024;

// A body whose layout is estimated to take more steps than this (a step is about 15 ns of the
// engine's work: this is about 120 ms) is laid out off the window's thread, however short it
// is.
inline constexpr double kLaidOutAsideAbove = 8'000'000;

// What the engine's tree takes for an element and for a word or run of blanks (a box each),
// measured by the allocator with room to spare.
inline constexpr double kLayoutBytesPerElement = 4096;
inline constexpr double kLayoutBytesPerWord = 1536;

struct HtmlLimits {
  qsizetype maxInputChars = kMaxHtmlChars;
  // The engine matches every rule against every element: a framework's sheet has a few
  // hundred.
  qsizetype maxStyleRules = 3000;
  int maxTagDepth = 2000;  // above this, no parse at all
  int maxElementDepth = 200;  // deeper elements are flattened into their ancestor
  // Deeper tables become blocks: each level lays out what it holds two to four times over, and
  // real templates nest nine deep.
  int maxTableDepth = 9;
  // Every length kept is clamped; together they may add this much height at most (beyond it
  // the body is written again without its own lengths), so no layout runs past what a scroll
  // bar and the painter's coordinates can hold. A rule's lengths count once.
  double lengthBudget = 1'000'000;
  // A table lays its cells' content out two to three times per layout of the table, and a
  // table of no width of its own is laid out again at its content's width: text and elements,
  // each weighed by how often the tables around it lay it out, may come to this much, at most
  // about 3 s of layout on a layout thread (the 2 MiB newsletter comes to a half of it).
  // Beyond it, the deepest tables become blocks until it fits.
  double tableWorkBudget = 25'000'000;
  // Lists nested deeper become blocks: the engine's own rules for nested lists ("ol ul ul ul")
  // are matched by trying every way up the ancestors, and mail nests lists three deep.
  int maxListDepth = 10;
  // The engine tries every selector of the sheet on every element, and a chain of combinators on
  // every way up the ancestors or along the siblings: the steps that matching is estimated to
  // take, from the document's own depth, siblings and names, may come to this much. Rules are
  // kept in order while they fit; a rule that does not is left out.
  double matchWorkBudget = 40'000'000;
  // What laying the body out is estimated to take, in the steps above (its elements and words,
  // each float against the others, its tables; about 5 s) and the memory the engine's tree of
  // it takes: beyond either, the body is shown as its text.
  double layoutWorkBudget = 300'000'000;
  double layoutBytesBudget = 512.0 * 1024 * 1024;
};

// `page` is what the body is drawn on: a mail's own page of about that colour is not drawn
// again. What is hidden is judged on the laid-out body (HtmlLayout), not here; links keep the
// sender's colours: the engine's style hook decides what a link is drawn in.
PreparedHtml prepareHtml(const QString& html, const HtmlLimits& limits = {},
                         const QColor& page = QColor(Qt::white));

// The contrast a link needs against what it is drawn on (that of normal text).
inline constexpr double kLinkContrast = 4.5;

// The contrast of `top` laid over the opaque `under`, from 1 to 21.
double textContrast(const QColor& top, const QColor& under);

// Whether `html` is small and shallow enough to be prepared at all: the checks prepareHtml
// makes before it parses, cheap enough for the window's thread.
bool withinHtmlLimits(const QString& html, const HtmlLimits& limits = {});

// A declared image dimension: a plain decimal number ("40", "0.5"), else none (units,
// percentages, exponents); at most kMaxLength.
std::optional<double> declaredDimension(const QString& value);

// The deepest stack of open elements the HTML parser can build from `html`, counted without
// parsing (it stops counting past `stopAt`). An end tag counts only where it closes an open
// element, as the parser reads it.
int openElementDepth(const QString& html, int stopAt);

// A CSS or HTML colour as Qt draws it (names, #rgb, #rrggbb, rgb(), rgba(), hsl(), hsla()).
std::optional<QColor> cssColor(const QString& value);

// An image of 2 px or less either way: nothing of it is seen.
inline bool isTrackingPixel(std::optional<double> width, std::optional<double> height) {
  return (width && *width <= 2) || (height && *height <= 2);
}
// A held-back image narrower than this shows a box with an icon in the line, without its alt.
inline constexpr double kInlinePlaceholderBelow = 64;

// The largest box or image length kept, in px.
inline constexpr double kMaxLength = 2000;

inline constexpr auto kLinkScheme = "qp-link";
inline constexpr auto kImageScheme = "qp-img";
// A style's opacity, as the prepared HTML writes it: the engine cascades it and the body judges
// what shows by it.
inline constexpr auto kOpacityProperty = "--qp-opacity";

}  // namespace qp
