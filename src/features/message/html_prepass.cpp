/*
 * Cuts a mail's markup down to a fixed set of elements, attributes and styles, and collects the
 * links, image slots and anchor names met on the way. prepareHtml first rejects input that is too
 * long or nested too deep, then has gumbo build a tree and gives it to a Serializer, which writes
 * the result in a single walk. The output names a link or picture only by its index in the
 * result's lists, so markup and lists must be filled together. Strings are copied out of the tree,
 * which is freed before prepareHtml returns.
 */
#include "features/message/html_prepass.h"

#include "features/message/link_safety.h"

#include <QRegularExpression>
#include <QUrl>
#include <gumbo.h>

#include <algorithm>
#include <vector>

namespace qp {
namespace {

using namespace Qt::Literals::StringLiterals;

// These elements have no closing tag, so tagDepth must not count them: a thousand br tags in a row
// would otherwise look like a thousand levels.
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

// Deepest nesting of open tags, found without parsing: gumbo's scope checks grow with depth
// squared, so a hostile body is turned away before it reaches them.
int tagDepth(const QString& html, int stopAt) {
  // Counts tags without matching their names. A div holding a p that holds a br gives 2: div and p
  // raise the depth, the br is skipped, and the two closing tags bring it back to 0.
  int depth = 0, deepest = 0;
  const qsizetype n = html.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (html[i] != u'<' || i + 1 >= n) continue;
    const QChar next = html[i + 1];
    if (next == u'/') {
      // Held at zero, so surplus closing tags do not offset the openings that come after them.
      depth = std::max(0, depth - 1);
      continue;
    }
    if (!next.isLetter()) continue;
    qsizetype end = i + 1;
    while (end < n && (html[end].isLetterOrNumber() || html[end] == u'-')) ++end;
    const auto name = QStringView(html).mid(i + 1, end - i - 1);
    const qsizetype close = html.indexOf(u'>', end);
    if (close < 0) break;
    const bool selfClosing = html[close - 1] == u'/';
    i = close;
    if (selfClosing || isVoidTag(name)) continue;
    deepest = std::max(deepest, ++depth);
    // The caller only asks whether the depth exceeds stopAt, so 2001 is answer enough for a limit
    // of 2000 and the rest need not be scanned.
    if (deepest > stopAt) break;
  }
  return deepest;
}

// keep writes the element's own tag, asBlock puts a div in its place, unwrap writes no tag but
// still walks the children, and drop leaves out the element with everything inside it.
enum class Treatment { keep, unwrap, asBlock, drop };

// A tag listed nowhere here falls to unwrap, so its text survives without its tag. open() handles
// html and body before it asks.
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

struct Declaration {
  QString property, value;
};

// Splits at semicolons, then at the first colon only, so a value may hold colons itself. "Color:
// Red; ;width" gives the single pair color and Red; the blank piece and the bare word have no
// colon and are skipped.
QList<Declaration> declarationsOf(const QString& style) {
  QList<Declaration> out;
  for (const auto& part : style.split(u';', Qt::SkipEmptyParts)) {
    const qsizetype colon = part.indexOf(u':');
    if (colon <= 0) continue;
    out.append({part.left(colon).trimmed().toLower(), part.mid(colon + 1).trimmed()});
  }
  return out;
}

// With unitAllowed, "0.0PX !important" is reduced to "0.0px" and matches, while "0.5px" does not.
// Without it, as for opacity, "0.0" matches but "0px" does not.
bool isZero(QString value, bool unitAllowed) {
  static const QRegularExpression withUnit(u"^0(\\.0*)?([a-z]+|%)?$"_s);
  static const QRegularExpression plain(u"^0(\\.0*)?$"_s);
  value = value.toLower();
  value.remove(u"!important"_s);
  value = value.trimmed();
  return (unitAllowed ? withUnit : plain).match(value).hasMatch();
}

// The same rules the link text follows, so a hidden span can never name the link's site.
bool isHidden(const GumboElement& element) {
  if (hasAttribute(element, "hidden")) return true;
  // One hiding declaration is enough, whatever its place in the style. open() then skips the
  // element with its descendants, so neither the markup nor the link text receives them.
  for (const auto& d : declarationsOf(attribute(element, "style"))) {
    QString value = d.value.toLower();
    value.remove(u"!important"_s);
    value = value.trimmed();
    if (d.property == u"display" && value == u"none") return true;
    if (d.property == u"visibility" && value == u"hidden") return true;
    if (d.property == u"font-size" && isZero(value, true)) return true;
    if (d.property == u"opacity" && isZero(value, false)) return true;
  }
  return false;
}

// Keeps the plain look of an inline style and nothing that names a resource: the document
// would otherwise ask for url(...) backgrounds, and escapes could hide one.
QString safeStyle(const QString& style) {
  static const QStringList kProperties = {
      u"color"_s, u"background-color"_s, u"font-family"_s, u"font-size"_s, u"font-weight"_s,
      u"font-style"_s, u"font-variant"_s, u"text-decoration"_s, u"text-align"_s,
      u"vertical-align"_s, u"line-height"_s, u"text-indent"_s, u"white-space"_s,
      u"letter-spacing"_s, u"word-spacing"_s, u"margin"_s, u"margin-top"_s,
      u"margin-bottom"_s, u"margin-left"_s, u"margin-right"_s, u"padding"_s,
      u"padding-top"_s, u"padding-bottom"_s, u"padding-left"_s, u"padding-right"_s,
      u"width"_s, u"height"_s, u"border"_s, u"border-width"_s, u"border-style"_s,
      u"border-color"_s, u"border-collapse"_s, u"list-style-type"_s, u"text-transform"_s};
  QStringList kept;
  for (const auto& d : declarationsOf(style)) {
    if (!kProperties.contains(d.property)) continue;
    const QString lower = d.value.toLower();
    // A backslash is refused outright because CSS reads "\75rl" as "url", which the search for
    // "url" would not see. Only the declaration concerned is dropped, and those kept are written
    // in their own case, not in lower case.
    if (lower.contains(u'\\') || lower.contains(u"url") || lower.contains(u'@') ||
        lower.contains(u"image") || lower.contains(u"expression")) {
      continue;
    }
    kept.append(d.property + u':' + d.value);
  }
  return kept.join(u';');
}

// Covers the double quote as well as angle brackets and ampersands, so the result may stand in an
// attribute, provided that attribute is quoted with double quotes.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

std::optional<int> parsedDimension(const GumboElement& element, const char* name) {
  return declaredDimension(attribute(element, name));
}

bool isWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

// Holds the state of one walk. linkText_ grows in step with result_.links, so one index serves
// both, and openLink_ is that index while the walk is inside a link, else -1. run() moves the
// results out, so an instance serves a single document.
class Serializer {
 public:
  Serializer(const QString& linkColor, const HtmlLimits& limits)
      : linkColor_(linkColor), limits_(limits) {}

