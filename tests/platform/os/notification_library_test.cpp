/*
 * Drives NotificationLibrary against a fake native library and checks what crosses the border in
 * both directions. The fixture loads the same fake through QLibrary and uses its extra functions
 * to read the call log, prepare a launch payload or simulate a click. That state belongs to the
 * loaded copy and is shared by the tests, so SetUp resets part of it. Failures are compared by
 * their exact text.
 */
#include "helpers/await.h"
#include "platform/async/fake_timer_service.h"
#include "platform/os/notification_library.h"
#include "log_capture.h"

#include <gtest/gtest.h>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace qp::os {
namespace {

// The values reach the library in this order, as the init line of the log shows; the last one is
// the activatorId that is also registered.
const NotificationIdentity kIdentity{u"Quillpost"_s, u"Quillpost.Quillpost.App"_s,
                                     u"{6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}"_s};

std::string failureOf(Future<void> future) {
  try {
    test::await(future);
  } catch (const std::exception& e) {
    return e.what();
  }
  // Returned when the future succeeds, so a failure that was expected but did not come shows up as
  // a readable mismatch.
  return "no failure";
}

// The fake library's own controls, reached through the same loaded copy.
class NotificationLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controls.setFileName(QStringLiteral(QP_FAKE_NOTIFY_LIBRARY));
    ASSERT_TRUE(controls.load()) << controls.errorString().toStdString();
    set("", "");
  }
  std::string log() {
    // The casts are not checked against the library, so each signature here has to agree with the
    // function it names.
    return reinterpret_cast<const char* (*)()>(controls.resolve("qpn_fake_log"))();
  }
  void set(const char* launch, const char* failInit) {
    reinterpret_cast<void (*)(const char*, const char*)>(controls.resolve("qpn_fake_set"))(
        launch, failInit);
  }
  void launchLater(int asks) {
    reinterpret_cast<void (*)(int)>(controls.resolve("qpn_fake_launch_later"))(asks);
  }
  void click(const char* payload) {
    reinterpret_cast<void (*)(const char*)>(controls.resolve("qpn_fake_click"))(payload);
  }

  QLibrary controls;
};

TEST_F(NotificationLibraryTest, IsLoadedByItsFullPathOnly) {
  const struct {
    const char* name;
    QString path;
    const char* failure;
  } cases[] = {
      {"missing", u"/nonexistent/quillpost_notify.dll"_s,
       "the notification library is missing (/nonexistent/quillpost_notify.dll)"},
      {"a bare name, never searched for", u"libqp_fake_notify.so"_s,
       "the notification library is missing (libqp_fake_notify.so)"},
      {"incomplete", QStringLiteral(QP_FAKE_NOTIFY_INCOMPLETE),
       "the notification library lacks qpn_cancel_all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationLibrary library(c.path, kIdentity);
    EXPECT_EQ(failureOf(library.initialize({})), c.failure);
    // A failed initialize leaves the object usable: later calls fail with a message of their own
    // instead of reaching the library.
    EXPECT_EQ(failureOf(library.show({.id = 1})), "not initialised");
  }
}

TEST_F(NotificationLibraryTest, PassesTheIdentityTextsAndClicks) {
  NotificationLibrary library(QStringLiteral(QP_FAKE_NOTIFY_LIBRARY), kIdentity);
  QStringList clicks;
  test::await(library.initialize([&](const QString& payload) { clicks << payload; }));
  // The title and body hold an ampersand and curly quotes to show that text arrives unescaped and
  // as UTF-8. The missing third line must arrive as a null pointer, logged as (null), not as an
  // empty string.
  test::await(library.show({.id = 7, .title = u"Ada"_s, .body = u"Tea & “cake”"_s,
                            .thirdLine = std::nullopt, .payload = u"m7"_s}));
  test::await(library.show({.id = 8, .title = u"T"_s, .body = u"B"_s, .thirdLine = u"Work"_s,
                            .payload = u"outbox:o8"_s}));
  test::await(library.cancel(7));
  test::await(library.cancelAll());
  // The literal is split before "cake" because c and a are hexadecimal digits and would otherwise
  // become part of the \x9c escape.
  EXPECT_EQ(log(),
            "init Quillpost Quillpost.Quillpost.App {6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}\n"
            "show 7 Ada|Tea & \xe2\x80\x9c" "cake\xe2\x80\x9d|(null)|m7\n"
            "show 8 T|B|Work|outbox:o8\ncancel 7\ncancel all\n");
  EXPECT_EQ(failureOf(library.show({.id = -1})), "show: refused");

  click("m7");
  click("");  // no payload reaches nobody
  EXPECT_TRUE(clicks.isEmpty());  // clicks arrive on a later turn of the UI thread
  // Only "m7" may arrive; the comparison with the whole list would also fail if the empty click
  // had been delivered.
  EXPECT_TRUE(test::spinUntil([&] { return clicks == QStringList{u"m7"_s}; }));
}

TEST_F(NotificationLibraryTest, ReportsTheLaunchingClickAndAFailedStart) {
  set("outbox:o1", "");
  NotificationLibrary library(QStringLiteral(QP_FAKE_NOTIFY_LIBRARY), kIdentity);
  // The fake already holds a payload, so the empty answer comes from the library not being
  // initialised yet.
  EXPECT_EQ(test::await(library.launchPayload()), std::nullopt);  // before the start
  test::await(library.initialize({}));
  EXPECT_EQ(test::await(library.launchPayload()), u"outbox:o1"_s);

  set("", "0x80040154 (ToastNotificationManager)");
  NotificationLibrary refused(QStringLiteral(QP_FAKE_NOTIFY_LIBRARY), kIdentity);
  EXPECT_EQ(failureOf(refused.initialize({})), "0x80040154 (ToastNotificationManager)");
}

TEST_F(NotificationLibraryTest, WaitsAWhileForALaunchingClickThatIsStillOnItsWay) {
  // Declared before the library, which keeps a pointer to it, so that it is destroyed after it.
  FakeTimerService timers;
  set("m3", "");
  NotificationLibrary library(QStringLiteral(QP_FAKE_NOTIFY_LIBRARY), kIdentity, &timers);
  test::await(library.initialize({}));
  launchLater(5);
  auto launch = library.launchPayload();
  // The answer has to be polled for: it is still open at 400 ms and settled at 500 ms, with five
  // asks set in the fake.
  timers.advance(std::chrono::milliseconds(400));
  EXPECT_FALSE(launch.isSettled());
  timers.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(test::await(launch), u"m3"_s);

  // It never arrives: after 2 s the start goes on without it.
  launchLater(1000);
  launch = library.launchPayload();
  timers.advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(test::await(launch), std::nullopt);
  // SetUp does not reset this setting, so it is put back here for tests that run later in the same
  // process.
  launchLater(0);
}

TEST_F(NotificationLibraryTest, RegistersTheActivatorAtStartOrSaysWhyNot) {
  NotificationLibrary::registerActivator(QStringLiteral(QP_FAKE_NOTIFY_LIBRARY), kIdentity.activatorId);
  EXPECT_EQ(log(), "register {6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}\n");
  // Installed after the successful registration, so the count covers only the failing one, which
  // is reported through the log and not to the caller.
  test::LogCapture lines;
  NotificationLibrary::registerActivator(u"/nonexistent/quillpost_notify.dll"_s, kIdentity.activatorId);
  EXPECT_EQ(lines.count(u"Quillpost notifications: the notification library is missing"_s), 1);
}

}  // namespace
}  // namespace qp::os
