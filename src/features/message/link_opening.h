#pragma once

// What a tap on a link of a message does: mail links open compose, web links open in the browser
// (after "Check this link" when the link safety finds a concern), phone and text links only
// after a confirmation, in-page anchors go back to the body; everything else is refused.
//
//   body->setLinkHandler([this](const QString& a, const auto& text) {
//     return qp::openMailLink(this, scope, a, text);
//   });

#include "core/models/outbox.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace qp {

// Answers no only for an in-page anchor ("#…"), which the body follows itself.
Future<bool> openMailLink(QWidget* context, state::Scope& scope, const QString& address,
                          const std::optional<QString>& linkText);

// The target as the confirmation shows it: scheme, bold ASCII host, a port that is not the
// scheme's own, and the rest after the authority; no user information. Rich text, escaped.
QString linkTargetMarkup(const QString& address);

}  // namespace qp
