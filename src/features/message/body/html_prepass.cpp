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
int openElementDepth(const QString& html, int stopAt) {
  QHash<QString, int> ids;
  std::vector<int> stack;  // open elements by name id
  std::vector<int> open;   // per name id: how many are open
  std::vector<char> boundary, formatting;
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
    return id;
  };
  const int svg = idOf(u"svg"), math = idOf(u"math");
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

bool isZero(const QString& value, bool unitAllowed) {
  static const QRegularExpression withUnit(u"^0(\\.0*)?([a-z]+|%)?$"_s);
  static const QRegularExpression plain(u"^0(\\.0*)?$"_s);
  return (unitAllowed ? withUnit : plain).match(plainValue(value)).hasMatch();
}

// Whether declarations hide what they style, by the rules the link text follows; of several
// displays or visibilities the last counts, as a sender's inliner writes them.
bool hides(const QList<Declaration>& declarations) {
  bool hidden = false, invisible = false;
  for (const auto& d : declarations) {
    const QString value = plainValue(d.value);
    if (d.property == u"display") hidden = value == u"none";
    if (d.property == u"visibility") invisible = value == u"hidden" || value == u"collapse";
    if (d.property == u"font-size" && isZero(value, true)) return true;
    if (d.property == u"opacity") {
      bool ok = false;
      const double opacity = value.endsWith(u'%') ? value.chopped(1).toDouble(&ok) / 100
                                                  : value.toDouble(&ok);
      if (isZero(value, false) || (ok && opacity < 0.1)) return true;
    }
  }
  return hidden || invisible;
}

// Whether declarations say anything of an element's display or visibility.
bool showsOrHides(const QList<Declaration>& declarations) {
  for (const auto& d : declarations) {
    if (d.property == u"display" || d.property == u"visibility" || d.property == u"opacity" ||
        d.property == u"font-size")
      return true;
  }
  return false;
}

QStringList classesOf(const GumboElement& element) {
  return attribute(element, "class").split(u' ', Qt::SkipEmptyParts);
}

// A rule of the mail's sheet that hides what it matches, for a selector of one element
// (".preheader", "span.hide", "#x"): such elements are left out as an inline style that hides
// would leave them out, so that the link check never reads what the engine hides. Deeper
// selectors are left to the engine: the link check then reads more than is shown, never less.
struct HidingRule {
  QString tag, id;
  QStringList classes;
  bool hide = true;
  int specificity = 0;  // of the whole selector, "!important" above all

  bool matches(const GumboElement& element) const {
    if (!tag.isEmpty() && tag != QString::fromUtf8(gumbo_normalized_tagname(element.tag)))
      return false;
    if (!id.isEmpty() && attribute(element, "id") != id) return false;
    if (classes.isEmpty()) return !tag.isEmpty() || !id.isEmpty();
    const QStringList own = classesOf(element);
    for (const QString& c : classes) {
      if (!own.contains(c)) return false;
    }
    return true;
  }
};

// A selector's specificity as one number: ids, then classes, attributes and pseudo-classes,
// then element names.
int specificityOf(const QString& selector) {
  static const QRegularExpression names(u"(?:^|[\\s>+~])([a-z][a-z0-9]*)"_s);
  int ids = 0, classes = 0, tags = 0;
  for (const QChar c : selector) {
    if (c == u'#') ++ids;
    else if (c == u'.' || c == u'[' || c == u':') ++classes;
  }
  for (auto it = names.globalMatch(selector); it.hasNext(); it.next()) ++tags;
  return ids * 10'000 + classes * 100 + tags;
}

// The element a selector styles: its last compound, read as a selector of one element (its
// pseudo-classes left out), or none.
QString subjectOf(const QString& selector) {
  static const QRegularExpression combinator(u"[\\s>+~]+"_s);
  const QStringList compounds = selector.split(combinator, Qt::SkipEmptyParts);
  const QString last = compounds.isEmpty() ? QString() : compounds.last();
  const qsizetype colon = last.indexOf(u':');
  return colon >= 0 ? last.left(colon) : last;
}

