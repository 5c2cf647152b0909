#include "features/message/body/link_texts.h"

#include "features/message/link_safety.h"

#include <QUrl>

namespace qp {

// With the alts a reader sees, unless only the text without any alt names another site. An
// image sized where the pre-pass does not look may be a pixel, so its alt must not turn a shown
// address into a phrase that claims none.
QString checkedLinkText(const HtmlLink& link, const QUrl& url) {
  if (!linkTextMisleads(link.text, url) && linkTextMisleads(link.textWithoutAlts, url))
    return link.textWithoutAlts;
  return link.text;
}

QHash<QString, QString> linkTextsOf(const PreparedHtml& prepared) {
  QHash<QString, QString> map;
  for (const HtmlLink& link : prepared.links) {
    const QString address = link.address.trimmed();
    const QUrl url(address);
    const QString text = checkedLinkText(link, url);
    if (address.isEmpty() || text.isEmpty()) continue;
    if (!map.contains(address) || linkTextMisleads(text, url)) map.insert(address, text);
  }
  return map;
}

}  // namespace qp
