#include "features/message/body/html_prepass.h"

#include "features/message/body/html_css.h"

#include "features/message/link_safety.h"

#include <QRegularExpression>
#include <QUrl>
#include <gumbo.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qp {
namespace {

using namespace Qt::Literals::StringLiterals;

bool isVoidTag(QStringView name) {
  static const QStringList kVoid = {u"area"_s,  u"base"_s,  u"br"_s,    u"col"_s,
                                    u"embed"_s, u"hr"_s,    u"img"_s,   u"input"_s,
                                    u"link"_s,  u"meta"_s,  u"param"_s, u"source"_s,
                                    u"track"_s, u"wbr"_s,   u"keygen"_s};
  for (const auto& tag : kVoid) {
    if (name.compare(tag, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool isTagNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u':'; }

// Elements whose content the parser reads as text up to their own end tag.
bool isRawText(QStringView name) {
  for (const auto* tag : {"script", "style", "title", "textarea", "xmp", "iframe", "noembed",
                          "noframes"}) {
    if (name.compare(QLatin1StringView(tag), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Formatting elements: their end tag may leave the elements opened after them open.
bool isFormatting(QStringView name) {
  for (const auto* tag : {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                          "strike", "strong", "tt", "u"}) {
    if (name.compare(QLatin1StringView(tag), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Elements that end the scope an end tag looks in: an end tag for an element below one of
// them is ignored by the parser.
bool isScopeBoundary(QStringView name) {
  for (const auto* tag : {"applet", "caption", "html", "table", "td", "th", "marquee", "object",
                          "template"}) {
    if (name.compare(QLatin1StringView(tag), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Start tags that close an open <p> in button scope: a paragraph left open ends where the next
// block begins. (In quirks mode a table does not, so it is not among them.)
bool closesParagraph(QStringView name) {
  for (const auto* tag : {"address", "article", "aside", "blockquote", "center", "details",
                          "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                          "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                          "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                          "listing", "form", "hr", "li", "dd", "dt"}) {
    if (name.compare(QLatin1StringView(tag), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The special elements that stop the search for an open <li>, <dd> or <dt> to close (all but
// address, div and p), as far as they matter here.
bool stopsItemSearch(QStringView name) {
  for (const auto* tag : {"applet", "blockquote", "body", "caption", "center", "dd", "details",
                          "dir", "dl", "dt", "fieldset", "figure", "footer", "form", "h1", "h2",
                          "h3", "h4", "h5", "h6", "header", "html", "li", "main", "marquee",
                          "menu", "nav", "object", "ol", "pre", "section", "table", "tbody",
                          "td", "template", "tfoot", "th", "thead", "tr", "ul", "aside",
                          "article", "button", "select", "svg", "math"}) {
    if (name.compare(QLatin1StringView(tag), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The end of a start tag that begins at `from` (just past its name): the ">" outside quoted
// attribute values, as the tokenizer finds it, or -1.
qsizetype startTagEnd(const QString& html, qsizetype from) {
  const qsizetype n = html.size();
  qsizetype i = from;
  while (i < n) {
    const QChar c = html[i];
    if (c == u'>') return i;
    if (c.isSpace() || c == u'/') {
      ++i;
      continue;
    }
    // An attribute name, then perhaps "=" and a value.
    ++i;
    while (i < n && !html[i].isSpace() && html[i] != u'/' && html[i] != u'>' && html[i] != u'=')
      ++i;
    while (i < n && html[i].isSpace()) ++i;
    if (i >= n || html[i] != u'=') continue;
    ++i;
    while (i < n && html[i].isSpace()) ++i;
    if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
      const qsizetype close = html.indexOf(html[i], i + 1);
      if (close < 0) return -1;
      i = close + 1;
    } else {
      while (i < n && !html[i].isSpace() && html[i] != u'>') ++i;
    }
  }
  return -1;
}

}  // namespace

// gumbo's scope checks grow with the depth of open elements squared, so a hostile body is
// turned away before it reaches them. The count follows the tokenizer (quoted values, comments,
// raw text) and the tree builder closely enough never to count less than it builds: an end
// tag with no open element of its name, or one behind a table or cell, closes nothing; the
// end of a formatting element closes only itself; "/>" closes only void and foreign elements.
// A paragraph or list item left open is closed by the next block or item, as the parser closes
// it, unless a formatting element stands open inside it (the parser opens that again after).
int openElementDepth(const QString& html, int stopAt) {
  QHash<QString, int> ids;
  std::vector<int> stack;  // open elements by name id
  std::vector<int> open;   // per name id: how many are open
  std::vector<char> boundary, formatting, stopper;
  int foreign = 0;         // open svg or math elements
  int deepest = 0;
  const auto idOf = [&](QStringView name) {
    const QString key = name.toString().toLower();
    auto it = ids.constFind(key);
    if (it != ids.constEnd()) return it.value();
    const int id = int(ids.size());
    ids.insert(key, id);
    open.push_back(0);
    boundary.push_back(isScopeBoundary(key) ? 1 : 0);
    formatting.push_back(isFormatting(key) ? 1 : 0);
    stopper.push_back(stopsItemSearch(key) ? 1 : 0);
    return id;
  };
  const int svg = idOf(u"svg"), math = idOf(u"math"), button = idOf(u"button");
  const int paragraph = idOf(u"p"), item = idOf(u"li"), term = idOf(u"dt"), detail = idOf(u"dd");
  // Pops the stack down to and without the element at `at`, if only elements the parser closes
  // with it lie above: none formatting. Only the top of the stack is searched, so that a deep
  // stack costs no more per tag.
  constexpr size_t kSearched = 64;
  const auto closeDownTo = [&](size_t at) {
    for (size_t k = at; k < stack.size(); ++k) {
      if (formatting[size_t(stack[k])]) return;
    }
    for (size_t k = at; k < stack.size(); ++k) --open[size_t(stack[k])];
    stack.resize(at);
  };
  // The open <p> in button scope, if any.
  const auto closeParagraph = [&] {
    if (open[size_t(paragraph)] == 0) return;
    for (size_t k = stack.size(); k-- > 0 && stack.size() - k <= kSearched;) {
      const int id = stack[k];
      if (id == paragraph) return closeDownTo(k);
      if (boundary[size_t(id)] || id == button || id == svg || id == math) return;
    }
  };
  // The open item of the kind a new <li> (or <dd>/<dt>) closes, unless a special element
  // stands between.
  const auto closeItem = [&](bool listItem) {
    if (listItem ? open[size_t(item)] == 0 : open[size_t(term)] + open[size_t(detail)] == 0) return;
    for (size_t k = stack.size(); k-- > 0 && stack.size() - k <= kSearched;) {
      const int id = stack[k];
      if (listItem ? id == item : (id == term || id == detail)) return closeDownTo(k);
      if (stopper[size_t(id)]) return;
    }
  };
  const auto closeElement = [&](int id) {
    if (open[id] == 0) return;
    if (formatting[id]) {
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it != id) continue;
        stack.erase(std::next(it).base());
        --open[id];
        break;
      }
    } else {
      // Up to the element, unless a boundary stands in front of it.
      auto it = stack.rbegin();
      for (; it != stack.rend() && *it != id; ++it) {
        if (boundary[*it]) return;
      }
      if (it == stack.rend()) return;
      const auto keep = std::distance(it, stack.rend()) - 1;
      for (auto k = stack.begin() + keep; k != stack.end(); ++k) --open[*k];
      stack.resize(size_t(keep));
    }
    if (id == svg || id == math) foreign = int(open[svg] + open[math]);
  };

  const qsizetype n = html.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (html[i] != u'<' || i + 1 >= n) continue;
    const QChar next = html[i + 1];
    if (next == u'!') {
      // A comment to its "-->", a doctype or CDATA-like markup to its ">".
      const bool comment = QStringView(html).mid(i, 4) == u"<!--";
      const qsizetype close = comment ? html.indexOf(u"-->", i + 4) : html.indexOf(u'>', i);
      if (close < 0) break;
      i = close + (comment ? 2 : 0);
      continue;
    }
    if (next == u'?') {
      const qsizetype close = html.indexOf(u'>', i);
      if (close < 0) break;
      i = close;
      continue;
    }
    const bool end = next == u'/';
    const qsizetype nameStart = i + (end ? 2 : 1);
    if (nameStart >= n || !html[nameStart].isLetter()) {
      if (end) {  // "</" and no name: a bogus comment to the next ">"
        const qsizetype close = html.indexOf(u'>', i);
        if (close < 0) break;
        i = close;
      }
      continue;
    }
    qsizetype nameEnd = nameStart;
    while (nameEnd < n && isTagNameChar(html[nameEnd])) ++nameEnd;
    const QStringView name = QStringView(html).mid(nameStart, nameEnd - nameStart);
    const qsizetype close = startTagEnd(html, nameEnd);
    if (close < 0) break;
    i = close;
    if (end) {
      closeElement(idOf(name));
      continue;
    }
    if (isVoidTag(name)) continue;
    if (foreign > 0 && html[close - 1] == u'/') continue;
    if (name.compare(u"plaintext", Qt::CaseInsensitive) == 0) break;  // the rest is text
    if (foreign == 0) {
      if (name.compare(u"li", Qt::CaseInsensitive) == 0) closeItem(true);
      else if (name.compare(u"dd", Qt::CaseInsensitive) == 0 ||
               name.compare(u"dt", Qt::CaseInsensitive) == 0)
        closeItem(false);
      if (closesParagraph(name)) closeParagraph();
    }
    const int id = idOf(name);
    stack.push_back(id);
    ++open[id];
    if (id == svg || id == math) ++foreign;
    deepest = std::max(deepest, int(stack.size()));
    if (deepest > stopAt) break;
    if (isRawText(name)) {
      // Its text runs to its own end tag; nothing inside opens or closes.
      const QString closing = u"</"_s + name.toString();
      const qsizetype at = html.indexOf(closing, close + 1, Qt::CaseInsensitive);
      if (at < 0) break;
      i = at - 1;
    }
  }
  return deepest;
}

namespace {

enum class Treatment { keep, unwrap, asBlock, drop };

Treatment treatmentOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_B:
    case GUMBO_TAG_BIG: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BR: case GUMBO_TAG_CENTER:
    case GUMBO_TAG_CITE: case GUMBO_TAG_CODE: case GUMBO_TAG_DD: case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_EM: case GUMBO_TAG_FONT: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_HR: case GUMBO_TAG_I: case GUMBO_TAG_INS: case GUMBO_TAG_KBD:
    case GUMBO_TAG_LI: case GUMBO_TAG_NOBR: case GUMBO_TAG_OL: case GUMBO_TAG_P:
    case GUMBO_TAG_PRE: case GUMBO_TAG_Q: case GUMBO_TAG_S: case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN: case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR: case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL:
    case GUMBO_TAG_VAR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_IMG:
      return Treatment::keep;
    case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_DETAILS: case GUMBO_TAG_SUMMARY:
      return Treatment::asBlock;
    // Everything that runs, fetches, submits or draws outside the text: gone with its content.
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED:
    case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_OPTION: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_BASE: case GUMBO_TAG_APPLET:
    case GUMBO_TAG_FRAME: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_CANVAS: case GUMBO_TAG_PARAM:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_MAP: case GUMBO_TAG_AREA: case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_DATALIST: case GUMBO_TAG_OUTPUT: case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_METER: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_OPTGROUP: case GUMBO_TAG_MENUITEM:
      return Treatment::drop;
    default:
      return Treatment::unwrap;
  }
}

bool isTableTag(GumboTag tag) {
  return tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD ||
         tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TD ||
         tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION;
}

bool isCell(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT &&
         (node->v.element.tag == GUMBO_TAG_TD || node->v.element.tag == GUMBO_TAG_TH);
}

QString attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found ? QString::fromUtf8(found->value) : QString();
}

bool hasAttribute(const GumboElement& element, const char* name) {
  return gumbo_get_attribute(&element.attributes, name) != nullptr;
}

using css::Declaration;

QString plainValue(QString value) {
  value = value.toLower();
  value.remove(u"!important"_s);
  return value.trimmed();
}

QStringList classesOf(const GumboElement& element) {
  return attribute(element, "class").split(u' ', Qt::SkipEmptyParts);
}

// An opacity as written ("0", ".5", "40%"), from 0 to 1.
std::optional<double> opacityOf(const QString& value) {
  static const QRegularExpression shape(u"^(\\d+(?:\\.\\d*)?|\\.\\d+)(%?)$"_s);
  const auto match = shape.match(plainValue(value));
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  double opacity = match.captured(1).toDouble(&ok);
  if (!ok || !std::isfinite(opacity)) return std::nullopt;
  if (!match.captured(2).isEmpty()) opacity /= 100;
  return std::clamp(opacity, 0.0, 1.0);
}

// A length as written: a decimal number and its unit ("" for none).
struct Length {
  double number = 0;
  QString unit;
};

std::optional<Length> lengthOf(const QString& token) {
  static const QRegularExpression shape(u"^([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))([a-z%]*)$"_s);
  const auto match = shape.match(token);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const double number = match.captured(1).toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return Length{number, match.captured(2)};
}

// Pixels of a length, relative units taken at the usual 16 px type; none for a unit the
// engine does not know.
std::optional<double> pixelsOf(const Length& length) {
  const QString& unit = length.unit;
  if (unit == u"px" || (unit.isEmpty() && length.number == 0)) return length.number;
  if (unit == u"pt") return length.number * 4 / 3;
  if (unit == u"pc") return length.number * 16;
  if (unit == u"in") return length.number * 96;
  if (unit == u"cm") return length.number * 96 / 2.54;
  if (unit == u"mm") return length.number * 96 / 25.4;
  if (unit == u"em" || unit == u"rem") return length.number * 16;
  if (unit == u"ex") return length.number * 8;
  return std::nullopt;
}

// A length as CSS takes it: at most two decimals, no trailing zeros.
QString number(double value) {
  QString text = QString::number(value, 'f', 2);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

// How far each kind of length may go, in px: a box up to kMaxLength, a border as wide as a
// finger, the spacing of letters and words a few letters' width, type as large as a headline.
enum class LengthKind { box, border, spacing, type, lineHeight, other };

double maxOf(LengthKind kind) {
  switch (kind) {
    case LengthKind::box: return kMaxLength;
    case LengthKind::border: return 100;
    case LengthKind::spacing: return 50;
    case LengthKind::type: case LengthKind::lineHeight: return 200;
    case LengthKind::other: break;
  }
  return 0;
}

LengthKind lengthKindOf(const QString& property) {
  if (property == u"font-size") return LengthKind::type;
  if (property == u"line-height") return LengthKind::lineHeight;
  if (property == u"letter-spacing" || property == u"word-spacing") return LengthKind::spacing;
  if (property.startsWith(u"border") && !property.endsWith(u"-collapse") &&
      !property.endsWith(u"-style") && !property.endsWith(u"-color") &&
      !property.endsWith(u"-radius") && property != u"border-spacing")
    return LengthKind::border;
  static const QStringList kBox = {
      u"margin"_s, u"margin-top"_s, u"margin-bottom"_s, u"margin-left"_s, u"margin-right"_s,
      u"padding"_s, u"padding-top"_s, u"padding-bottom"_s, u"padding-left"_s,
      u"padding-right"_s, u"width"_s, u"height"_s, u"min-width"_s, u"max-width"_s,
      u"min-height"_s, u"max-height"_s, u"text-indent"_s, u"border-spacing"_s,
      u"border-radius"_s, u"border-top-left-radius"_s, u"border-top-right-radius"_s,
      u"border-bottom-left-radius"_s, u"border-bottom-right-radius"_s};
  return kBox.contains(property) ? LengthKind::box : LengthKind::other;
}

// Whether a length adds to the height of the body (a width, radius or spacing does not).
bool addsHeight(const QString& property) {
  return !property.contains(u"width") && property != u"text-indent" &&
         !property.contains(u"spacing") && !property.contains(u"radius") &&
         !property.startsWith(u"max-") && !property.endsWith(u"-left") &&
         !property.endsWith(u"-right");
}

// What the engine reads of an inline style or a rule; everything else (position, floats over
// the text's place, content, behaviours) is left out.
bool isKeptProperty(const QString& property) {
  static const QStringList kProperties = {
      u"color"_s, u"background-color"_s, u"font-family"_s, u"font-size"_s, u"font-weight"_s,
      u"font-style"_s, u"font-variant"_s, u"text-decoration"_s, u"text-align"_s,
      u"vertical-align"_s, u"line-height"_s, u"text-indent"_s, u"white-space"_s,
      u"letter-spacing"_s, u"word-spacing"_s, u"text-transform"_s, u"direction"_s,
      u"margin"_s, u"margin-top"_s, u"margin-bottom"_s, u"margin-left"_s, u"margin-right"_s,
      u"padding"_s, u"padding-top"_s, u"padding-bottom"_s, u"padding-left"_s,
      u"padding-right"_s, u"width"_s, u"height"_s, u"min-width"_s, u"max-width"_s,
      u"min-height"_s, u"max-height"_s, u"border"_s, u"border-top"_s, u"border-right"_s,
      u"border-bottom"_s, u"border-left"_s, u"border-width"_s, u"border-top-width"_s,
      u"border-right-width"_s, u"border-bottom-width"_s, u"border-left-width"_s,
      u"border-style"_s, u"border-top-style"_s, u"border-right-style"_s,
      u"border-bottom-style"_s, u"border-left-style"_s, u"border-color"_s,
      u"border-top-color"_s, u"border-right-color"_s, u"border-bottom-color"_s,
      u"border-left-color"_s, u"border-radius"_s, u"border-top-left-radius"_s,
      u"border-top-right-radius"_s, u"border-bottom-left-radius"_s,
      u"border-bottom-right-radius"_s, u"border-collapse"_s, u"border-spacing"_s,
      u"list-style-type"_s, u"list-style-position"_s, u"display"_s, u"float"_s, u"clear"_s,
      u"overflow"_s, u"table-layout"_s, u"box-sizing"_s, u"visibility"_s,
      u"caption-side"_s, u"empty-cells"_s};
  return kProperties.contains(property);
}

// A checked query as the engine should read it: the body's page is always light, so a test of
// the colour scheme becomes a test the engine knows, true for light and false for dark.
QString onLightPage(QString query) {
  static const QRegularExpression scheme(
      u"\\(\\s*prefers-color-scheme\\s*(?::\\s*([a-z-]*)\\s*)?\\)"_s,
      QRegularExpression::CaseInsensitiveOption);
  qsizetype from = 0;
  QRegularExpressionMatch match;
  while ((match = scheme.match(query, from)).hasMatch()) {
    const QString value = match.captured(1).toLower();
    const bool light = value.isEmpty() || value == u"light";
    const QString known = light ? u"(monochrome: 0)"_s : u"(monochrome: 1)"_s;
    query.replace(match.capturedStart(), match.capturedLength(), known);
    from = match.capturedStart() + known.size();
  }
  return query;
}

}  // namespace

std::optional<QColor> cssColor(const QString& value) {
  const QString v = plainValue(value);
  if (v.isEmpty()) return std::nullopt;
  static const QRegularExpression function(u"^(rgba?|hsla?)\\(([^)]*)\\)$"_s);
  if (const auto match = function.match(v); match.hasMatch()) {
    const QStringList parts =
        match.captured(2).split(QRegularExpression(u"[\\s,/]+"_s), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
    double c[4] = {0, 0, 0, 1};
    for (qsizetype i = 0; i < parts.size(); ++i) {
      QString part = parts[i];
      const bool percent = part.endsWith(u'%');
      if (percent) part.chop(1);
      if (i == 0 && part.endsWith(u"deg")) part.chop(3);
      bool ok = false;
      double x = part.toDouble(&ok);
      if (!ok || !std::isfinite(x)) return std::nullopt;
      if (percent) x = i == 3 ? x / 100 : (match.captured(1).startsWith(u"rgb") ? x * 2.55 : x / 100);
      c[i] = x;
    }
    const double alpha = std::clamp(c[3], 0.0, 1.0);
    if (match.captured(1).startsWith(u"rgb")) {
      return QColor::fromRgbF(float(std::clamp(c[0], 0.0, 255.0) / 255),
                              float(std::clamp(c[1], 0.0, 255.0) / 255),
                              float(std::clamp(c[2], 0.0, 255.0) / 255), float(alpha));
    }
    const double hue = std::fmod(std::fmod(c[0], 360.0) + 360.0, 360.0) / 360.0;
    const double sat = std::clamp(c[1] > 1 ? c[1] / 100 : c[1], 0.0, 1.0);
    const double light = std::clamp(c[2] > 1 ? c[2] / 100 : c[2], 0.0, 1.0);
    return QColor::fromHslF(float(hue), float(sat), float(light), float(alpha));
  }
  const QColor named = QColor::fromString(v);
  if (!named.isValid()) return std::nullopt;
  return named;
}

namespace {

double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// `top` laid over the opaque `under`.
QColor over(const QColor& top, const QColor& under) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                          float(top.greenF() * a + under.greenF() * (1 - a)),
                          float(top.blueF() * a + under.blueF() * (1 - a)));
}

double contrast(const QColor& top, const QColor& under) {
  const double a = luminance(over(top, under)), b = luminance(under);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Tokens end at blanks, commas and slashes outside parentheses: "rgb(1, 2, 3)" is one.
QStringList backgroundTokens(const QString& value) {
  QStringList tokens(QString{});
  int depth = 0;
  for (const QChar c : value) {
    if (c == u'(') ++depth;
    if (c == u')' && depth > 0) --depth;
    if (depth == 0 && (c.isSpace() || c == u',' || c == u'/')) {
      if (!tokens.last().isEmpty()) tokens.append(QString());
      continue;
    }
    tokens.last() += c;
  }
  return tokens;
}

// The first colour of a `linear-gradient(…)`: the engine draws a gradient black, and its first
// colour is what the sender's fallback shows in clients without gradients.
std::optional<QString> gradientColorOf(const QString& token) {
  const QString lower = token.toLower();
  for (const auto* name : {"linear-gradient(", "-webkit-linear-gradient(", "-moz-linear-gradient("}) {
    if (!lower.startsWith(QLatin1StringView(name)) || !lower.endsWith(u')')) continue;
    const qsizetype open = lower.indexOf(u'(');
    for (const QString& part : backgroundTokens(lower.mid(open + 1, lower.size() - open - 2))) {
      if (cssColor(part)) return plainValue(part);
    }
  }
  return std::nullopt;
}

// The colour of a `background` shorthand, in lower case: its colour token, else the first
// colour of its gradient; its images, positions and the rest are never read.
std::optional<QString> backgroundColorOf(const QString& value) {
  if (value.contains(u'\\')) return std::nullopt;  // an escape could spell anything
  const QStringList tokens = backgroundTokens(value);
  for (const QString& token : tokens) {
    if (cssColor(token)) return plainValue(token);  // never a url(), an image or a gradient
  }
  for (const QString& token : tokens) {
    if (const auto color = gradientColorOf(token)) return color;
  }
  return std::nullopt;
}

// A `background` declaration read as the `background-color` it sets, a gradient image as its
// first colour, others as they are.
std::optional<Declaration> colorOfBackground(const Declaration& d) {
  if (d.property == u"background-image") {
    if (d.value.contains(u'\\')) return std::nullopt;
    const auto color = gradientColorOf(d.value.trimmed());
    if (!color) return std::nullopt;
    return Declaration{u"background-color"_s, *color, d.important};
  }
  if (d.property != u"background") return d;
  const auto color = backgroundColorOf(d.value);
  if (!color) return std::nullopt;
  return Declaration{u"background-color"_s, *color, d.important};
}

// The `font` shorthand as the longhands it sets, each written, so the engine and the body's
// own reading take them as any other: "bold 16px/24px Arial" is a weight, a size, a line height
// and a face, and what it leaves out goes back to normal. None for what is no font (a system
// font's keyword, no size or no face), which a browser drops too.
std::optional<QList<Declaration>> fontLonghands(const Declaration& d) {
  // Blank-separated tokens, a quoted face one token; a slash its own.
  QStringList tokens(QString{});
  QChar quote;
  for (const QChar c : d.value.trimmed()) {
    if (!quote.isNull()) {
      tokens.last() += c;
      if (c == quote) quote = {};
      continue;
    }
    if (c == u'"' || c == u'\'') quote = c;
    if (c.isSpace() || c == u'/') {
      if (!tokens.last().isEmpty()) tokens.append(QString());
      if (c == u'/') {
        tokens.last() = u"/"_s;
        tokens.append(QString());
      }
      continue;
    }
    tokens.last() += c;
  }
  tokens.removeAll(QString());
  const auto all = [&](const QString& value) {
    QList<Declaration> out;
    for (const char* property : {"font-style", "font-variant", "font-weight", "font-size",
                                 "line-height", "font-family"})
      out.append({QString::fromLatin1(property), value, d.important});
    return out;
  };
  if (tokens.size() == 1 && tokens[0].toLower() == u"inherit") return all(u"inherit"_s);
  QString style = u"normal"_s, variant = u"normal"_s, weight = u"normal"_s;
  qsizetype i = 0;
  for (; i < tokens.size(); ++i) {
    const QString t = tokens[i].toLower();
    static const QStringList kStretch = {u"ultra-condensed"_s, u"extra-condensed"_s,
                                         u"condensed"_s, u"semi-condensed"_s, u"semi-expanded"_s,
                                         u"expanded"_s, u"extra-expanded"_s, u"ultra-expanded"_s};
    if (t == u"normal" || kStretch.contains(t)) continue;
    if (t == u"italic" || t == u"oblique") style = t;
    else if (t == u"small-caps") variant = t;
    else if (t == u"bold" || t == u"bolder" || t == u"lighter" ||
             (t.size() == 3 && t.endsWith(u"00") && t[0] >= u'1' && t[0] <= u'9'))
      weight = t;
    else
      break;
  }
  if (i >= tokens.size()) return std::nullopt;
  const QString size = tokens[i++];
  const QChar first = size[0];
  static const QStringList kSizes = {u"xx-small"_s, u"x-small"_s, u"small"_s, u"medium"_s,
                                     u"large"_s, u"x-large"_s, u"xx-large"_s, u"larger"_s,
                                     u"smaller"_s};
  if (!first.isDigit() && first != u'.' && !kSizes.contains(size.toLower())) return std::nullopt;
  QString lineHeight = u"normal"_s;
  if (i + 1 < tokens.size() && tokens[i] == u"/") {
    lineHeight = tokens[i + 1];
    i += 2;
  }
  if (i >= tokens.size()) return std::nullopt;  // no face
  const QString family = tokens.mid(i).join(u' ');
  return QList<Declaration>{{u"font-style"_s, style, d.important},
                            {u"font-variant"_s, variant, d.important},
                            {u"font-weight"_s, weight, d.important},
                            {u"font-size"_s, size, d.important},
                            {u"line-height"_s, lineHeight, d.important},
                            {u"font-family"_s, family, d.important}};
}

// Text a reader cannot tell from what it is drawn on: transparent or (nearly) the same colour.
bool indistinct(const QColor& text, const QColor& background) {
  return contrast(text, background) < 1.1;
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

bool isWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

class Serializer {
 public:
  Serializer(const HtmlLimits& limits, const QColor& page, bool ownLengths)
      : limits_(limits), ownLengths_(ownLengths) {
    look_.background = page.isValid() ? page.toRgb() : QColor(Qt::white);
    look_.background.setAlpha(255);
    look_.text = QColor(Qt::black);
  }

  PreparedHtml run(const GumboNode* root) {
    readSheet(root);
    walk(root);
    if (tooDeep_ || overLayoutBudget()) return {};
    result_.usable = true;
    double matching = 0;
    result_.html = writtenSheet(&matching) + out_;
    result_.layoutWork =
        matching + layoutWork() + kStepsPerTableWork * tableWork(limits_.maxTableDepth);
    result_.layoutBytes = layoutBytes();
    return std::move(result_);
  }

  // What the engine is estimated to take to lay the body out, and the bytes of its tree: its
  // elements and words (each a box of its own), and each float placed against those before it.
  // (The tables' own work has its budget and is met by nesting them less deeply.)
  double layoutWork() const {
    return kStepsPerBox * (elements_ + words_) + kStepsPerFloatPair * double(floats_) * floats_;
  }
  double layoutBytes() const {
    return elements_ * kLayoutBytesPerElement + words_ * kLayoutBytesPerWord;
  }
  bool overLayoutBudget() const {
    return layoutWork() > limits_.layoutWorkBudget || layoutBytes() > limits_.layoutBytesBudget;
  }

  // The lengths of the body added more height than the budget allows.
  bool overBudget() const { return height_ > limits_.lengthBudget; }

  // The deepest nesting of tables whose layout stays within its budget. Tables side by side
  // cost the layout no more than their text: one level always stays.
  int tableDepthWithinBudget() const {
    for (int depth = limits_.maxTableDepth; depth > 1; --depth) {
      if (tableWork(depth) <= limits_.tableWorkBudget) return depth;
    }
    return std::min(limits_.maxTableDepth, 1);
  }

  // The work of the tables' layout were they nested `depth` deep at most.
  double tableWork(int depth) const {
    return tableWork_[size_t(std::clamp(depth, 0, limits_.maxTableDepth))];
  }

 private:
  // How text inside an element looks, as far as whether it can be seen.
  struct Look {
    QColor text, background;
    double fontPx = 16;
    double rowCost = 0;  // the padding and spacing of the table's rows
    std::optional<double> cellPadding;  // of the table the cells lie in
    bool centred = false;  // its blocks are centred, as in <center> or a centred cell
    // By <center> or an align: a browser centres the tables in it over their own margins.
    bool alignsBlocks = false;
    bool rightsBlocks = false;  // by an align="right": the tables in it stand at its right
  };

  struct Frame {
    const GumboNode* node;
    unsigned next = 0;
    QString closing;
    bool table = false;
    int link = -1;  // the link whose text this element's text joins
    Look look;
    // Of the element as the engine gets it: the frame of the nearest element written (this one,
    // when written), its depth and names, its children and how many lists it lies in.
    int written = 0;
    int writtenDepth = 0;
    QStringList names;
    QHash<QString, int> childNames;
    int children = 0;
    int lists = 0;
  };

  // How often a name (a tag "t:td", a class ".x", an id "#y") is written: in all, at most on one
  // way up, at most among the children of one element.
  struct NameCount {
    int total = 0;
    int chain = 0;
    int deepestChain = 0;
    int siblings = 0;
  };

  // A rule of the sheet as kept, and the rules that make an element a table part or a float,
  // by a name of their subject ("*" for none).
  struct KeptRule {
    QString media, selector;
    QList<Declaration> declarations;
  };
  struct LayoutRule {
    css::Compound subject;
    bool table = false;  // display: table or inline-table
    bool part = false;   // display: a table's row, cell, group, column or caption
    bool floats = false;
    // width: a length, by a rule that holds wherever its subject's names do (one compound of
    // names, outside @media); or anything else, by any rule
    bool sized = false, unsized = false;
  };
  struct LayoutOf {
    bool table = false, part = false, floats = false, sized = false, unsized = false;
  };

  // The mail's <style> blocks, wherever they stand, read as one sheet of the rules kept; the
  // rules that hide a simple selector, make tables or float are noted for the walk.
  void readSheet(const GumboNode* root) {
    QList<css::Rule> rules;
    std::vector<const GumboNode*> todo{root};
    while (!todo.empty()) {
      const GumboNode* node = todo.back();
      todo.pop_back();
      const GumboVector* children = childrenOf(node);
      if (!children) continue;
      if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_STYLE) {
        QString text;
        for (unsigned i = 0; i < children->length; ++i) {
          const auto* child = static_cast<const GumboNode*>(children->data[i]);
          if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
            text += QString::fromUtf8(child->v.text.text);
        }
        QList<css::Rule> found = css::rulesOf(text, limits_.maxStyleRules - rules.size());
        const QString media = attribute(node->v.element, "media");
        QString outer;
        if (!media.isEmpty()) {
          const auto query = css::safeMedia(media);
          if (!query) continue;
          outer = onLightPage(*query);
        }
        for (css::Rule& rule : found) {
          if (!rule.media.isEmpty()) rule.media = onLightPage(rule.media);
          // Both the element's media and the rule's own must hold: one @media inside the other.
          if (!outer.isEmpty()) {
            rule.media = rule.media.isEmpty() ? outer : outer + u"{@media "_s + rule.media;
          }
        }
        rules += found;
        continue;
      }
      for (unsigned i = children->length; i-- > 0;)
        todo.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    for (const css::Rule& rule : std::as_const(rules)) {
      QList<Declaration> kept = safeStyle(rule.declarations);
      noteLayoutRule(rule.selector, kept, rule.media.isEmpty());
      if (kept.isEmpty()) continue;
      sheet_.append({rule.media, rule.selector, std::move(kept)});
    }
  }

  // The sheet as the engine gets it: its rules in order while the work of matching them fits.
  QString writtenSheet(double* matching) const {
    QString out;
    QString openMedia;
    // A media holds no "{" of its own (checked), only those of the @media nested in it.
    const auto closing = [](const QString& media) {
      return media.isEmpty() ? QString() : QString(media.count(u'{') + 1, u'}');
    };
    double& work = *matching;
    for (const KeptRule& rule : sheet_) {
      double cost = 0;
      for (const QString& selector : rule.selector.split(u',', Qt::SkipEmptyParts))
        cost += matchWork(selector);
      if (work + cost > limits_.matchWorkBudget) continue;
      work += cost;
      if (rule.media != openMedia) {
        out += closing(openMedia);
        if (!rule.media.isEmpty()) out += u"@media "_s + rule.media + u'{';
        openMedia = rule.media;
      }
      out += rule.selector + u'{' + written(rule.declarations) + u'}';
    }
    out += closing(openMedia);
    if (out.isEmpty()) return {};
    return u"<style>"_s + out + u"</style>"_s;
  }

  static bool isTableDisplay(const QString& value) {
    return value.startsWith(u"table") || value == u"inline-table";
  }

  // The names a compound asks for, as the counts know them.
  static QStringList namesOf(const css::Compound& compound) {
    QStringList names;
    if (!compound.tag.isEmpty()) names.append(u"t:"_s + compound.tag);
    for (const QString& c : compound.classes) names.append(u'.' + c);
    if (!compound.id.isEmpty()) names.append(u'#' + compound.id);
    return names;
  }

  // Notes a rule that makes its subject a table part or a float. The root and the body never
  // become table parts (the engine cannot give a table part above them a parent): a rule whose
  // subject may be either loses its table display.
  void noteLayoutRule(const QString& selectorList, QList<Declaration>& kept, bool everywhere) {
    const LayoutOf layout = layoutOf(kept);
    if (!layout.table && !layout.part && !layout.floats && !layout.sized && !layout.unsized) return;
    bool root = false;
    for (const QString& selector : selectorList.split(u',', Qt::SkipEmptyParts)) {
      const auto compounds = css::compoundsOf(selector);
      if (!compounds) continue;
      const css::Compound& subject = compounds->last();
      const QStringList names = namesOf(subject);
      root = root || subject.tag == u"html" || subject.tag == u"body" ||
             (subject.tag.isEmpty() && subject.classes.isEmpty() && subject.id.isEmpty());
      const bool ofNamesAlone = everywhere && compounds->size() == 1 && !names.isEmpty() &&
                                !selector.contains(u':') && !selector.contains(u'[');
      layoutRules_.insert(names.isEmpty() ? u"*"_s : names.first(),
                          {subject, layout.table, layout.part, layout.floats,
                           layout.sized && ofNamesAlone, layout.unsized});
    }
    if (root) {
      kept.removeIf([](const Declaration& d) {
        return d.property == u"display" && isTableDisplay(plainValue(d.value));
      });
    }
  }

  // Whether declarations make a table, a table's part or a float.
  static LayoutOf layoutOf(const QList<Declaration>& declarations) {
    LayoutOf out;
    for (const Declaration& d : declarations) {
      const QString value = plainValue(d.value);
      if (d.property == u"display" && isTableDisplay(value)) {
        if (value == u"table" || value == u"inline-table") out.table = true;
        else out.part = true;
      }
      if (d.property == u"float" && (value == u"left" || value == u"right")) out.floats = true;
      if (d.property == u"width") (lengthOf(value) ? out.sized : out.unsized) = true;
    }
    return out;
  }

  // What the noted rules may make of the written element of these names, as far as its tag,
  // classes and id tell (its place and pseudo-classes are not looked at: any rule that may match
  // counts).
  LayoutOf layoutRulesFor(const QStringList& names) const {
    LayoutOf out;
    if (layoutRules_.isEmpty()) return out;
    const auto visit = [&](const QString& key) {
      for (auto it = layoutRules_.constFind(key); it != layoutRules_.constEnd() && it.key() == key; ++it) {
        const QStringList wanted = namesOf(it->subject);
        if (!std::all_of(wanted.begin(), wanted.end(), [&](const QString& n) { return names.contains(n); }))
          continue;
        out.table = out.table || it->table;
        out.part = out.part || it->part;
        out.floats = out.floats || it->floats;
        out.sized = out.sized || it->sized;
        out.unsized = out.unsized || it->unsized;
      }
    };
    visit(u"*"_s);
    for (const QString& name : names) visit(name);
    return out;
  }

  // Counts an element as the engine gets it, for the estimates of matching and layout; the
  // element's frame becomes the parent of what it holds unless it is a `leaf`.
  void noteWritten(Frame& frame, const QStringList& names, bool leaf) {
    Frame& parent = frames_[size_t(frame.written)];
    ++elements_;
    widestChildren_ = std::max(widestChildren_, ++parent.children);
    for (const QString& name : names) {
      NameCount& count = names_[name];
      ++count.total;
      count.deepestChain = std::max(count.deepestChain, count.chain + 1);
      count.siblings = std::max(count.siblings, ++parent.childNames[name]);
    }
    deepest_ = std::max(deepest_, parent.writtenDepth + 1);
    if (leaf) return;
    for (const QString& name : names) ++names_[name].chain;
    frame.names = names;
    frame.writtenDepth = parent.writtenDepth + 1;
    frame.written = int(frames_.size());
  }

  // The names an element is written with, as the counts know them.
  static QStringList writtenNames(const QString& tag, const QStringList& classes, const QString& id) {
    QStringList names{u"t:"_s + tag};
    for (const QString& c : classes) names.append(u'.' + c);
    if (!id.isEmpty()) names.append(u'#' + id);
    return names;
  }

  // Tables made by the sheet or the element's own display nest within the same bound as those
  // of HTML: a written element that would start one more level than allowed is written as a
  // block (a part of an HTML table keeps its own display). Answers the display to write, if any.
  QString cssTableLevel(const GumboElement& element, Treatment treatment, const QStringList& names,
                        const QList<Declaration>& style, Frame& frame) {
    const LayoutOf own = layoutOf(style);
    const LayoutOf rules = layoutRulesFor(names);
    if (own.floats || rules.floats) ++floats_;
    const bool htmlPart = treatment == Treatment::keep && isTableTag(element.tag);
    if (element.tag == GUMBO_TAG_TABLE && htmlPart) return {};
    // A part outside a table's row makes a table of its own around it.
    if (!(own.table || rules.table) && (htmlPart || !(own.part || rules.part))) return {};
    if (tableDepth_ < limits_.maxTableDepth) {
      openTableLevel(frame, kUnsizedColumns * kCellsLaidOutThrice);
      return {};
    }
    if (!htmlPart) return u"block"_s;
    switch (element.tag) {
      case GUMBO_TAG_TR: return u"table-row"_s;
      case GUMBO_TAG_TD: case GUMBO_TAG_TH: return u"table-cell"_s;
      case GUMBO_TAG_CAPTION: return u"table-caption"_s;
      case GUMBO_TAG_THEAD: return u"table-header-group"_s;
      case GUMBO_TAG_TFOOT: return u"table-footer-group"_s;
      default: return u"table-row-group"_s;
    }
  }

  // The steps the engine is estimated to take matching one selector against the document: its
  // subject tried on every element and, where that matches, each combinator's search, which
  // walks the ancestors (or the siblings) and searches again from each that matches the compound
  // on its left.
  double matchWork(const QString& selector) const {
    const auto compounds = css::compoundsOf(selector);
    if (!compounds) return 0;
    const double depth = deepest_ + 2;  // with the root and the body
    const double siblings = std::max(widestChildren_, 1);
    const auto fewest = [&](const css::Compound& c, int NameCount::*field, double none) {
      const QStringList names = namesOf(c);
      if (names.isEmpty()) return none;
      double least = none;
      for (const QString& n : names) least = std::min(least, double(names_.value(n).*field));
      return least;
    };
    const auto test = [&](const css::Compound& c) {
      return 1 + (c.siblings ? siblings : 0) + (c.negation ? 8 : 0) + c.attributes;
    };
    double search = 0;  // beyond the compound it follows, once that compound matched
    for (qsizetype j = 1; j < compounds->size(); ++j) {
      const css::Compound& left = (*compounds)[j - 1];
      switch ((*compounds)[j].combinator.unicode()) {
        case u'>': search = test(left) + search; break;
        case u'+': search = siblings + test(left) + search; break;
        case u'~':
          search = siblings * test(left) + fewest(left, &NameCount::siblings, siblings) * search;
          break;
        default:
          search = depth * test(left) + fewest(left, &NameCount::deepestChain, depth) * search;
          break;
      }
    }
    const css::Compound& subject = compounds->last();
    return kStepsPerTest * elements_ +
           fewest(subject, &NameCount::total, elements_) * (test(subject) + search);
  }

  static QString written(const QList<Declaration>& declarations) {
    QStringList out;
    for (const auto& d : declarations)
      out.append(d.property + u':' + d.value + (d.important ? u" !important"_s : QString()));
    return out.join(u';');
  }

  void walk(const GumboNode* root) {
    std::vector<Frame>& stack = frames_;
    stack.push_back({root, 0, {}, false, -1, look_});
    // The root and the body the engine makes around the body's content.
    for (const QString& name : {u"t:html"_s, u"t:body"_s}) {
      NameCount& count = names_[name];
      count.total = count.chain = count.deepestChain = 1;
    }
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector* children = childrenOf(top.node);
      if (!children || top.next >= children->length) {
        out_ += top.closing;
        for (const QString& name : std::as_const(top.names)) --names_[name].chain;
        if (top.table) {
          --tableDepth_;
          levelWeights_.pop_back();
        }
        if (top.link >= 0 && top.node->type == GUMBO_NODE_ELEMENT &&
            top.node->v.element.tag == GUMBO_TAG_A) {
          openLink_ = -1;
        }
        if (breaksLinkText(top.node)) linkSpace();
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
      const int depth = static_cast<int>(stack.size());
      if (depth > limits_.maxTagDepth) {
        tooDeep_ = true;  // deeper than the scan allowed for: never lay it out
        return;
      }
      switch (child->type) {
        case GUMBO_NODE_TEXT: case GUMBO_NODE_WHITESPACE: case GUMBO_NODE_CDATA:
          text(QString::fromUtf8(child->v.text.text), child->type == GUMBO_NODE_WHITESPACE,
               top.look);
          break;
        case GUMBO_NODE_ELEMENT: case GUMBO_NODE_TEMPLATE: {
          Frame frame{child, 0, {}, false, -1, top.look};
          frame.written = top.written;
          frame.writtenDepth = top.writtenDepth;
          frame.lists = top.lists;
          const bool inside = open(child->v.element, depth, frame);
          if (inside) stack.push_back(std::move(frame));
          else for (const QString& name : std::as_const(frame.names)) --names_[name].chain;
          break;
        }
        default:
          break;  // comments and the document itself
      }
    }
    for (qsizetype i = 0; i < result_.links.size(); ++i) {
      result_.links[i].text = normalizeLinkText(linkTextOf_[i], BidiControls::keep);
      result_.links[i].textWithoutAlts =
          normalizeLinkText(linkTextWithoutAltsOf_[i], BidiControls::keep);
    }
  }

  // Every text is written, seen or not: what a reader is shown is judged on the laid-out
  // body, after the engine's own cascade.
  void text(const QString& text, bool blank, const Look& look) {
    addTableWork(double(text.size()));
    {
      // The engine makes a box of each word and of each run of blanks.
      int boxes = 0;
      bool inWord = false, inBlank = false;
      for (const QChar c : text) {
        const bool space = c.isSpace();
        if (space ? !inBlank : !inWord) ++boxes;
        inBlank = space;
        inWord = !space;
      }
      words_ += boxes;
      Frame& parent = frames_[size_t(frames_.back().written)];
      widestChildren_ = std::max(widestChildren_, parent.children += boxes);
    }
    if (look.fontPx > 20) {
      // Large type may take a line of its own per word: count its height against the budget.
      height_ += double(text.size()) * look.fontPx * look.fontPx * 0.72 / 600;
    }
    if (!blank && !pendingAnchors_.isEmpty()) {
      // A target whose element is not written sits on the first text that follows it.
      for (const QString& anchor : std::as_const(pendingAnchors_))
        out_ += u"<span id=\""_s + escaped(anchor) + u"\">"_s;
      out_ += escaped(text) + QString(u"</span>"_s).repeated(pendingAnchors_.size());
      pendingAnchors_.clear();
    } else {
      out_ += escaped(text);
    }
    if (openLink_ >= 0) {
      linkTextOf_[openLink_] += text;
      linkTextWithoutAltsOf_[openLink_] += text;
    }
  }

  static const GumboVector* childrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      return &node->v.element.children;
    }
    return nullptr;
  }

  // The elements that part a link's text with a space. Every other tag joins what is on its
  // sides, as a reader sees it: "www.bank.<wbr>example" reads as one address.
  static bool breaksLinkText(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) return false;
    switch (node->v.element.tag) {
      case GUMBO_TAG_BR: case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_LI:
      case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_TR: case GUMBO_TAG_TD:
      case GUMBO_TAG_TH: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
      case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_PRE: case GUMBO_TAG_HR: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE:
      case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
      case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_FIGURE:
      case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_CENTER:
      case GUMBO_TAG_FORM: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_MAIN:
        return true;
      default:
        return false;
    }
  }

  void linkSpace() {
    if (openLink_ >= 0) {
      linkTextOf_[openLink_] += u' ';
      linkTextWithoutAltsOf_[openLink_] += u' ';
    }
  }

  // A length clamped to its sane range, as written for the document; none drops it. A
  // `negative` one (an indent) may go as far the other way.
  std::optional<QString> clampedLength(const QString& token, LengthKind kind, bool height,
                                       bool negative = false) {
    const auto length = lengthOf(token);
    if (!length) return std::nullopt;
    if (kind == LengthKind::lineHeight && (length->unit.isEmpty() || length->unit == u"%")) {
      // A multiple of the type's own line.
      const double factor = length->unit.isEmpty() ? length->number : length->number / 100;
      const double clamped = std::clamp(factor, 0.0, 4.0);
      return length->unit.isEmpty() ? number(clamped) : number(clamped * 100) + u'%';
    }
    const double max = maxOf(kind);
    if (length->unit == u"%") {
      // Of the parent's type or box; type may grow as much as a box of 16 px type may.
      const double most = kind == LengthKind::type ? max / 16 * 100 : 100;
      return number(std::clamp(length->number, negative ? -most : 0.0, most)) + u'%';
    }
    const auto px = pixelsOf(*length);
    if (!px) return std::nullopt;
    if (length->unit == u"em" || length->unit == u"rem" || length->unit == u"ex") {
      // Relative to the type, which is itself clamped: kept relative, at most the same size.
      const double perUnit = length->unit == u"ex" ? 8 : 16;
      const double clamped =
          std::clamp(length->number, negative ? -max / perUnit : 0.0, max / perUnit);
      if (height) height_ += std::abs(clamped) * perUnit;
      return number(clamped) + length->unit;
    }
    const double clamped = std::clamp(*px, negative ? -max : 0.0, max);
    if (height) height_ += std::abs(clamped);
    return number(clamped) + u"px"_s;
  }

  // A declaration's lengths clamped; none when one of them is no length the engine reads.
  std::optional<QString> clampedValue(const Declaration& d, LengthKind kind) {
    QStringList out;
    const bool height = addsHeight(d.property);
    QString value = plainValue(d.value);
    value.replace(u'/', u" / "_s);  // "1px/2px" of a radius
    // A colour function is one token, blanks and all: "rgb(15, 95, 147)".
    QStringList tokens(QString{});
    int depth = 0;
    for (const QChar c : value) {
      if (c == u'(') ++depth;
      if (c == u')' && depth > 0) --depth;
      if (depth == 0 && c.isSpace()) {
        if (!tokens.last().isEmpty()) tokens.append(QString());
        continue;
      }
      tokens.last() += c;
    }
    tokens.removeAll(QString());
    for (const QString& token : std::as_const(tokens)) {
      const QChar first = token[0];
      if (!first.isDigit() && first != u'.' && first != u'-' && first != u'+') {
        if (token.contains(u'(') && !cssColor(token)) return std::nullopt;  // calc() and its kin
        out.append(token);  // a keyword ("auto", "solid"), a slash or a colour
        continue;
      }
      // An indent out of its box is how a sender hides a word: it stays, for the body to judge.
      const auto length = clampedLength(token, kind, height, d.property == u"text-indent");
      if (!length) return std::nullopt;
      out.append(*length);
    }
    if (out.isEmpty()) return std::nullopt;
    return out.join(u' ');
  }

  // Keeps the look of a style and nothing that names a resource (the engine would ask for
  // url(...) backgrounds, and escapes could hide one) or could leave a <style> element; every
  // length clamped, or dropped when the body is written without its own lengths.
  QList<Declaration> safeStyle(const QList<Declaration>& style) {
    QList<Declaration> kept;
    for (const auto& written : style) {
      if (written.property == u"font") {
        if (const auto longhands = fontLonghands(written)) kept.append(safeStyle(*longhands));
        continue;
      }
      // Of the shorthand and of an image only its colour, written as the one property that
      // sets it.
      if (written.property == u"opacity") {
        // The engine does not draw opacity: it is kept for the body's judgement of what shows.
        if (const auto opacity = opacityOf(written.value))
          kept.append({QString::fromLatin1(kOpacityProperty), number(*opacity), written.important});
        continue;
      }
      const auto read = colorOfBackground(written);
      if (!read || !isKeptProperty(read->property)) continue;
      const Declaration& d = *read;
      const QString lower = d.value.toLower();
      if (lower.contains(u'\\') || lower.contains(u"url") || lower.contains(u'@') ||
          lower.contains(u"image") || lower.contains(u"expression") ||
          lower.contains(u'<') || lower.contains(u'>') || lower.contains(u'{') ||
          lower.contains(u'}') || lower.contains(u';') || lower.count(u'"') % 2 != 0 ||
          lower.count(u'\'') % 2 != 0) {
        continue;  // a quote left open would run on through the rules after it
      }
      const LengthKind kind = lengthKindOf(d.property);
      if (kind == LengthKind::other) {
        kept.append(d);
        continue;
      }
      if (!ownLengths_) continue;
      if (const auto value = clampedValue(d, kind)) kept.append({d.property, *value, d.important});
    }
    return kept;
  }

  // An attribute length ("600", "50%"), clamped; none drops it.
  std::optional<QString> attributeLength(const QString& value, double max, bool height) {
    const QString v = value.trimmed();
    if (v.endsWith(u'%')) {
      const auto d = declaredDimension(v.chopped(1));
      if (!d) return std::nullopt;
      return number(std::min(*d, 100.0)) + u'%';
    }
    const auto d = declaredDimension(v);
    if (!d) return std::nullopt;
    const double clamped = std::min(*d, max);
    if (height) height_ += clamped;
    return number(clamped);
  }

  // The kept attributes of an element, as written for the document.
  QString attributesOf(const GumboElement& element) {
    QString out;
    const auto write = [&](const char* name, const QString& value) {
      out += u' ' + QString::fromLatin1(name) + u"=\"" + escaped(value) + u'"';
    };
    // An align's keyword as the engine and our sheet's rules match it.
    if (hasAttribute(element, "align")) write("align", attribute(element, "align").trimmed().toLower());
    for (const char* a : {"dir", "color", "face", "type"}) {
      if (hasAttribute(element, a)) write(a, attribute(element, a));
    }
    if (hasAttribute(element, "id")) write("id", attribute(element, "id"));
    // Classes for the sheet's rules: names only.
    QStringList classes = classesOf(element);
    classes.removeIf([](const QString& c) {
      return std::any_of(c.begin(), c.end(),
                         [](QChar ch) { return !ch.isLetterOrNumber() && ch != u'-' && ch != u'_'; });
    });
    if (!classes.isEmpty()) write("class", classes.join(u' '));
    for (const char* a : {"size", "start"}) {
      // Small whole numbers, signed for a font's relative size.
      const QString v = attribute(element, a).trimmed();
      bool ok = false;
      const int n = v.toInt(&ok);
      if (ok && std::abs(n) <= (a[0] == 's' && a[1] == 'i' ? 7 : 100'000)) write(a, v);
    }
    for (const char* a : {"colspan", "rowspan"}) {
      bool ok = false;
      const int n = attribute(element, a).trimmed().toInt(&ok);
      if (ok) write(a, QString::number(std::clamp(n, 1, 1000)));
    }
    if (!ownLengths_) return out;
    for (const char* a : {"width", "height", "cellspacing", "border"}) {
      if (!hasAttribute(element, a)) continue;
      const bool height = a[0] == 'h' || a[0] == 'b';
      // A border wider than a finger is no border any more.
      const double max = a[0] == 'b' ? 100 : kMaxLength;
      if (const auto v = attributeLength(attribute(element, a), max, height)) write(a, *v);
    }
    return out;
  }

  // What each row of a table adds above and below its cells.
  static double rowCostOf(const GumboElement& table) {
    double cost = 0;
    if (const auto p = declaredDimension(attribute(table, "cellpadding"))) cost += 2 * *p;
    if (const auto s = declaredDimension(attribute(table, "cellspacing"))) cost += *s;
    return cost;
  }

  // The styles old HTML sets by its attributes: centring, a table's cell padding on each cell,
  // bgcolor and valign, as far as they change the look of the text.
  QList<Declaration> hintsOf(const GumboElement& element, Frame& frame) {
    QList<Declaration> hints;
    const QString align = attribute(element, "align").trimmed().toLower();
    const bool cell = element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH;
    const bool centring = element.tag == GUMBO_TAG_CENTER || (align == u"center" && !cell &&
                          element.tag != GUMBO_TAG_TABLE && element.tag != GUMBO_TAG_IMG);
    if (element.tag == GUMBO_TAG_TABLE) {
      // Its own align="center" asks for the same; left and right put it at their side.
      if (frame.look.alignsBlocks && (align.isEmpty() || align == u"center"))
        hints += {{u"margin-left"_s, u"auto"_s, true}, {u"margin-right"_s, u"auto"_s, true}};
      else if (frame.look.rightsBlocks && align.isEmpty())
        hints += {{u"margin-left"_s, u"auto"_s, true}};
      else if (align == u"center" || (frame.look.centred && align.isEmpty()))
        hints += {{u"margin-left"_s, u"auto"_s}, {u"margin-right"_s, u"auto"_s}};
      frame.look.cellPadding = declaredDimension(attribute(element, "cellpadding"));
      if (const auto spacing = declaredDimension(attribute(element, "cellspacing")); spacing && ownLengths_)
        hints.append({u"border-spacing"_s, number(*spacing) + u"px"_s});
      frame.look.centred = false;  // the table's own cells say how they align
      frame.look.alignsBlocks = false;
      frame.look.rightsBlocks = false;
    } else if (frame.look.centred && align.isEmpty() &&
               (element.tag == GUMBO_TAG_DIV || element.tag == GUMBO_TAG_CENTER)) {
      hints += {{u"margin-left"_s, u"auto"_s}, {u"margin-right"_s, u"auto"_s}};
    }
    if (cell && ownLengths_ && frame.look.cellPadding)
      hints.append({u"padding"_s, number(*frame.look.cellPadding) + u"px"_s});
    if (centring || (cell && align == u"center")) {
      hints.append({u"text-align"_s, u"center"_s});
      frame.look.centred = true;
      frame.look.alignsBlocks = true;
      frame.look.rightsBlocks = false;
    } else if (!align.isEmpty() && element.tag != GUMBO_TAG_TABLE && element.tag != GUMBO_TAG_IMG) {
      frame.look.centred = false;
      frame.look.alignsBlocks = false;
      frame.look.rightsBlocks = align == u"right";
    }
    if (const auto c = cssColor(attribute(element, "bgcolor")))
      hints.append({u"background-color"_s, c->name(c->alpha() < 255 ? QColor::HexArgb : QColor::HexRgb)});
    const QString valign = attribute(element, "valign").trimmed().toLower();
    if (valign == u"top" || valign == u"middle" || valign == u"bottom" || valign == u"baseline")
      hints.append({u"vertical-align"_s, valign});
    // As a browser's own sheet hides it: the element's own style may still show it.
    if (hasAttribute(element, "hidden")) hints.append({u"display"_s, u"none"_s});
    return hints;
  }

  // Where the engine reads a hint from the element's attributes itself, as a browser does: after
  // our sheet and before every rule of the mail, which wins over it. Elsewhere it is written
  // in the element's style.
  static bool readByEngine(GumboTag tag, const Declaration& hint) {
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    const QString& p = hint.property;
    // A centring by the element around it outweighs the mail's rules, as in a browser.
    if (p == u"margin-left" || p == u"margin-right") return tag == GUMBO_TAG_TABLE && !hint.important;
    if (p == u"border-spacing" || p == u"padding") return true;
    if (p == u"text-align")
      return cell || tag == GUMBO_TAG_TR || tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_P ||
             tag == GUMBO_TAG_CENTER;
    if (p == u"vertical-align") return cell || tag == GUMBO_TAG_TR;
    if (p == u"background-color")
      return (cell || tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TABLE) &&
             hint.value.startsWith(u'#') && hint.value.size() == 7;
    return false;
  }

  // The hints the engine reads, as attributes it knows.
  QString hintAttributesOf(const GumboElement& element, const Frame& frame, bool centredTable) {
    QString out;
    const bool cell = element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH;
    const bool row = element.tag == GUMBO_TAG_TR;
    if ((element.tag == GUMBO_TAG_CENTER && !hasAttribute(element, "align")) || centredTable)
      out += u" align=\"center\""_s;
    if (cell && ownLengths_ && frame.look.cellPadding)
      out += u" cellpadding=\""_s + number(*frame.look.cellPadding) + u'"';
    if (cell || row || element.tag == GUMBO_TAG_TABLE) {
      if (const auto c = cssColor(attribute(element, "bgcolor")); c && c->alpha() == 255)
        out += u" bgcolor=\""_s + c->name(QColor::HexRgb) + u'"';
    }
    if (cell || row) {
      const QString valign = attribute(element, "valign").trimmed().toLower();
      if (valign == u"top" || valign == u"middle" || valign == u"bottom" || valign == u"baseline")
        out += u" valign=\""_s + valign + u'"';
    }
    return out;
  }

  // What the element changes in the look of its text.
  static void applyLook(const GumboElement& element, const QList<Declaration>& style, Look& look) {
    if (const auto c = cssColor(attribute(element, "color"))) look.text = *c;
    if (const auto c = cssColor(attribute(element, "bgcolor")); c && c->alpha() > 0)
      look.background = over(*c, look.background);
    for (const auto& d : style) {
      if (d.property == u"color") {
        if (const auto c = cssColor(d.value)) look.text = *c;
      } else if (d.property == u"background-color") {
        if (const auto c = cssColor(d.value); c && c->alpha() > 0)
          look.background = over(*c, look.background);
      } else if (d.property == u"font-size") {
        if (const auto l = lengthOf(d.value); l && (l->unit == u"px" || l->unit == u"pt"))
          look.fontPx = *pixelsOf(*l);
      } else if (d.property == u"text-align") {
        look.centred = plainValue(d.value) == u"center";
      }
    }
  }

  // Writes the opening tag; answers whether the children are to be walked.
  bool open(const GumboElement& element, int depth, Frame& frame) {
    if (element.tag == GUMBO_TAG_HTML || element.tag == GUMBO_TAG_BODY) {
      openPage(element, frame);
      return true;
    }
    Treatment treatment = treatmentOf(element.tag);
    if (treatment == Treatment::drop) return false;
    if (breaksLinkText(frame.node)) linkSpace();
    const QString anchorName =
        hasAttribute(element, "id") ? attribute(element, "id") : attribute(element, "name");
    if (!anchorName.isEmpty()) result_.anchors.append(anchorName);
    if (element.tag == GUMBO_TAG_IMG) {
      if (!anchorName.isEmpty()) pendingAnchors_.append(anchorName);
      if (image(element)) noteWritten(frame, {u"t:img"_s}, true);
      return false;
    }
    if (depth > limits_.maxElementDepth) treatment = Treatment::unwrap;
    if (isTableTag(element.tag) && treatment == Treatment::keep) {
      if (element.tag == GUMBO_TAG_TABLE) {
        if (tableDepth_ >= limits_.maxTableDepth) treatment = Treatment::asBlock;
        else openTableLevel(frame, 1);  // weighed once its style is known
      } else if (tableDepth_ == 0 || tableDepth_ > limits_.maxTableDepth) {
        treatment = Treatment::asBlock;
      }
    }
    const bool list = element.tag == GUMBO_TAG_UL || element.tag == GUMBO_TAG_OL ||
                      element.tag == GUMBO_TAG_DL;
    if (list && treatment == Treatment::keep) {
      if (frame.lists >= limits_.maxListDepth) treatment = Treatment::asBlock;
      else ++frame.lists;
    }
    if (treatment == Treatment::unwrap) {
      addTableWork(kElementWork);
      if (!anchorName.isEmpty()) pendingAnchors_.append(anchorName);
      return true;
    }
    if (treatment == Treatment::asBlock) {
      const QStringList names = writtenNames(u"div"_s, {}, anchorName);
      const QString display = cssTableLevel(element, treatment, names, {}, frame);
      addTableWork(kElementWork);
      noteWritten(frame, names, false);
      out_ += u"<div"_s;
      if (!anchorName.isEmpty()) out_ += u" id=\""_s + escaped(anchorName) + u'"';
      if (!display.isEmpty()) out_ += u" style=\"display:"_s + display + u" !important\""_s;
      out_ += u'>';
      frame.closing = u"</div>"_s;
      frame.look.cellPadding.reset();
      return true;
    }
    // <center> is a block whose content is centred, blocks and all.
    const QString name = element.tag == GUMBO_TAG_CENTER
                             ? u"div"_s
                             : QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    out_ += u'<' + name;
    const QList<Declaration> own = safeStyle(css::declarationsOf(attribute(element, "style")));
    const bool centredTable = element.tag == GUMBO_TAG_TABLE && frame.look.centred &&
                              attribute(element, "align").trimmed().isEmpty();
    const QList<Declaration> hints = hintsOf(element, frame);
    QList<Declaration> style;
    for (const Declaration& hint : hints)
      if (!readByEngine(element.tag, hint)) style.append(hint);
    style += own;
    out_ += attributesOf(element);
    out_ += hintAttributesOf(element, frame, centredTable);
    {
      QStringList classes = classesOf(element);
      classes.removeIf([](const QString& c) {
        return std::any_of(c.begin(), c.end(),
                           [](QChar ch) { return !ch.isLetterOrNumber() && ch != u'-' && ch != u'_'; });
      });
      const QStringList names = writtenNames(name, classes, attribute(element, "id"));
      const QString display = cssTableLevel(element, treatment, names, style, frame);
      if (!display.isEmpty()) style.append({u"display"_s, display, true});
      if (frame.table && element.tag == GUMBO_TAG_TABLE)
        levelWeights_.back() = levelWeights_[levelWeights_.size() - 2] * tableWeight(element, style, names);
      const bool leaf = element.tag == GUMBO_TAG_BR || element.tag == GUMBO_TAG_HR;
      noteWritten(frame, names, leaf);
    }
    addTableWork(element.tag == GUMBO_TAG_BR ? kLineWork : kElementWork);
    // An old <a name="…"> is mostly empty: its target sits on the text that follows.
    if (!hasAttribute(element, "id") && !anchorName.isEmpty()) pendingAnchors_.append(anchorName);
    applyLook(element, hints + own, frame.look);
    // Its own text-align, whatever it is, stops the centring of the blocks inside.
    if (std::any_of(own.begin(), own.end(), [](const Declaration& d) { return d.property == u"text-align"; }))
      frame.look.alignsBlocks = frame.look.rightsBlocks = false;
    if (ownLengths_ && element.tag == GUMBO_TAG_TABLE) frame.look.rowCost = rowCostOf(element);
    if (element.tag == GUMBO_TAG_TR) height_ += frame.look.rowCost;
    if (element.tag == GUMBO_TAG_A && hasAttribute(element, "href") && openLink_ < 0) {
      frame.link = static_cast<int>(result_.links.size());
      openLink_ = frame.link;
      result_.links.append({attribute(element, "href"), {}});
      linkTextOf_.append(QString());
      linkTextWithoutAltsOf_.append(QString());
      out_ += u" href=\"" + QString::fromLatin1(kLinkScheme) + u':' +
              QString::number(frame.link) + u'"';
    }
    if (!style.isEmpty()) out_ += u" style=\"" + escaped(written(style)) + u'"';
    out_ += u'>';
    if (element.tag == GUMBO_TAG_BR || element.tag == GUMBO_TAG_HR) return false;
    frame.closing = u"</" + name + u'>';
    return true;
  }

  // The page's own look: its colour is what the text is judged against and, unless the view's
  // page looks the same, what the view draws behind the body; its text colour and the rest of
  // the body's own text style (its type and line height, which its content inherits) go round
  // the body's content.
  void openPage(const GumboElement& element, Frame& frame) {
    QList<Declaration> style, text;
    for (const auto& written : css::declarationsOf(attribute(element, "style"))) {
      const auto d = colorOfBackground(written);
      if (d && (d->property == u"color" || d->property == u"background-color")) style.append(*d);
    }
    if (element.tag == GUMBO_TAG_BODY) {
      for (const Declaration& d : safeStyle(css::declarationsOf(attribute(element, "style")))) {
        if (isInheritedText(d.property)) text.append(d);
      }
    }
    if (const auto c = cssColor(attribute(element, "text"))) frame.look.text = *c;
    applyLook(element, style, frame.look);
    for (const Declaration& d : text) {
      if (d.property == u"font-size") applyLook(element, {d}, frame.look);
    }
    if (element.tag != GUMBO_TAG_BODY) return;
    if (!indistinct(frame.look.background, look_.background)) result_.page = frame.look.background;
    if (frame.look.text != look_.text) {
      const QColor& c = frame.look.text;
      text.prepend({u"color"_s, c.name(c.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb)});
    }
    if (text.isEmpty()) return;
    out_ += u"<div style=\""_s + escaped(written(text)) + u"\">"_s;
    frame.closing = u"</div>"_s;
  }

  // The body's properties its content inherits, which the wrapper round that content carries.
  static bool isInheritedText(const QString& property) {
    static const QStringList kInherited = {
        u"font-family"_s, u"font-size"_s, u"font-weight"_s, u"font-style"_s, u"font-variant"_s,
        u"line-height"_s, u"text-align"_s, u"text-indent"_s, u"white-space"_s,
        u"letter-spacing"_s, u"word-spacing"_s, u"text-transform"_s};
    return kInherited.contains(property);
  }

  // Writes the image's slot; answers whether it wrote one.
  bool image(const GumboElement& element) {
    HtmlImage slot;
    slot.width = declaredDimension(attribute(element, "width"));
    slot.height = declaredDimension(attribute(element, "height"));
    slot.alt = attribute(element, "alt");
    const bool pixel = isTrackingPixel(slot.width, slot.height);
    if (hasAttribute(element, "data-zn-blocked-src")) {
      if (pixel) return false;  // takes no space at all
      slot.kind = HtmlImage::Kind::blocked;
    } else {
      const QString source = attribute(element, "src").trimmed();
      if (!isWebAddress(source)) return false;  // data:, cid:, file:, shares and relative paths
      slot.kind = HtmlImage::Kind::remote;
      slot.source = source;
    }
    // The alt is part of what a link shows only where a reader sees the image or the alt: not
    // of a pixel, nor of a small placeholder, which shows only an icon.
    const bool altShown = slot.kind == HtmlImage::Kind::remote
                              ? !pixel
                              : !(slot.width && *slot.width < kInlinePlaceholderBelow);
    if (openLink_ >= 0 && altShown && !slot.alt.isEmpty()) {
      linkTextOf_[openLink_] += u' ' + slot.alt + u' ';
    }
    height_ += std::min(slot.height.value_or(160), 160.0);
    const int index = static_cast<int>(result_.images.size());
    result_.images.append(slot);
    // Its declared size and its style's look (a logo's max-height, a block image) go along;
    // the engine sizes the slot by them.
    QString tag = u"<img src=\""_s + QString::fromLatin1(kImageScheme) + u':' +
                  QString::number(index) + u"\" alt=\"" + escaped(slot.alt) + u'"';
    if (ownLengths_) {
      for (const char* a : {"width", "height"}) {
        if (const auto v = attributeLength(attribute(element, a), kMaxLength, false))
          tag += u' ' + QString::fromLatin1(a) + u"=\"" + *v + u'"';
      }
    }
    for (const char* a : {"align", "class"}) {
      if (hasAttribute(element, a)) {
        QString value = attribute(element, a);
        value.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != u'-' && c != u'_' && c != u' '; });
        tag += u' ' + QString::fromLatin1(a) + u"=\"" + value + u'"';
      }
    }
    QList<Declaration> style = safeStyle(css::declarationsOf(attribute(element, "style")));
    if (hasAttribute(element, "hidden")) style.prepend({u"display"_s, u"none"_s});
    if (!style.isEmpty()) tag += u" style=\"" + escaped(written(style)) + u'"';
    out_ += tag + u'>';
    return true;
  }

  // How the engine lays a table's content out, per layout of what holds the table: each cell
  // once to find its narrowest width, once its widest and once at the width it gets; a cell of
  // a column of a fixed width, or the one column of a table of a set width, only at that width
  // and the width it gets. A table of no width of its own is laid out again at its content's
  // width when that is narrower than its room: measured, a level of one such column takes up
  // to 3.5 times what it holds, of two columns 4.2 (of a set width 2, of columns in % 2.9).
  static constexpr double kCellsLaidOutThrice = 3;
  static constexpr double kCellsLaidOutTwice = 2;
  static constexpr double kUnsizedColumn = 1.2;
  static constexpr double kUnsizedColumns = 1.5;

  void openTableLevel(Frame& frame, double weight) {
    ++tableDepth_;
    frame.table = true;
    levelWeights_.push_back(levelWeights_.back() * weight);
  }

  // Content at the current depth, in units of about a character's layout.
  void addTableWork(double units) {
    const size_t depth = size_t(tableDepth_);
    for (size_t d = 0; d < tableWork_.size(); ++d)
      tableWork_[d] += units * levelWeights_[std::min(d, depth)];
  }

  // The width an element's own style or attribute sets, else the mail's rules: a length, or
  // none (auto, or what the rules may leave unset).
  bool sizedBy(const GumboElement& element, const QList<Declaration>& style,
               const QStringList& names) const {
    for (qsizetype i = style.size(); i-- > 0;) {
      if (style[i].property == u"width") return lengthOf(plainValue(style[i].value)).has_value();
    }
    const QString width = attribute(element, "width").trimmed();
    if (!width.isEmpty() && width != u"0") return true;
    const LayoutOf rules = layoutRulesFor(names);
    return rules.sized && !rules.unsized;
  }

  // How often a table lays out its cells' content (see kCellsLaidOutThrice): by its first row,
  // its width and its columns' widths.
  double tableWeight(const GumboElement& table, const QList<Declaration>& style,
                     const QStringList& names) const {
    const bool sized = sizedBy(table, style, names);
    int columns = 0;
    bool fixedColumns = true;
    const GumboVector* rows = &table.children;
    for (int level = 0; level < 2 && rows && columns == 0; ++level) {
      for (unsigned i = 0; i < rows->length && columns == 0; ++i) {
        const auto* node = static_cast<const GumboNode*>(rows->data[i]);
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_TR) {
          for (unsigned c = 0; c < e.children.length; ++c) {
            const auto* cell = static_cast<const GumboNode*>(e.children.data[c]);
            if (!isCell(cell)) continue;
            columns += std::max(1, attribute(cell->v.element, "colspan").trimmed().toInt());
            const QString w = attribute(cell->v.element, "width").trimmed();
            fixedColumns = fixedColumns && declaredDimension(w).has_value() && !w.startsWith(u'0');
          }
        } else if (level == 0 && (e.tag == GUMBO_TAG_TBODY || e.tag == GUMBO_TAG_THEAD ||
                                  e.tag == GUMBO_TAG_TFOOT)) {
          rows = &e.children;
          break;
        }
      }
    }
    const bool twice = (columns == 1 && sized) || (columns > 0 && fixedColumns);
    const double again = sized ? 1 : columns == 1 ? kUnsizedColumn : kUnsizedColumns;
    return (twice ? kCellsLaidOutTwice : kCellsLaidOutThrice) * again;
  }

  const HtmlLimits limits_;
  const bool ownLengths_;
  Look look_;
  PreparedHtml result_;
  QString out_;
  QStringList linkTextOf_;
  QStringList linkTextWithoutAltsOf_;
  QStringList pendingAnchors_;
  double height_ = 0;
  // The tables' work were they nested no deeper than the index: the text and elements, each
  // weighed by how often the tables around it lay it out.
  std::vector<double> tableWork_ = std::vector<double>(size_t(limits_.maxTableDepth) + 1, 0.0);
  // How often the content of each open level of tables is laid out: the product of the levels'
  // weights, from none (1) to the innermost.
  std::vector<double> levelWeights_{1.0};
  // An element's box costs a layout about as much as two characters of text (measured: a
  // nested block about 0.3 µs per layout, a word of a paragraph as much); a line break starts
  // a line, which costs about as much as twenty (short lines take four times a paragraph's).
  static constexpr double kElementWork = 2;
  static constexpr double kLineWork = 20;
  int openLink_ = -1;
  int tableDepth_ = 0;
  bool tooDeep_ = false;
  std::vector<Frame> frames_;
  QList<KeptRule> sheet_;
  QMultiHash<QString, LayoutRule> layoutRules_;
  QHash<QString, NameCount> names_;
  double elements_ = 0, words_ = 0;
  int floats_ = 0;
  int deepest_ = 0, widestChildren_ = 0;
  // The engine's work in steps of a selector's search, as measured: a box (an element, a word
  // or a run of blanks) parsed, styled and laid out, the first test of a selector on an element,
  // a float placed against another, a unit of the table budget.
  static constexpr double kStepsPerBox = 300;
  static constexpr double kStepsPerTest = 6;
  static constexpr double kStepsPerFloatPair = 4;
  static constexpr double kStepsPerTableWork = 13;
};

}  // namespace

std::optional<double> declaredDimension(const QString& value) {
  static const QRegularExpression shape(u"^\\d+(\\.\\d+)?$"_s);
  const QString trimmed = value.trimmed();
  if (!shape.match(trimmed).hasMatch()) return std::nullopt;
  bool ok = false;
  const double number = trimmed.toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return std::min(number, kMaxLength);
}

bool withinHtmlLimits(const QString& html, const HtmlLimits& limits) {
  return html.size() <= limits.maxInputChars &&
         openElementDepth(html, limits.maxTagDepth) <= limits.maxTagDepth;
}

namespace {

bool spansRows(const GumboNode* row) {
  const GumboVector& cells = row->v.element.children;
  for (unsigned i = 0; i < cells.length; ++i) {
    const auto* cell = static_cast<const GumboNode*>(cells.data[i]);
    if (isCell(cell) && attribute(cell->v.element, "rowspan").trimmed().toInt() > 1) return true;
  }
  return false;
}

// The engine lays a row's cells out left to right whatever its direction: a right-to-left row
// gets its cells in the order they are seen. Rows of a group where a cell spans rows keep
// theirs, as reversing them would move the cells below the span.
void reverseRightToLeftRows(GumboNode* root) {
  std::vector<std::pair<GumboNode*, bool>> todo{{root, false}};
  while (!todo.empty()) {
    auto [node, rtl] = todo.back();
    todo.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    GumboVector& children = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children
                                                              : node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT) {
      const QString dir = attribute(node->v.element, "dir").trimmed().toLower();
      if (dir == u"rtl") rtl = true;
      else if (dir == u"ltr") rtl = false;
      if (rtl && node->v.element.tag == GUMBO_TAG_TR && node->parent &&
          node->parent->type == GUMBO_NODE_ELEMENT) {
        const GumboVector& rows = node->parent->v.element.children;
        bool spanned = false;
        for (unsigned i = 0; i < rows.length && !spanned; ++i) {
          const auto* row = static_cast<const GumboNode*>(rows.data[i]);
          spanned = row->type == GUMBO_NODE_ELEMENT && row->v.element.tag == GUMBO_TAG_TR &&
                    spansRows(row);
        }
        std::vector<unsigned> cells;
        for (unsigned i = 0; i < children.length; ++i)
          if (isCell(static_cast<const GumboNode*>(children.data[i]))) cells.push_back(i);
        for (size_t a = 0, b = cells.size(); !spanned && a + 1 < b; ++a, --b)
          std::swap(children.data[cells[a]], children.data[cells[b - 1]]);
      }
    }
    for (unsigned i = 0; i < children.length; ++i)
      todo.push_back({static_cast<GumboNode*>(children.data[i]), rtl});
  }
}

}  // namespace

PreparedHtml prepareHtml(const QString& html, const HtmlLimits& limits, const QColor& page) {
  if (!withinHtmlLimits(html, limits)) return {};
  const QByteArray utf8 = html.toUtf8();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list grows with hostile input and nobody reads it
  GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(),
                                                 static_cast<size_t>(utf8.size()));
  if (!output) return {};
  reverseRightToLeftRows(output->document);
  Serializer styled(limits, page, true);
  PreparedHtml prepared = styled.run(output->document);
  const int tableDepth = styled.tableDepthWithinBudget();
  if (prepared.usable && (styled.overBudget() || tableDepth < limits.maxTableDepth)) {
    // Its own lengths would make it taller than any layout can hold (then it goes without
    // them, or not at all when even that is too tall), or its tables would take too long.
    HtmlLimits again = limits;
    again.maxTableDepth = tableDepth;
    const bool ownLengths = !styled.overBudget();
    Serializer second(again, page, ownLengths);
    prepared = second.run(output->document);
    if (!ownLengths && second.overBudget()) prepared = {};
  }
  gumbo_destroy_output(&options, output);
  return prepared;
}

double textContrast(const QColor& top, const QColor& under) { return contrast(top, under); }

}  // namespace qp
