#pragma once

#include <string>

namespace qp::os {

// What marks a file as downloaded from the Internet zone.
inline constexpr const char* kInternetZoneMark = "[ZoneTransfer]\r\nZoneId=3\r\n";

// Writes the mark to the file's "Zone.Identifier" stream (`path` + ":Zone.Identifier"),
// flushed; programs that open the file then treat it as coming from the Internet. Written
// through the long-path form, so a long name never stays without its mark.
bool WriteInternetZoneMark(const std::wstring& path, std::string& error);

}  // namespace qp::os
