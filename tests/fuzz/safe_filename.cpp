// Safe file names: every name, whatever it holds, gives a name with the properties of a saved
// file.

#include "fuzz_support.h"
#include "safe_name_properties.h"

QP_FUZZ_INITIALISE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // UTF-16 straight from the bytes, so lone surrogates and every code unit are reached too.
  const QString name(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
  qp::fuzz::checkSafeName(qp::safeFilename(name), name);
  const QString utf8 = qp::fuzz::textOf(data, size);
  qp::fuzz::checkSafeName(qp::safeFilename(utf8), utf8);
  return 0;
}
