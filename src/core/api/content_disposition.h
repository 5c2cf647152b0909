#pragma once

#include <QString>
#include <optional>

namespace qp {

// The file name a Content-Disposition header carries, or none. Tried in this order: the UTF-8
// extended form (filename*=UTF-8''…), the quoted form (backslash escapes undone), the bare form.
std::optional<QString> filenameFromContentDisposition(const std::optional<QString>& header);

}  // namespace qp
