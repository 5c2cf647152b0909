#pragma once

// Where a link of a body goes: its address on one line at the bottom edge of the view the body
// scrolls in, while the pointer rests on the link or the keyboard is on it, as desktop mail
// readers show it. It moves to the other corner when the pointer comes near it, so it never sits
// on the text being read.
//
//   showLinkAddress(body, address);   // the link under the pointer
//   showLinkAddress(body, {});        // none: the line goes

#include <QString>

class QWidget;

namespace qp {

void showLinkAddress(QWidget* body, const QString& address);
// The line shown for the body's view, if any (tests and screenshots).
QWidget* linkAddressLine(const QWidget* body);

// What "Copy link address" puts on the clipboard: the address as the mail wrote it, for a mail
// link the mail address alone (no "mailto:", no subject).
QString copiedLinkAddress(const QString& address);

}  // namespace qp
