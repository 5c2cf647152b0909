#pragma once

// Properties of code points as Unicode's own data defines them (through ICU), for the rules
// that must not fall behind a new Unicode version.

namespace qp::os {

// Default_Ignorable_Code_Point: drawn as nothing when a font has no glyph for it (tag
// characters, variation selectors, fillers, the unassigned code points kept for such use).
bool isDefaultIgnorable(char32_t c);
// Bidi_Control: the marks, embeddings, overrides and isolates that reorder the text around them.
bool isBidiControl(char32_t c);

}  // namespace qp::os
