#pragma once

// The link-text map of a prepared body: what a reader sees of each link, as the link check
// reads it.

#include "features/message/body/html_prepass.h"

#include <QHash>
#include <QString>

class QUrl;

namespace qp {

// The link-text map: address to the text shown for it (the one without alts where only that
// one names another site). The first text of an address stays unless a later link of the same
// address names another site.
QHash<QString, QString> linkTextsOf(const PreparedHtml& prepared);

// The reading of one link's text the check goes by.
QString checkedLinkText(const HtmlLink& link, const QUrl& url);

}  // namespace qp