  PreparedHtml run(const GumboNode* root) {
    walk(root);
    result_.usable = true;
    result_.html = std::move(out_);
    return std::move(result_);
  }

 private:
  // An element whose children are being walked. closing is the end tag still owed, empty if no tag
  // was written; table marks the frames that raised tableDepth_, so that only these lower it
  // again.
  struct Frame {
    const GumboNode* node;
    unsigned next = 0;
    QString closing;
    bool table = false;
    int link = -1;  // the link whose text this element's text joins
  };

  // Goes depth first with its own stack instead of recursion, so deep nesting does not use up the
  // call stack. Each turn either takes the next child of the top frame or, when none is left,
  // closes and pops that frame.
  void walk(const GumboNode* root) {
    std::vector<Frame> stack;
    stack.push_back({root});
    while (!stack.empty()) {
      // A push_back may move the frames and end this reference, so the child counter is advanced
      // before the push and top is not used after it.
      Frame& top = stack.back();
      const GumboVector* children = childrenOf(top.node);
      if (!children || top.next >= children->length) {
        out_ += top.closing;
        if (top.table) --tableDepth_;
        if (top.link >= 0 && top.node->type == GUMBO_NODE_ELEMENT &&
            top.node->v.element.tag == GUMBO_TAG_A) {
          openLink_ = -1;
        }
        if (isBlockBoundary(top.node)) linkSpace();
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
      const int depth = static_cast<int>(stack.size());
      switch (child->type) {
        case GUMBO_NODE_TEXT: case GUMBO_NODE_WHITESPACE: case GUMBO_NODE_CDATA: {
          const QString text = QString::fromUtf8(child->v.text.text);
          out_ += escaped(text);
          if (openLink_ >= 0) linkText_[openLink_] += text;
          break;
        }
        case GUMBO_NODE_ELEMENT: case GUMBO_NODE_TEMPLATE: {
          // open() fills in the frame. If it returns false the frame is discarded, so on that path
          // it must not have raised tableDepth_ or started a link, as nothing would undo that.
          Frame frame{child};
          if (open(child->v.element, depth, frame)) stack.push_back(std::move(frame));
          break;
        }
        default:
          break;  // comments and the document itself
      }
    }
    // Done only now because the rules need the whole text: spaces are folded across elements, and
    // a dot look-alike is judged by its neighbours, which may come from another text node.
    for (qsizetype i = 0; i < result_.links.size(); ++i) {
      result_.links[i].text = normalizeLinkText(linkText_[i]);
    }
  }

  static const GumboVector* childrenOf(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      return &node->v.element.children;
    }
    return nullptr;
  }

