#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/launchable_url.h"

namespace qp::plugins {

using os::isLaunchableUrl;
using os::uriScheme;

// An absolute URI of the scheme "quillpost", without white space or control characters.
bool isQuillpostLink(std::string_view text);
// The "quillpost:" links among launch arguments, in order.
std::vector<std::string> quillpostLinks(const std::vector<std::string>& arguments);

}  // namespace qp::plugins
