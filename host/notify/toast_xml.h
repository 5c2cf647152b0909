#pragma once

// The XML of one toast: the generic template with the title, the body and an optional third
// line as text, the payload as the launch argument, no buttons, images or sound. Every text is
// escaped, so a sender or subject cannot add elements of its own (an image that fetches a
// tracking address, a button that opens a link).

#include <string>
#include <string_view>

namespace qp::notify {

// UTF-8 in, UTF-8 out; & < > " ' become entities, other control characters blanks; what XML
// cannot hold at all (U+FFFE, U+FFFF, bytes that are no UTF-8) is dropped.
std::string escapeXml(std::string_view text);

std::string toastXml(std::string_view title, std::string_view body, const char* thirdLine,
                     std::string_view payload);

}  // namespace qp::notify