  // Everything outside this inline list counts, br and img included, and puts a space into the
  // link text. So "one" and "two" in separate divs read "one two", while "exam" followed by a bold
  // "ple" stays "example".
  static bool isBlockBoundary(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) return false;
    const GumboTag tag = node->v.element.tag;
    return tag != GUMBO_TAG_A && tag != GUMBO_TAG_SPAN && tag != GUMBO_TAG_B &&
           tag != GUMBO_TAG_I && tag != GUMBO_TAG_U && tag != GUMBO_TAG_EM &&
           tag != GUMBO_TAG_STRONG && tag != GUMBO_TAG_FONT && tag != GUMBO_TAG_SMALL &&
           tag != GUMBO_TAG_BIG && tag != GUMBO_TAG_CODE && tag != GUMBO_TAG_SUB &&
           tag != GUMBO_TAG_SUP && tag != GUMBO_TAG_S && tag != GUMBO_TAG_TT;
  }

  void linkSpace() {
    if (openLink_ >= 0) linkText_[openLink_] += u' ';
  }

  // Writes the opening tag; answers whether the children are to be walked.
  bool open(const GumboElement& element, int depth, Frame& frame) {
    if (element.tag == GUMBO_TAG_HTML || element.tag == GUMBO_TAG_BODY) return true;
    Treatment treatment = treatmentOf(element.tag);
    if (treatment == Treatment::drop || isHidden(element)) return false;
    if (isBlockBoundary(frame.node)) linkSpace();
    if (element.tag == GUMBO_TAG_IMG) {
      image(element);
      return false;
    }
    // depth is the stack size before the push, and the document, html and body are on that stack,
    // so an element directly in body has depth 3. Past the limit the tag goes but the text stays,
    // and an a element yields no link entry.
    if (depth > limits_.maxElementDepth) treatment = Treatment::unwrap;
    if (isTableTag(element.tag) && treatment == Treatment::keep) {
      if (element.tag == GUMBO_TAG_TABLE) {
        // With a limit of 8, the ninth nested table is written as a div and does not raise
        // tableDepth_.
        if (tableDepth_ >= limits_.maxTableDepth) treatment = Treatment::asBlock;
        else {
          ++tableDepth_;
          frame.table = true;
        }
      } else if (tableDepth_ == 0 || tableDepth_ > limits_.maxTableDepth) {
        treatment = Treatment::asBlock;
      }
    }
    if (treatment == Treatment::unwrap) return true;
    if (treatment == Treatment::asBlock) {
      out_ += u"<div>"_s;
      frame.closing = u"</div>"_s;
      return true;
    }
    const QString name = QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    out_ += u'<' + name;
    QString style = safeStyle(attribute(element, "style"));
    static const char* const kAttributes[] = {
        "align", "valign", "dir", "width", "height", "bgcolor", "color", "face", "size",
        "colspan", "rowspan", "cellpadding", "cellspacing", "border", "start", "type"};
    for (const char* a : kAttributes) {
      if (hasAttribute(element, a)) {
        out_ += u' ' + QString::fromLatin1(a) + u"=\"" + escaped(attribute(element, a)) + u'"';
      }
    }
    const QString anchorName =
        hasAttribute(element, "id") ? attribute(element, "id") : attribute(element, "name");
    if (!anchorName.isEmpty()) {
      result_.anchors.append(anchorName);
      out_ += u" name=\"" + escaped(anchorName) + u'"';
    }
    if (element.tag == GUMBO_TAG_A && hasAttribute(element, "href") && openLink_ < 0) {
      frame.link = static_cast<int>(result_.links.size());
      openLink_ = frame.link;
      result_.links.append({attribute(element, "href"), {}});
      linkText_.append(QString());
      // The third link gets "qp-link:2"; its address stays out of the markup and is found at
      // links[2].
      out_ += u" href=\"" + QString::fromLatin1(kLinkScheme) + u':' +
              QString::number(frame.link) + u'"';
      // Appended last, so by CSS order it wins over a colour the link brought along. safeStyle
      // leaves no semicolon at the end, so one is added when there is something before it.
      style += (style.isEmpty() ? u""_s : u";"_s) + u"color:" + linkColor_;
    }
    if (!style.isEmpty()) out_ += u" style=\"" + escaped(style) + u'"';
    out_ += u'>';
    if (element.tag == GUMBO_TAG_BR || element.tag == GUMBO_TAG_HR) return false;
    frame.closing = u"</" + name + u'>';
    return true;
  }

