#pragma once

// Free of Qt: the engine's launcher and the native host plug-ins share this one rule.

#include <string>
#include <string_view>

namespace qp::os {

// The scheme of an absolute URI ("" when the text has none), in lower case.
std::string uriScheme(std::string_view text);

// A blank, a control character or DEL anywhere in the text.
bool hasSpaceOrControl(std::string_view text);

// Only http and https addresses with a host, mailto, tel and sms leave the program: a URI of
// another scheme, a local path, a UNC path or a file: URI could make the system run a program.
bool isLaunchableUrl(std::string_view text);

}  // namespace qp::os
