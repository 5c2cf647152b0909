#pragma once

#include <string>
#include <vector>

namespace qp::host {

// Strict UTF-16 → UTF-8: null, invalid UTF-16 (a lone surrogate) or any failure gives "".
// Reads at most 32767 units, up to the first zero.
std::string WideToUtf8(const wchar_t* text);

// The process command line split by the system's rules, without the program path.
std::vector<std::string> CommandLineArguments();
// The same for a given command line (empty list when it cannot be split).
std::vector<std::string> SplitCommandLine(const wchar_t* commandLine);

}  // namespace qp::host
