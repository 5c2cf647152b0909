#pragma once

// Whether a web link deserves a warning before it opens, decided offline: a shown text that
// names another site, or a host whose letters can imitate others. Pure functions over text.

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace qp {

enum class LinkConcern { misleadingText, internationalHost };

QList<LinkConcern> linkConcerns(const QUrl& url, const std::optional<QString>& linkText);
bool linkTextMisleads(const QString& text, const QUrl& url);
// The site a whole text names ("www.bank.example/login"), or none.
std::optional<QString> claimedHost(const QString& text);
// Without invisible characters, with look-alike dots, slashes and spaces made plain.
QString normalizeLinkText(const QString& text);

bool isInternationalHost(const QString& host);
QString unicodeHost(const QString& host);
QString asciiHost(const QString& host);

// One label without its "xn--" prefix.
QString punycodeEncode(const QString& label);
std::optional<QString> punycodeDecode(const QString& label);

}  // namespace qp
