#pragma once

#include "platform/async/future.h"

#include <QString>
#include <functional>
#include <optional>

namespace qp {

// Answers, later, whether the tap was handled; no leaves an in-page anchor to the body.
using LinkHandler =
    std::function<Future<bool>(const QString& address, const std::optional<QString>& linkText)>;

}  // namespace qp
