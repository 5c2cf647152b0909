/*
 * Builds the location strings that navigation goes to and turns a matched route back into what its
 * page needs: the compose argument or the message query. The builders and queryForListRoute are
 * two ends of one path, so a change to a prefix here has to agree with isList and the route table.
 */
#include "core/router/routes.h"

#include "core/models/json.h"
#include "platform/router/location.h"

#include <QUrl>

namespace qp {

namespace {

// An id "a/b?c" becomes "a%2Fb%3Fc". The encoded text is pure ASCII, so fromLatin1 loses nothing.
QString segment(const QString& id) {
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

}  // namespace

bool ComposeArgs::loadsMessage() const {
  return !prefill && mode != ComposeMode::newMessage && messageId.has_value();
}

ComposeArgs composeArgsOf(const nav::RouteState& state) {
  // The pointer form of any_cast gives null instead of throwing when the extra is empty or holds
  // another type.
  if (const auto* args = std::any_cast<ComposeArgs>(&state.extra)) return *args;
  return ComposeArgs{};
}

QString Routes::view(MailView view) {
  return u"/view/" + QLatin1StringView(wireName(view));
}

QString Routes::tag(const QString& id) {
  return u"/tag/" + segment(id);
}

QString Routes::account(const QString& id) {
  return u"/account/" + segment(id);
}

QString Routes::message(const QString& id) {
  return u"/message/" + segment(id);
}

QString Routes::editAccount(const QString& id) {
  return u"/settings/accounts/" + segment(id);
}

QString Routes::search(const std::optional<QString>& q) {
  if (!q) return QStringLiteral("/search");
  return nav::withQuery(QStringLiteral("/search"), {{QStringLiteral("q"), *q}});
}

// The closing slash counts: "/account/7" is a list, "/settings/accounts/7" is not.
bool Routes::isList(const QString& path) {
  return path.startsWith(u"/view/") || path.startsWith(u"/tag/") || path.startsWith(u"/account/");
}

MessageQuery queryForListRoute(const nav::RouteState& state) {
  MessageQuery query;
  if (const auto tag = state.params.constFind(QStringLiteral("tagId"));
      tag != state.params.cend()) {
    query.view = MailView::all;
    query.tagId = *tag;
  } else if (const auto account = state.params.constFind(QStringLiteral("accountId"));
             account != state.params.cend()) {
    query.view = MailView::inbox;
    query.accountIds = {*account};
  } else {
    query.view = enumFromWireText<MailView>(state.params.value(QStringLiteral("view")));
  }
  return query;
}

}  // namespace qp
