#include "notify/toast_xml.h"

namespace qp::notify {

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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
