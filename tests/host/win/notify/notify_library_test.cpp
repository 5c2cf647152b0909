// The toast library under wine: wine has no toast classes, so the library refuses to start,
// says why, and shows or withdraws nothing.
#include "notify/quillpost_notify.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <string>

namespace {

constexpr const char* kActivator = "{6F1C3A52-8B0D-4E7A-9C41-2D5B7E0A9F13}";

void ignoreClick(void*, const char*) {}

TEST(NotifyLibrary, RefusesEverythingBeforeItIsInitialised) {
  EXPECT_NE(qpn_show(1, "Ada", "Lunch?", nullptr, "m1"), 0);
  EXPECT_STREQ(qpn_last_error(), "not initialised");
  EXPECT_NE(qpn_cancel(1), 0);
  EXPECT_NE(qpn_cancel_all(), 0);
  char buffer[16] = "x";
  EXPECT_EQ(qpn_launch_payload(buffer, sizeof buffer), 0);
}

TEST(NotifyLibrary, WithoutToastClassesTheInitialisationFailsWithItsReason) {
  const int code = qpn_init("Quillpost", "Quillpost.Quillpost.App", kActivator, &ignoreClick,
                            nullptr);
  ASSERT_NE(code, 0);
  const std::string error = qpn_last_error();
  EXPECT_NE(error.find("ToastNotificationManager"), std::string::npos) << error;
  EXPECT_EQ(error.rfind("0x", 0), 0u) << error;
  // Still refused afterwards: a failed start leaves nothing half set up.
  EXPECT_NE(qpn_show(1, "Ada", "Lunch?", nullptr, "m1"), 0);
}

TEST(NotifyLibrary, RegistersItsActivatorOnce) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  EXPECT_NE(qpn_register_activator("not a GUID"), 0);
  EXPECT_STREQ(qpn_last_error(), "bad activator GUID");
  EXPECT_EQ(qpn_register_activator(kActivator), 0);
  EXPECT_EQ(qpn_register_activator(kActivator), 0);
  // Not launched by a click: there is no launch payload to take.
  char buffer[16];
  EXPECT_EQ(qpn_launch_payload(buffer, sizeof buffer), 0);
  CoUninitialize();
}

}  // namespace
