#include "notify/toast_xml.h"

namespace qp::notify {

namespace {

// The length of the UTF-8 sequence at `at` and its code point, or 0 when the bytes there are no
// well-formed sequence (a stray continuation byte, a cut or overlong sequence, a surrogate).
size_t decodeUtf8(std::string_view text, size_t at, char32_t& point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  if (lead < 0x80) {
    point = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  if (overlong || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

// XML 1.0 has no place for U+FFFE and U+FFFF: a text holding one would fail the whole toast.
bool isXmlNonCharacter(char32_t point) {
  return point == 0xFFFE || point == 0xFFFF;
}

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    char32_t point = 0;
    const size_t length = decodeUtf8(text, at, point);
    if (length == 0) {  // not UTF-8: dropped byte by byte
      ++at;
      continue;
    }
    if (length > 1) {
      if (!isXmlNonCharacter(point)) out.append(text.substr(at, length));
      at += length;
      continue;
    }
    ++at;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // XML has no place for other control characters: the toast would not load.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += ' ';
        else
          out += c;
    }
  }
  return out;
}

std::string toastXml(std::string_view title, std::string_view body, const char* thirdLine,
                     std::string_view payload) {
  std::string xml = "<toast launch=\"" + escapeXml(payload) +
                    "\"><visual><binding template=\"ToastGeneric\"><text>" + escapeXml(title) +
                    "</text><text>" + escapeXml(body) + "</text>";
  if (thirdLine != nullptr) xml += "<text>" + escapeXml(thirdLine) + "</text>";
  return xml + "</binding></visual></toast>";
}

}  // namespace qp::notify
