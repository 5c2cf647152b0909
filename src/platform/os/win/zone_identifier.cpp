#include "platform/os/win/zone_identifier.h"

#include "platform/os/win/win_file.h"

namespace qp::os {

bool WriteInternetZoneMark(const std::wstring& path, std::string& error) {
  // The stream's name is 16 characters longer than the file's: through the short form, a file
  // whose name fits MAX_PATH could still not take its mark.
  return WriteFileFlushed(LongPathForm(path) + L":Zone.Identifier", kInternetZoneMark, error);
}

}  // namespace qp::os