std::optional<HidingRule> simpleSelector(const QString& selector) {
  static const QRegularExpression shape(u"^([a-z][a-z0-9]*)?((?:[.#][A-Za-z0-9_-]+)*)$"_s);
  const auto match = shape.match(selector);
  if (!match.hasMatch() || selector.isEmpty()) return std::nullopt;
  HidingRule rule;
  rule.tag = match.captured(1);
  static const QRegularExpression part(u"([.#])([A-Za-z0-9_-]+)"_s);
  for (auto it = part.globalMatch(match.captured(2)); it.hasNext();) {
    const auto p = it.next();
    if (p.captured(1) == u".") rule.classes.append(p.captured(2));
    else rule.id = p.captured(2);
  }
  return rule;
}

bool isHidden(const GumboElement& element, const QList<HidingRule>& rules) {
  if (hasAttribute(element, "hidden")) return true;
  const QList<Declaration> own = css::declarationsOf(attribute(element, "style"));
  if (hides(own)) return true;
  if (showsOrHides(own)) return false;  // its own style wins over the sheet's
  // The most specific rule that matches wins, the last of equals.
  const HidingRule* winner = nullptr;
  for (const HidingRule& rule : rules) {
    if (rule.matches(element) && (!winner || rule.specificity >= winner->specificity)) winner = &rule;
  }
  return winner && winner->hide;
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
    const QString sheet = styleSheet(root);
    walk(root);
    if (tooDeep_) return {};
    result_.usable = true;
    result_.html = sheet + out_;
    return std::move(result_);
  }

  // The lengths of the body added more height than the budget allows.
  bool overBudget() const { return height_ > limits_.lengthBudget; }

  // The deepest nesting of tables whose layout stays within its budget. Tables side by side
  // cost the layout no more than their text: one level always stays.
  int tableDepthWithinBudget() const {
    for (int depth = limits_.maxTableDepth; depth > 1; --depth) {
      double work = 0;
      for (size_t k = 0; k < tableWork_.size(); ++k)
        work += tableWork_[k] * std::ldexp(1.0, std::min(int(k), depth));
      if (work <= limits_.tableWorkBudget) return depth;
    }
    return std::min(limits_.maxTableDepth, 1);
  }

 private:
  // How text inside an element looks, as far as whether it can be seen.
  struct Look {
    QColor text, background;
    double fontPx = 16;
    double rowCost = 0;  // the padding and spacing of the table's rows
    std::optional<double> cellPadding;  // of the table the cells lie in
    bool centred = false;  // its blocks are centred, as in <center> or a centred cell
  };

  struct Frame {
    const GumboNode* node;
    unsigned next = 0;
    QString closing;
    bool table = false;
    int link = -1;  // the link whose text this element's text joins
    Look look;
  };

  // The mail's <style> blocks, wherever they stand, as one sheet of the rules kept; the rules
  // that hide a simple selector are noted for the walk.
  QString styleSheet(const GumboNode* root) {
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
        if (!media.isEmpty()) {
          const auto query = css::safeMedia(media);
          if (!query) continue;
          for (css::Rule& rule : found) {
            if (rule.media.isEmpty()) rule.media = *query;
            else rule.media = *query + u", "_s + rule.media;  // either: near enough
          }
        }
        rules += found;
        continue;
      }
      for (unsigned i = children->length; i-- > 0;)
        todo.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    QString out;
    QString openMedia;
    for (const css::Rule& rule : std::as_const(rules)) {
      const QList<Declaration> kept = safeStyle(rule.declarations);
      if (kept.isEmpty()) continue;
      if (rule.media.isEmpty() && showsOrHides(kept)) {
        const bool important = std::any_of(kept.begin(), kept.end(), [](const Declaration& d) {
          return d.important && (d.property == u"display" || d.property == u"visibility");
        });
        for (QString selector : rule.selector.split(u',', Qt::SkipEmptyParts)) {
          selector = selector.trimmed();
          // Only a selector of one element hides; any rule that may show its subject counts
          // against it, however much more it asks of where the element stands.
          const auto simple = simpleSelector(selector);
          const bool hide = simple && hides(kept);
          const auto hiding = simple ? simple : simpleSelector(subjectOf(selector));
          if (!hiding || (!hide && hides(kept))) continue;
          HidingRule h = *hiding;
          h.hide = hide;
          h.specificity = specificityOf(selector) + (important ? 1'000'000 : 0);
          hidingRules_.append(h);
        }
      }
      if (rule.media != openMedia) {
        if (!openMedia.isEmpty()) out += u'}';
        if (!rule.media.isEmpty()) out += u"@media "_s + rule.media + u'{';
        openMedia = rule.media;
      }
      out += rule.selector + u'{' + written(kept) + u'}';
    }
    if (!openMedia.isEmpty()) out += u'}';
    if (out.isEmpty()) return {};
    return u"<style>"_s + out + u"</style>"_s;
  }

  static QString written(const QList<Declaration>& declarations) {
    QStringList out;
    for (const auto& d : declarations)
      out.append(d.property + u':' + d.value + (d.important ? u" !important"_s : QString()));
    return out.join(u';');
  }

  void walk(const GumboNode* root) {
    std::vector<Frame> stack;
    stack.push_back({root, 0, {}, false, -1, look_});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const GumboVector* children = childrenOf(top.node);
      if (!children || top.next >= children->length) {
        out_ += top.closing;
        if (top.table) --tableDepth_;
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
          if (open(child->v.element, depth, frame)) stack.push_back(std::move(frame));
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

  // Text nobody can see (transparent, the colour of what it is drawn on, 1 px or less) is
  // left out of the body and of the link text alike: what is checked is what is shown.
  void text(const QString& text, bool blank, const Look& look) {
    if (!blank && (look.fontPx <= 1 || indistinct(look.text, look.background))) return;
    tableWork_[size_t(tableDepth_)] += double(text.size());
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

  // A length clamped to its sane range, as written for the document; none drops it.
  std::optional<QString> clampedLength(const QString& token, LengthKind kind, bool height) {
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
      return number(std::clamp(length->number, 0.0, most)) + u'%';
    }
    const auto px = pixelsOf(*length);
    if (!px) return std::nullopt;
    if (length->unit == u"em" || length->unit == u"rem" || length->unit == u"ex") {
      // Relative to the type, which is itself clamped: kept relative, at most the same size.
      const double perUnit = length->unit == u"ex" ? 8 : 16;
      const double clamped = std::clamp(length->number, 0.0, max / perUnit);
      if (height) height_ += clamped * perUnit;
      return number(clamped) + length->unit;
    }
    const double clamped = std::clamp(*px, 0.0, max);
    if (height) height_ += clamped;
    return number(clamped) + u"px"_s;
  }

  // A declaration's lengths clamped; none when one of them is no length the engine reads.
  std::optional<QString> clampedValue(const Declaration& d, LengthKind kind) {
    QStringList out;
    const bool height = addsHeight(d.property);
    QString value = plainValue(d.value);
    value.replace(u'/', u" / "_s);  // "1px/2px" of a radius
    for (const QString& token : value.split(u' ', Qt::SkipEmptyParts)) {
      const QChar first = token[0];
      if (!first.isDigit() && first != u'.' && first != u'-' && first != u'+') {
        if (token.contains(u'(') && !cssColor(token)) return std::nullopt;  // calc() and its kin
        out.append(token);  // a keyword ("auto", "solid"), a slash or a colour
        continue;
      }
      const auto length = clampedLength(token, kind, height);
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
      // Of the shorthand and of an image only its colour, written as the one property that
      // sets it.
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
      if (align == u"center" || (frame.look.centred && align.isEmpty()))
        hints += {{u"margin-left"_s, u"auto"_s}, {u"margin-right"_s, u"auto"_s}};
      frame.look.cellPadding = declaredDimension(attribute(element, "cellpadding"));
      if (const auto spacing = declaredDimension(attribute(element, "cellspacing")); spacing && ownLengths_)
        hints.append({u"border-spacing"_s, number(*spacing) + u"px"_s});
      frame.look.centred = false;  // the table's own cells say how they align
    } else if (frame.look.centred && align.isEmpty() &&
               (element.tag == GUMBO_TAG_DIV || element.tag == GUMBO_TAG_CENTER)) {
      hints += {{u"margin-left"_s, u"auto"_s}, {u"margin-right"_s, u"auto"_s}};
    }
    if (cell && ownLengths_ && frame.look.cellPadding)
      hints.append({u"padding"_s, number(*frame.look.cellPadding) + u"px"_s});
    if (centring || (cell && align == u"center")) {
      hints.append({u"text-align"_s, u"center"_s});
      frame.look.centred = true;
    } else if (!align.isEmpty() && element.tag != GUMBO_TAG_TABLE && element.tag != GUMBO_TAG_IMG) {
      frame.look.centred = false;
    }
    if (const auto c = cssColor(attribute(element, "bgcolor")))
      hints.append({u"background-color"_s, c->name(c->alpha() < 255 ? QColor::HexArgb : QColor::HexRgb)});
    const QString valign = attribute(element, "valign").trimmed().toLower();
    if (valign == u"top" || valign == u"middle" || valign == u"bottom" || valign == u"baseline")
      hints.append({u"vertical-align"_s, valign});
    return hints;
  }

  // Where the engine reads a hint from the element's attributes itself, as a browser does: after
  // our sheet and before every rule of the mail, which wins over it. Elsewhere it is written
  // in the element's style.
  static bool readByEngine(GumboTag tag, const Declaration& hint) {
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    const QString& p = hint.property;
    if (p == u"margin-left" || p == u"margin-right") return tag == GUMBO_TAG_TABLE;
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
    if (treatment == Treatment::drop || isHidden(element, hidingRules_)) return false;
    if (breaksLinkText(frame.node)) linkSpace();
    const QString anchorName =
        hasAttribute(element, "id") ? attribute(element, "id") : attribute(element, "name");
    if (!anchorName.isEmpty()) result_.anchors.append(anchorName);
    if (element.tag == GUMBO_TAG_IMG) {
      if (!anchorName.isEmpty()) pendingAnchors_.append(anchorName);
      image(element, frame.look);
      return false;
    }
    if (depth > limits_.maxElementDepth) treatment = Treatment::unwrap;
    if (isTableTag(element.tag) && treatment == Treatment::keep) {
      if (element.tag == GUMBO_TAG_TABLE) {
        if (tableDepth_ >= limits_.maxTableDepth) treatment = Treatment::asBlock;
        else {
          ++tableDepth_;
          frame.table = true;
        }
      } else if (tableDepth_ == 0 || tableDepth_ > limits_.maxTableDepth) {
        treatment = Treatment::asBlock;
      }
    }
    tableWork_[size_t(tableDepth_)] += kElementWork;
    if (treatment == Treatment::unwrap) {
      if (!anchorName.isEmpty()) pendingAnchors_.append(anchorName);
      return true;
    }
    if (treatment == Treatment::asBlock) {
      out_ += anchorName.isEmpty() ? u"<div>"_s : u"<div id=\""_s + escaped(anchorName) + u"\">"_s;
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
    // An old <a name="…"> is mostly empty: its target sits on the text that follows.
    if (!hasAttribute(element, "id") && !anchorName.isEmpty()) pendingAnchors_.append(anchorName);
    applyLook(element, hints + own, frame.look);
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
      // The engine draws a link in a colour that reads on what lies under it: its text is
      // seen whatever colour the sender gave it.
      frame.look.text = contrast(Qt::black, frame.look.background) >
                                contrast(Qt::white, frame.look.background)
                            ? QColor(Qt::black)
                            : QColor(Qt::white);
    }
    if (!style.isEmpty()) out_ += u" style=\"" + escaped(written(style)) + u'"';
    out_ += u'>';
    if (element.tag == GUMBO_TAG_BR || element.tag == GUMBO_TAG_HR) return false;
    frame.closing = u"</" + name + u'>';
    return true;
  }

  // The page's own look: its colour is what the text is judged against and, unless the view's
  // page looks the same, what the view draws behind the body; its text colour goes round the
  // body's content.
  void openPage(const GumboElement& element, Frame& frame) {
    QList<Declaration> style;
    for (const auto& written : css::declarationsOf(attribute(element, "style"))) {
      const auto d = colorOfBackground(written);
      if (d && (d->property == u"color" || d->property == u"background-color")) style.append(*d);
    }
    if (const auto c = cssColor(attribute(element, "text"))) frame.look.text = *c;
    applyLook(element, style, frame.look);
    if (element.tag != GUMBO_TAG_BODY) return;
    if (!indistinct(frame.look.background, look_.background)) result_.page = frame.look.background;
    if (frame.look.text == look_.text) return;
    const QColor& text = frame.look.text;
    out_ += u"<div style=\"color:"_s +
            text.name(text.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb) + u"\">"_s;
    frame.closing = u"</div>"_s;
  }

  void image(const GumboElement& element, const Look& look) {
    HtmlImage slot;
    slot.width = declaredDimension(attribute(element, "width"));
    slot.height = declaredDimension(attribute(element, "height"));
    slot.alt = attribute(element, "alt");
    const bool pixel = isTrackingPixel(slot.width, slot.height);
    if (hasAttribute(element, "data-zn-blocked-src")) {
      if (pixel) return;  // takes no space at all
      slot.kind = HtmlImage::Kind::blocked;
    } else {
      const QString source = attribute(element, "src").trimmed();
      if (!isWebAddress(source)) return;  // data:, cid:, file:, shares and relative paths
      slot.kind = HtmlImage::Kind::remote;
      slot.source = source;
    }
    // The alt is part of what a link shows only where a reader sees the image or the alt: not
    // of a pixel, nor of a small placeholder, which shows only an icon.
    const bool altShown = slot.kind == HtmlImage::Kind::remote
                              ? !pixel
                              : !(slot.width && *slot.width < kInlinePlaceholderBelow);
    if (openLink_ >= 0 && altShown && !slot.alt.isEmpty() && look.fontPx > 1 &&
        !indistinct(look.text, look.background)) {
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
    const QList<Declaration> style = safeStyle(css::declarationsOf(attribute(element, "style")));
    if (!style.isEmpty()) tag += u" style=\"" + escaped(written(style)) + u'"';
    out_ += tag + u'>';
  }

  const HtmlLimits limits_;
  const bool ownLengths_;
  Look look_;
  PreparedHtml result_;
  QString out_;
  QStringList linkTextOf_;
  QStringList linkTextWithoutAltsOf_;
  QStringList pendingAnchors_;
  QList<HidingRule> hidingRules_;
  double height_ = 0;
  // The text and elements at each depth of tables, to weigh their layout.
  std::vector<double> tableWork_ = std::vector<double>(size_t(limits_.maxTableDepth) + 1, 0.0);
  static constexpr double kElementWork = 20;  // an element costs about as much as a word
  int openLink_ = -1;
  int tableDepth_ = 0;
  bool tooDeep_ = false;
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

PreparedHtml prepareHtml(const QString& html, const HtmlLimits& limits, const QColor& page) {
  if (!withinHtmlLimits(html, limits)) return {};
  const QByteArray utf8 = html.toUtf8();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list grows with hostile input and nobody reads it
  GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(),
                                                 static_cast<size_t>(utf8.size()));
  if (!output) return {};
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