  void image(const GumboElement& element) {
    HtmlImage slot;
    slot.width = parsedDimension(element, "width");
    slot.height = parsedDimension(element, "height");
    slot.alt = attribute(element, "alt");
    if (openLink_ >= 0 && !slot.alt.isEmpty()) {
      linkText_[openLink_] += u' ' + slot.alt + u' ';
    }
    if (hasAttribute(element, "data-zn-blocked-src")) {
      // Tracking pixels take no space at all.
      if ((slot.width && *slot.width <= 2) || (slot.height && *slot.height <= 2)) return;
      slot.kind = HtmlImage::Kind::blocked;
    } else {
      const QString source = attribute(element, "src").trimmed();
      if (!isWebAddress(source)) return;  // data:, cid:, file:, shares and relative paths
      slot.kind = HtmlImage::Kind::remote;
      slot.source = source;
    }
    // Taken before the append, so it is the new slot's own position. The tag carries just this
    // index and the alt text; declared size and address stay in the slot.
    const int index = static_cast<int>(result_.images.size());
    result_.images.append(slot);
    out_ += u"<img src=\""_s + QString::fromLatin1(kImageScheme) + u':' +
            QString::number(index) + u"\" alt=\"" + escaped(slot.alt) + u"\">";
  }

  const QString linkColor_;
  const HtmlLimits limits_;
  PreparedHtml result_;
  QString out_;
  QStringList linkText_;
  int openLink_ = -1;
  int tableDepth_ = 0;
};

}  // namespace

// Takes ASCII digits only, so a result is never negative. "600" gives 600, while "99999999999"
// passes the digit test but overflows int, so toInt fails and none is returned.
std::optional<int> declaredDimension(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  for (const QChar c : trimmed) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const int number = trimmed.toInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

PreparedHtml prepareHtml(const QString& html, const QString& linkColor,
                         const HtmlLimits& limits) {
  // Cheap checks come before the parse, and a failed one returns a default PreparedHtml, whose
  // usable is false.
  if (html.size() > limits.maxInputChars) return {};
  if (tagDepth(html, limits.maxTagDepth) > limits.maxTagDepth) return {};
  // Has to live until the output is destroyed, because gumbo's tree points into this buffer.
  const QByteArray utf8 = html.toUtf8();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list grows with hostile input and nobody reads it
  GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(),
                                                 static_cast<size_t>(utf8.size()));
  if (!output) return {};
  // Must run before the tree is freed, since it reads the nodes. The destroy call takes the same
  // options because they name the deallocator that matches the parse.
  PreparedHtml prepared = Serializer(linkColor, limits).run(output->document);
  gumbo_destroy_output(&options, output);
  return prepared;
}

}  // namespace qp
