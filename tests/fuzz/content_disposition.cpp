// File names from a Content-Disposition header, as saved: never a crash, and the saved name is
// always one the safe-name rule allows.

#include "core/api/content_disposition.h"
#include "core/storage/safe_filename.h"
#include "fuzz_support.h"
#include "safe_name_properties.h"

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<QString> name =
      qp::filenameFromContentDisposition(qp::fuzz::textOf(data, size));
  if (name) qp::fuzz::checkSafeName(qp::safeFilename(*name), *name);
  return 0;
}
