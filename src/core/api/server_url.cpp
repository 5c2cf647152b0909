#include "core/api/server_url.h"

#include "core/api/format_error.h"

namespace qp {

namespace {

QString withoutTrailingSlashes(QString path) {
  while (path.endsWith(u'/')) path.chop(1);
  return path;
}

int defaultPort(const QString& scheme) {
  if (scheme == u"https") return 443;
  if (scheme == u"http") return 80;
  return -1;
}

// Scheme, host, explicit port and the given path; nothing else is carried over.
QUrl originWithPath(const QUrl& url, const QString& path) {
  QUrl out;
  out.setScheme(url.scheme());
  out.setHost(url.host());
  if (url.port() != -1 && url.port() != defaultPort(url.scheme())) out.setPort(url.port());
  out.setPath(path, QUrl::TolerantMode);
  return out;
}

}  // namespace

namespace {

QUrl normalised(const QString& text) {
  QString trimmed = text.trimmed();
  if (!trimmed.contains(u"://")) trimmed.prepend(u"https://");
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) throw FormatError(url.errorString(), text);
  const QString scheme = url.scheme().toLower();
  if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
    throw FormatError(QStringLiteral("Not a server address"), text);
  }
  return originWithPath(url, withoutTrailingSlashes(url.path(QUrl::FullyEncoded)));
}

}  // namespace

QUrl parseServerUrl(const QString& text) {
  const QUrl url = normalised(text);
  // The session keeps this address as text and sign-in shows it again: one that would read back
  // as another address (or not at all) is refused now rather than lost at the next start.
  const QString stored = url.toString(QUrl::FullyEncoded);
  QUrl again;
  try {
    again = normalised(stored);
  } catch (const FormatError&) {
  }
  if (again.toString(QUrl::FullyEncoded) != stored) {
    throw FormatError(QStringLiteral("Not a server address"), text);
  }
  return url;
}

QUrl apiBaseFor(const QUrl& serverUrl) {
  return originWithPath(serverUrl,
                        withoutTrailingSlashes(serverUrl.path(QUrl::FullyEncoded)) + u"/api/v1");
}

QString displayServer(const QUrl& address) {
  QString text;
  if (address.scheme() != u"https") text = address.scheme() + u"://";
  const QString host = address.host();
  text += host.contains(u':') ? u'[' + host + u']' : host;
  if (address.port() != -1) text += u':' + QString::number(address.port());
  // Letters of any script read as typed; everything else stays encoded, so the text parses back
  // to this same address when the user signs in with it again.
  return text + address.path(QUrl::EncodeSpaces | QUrl::EncodeReserved | QUrl::EncodeDelimiters);
}

}  // namespace qp
