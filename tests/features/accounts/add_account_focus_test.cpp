/*
 * Checks which control holds the keyboard focus after the add-account page has redrawn itself.
 * Each case is a FocusStep: its `act` performs one user action on the fixture, the test waits
 * until the page is idle, and `heir` then looks up the widget that should have the focus. Refusals
 * and lookup answers are scripted on the fake server before the key press that triggers the
 * request. One test body serves all the steps, so what must hold after any of them, such as the
 * address still being there, is checked once.
 */
#include "accounts_fixture.h"

#include "core/widgets/form_field.h"
#include "features/accounts/add_account_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qp::test {
namespace {

Json serverJson(const char* host, int port, const char* security) {
  return {{"host", host}, {"port", port}, {"security", security}, {"username", "jane"}};
}

// A complete answer for a plain IMAP provider without OAuth, so that the page goes on to its
// password form.
Json found() {
  return {{"found", true},           {"source", "ispdb"},
          {"provider", "imap"},      {"oauthAvailable", false},
          {"imap", serverJson("imap.x.org", 993, "tls")},
          {"smtp", serverJson("smtp.x.org", 587, "starttls")},
          {"notes", nullptr}};
}

// Declared ahead because the two depend on each other: FocusStep's functions take the fixture, and
// the fixture is parameterized with FocusStep.
class AddAccountFocus;

// A step of the add-account page that redraws it, and the control that must hold the focus
// after it: Back would leave the page, and everything typed with it, on the next Return.
struct FocusStep {
  const char* name;
  std::function<void(AddAccountFocus&)> act;
  // A function rather than a pointer, since it must run after `act`: the redraw may replace
  // widgets, and some controls matter only once the step is done.
  std::function<QWidget*(AddAccountFocus&)> heir;
};

// `child` and `server` are made public here because the steps are lambdas outside the class and
// could not reach protected members.
class AddAccountFocus : public AccountsFixture, public testing::WithParamInterface<FocusStep> {
 public:
  using AccountsFixture::child;
  using ProvidersFixture::server;
  void open() {
    start(u"/settings/accounts/add"_s);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    idle();
  }
  AddAccountScreen* screen() { return pageAs<AddAccountScreen>(); }
  // Also ends when the page has gone, so a step that leaves it fails at the check for the page
  // rather than by running out of time. The extra round of events lets queued focus changes happen
  // before anyone looks.
  void idle() {
    ASSERT_TRUE(spinUntil([&] { return !screen() || !screen()->isBusy(); }));
    QCoreApplication::processEvents();
  }
  QLineEdit* edit(const QString& field) { return child<FormField>(field)->edit(); }
  // Typed into the field that has the focus, then Return, as the user does.
  void typeAndReturn(const QString& field, const QString& text) {
    edit(field)->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit(field), text);
    QTest::keyClick(edit(field), Qt::Key_Return);
    idle();
  }
  void lookUpFound() {
    server.script("GET", u"/accounts/autoconfig"_s, FakeAnswer::json(found()));
    typeAndReturn(u"addressField"_s, u"jane@x.org"_s);
  }
  // The details decide where the focus belongs: connection_failed with provider smtp leads to the
  // SMTP host, auth_failed with provider imap to the password.
  void refuseSave(const char* code, const Json& details) {
    server.script("POST", u"/accounts"_s,
                  FakeAnswer::error(422, QString::fromLatin1(code), u"No"_s, details));
  }
};

TEST_P(AddAccountFocus, StaysWhereItWasOrGoesToTheFieldNamedNeverToBack) {
  open();
  GetParam().act(*this);
  idle();
  ASSERT_NE(screen(), nullptr) << "still on the page";
  QWidget* heir = GetParam().heir(*this);
  ASSERT_NE(heir, nullptr);
  // May be null when nothing has the focus, hence the guard in the failure message.
  QWidget* focused = QApplication::focusWidget();
  EXPECT_EQ(focused, heir) << (focused ? focused->objectName().toStdString() : "nothing");
  EXPECT_NE(focused, child(u"leadingButton"_s));
  EXPECT_EQ(edit(u"addressField"_s)->text(), u"jane@x.org"_s) << "nothing typed is lost";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AddAccountFocus,
    testing::Values(
        FocusStep{"lookUpFound", [](AddAccountFocus& t) { t.lookUpFound(); },
                  [](AddAccountFocus& t) { return t.edit(u"passwordField"_s); }},
        FocusStep{"lookUpFailed",
                  [](AddAccountFocus& t) {
                    t.server.script("GET", u"/accounts/autoconfig"_s,
                                    FakeAnswer::error(503, u"unavailable"_s, u"Down"_s));
                    t.typeAndReturn(u"addressField"_s, u"jane@x.org"_s);
                    // Makes sure that the lookup really failed. If nothing had happened, the focus
                    // would still be in the address field and the case would prove nothing.
                    ASSERT_TRUE(t.screen()->error().has_value());
                  },
                  [](AddAccountFocus& t) { return t.edit(u"addressField"_s); }},
        FocusStep{"signInRefused",
                  [](AddAccountFocus& t) {
                    t.lookUpFound();
                    t.refuseSave("auth_failed", Json{{"provider", "imap"}});
                    t.typeAndReturn(u"passwordField"_s, u"pw"_s);
                    EXPECT_EQ(t.edit(u"passwordField"_s)->text(), u"pw"_s);
                  },
                  [](AddAccountFocus& t) { return t.edit(u"passwordField"_s); }},
        FocusStep{"outgoingServerUnreachable",
                  [](AddAccountFocus& t) {
                    t.lookUpFound();
                    // Return is pressed in the password field, but the refusal concerns the
                    // outgoing server, so the focus has to move to the field that needs
                    // correcting.
                    t.refuseSave("connection_failed", Json{{"provider", "smtp"}});
                    t.typeAndReturn(u"passwordField"_s, u"pw"_s);
                  },
                  [](AddAccountFocus& t) { return t.edit(u"smtpHost"_s); }},
        FocusStep{"testAndSaveRefusedFromItsButton",
                  [](AddAccountFocus& t) {
                    t.lookUpFound();
                    QTest::keyClicks(t.edit(u"passwordField"_s), u"pw"_s);
                    // This refusal names no field, so the focus has to stay on the button that was
                    // pressed.
                    t.refuseSave("provider_error", nullptr);
                    t.child(u"saveButton"_s)->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                    t.idle();
                  },
                  [](AddAccountFocus& t) { return t.child(u"saveButton"_s); }},
        FocusStep{"serverSettingsOpenedAndClosed",
                  [](AddAccountFocus& t) {
                    t.lookUpFound();
                    t.child<QWidget>(u"serverSettingsRow"_s)->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(t.screen()->serverSettingsOpen());
                    // Sent to whatever has the focus after the first redraw. It closes the block
                    // again only if the row kept the focus.
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
                    QCoreApplication::processEvents();
                    EXPECT_FALSE(t.screen()->serverSettingsOpen()) << "the second Space too";
                  },
                  [](AddAccountFocus& t) { return t.child<QWidget>(u"serverSettingsRow"_s); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp::test
