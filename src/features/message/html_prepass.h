#pragma once

// Turns a mail's HTML into the small, inert subset the body view shows: one parse (gumbo) that
// both the view and the link check read, so what is shown and what is checked cannot differ.
// Pure and free of Qt objects beyond values, so it may run anywhere.
//
//   auto prepared = qp::prepareHtml(detail.bodyHtml, u"#3A5F94"_s);
//   if (!prepared.usable) showPlainText();

#include <QList>
#include <QString>
#include <optional>

namespace qp {

// An image slot of the prepared HTML ("qp-img:<index>"): the only images the view draws.
struct HtmlImage {
  enum class Kind { blocked, remote };
  Kind kind = Kind::blocked;
  std::optional<int> width, height;  // the declared size, plain numbers only
  QString alt;
  QString source;  // remote: the http(s) address as written; blocked: empty (never read)
};

// A link of the prepared HTML ("qp-link:<index>"): its address as written and the text a reader
// sees of it.
struct HtmlLink {
  QString address;
  QString text;
};

struct PreparedHtml {
  bool usable = false;  // false: too large or too deep; show the text body instead
  QString html;
  QList<HtmlLink> links;
  QList<HtmlImage> images;
  QStringList anchors;  // names of in-page targets
};

struct HtmlLimits {
  qsizetype maxInputChars = 256 * 1024;
  int maxTagDepth = 2000;  // above this, no parse at all
  int maxElementDepth = 200;  // deeper elements are flattened into their ancestor
  int maxTableDepth = 8;
};

PreparedHtml prepareHtml(const QString& html, const QString& linkColor, const HtmlLimits& limits = {});

// A declared image dimension: a plain decimal number, else none (units and percentages too).
std::optional<int> declaredDimension(const QString& value);

inline constexpr auto kLinkScheme = "qp-link";
inline constexpr auto kImageScheme = "qp-img";

}  // namespace qp
