#pragma once

// The look a layout of the tests is made with: the light theme's body type and colours on a
// white page, links in both themes' primaries.

#include "core/theme/quillpost_theme.h"
#include "features/message/body/html_layout.h"
#include "platform/ui/theme.h"

namespace qp::test {

inline LayoutLook lightLook() {
  const ui::Theme& theme = QuillpostTheme::light();
  LayoutLook look;
  look.font = theme.text.bodyMedium.font;
  look.text = theme.colors.onSurface;
  look.page = Qt::white;
  look.linkColors = {theme.colors.primary, QuillpostTheme::dark().colors.primary};
  return look;
}

}  // namespace qp::test
