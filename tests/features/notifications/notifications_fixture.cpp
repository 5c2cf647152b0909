/*
 * Builds the signed-in client that the notification tests run in and feeds it events. SetUp()
 * gives the server its account, startSignedIn() assembles the overrides, creates the scope and
 * signs in, and startService() waits for the service; only then can messageEvent() deliver mail.
 */
#include "notifications_fixture.h"

#include "core/providers/accounts_controller.h"
#include "core/providers/settings_controller.h"
#include "core/router/route_table.h"
#include "platform/router/router.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace qp::test {

void NotificationsFixture::SetUp() {
  MessageListFixture::SetUp();
  // Mail from newMail() names this account, so its notifications carry the label "Work".
  Json work = accountJson(u"acc_work"_s, 0, u"Work"_s);
  work["color"] = "#4A6FA5";
  server.store().accounts.push_back(work);
}

void NotificationsFixture::startSignedIn(std::shared_ptr<os::NotificationFacility> facility) {
  RoutePages pages;
  pages.message = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
  pages.outbox = [](state::Scope&, const nav::RouteState&) { return new QWidget; };
  // Has to be filled before makeScope(). The assignment replaces overrides set earlier.
  extraOverrides = {
      routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(pages)),
      localNotificationsProvider.overrideWithValue(
          std::shared_ptr<LocalNotifications>(std::make_shared<PluginLocalNotifications>(facility))),
      appFocusedProvider.overrideWithValue(std::function<bool()>([this] { return inFront; }))};
  makeScope();
  signIn();
  // As the sidebar keeps it: the notifications name the account.
  keep(accountsProvider);
  // Waits for the accounts before the service starts, so even the first mail finds its label.
  loaded(accountsProvider);
  startService();
}

void NotificationsFixture::startService() {
  // The service notes the server's choice once it follows events and settings, whatever the
  // facility's initialisation took.
  await(prefs->remove(u"notifications.enabled"_s));
  service().start().detach();
  // The preference was removed above, so its presence proves that this start wrote it; a value
  // left by an earlier start would end the wait too soon.
  ASSERT_TRUE(spinUntil([&] {
    return service().isStarted() && prefs->contains(u"notifications.enabled"_s);
  }));
  ASSERT_TRUE(network->settle());
}

void NotificationsFixture::messageEvent(const char* type, const Json& message) {
  sendEvent({{"type", type}, {"data", {{"message", summary(message)}}}});
  ASSERT_TRUE(network->settle());
}

Json NotificationsFixture::newMail(const QString& id, const Json& overrides) {
  Json m = messageAt(id, 0, {{"accountId", "acc_work"},
                             {"subject", "Lunch on Friday?"},
                             {"from", {{"name", "Ada Lovelace"}, {"email", "ada@example.com"}}},
                             {"location", "inbox"},
                             {"isRead", false}});
  // Replaces whole top-level keys without merging: {"from", nullptr} removes name and address
  // together.
  for (const auto& [key, v] : overrides.items()) m[key] = v;
  return m;
}

QString NotificationsFixture::location() {
  return scope().read(routerProvider)->location().toString();
}

}  // namespace qp::test
