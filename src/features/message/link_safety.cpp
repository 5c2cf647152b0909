/*
 * Judges whether a link could deceive its reader, and supplies the host and text conversions this
 * needs. linkConcerns gathers the findings; for the text it relies on linkTextMisleads, which
 * compares the host that the text claims with the host of the URL. Both sides pass through
 * siteForm, so that escaped, xn-- and Unicode spellings of one host compare equal. The punycode
 * functions convert single labels without their "xn--" prefix, which unicodeHost removes and
 * asciiHost adds.
 */
#include "features/message/link_safety.h"

#include "core/files/attachment_safety.h"
#include "platform/os/unicode_properties.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed by Punycode (RFC 3492). Encoder and decoder share them, and a changed value would give
// names that no longer match those in DNS.
constexpr char32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700,
                   kInitialBias = 72, kInitialN = 128;

// Computes the bias that sets the digit thresholds for the next character. The loop limit is 35 *
// 26 / 2 = 455; each division by 35 adds 36 to the result. points must not be 0, and both callers
// pass at least 1.
char32_t adapt(char32_t delta, char32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  char32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

QChar digitChar(char32_t d) { return QChar(d < 26 ? u'a' + d : u'0' + (d - 26)); }

std::optional<char32_t> digitValue(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A';
  if (c >= U'a' && c <= U'z') return c - U'a';
  if (c >= U'0' && c <= U'9') return c - U'0' + 26;
  return std::nullopt;
}

QString siteForm(const QString& host) {
  QString site = unicodeHost(host).toLower();
  if (site.endsWith(u'.')) site.chop(1);
  if (site.startsWith(u"www."_s)) site.remove(0, 4);
  return site;
}

bool isLinkSpace(char32_t u) {
  return u == u' ' || (u >= 0x09 && u <= 0x0D) || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
         u == 0x205F || u == 0x3000;
}

bool hasBidiControl(const QString& text) {
  const auto points = text.toUcs4();
  return std::any_of(points.begin(), points.end(), [](uint c) { return os::isBidiControl(c); });
}

// A letter, digit or mark that may stand at the edge of a host label.
bool isLabelPart(uint c) {
  // Arabic digits would pass the category test below as decimal digits. Excluding them first is
  // what keeps a zero between two of them from being read as a dot in normalizeLinkText.
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return false;
  switch (QChar::category(char32_t(c))) {
    case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier: case QChar::Letter_Other: case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Writes the ASCII characters first, then each other character as a distance in base 36. For
// "bücher" that is "bcher-", then (252 - 128) * 6 = 744, plus 1 for the "b" before the "ü"; 745 is
// written as "kva".
QString punycodeEncode(const QString& label) {
  const QList<uint> input = label.toUcs4();
  QString out;
  for (const uint c : input) {
    if (c < 0x80) out += QChar(c);
  }
  const char32_t basic = static_cast<char32_t>(out.size());
  char32_t handled = basic;
  if (basic > 0) out += u'-';
  char32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < static_cast<char32_t>(input.size())) {
    char32_t m = 0xFFFFFFFF;
    for (const uint c : input) {
      if (c >= n && c < m) m = c;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (const uint c : input) {
      if (c < n) ++delta;
      if (c != n) continue;
      char32_t q = delta;
      for (char32_t k = kBase;; k += kBase) {
        const char32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        out += digitChar(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += digitChar(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<QString> punycodeDecode(const QString& label) {
  const QList<uint> input = label.toUcs4();
  QList<uint> output;
  qsizetype start = 0;
  const qsizetype dash = label.lastIndexOf(u'-');
  if (dash > 0) {
    for (qsizetype i = 0; i < dash; ++i) {
      if (label[i].unicode() > 127) return std::nullopt;
      output.append(label[i].unicode());
    }
    start = QStringView(label).left(dash + 1).toUcs4().size();
  }
  quint64 n = kInitialN, i = 0, bias = kInitialBias;
  for (qsizetype in = start; in < input.size();) {
    const quint64 oldi = i;
    quint64 w = 1;
    for (quint64 k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const auto digit = digitValue(input[in++]);
      if (!digit) return std::nullopt;
      i += *digit * w;
      // The variables have 64 bits, so the product, at most 35 times this limit, cannot wrap
      // before it is tested.
      if (i > 2147483647u) return std::nullopt;
      const quint64 t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      if (*digit < t) break;
      w *= kBase - t;
      if (w > 2147483647u) return std::nullopt;
    }
    const quint64 points = static_cast<quint64>(output.size()) + 1;
    bias = adapt(static_cast<char32_t>(i - oldi), static_cast<char32_t>(points), oldi == 0);
    // i holds both the character and its place. For "bcher-kva" it is 745 with 6 points: 745 / 6 =
    // 124 gives 128 + 124 = 252, the "ü", and the remainder 1 puts it after the "b".
    n += i / points;
    if (n > 0x10FFFF) return std::nullopt;
    i %= points;
    output.insert(static_cast<qsizetype>(i), static_cast<uint>(n));
    ++i;
  }
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(output.constData()), output.size());
}

QString unicodeHost(const QString& host) {
  QString decoded = host;
  if (host.contains(u'%')) {
    static const QRegularExpression badEscape(u"%(?![0-9A-Fa-f]{2})"_s);
    // Escapes are decoded all or not at all: one malformed escape, or bytes that are not UTF-8,
    // leave the host as written.
    if (!badEscape.match(host).hasMatch()) {
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = utf8.decode(QByteArray::fromPercentEncoding(host.toUtf8()));
      if (!utf8.hasError()) decoded = text;
    }
  }
  QStringList labels = decoded.split(u'.');
  for (QString& label : labels) {
    if (!label.startsWith(u"xn--"_s, Qt::CaseInsensitive)) continue;
    if (const auto plain = punycodeDecode(label.mid(4))) label = *plain;
  }
  return labels.join(u'.');
}

QString asciiHost(const QString& host) {
  QStringList labels = unicodeHost(host).split(u'.');
  for (QString& label : labels) {
    const auto points = label.toUcs4();
    if (std::any_of(points.begin(), points.end(), [](uint c) { return c > 127; })) {
      // Lower case first, because a capital such as "Ü" has another code point and would encode to
      // a different name.
      label = u"xn--"_s + punycodeEncode(label.toLower());
    }
  }
  return labels.join(u'.');
}

bool isInternationalHost(const QString& host) {
  const auto points = unicodeHost(host).toUcs4();
  return std::any_of(points.begin(), points.end(), [](uint c) { return c > 127; });
}

// The first pass drops invisible characters, so the second sees true neighbours when it maps
// look-alikes of dot and slash to the plain ones. Text with nothing visible in it gives an empty
// string.
QString normalizeLinkText(const QString& text, BidiControls bidi) {
  QList<uint> points;
  bool shows = false;
  for (const uint c : text.toUcs4()) {
    const bool control = bidi == BidiControls::keep && os::isBidiControl(c);
    if (!control && isInvisibleCharacter(c)) continue;
    points.append(c);
    shows = shows || (!control && !isLinkSpace(c));
  }
  if (!shows) return {};
  QString out;
  out.reserve(points.size());
  bool space = false;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const uint c = points[i];
    QString piece;
    switch (c) {
      case 0x3002: case 0xFF0E: case 0xFF61: case 0x2024: case 0x2E3C: case 0x0701:
      case 0x0702: case 0xFE52:
        piece = u"."_s;
        break;
      case 0x0660: case 0x06F0: case 0x00B7: case 0x2027: case 0x30FB: case 0xFF65:
        // Read as a dot only between labels: an Arabic zero among digits stays a zero.
        if (i > 0 && i + 1 < points.size() && isLabelPart(points[i - 1]) &&
            isLabelPart(points[i + 1])) {
          piece = u"."_s;
        } else {
          piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
        break;
      case 0x2044: case 0x2215: case 0x29F8: case 0xFF0F: case 0x2571:
        piece = u"/"_s;
        break;
      default:
        piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    if (piece.size() == 1 && isLinkSpace(piece[0].unicode())) {
      space = true;
      continue;
    }
    // A space is written only when a visible piece follows and something precedes it, so "  a \n b
    // " becomes "a b".
    if (space && !out.isEmpty()) out += u' ';
    space = false;
    out += piece;
  }
  return out;
}

// The whole text has to be an address: "shop.test/sale" claims "shop.test", but "Visit shop.test"
// claims nothing. The last label must start with a letter, so "3.14" is no host.
std::optional<QString> claimedHost(const QString& text) {
  static const QRegularExpression shape(
      uR"(^(?:https?://)?((?:[\p{L}\p{N}](?:[\p{L}\p{N}\p{M}-]*[\p{L}\p{N}\p{M}])?\.)+(?:\p{L}[\p{L}\p{M}]+|xn--[A-Za-z0-9-]+))\.?(?::[0-9]+)?(?:[/?#]\S*)?$)"_s,
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  const auto match = shape.match(normalizeLinkText(text));
  if (!match.hasMatch()) return std::nullopt;
  return siteForm(match.captured(1));
}

bool linkTextMisleads(const QString& text, const QUrl& url) {
  // Direction controls can make text appear in another order than it is stored, so they count as
  // misleading whatever host is claimed.
  if (hasBidiControl(text)) return true;
  const auto claimed = claimedHost(text);
  const QString host = url.host(QUrl::FullyEncoded);
  if (!claimed || host.isEmpty()) return false;
  const QString real = siteForm(host);
  // A subdomain of the claimed host is accepted: "shop.test" may lead to "mail.shop.test". The
  // added dot keeps "myshop.test" from passing as "shop.test", and the reverse, claiming the
  // subdomain but opening the parent, misleads.
  return !(real == *claimed || real.endsWith(u'.' + *claimed));
}

// The findings are independent, so several can be reported together. An empty list lets
// openMailLink open the link without asking.
QList<LinkConcern> linkConcerns(const QUrl& url, const std::optional<QString>& linkText) {
  QList<LinkConcern> concerns;
  if (linkText && linkTextMisleads(*linkText, url)) concerns.append(LinkConcern::misleadingText);
  if (isInternationalHost(url.host(QUrl::FullyEncoded))) {
    concerns.append(LinkConcern::internationalHost);
  }
  if (!url.userInfo().isEmpty()) concerns.append(LinkConcern::userInformation);
  return concerns;
}

}  // namespace qp
