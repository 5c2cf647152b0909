/*
 * Answers both questions from ICU's property tables, so the results follow the ICU library in use.
 */
#include "platform/os/unicode_properties.h"

#include <unicode/uchar.h>

namespace qp::os {

bool isDefaultIgnorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isBidiControl(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL);
}

}  // namespace qp::os
