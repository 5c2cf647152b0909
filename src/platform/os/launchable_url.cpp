/*
 * Decides whether an address may be handed to the system. isLaunchableUrl first rejects blanks,
 * control characters and backslashes anywhere in the text, then compares the scheme from uriScheme
 * with a short list. Letters and case are judged by ASCII ranges, so the locale has no influence.
 */
#include "platform/os/launchable_url.h"

#include <algorithm>
#include <array>

namespace qp::os {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool hasSpaceOrControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

std::string uriScheme(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(text[0])) return {};
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme.push_back(lower(c));
  }
  return scheme;
}

bool isLaunchableUrl(std::string_view text) {
  if (hasSpaceOrControl(text) || text.find('\\') != std::string_view::npos) return false;
  const std::string scheme = uriScheme(text);
  if (scheme == "http" || scheme == "https") {
    // What follows the colon must be two slashes and a character other than a slash: "//a" passes,
    // "//" and "///a" do not.
    const std::string_view rest = text.substr(scheme.size() + 1);
    return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
  }
  static constexpr std::array<std::string_view, 3> kOthers{"mailto", "tel", "sms"};
  return std::find(kOthers.begin(), kOthers.end(), scheme) != kOthers.end();
}

}  // namespace qp::os
