#include "platform/os/win/zone_identifier.h"

#include "platform/os/win/win_file.h"

namespace qp::os {

bool WriteInternetZoneMark(const std::wstring& path, std::string& error) {
  return WriteFileFlushed(path + L":Zone.Identifier", kInternetZoneMark, error);
}

}  // namespace qp::os
