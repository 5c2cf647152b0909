#pragma once

#include <QString>
#include <QUrl>

namespace qp {

// What the user typed as a server address, in the form sign-in stores: scheme, host, an explicit
// port other than the scheme's default, and the path without trailing "/". Throws FormatError
// ("Not a server address") for anything but an http or https address with a host.
QUrl parseServerUrl(const QString& text);

// The API base of a server address: its path (trailing "/" removed) followed by "/api/v1".
QUrl apiBaseFor(const QUrl& serverUrl);

// The short form of an address: no "https://", a port only when one is given.
QString displayServer(const QUrl& address);

}  // namespace qp
