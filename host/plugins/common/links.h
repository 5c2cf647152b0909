#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qp::plugins {

// The scheme of an absolute URI ("" when the text has none), in lower case.
std::string uriScheme(std::string_view text);

// An absolute URI of the scheme "quillpost", without white space or control characters.
bool isQuillpostLink(std::string_view text);
// The "quillpost:" links among launch arguments, in order.
std::vector<std::string> quillpostLinks(const std::vector<std::string>& arguments);

// Only these leave the program: a URI of another scheme, a local path, a UNC path or a file:
// URI could make the system run a program.
bool isLaunchableUrl(std::string_view text);

}  // namespace qp::plugins
