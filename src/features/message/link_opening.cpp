/*
 * Sorts a tapped address by its scheme and then opens it, asks first or refuses. openMailLink is
 * the coroutine that decides; confirmWebLink, confirmPhone and refuse each build a column of
 * labels, show it through ask and wait for the dialog to close. The widget and the scope can go
 * away during such a wait, so openMailLink holds both through QPointer and tests the one it needs
 * before going on. What there is to warn about comes from linkConcerns, and linkTargetMarkup
 * writes the target for the warning.
 */
#include "features/message/link_opening.h"

#include "core/files/mail_platform.h"
#include "core/models/compose_rules.h"
#include "core/router/routes.h"
#include "features/message/link_safety.h"
#include "features/message/message_actions.h"
#include "platform/ui/messenger.h"
#include "platform/ui/overlays.h"
#include "platform/ui/text_label.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qp {

using namespace Qt::Literals::StringLiterals;

namespace {

using ui::kCancel;
using ui::kConfirm;
constexpr int kContentWidth = 420;

// Text is plain by default, so markup in a mail's own words is shown and not rendered; pass
// RichText only for text that is already escaped. The label has no parent until a layout takes it.
QLabel* styledLabel(const QString& text, const ui::TextStyle& style, const QColor& color,
                    Qt::TextFormat format = Qt::PlainText) {
  auto* label = new QLabel(text);
  label->setTextFormat(format);
  label->setWordWrap(true);
  label->setFont(style.font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QLabel* selectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

QWidget* column(int maxWidth) {
  auto* box = new QWidget;
  box->setMaximumWidth(maxWidth);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  return box;
}

Future<int> ask(QWidget* context, ui::DialogSpec spec) {
  return ui::showDialog(context, std::move(spec)).closed();
}

// Builds its rows from the concerns found, so one dialog can explain several at once. address, url
// and concerns are references into the frame of openMailLink, which stays alive because it awaits
// the answer.
Future<bool> confirmWebLink(QWidget* context, const QString& address, const QUrl& url,
                            const QList<LinkConcern>& concerns,
                            const std::optional<QString>& linkText) {
  const ui::Theme& theme = ui::activeTheme();
  QWidget* content = column(kContentWidth);
  auto* layout = content->layout();
  const QColor muted = theme.colors.onSurfaceVariant;
  if (concerns.contains(LinkConcern::misleadingText) && linkText) {
    layout->addWidget(styledLabel(u"The link shows"_s, theme.text.labelSmall, muted));
    // As the reader saw it: a reordered text shows the address it pretended to be.
    layout->addWidget(styledLabel(normalizeLinkText(*linkText, BidiControls::keep),
                                  theme.text.bodyMedium, theme.colors.onSurface));
    layout->addWidget(styledLabel(u"but it opens"_s, theme.text.labelSmall, muted));
  } else {
    layout->addWidget(styledLabel(u"The link opens"_s, theme.text.labelSmall, muted));
  }
  auto* target = selectable(styledLabel(linkTargetMarkup(address), theme.text.bodyMedium,
                                        theme.colors.error, Qt::RichText));
  target->setObjectName(u"linkTarget"_s);
  layout->addWidget(target);
  // The target above shows the host in ASCII form, with its xn-- labels; this row adds the letters
  // a browser may show for it.
  if (concerns.contains(LinkConcern::internationalHost)) {
    layout->addWidget(styledLabel(
        u"This address uses international characters, which can imitate other letters. A "
        u"browser may show it as \u201C"_s +
            unicodeHost(url.host(QUrl::FullyEncoded)) + u"\u201D."_s,
        theme.text.bodySmall, theme.colors.onSurface));
  }
  if (concerns.contains(LinkConcern::userInformation)) {
    layout->addWidget(styledLabel(
        u"Text before an \u201C@\u201D in the address can make it look like another site."_s,
        theme.text.bodySmall, theme.colors.onSurface));
  }
  layout->addWidget(
      styledLabel(u"Only continue if you trust this site."_s, theme.text.bodySmall, muted));
  auto answer = ask(context, ui::DialogSpec{
                                 .icon = ui::Icon::Security,
                                 .iconColor = &ui::ColorScheme::error,
                                 .title = u"Check this link"_s,
                                 .content = content,
                                 .buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                                             {u"Open link"_s, ui::ButtonVariant::Filled, kConfirm}},
                             });
  const int chosen = co_await answer;
  // Only kConfirm is a yes; whatever else the dialog closes with leaves the link unopened.
  co_return chosen == kConfirm;
}

Future<bool> confirmPhone(QWidget* context, const QString& address, const QUrl& url,
                          bool sms) {
  // Decoded for reading: "tel:%2B12%2034" is shown as "+12 34". The url that gets opened later is
  // not changed by this.
  QString number = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
  // With no path, as in "sms:?body=hi", the number would be blank, so the whole address is shown
  // instead.
  if (url.path().isEmpty()) number = address;
  const ui::Theme& theme = ui::activeTheme();
  QWidget* content = column(kContentWidth);
  content->layout()->addWidget(
      selectable(styledLabel(number, theme.text.titleMedium, theme.colors.onSurface)));
  auto answer = ask(context, ui::DialogSpec{
                                 .icon = sms ? ui::Icon::Sms : ui::Icon::Call,
                                 .title = sms ? u"Send a text message?"_s : u"Call this number?"_s,
                                 .content = content,
                                 .buttons = {{u"Cancel"_s, ui::ButtonVariant::Text, kCancel},
                                             {sms ? u"Open messages"_s : u"Call"_s,
                                              ui::ButtonVariant::Filled, kConfirm}},
                             });
  const int chosen = co_await answer;
  co_return chosen == kConfirm;
}

// scheme is empty for an address that has none, such as a bare "page.html", and for one QUrl finds
// invalid; both get the first wording. The result is not read, as the only button closes the
// dialog.
Future<void> refuse(QWidget* context, const QString& address, const QString& scheme) {
  const ui::Theme& theme = ui::activeTheme();
  QWidget* content = column(kContentWidth);
  content->layout()->addWidget(styledLabel(
      scheme.isEmpty() ? u"It is not a complete web address."_s
                       : u"It is not a web or email link (\u201C"_s + scheme +
                             u":\u201D) and could start a program on your device."_s,
      theme.text.bodyMedium, theme.colors.onSurface));
  content->layout()->addWidget(
      selectable(styledLabel(address, theme.text.bodySmall, theme.colors.onSurfaceVariant)));
  auto answer = ask(context, ui::DialogSpec{
                                 .icon = ui::Icon::LinkOff,
                                 .iconColor = &ui::ColorScheme::error,
                                 .title = u"Quillpost doesn\u2019t open this link"_s,
                                 .content = content,
                                 .buttons = {{u"Close"_s, ui::ButtonVariant::Text, kCancel}},
                             });
  co_await answer;
}

}  // namespace

QString linkTargetMarkup(const QString& address) {
  const QUrl url(address, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  // The rest is taken from the text as written, after the authority.
  qsizetype start = address.indexOf(u"://"_s);
  start = start < 0 ? 0 : start + 3;
  qsizetype end = start;
  // Finds where the authority ends, so that the tail is shown as written and not as QUrl would
  // respell it. For https and "user@host:8443/a?b" the loop stops at the slash: the output is the
  // scheme, the bold host, ":8443" and "/a?b", while "user@" is left out.
  while (end < address.size() && address[end] != u'/' && address[end] != u'?' &&
         address[end] != u'#') {
    ++end;
  }
  QString markup = scheme.toHtmlEscaped() + u"://<b>"_s +
                   asciiHost(url.host(QUrl::FullyEncoded)).toHtmlEscaped() + u"</b>"_s;
  const int defaultPort = scheme == u"https" ? 443 : 80;
  // QUrl answers -1 when no port is written. An explicit 443 on https or 80 on http is left out
  // too, since it changes nothing about the target.
  if (url.port() != -1 && url.port() != defaultPort) {
    markup += u':' + QString::number(url.port());
  }
  return markup + address.mid(end).toHtmlEscaped();
}

Future<bool> openMailLink(QWidget* context, state::Scope& scope, const QString& address,
                          const std::optional<QString>& linkText) {
  const QString trimmed = address.trimmed();
  if (trimmed.startsWith(u'#')) co_return false;
  // Taken before the first co_await, because the bare pointer and reference may dangle once the
  // coroutine resumes.
  const QPointer<QWidget> ctx(context);
  const QPointer<state::Scope> scopeRef(&scope);
  const QUrl url(trimmed, QUrl::TolerantMode);
  // An invalid address gets an empty scheme, so it matches none of the branches and ends in
  // refuse().
  const QString scheme = url.isValid() ? url.scheme().toLower() : QString();

  if (scheme == u"mailto") {
    openCompose(scope, ComposeArgs{.mode = ComposeMode::newMessage,
                                   .messageId = std::nullopt,
                                   .prefill = composeInputFromMailto(trimmed)})
        .detach();
    co_return true;
  }
  if (scheme == u"http" || scheme == u"https") {
    const QList<LinkConcern> concerns = linkConcerns(url, linkText);
    if (!concerns.isEmpty()) {
      auto confirming = confirmWebLink(context, trimmed, url, concerns, linkText);
      const bool confirmed = co_await confirming;
      // A cancelled link still answers true, because it has been dealt with and the body must not
      // follow it. The scope is tested as it may have ended while the dialog was open.
      if (!confirmed || !scopeRef) co_return true;
    }
    const auto platform = scopeRef->read(mailPlatformProvider);
    auto opening = platform->openExternally(url);
    const bool opened = co_await opening;
    // Opening was awaited as well, so the widget is tested again before a message is shown on it.
    if (!opened && ctx) {
      if (auto* messenger = ui::Messenger::of(ctx)) {
        messenger->showSnack(ui::SnackSpec{.text = u"No app can open this link."_s});
      }
    }
    co_return true;
  }
  if (scheme == u"tel" || scheme == u"sms") {
    auto confirming = confirmPhone(context, trimmed, url, scheme == u"sms");
    const bool confirmed = co_await confirming;
    if (confirmed && scopeRef) {
      const auto platform = scopeRef->read(mailPlatformProvider);
      platform->openExternally(url).detach();  // a failure stays silent
    }
    co_return true;
  }
  auto refusing = refuse(context, trimmed, scheme);
  co_await refusing;
  co_return true;
}

}  // namespace qp
