/*
 * Lets tests run the outbox page against the fake server: it adds the page to the routes, seeds
 * items and reads or presses what the rows show. SetUp replaces the page routes and has to run
 * before the application is started. Items are then seeded, openOutbox() pushes the page and waits
 * for its rows, and the other helpers find a row by its item's id. The readers answer null or
 * empty values when the page or row is absent, so a test can poll them.
 */
#include "outbox_fixture.h"

#include "core/router/route_table.h"
#include "core/widgets/components.h"
#include "helpers/screenshot.h"
#include "platform/ui/text_label.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qp::test {

namespace {

// Counts from now, in UTC; a negative number lies in the past, so -60 is an hour ago.
std::string inMinutes(int minutes) {
  return QDateTime::currentDateTimeUtc().addSecs(minutes * 60).toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

void OutboxFixture::SetUp() {
  ComposeFixture::SetUp();
  // The compose fixture's pages with the outbox routed too.
  RoutePages routes;
  routes.list = [](state::Scope&, const nav::RouteState&, const MessageQuery&) {
    return new QWidget;
  };
  routes.compose = [](state::Scope& scope, const ComposeArgs& args) {
    return new ComposeScreen(scope, args);
  };
  routes.outbox = [](state::Scope& scope, const nav::RouteState&) { return new OutboxScreen(scope); };
  // Replaces the last override instead of adding one. That entry has to be the page routes left by
  // ComposeFixture::SetUp, so an override appended behind it there would be lost here.
  extraOverrides.back() = routePagesProvider.overrideWithValue(std::make_shared<const RoutePages>(routes));
}

Json& OutboxFixture::seedOutbox(const QString& id, const char* status, const QString& subject,
                                const Json& extra) {
  const std::string state = status;
  // A scheduled item is due in two hours, any other was due an hour ago. The status was copied
  // into a std::string because comparing the char pointers would compare addresses.
  Json item = outboxJson(id, QString::fromLatin1(status),
                         QString::fromStdString(inMinutes(state == "scheduled" ? 120 : -60)));
  item["accountId"] = "acc_a";
  item["subject"] = subject.toStdString();
  item["createdAt"] = inMinutes(-90);
  if (state == "sent") item["sentAt"] = inMinutes(-30);
  // The recipients are copied before `extra` is applied: overriding "to" changes the item but not
  // the message stored in its input.
  item["input"] = {{"accountId", "acc_a"},
                   {"to", item["to"]},
                   {"subject", subject.toStdString()},
                   {"bodyText", "Body of " + id.toStdString()}};
  for (const auto& [key, value] : extra.items()) item[key] = value;
  server.store().outbox.push_back(item);
  // The reference points into the store, so take it anew after seeding another item.
  return server.store().outbox.back();
}

Json& OutboxFixture::stored(const QString& id) {
  // The item has to exist, since the result of find() is dereferenced unchecked.
  return *server.store().find(server.store().outbox, id);
}

OutboxScreen* OutboxFixture::outboxScreen() const {
  return qobject_cast<OutboxScreen*>(pages->currentWidget());
}

OutboxScreen* OutboxFixture::openOutbox() {
  scope().read(routerProvider)->push(Routes::outbox).detach();
  int shown = 0;
  for (const auto& item : server.store().outbox) {
    const std::string s = item["status"];
    // Cancelled and unknown items get no row, so waiting for them would never end well: with one
    // failed and one cancelled item a single row is enough.
    if (s != "cancelled" && s != "unknown") ++shown;
  }
  spinUntil([&] {
    OutboxScreen* screen = outboxScreen();
    if (!screen || !screen->isVisible()) return false;
    // With no row to wait for, the end of loading is the sign that the page is ready.
    if (shown == 0) {
      for (auto* loading : screen->findChildren<LoadingView*>())
        if (loading->isVisible()) return false;
      return true;
    }
    return int(screen->findChildren<OutboxTile*>().size()) >= shown;
  });
  return outboxScreen();
}

OutboxTile* OutboxFixture::tile(const QString& id) const {
  OutboxScreen* screen = outboxScreen();
  return screen ? screen->tile(id) : nullptr;
}

// A failed ASSERT leaves this helper but not the calling test, which goes on with its next line.
void OutboxFixture::press(const QString& id, const QString& text) {
  OutboxTile* row = tile(id);
  ASSERT_NE(row, nullptr) << "no row " << id.toStdString();
  QPushButton* button = row->button(text);
  ASSERT_NE(button, nullptr) << "no button " << text.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

QString OutboxFixture::statusText(const QString& id) const {
  OutboxTile* row = tile(id);
  if (!row) return {};
  // A redrawn row can still hold its old labels, hidden, so the visible one is taken.
  for (auto* label : row->findChildren<ui::TextLabel*>(u"outboxStatus"_s))
    if (label->isVisibleTo(row)) return label->text();
  return {};
}

QStringList OutboxFixture::sectionTitles() const {
  QStringList titles;
  OutboxScreen* screen = outboxScreen();
  if (!screen) return titles;
  for (auto* label : screen->findChildren<ui::TextLabel*>(u"qpSectionTitle"_s))
    if (label->isVisibleTo(screen)) titles << label->text();
  return titles;
}

void OutboxFixture::shootOutbox(const QString& name) {
  // The picture waits until neither the page nor any widget around it has a graphics effect and
  // the cross-fade is gone; otherwise it would catch a half-faded page.
  spinUntil([&] {
    for (QWidget* w = outboxScreen(); w; w = w->parentWidget())
      if (w->graphicsEffect()) return false;
    return window->findChild<QWidget*>(u"qpCrossFade"_s) == nullptr;
  });
  QCoreApplication::processEvents();
  EXPECT_FALSE(writeScreenshot(window.get(), name).isEmpty()) << name.toStdString();
}

QString OutboxFixture::composedSubject() {
  ComposeScreen* screen = waitForScreen();
  return screen ? screen->subjectEdit()->text() : QString();
}

}  // namespace qp::test
