#pragma once

// The icon of a file by its name, or by its media type when the name has no extension: the
// attachment cards of a message and the attachment chips of compose show the same one.

#include "platform/ui/icons.h"

#include <QString>

namespace qp {

ui::Icon fileTypeIcon(const QString& mimeType, const QString& filename);

}  // namespace qp
