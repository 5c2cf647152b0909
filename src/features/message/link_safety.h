#pragma once

// Whether a web link deserves a warning before it opens, decided offline: a shown text that
// names another site, or a host whose letters can imitate others. Pure functions over text.

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace qp {

// `userInformation`: the address writes something before an "@" in front of its real host
// ("https://www.bank.example@evil.example/").
enum class LinkConcern { misleadingText, internationalHost, userInformation };

QList<LinkConcern> linkConcerns(const QUrl& url, const std::optional<QString>& linkText);
// Also yes for a text that holds a bidi control, whatever it names: it may show one address
// and be another.
bool linkTextMisleads(const QString& text, const QUrl& url);
// The site a whole text names ("www.bank.example/login"), or none.
std::optional<QString> claimedHost(const QString& text);

enum class BidiControls { drop, keep };
// Without invisible characters, with look-alike dots, slashes and spaces made plain. `keep`
// leaves the bidi controls in a text that shows anything else, for the check to find them.
QString normalizeLinkText(const QString& text, BidiControls bidi = BidiControls::drop);

bool isInternationalHost(const QString& host);
QString unicodeHost(const QString& host);
QString asciiHost(const QString& host);

// One label without its "xn--" prefix.
QString punycodeEncode(const QString& label);
std::optional<QString> punycodeDecode(const QString& label);

}  // namespace qp
