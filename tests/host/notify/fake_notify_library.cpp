// A notification library for Linux tests of the loader: it keeps what it was asked in a log
// that the test reads, and clicks when the test says so.
#include "notify/quillpost_notify.h"

#include <string>

namespace {

// One line per logged call, in call order; qpn_fake_set empties it.
std::string g_log;
std::string g_error;
std::string g_launch;
// When not empty, qpn_init fails and reports this text as its error.
std::string g_failInit;
int g_launchArrivesAfter = 0;  // answers "still waiting" this many times
qpn_activated_fn g_onClick = nullptr;
void* g_user = nullptr;

const char* orNull(const char* text) {
  return text != nullptr ? text : "(null)";
}

}  // namespace

extern "C" {

QPN_API int qpn_register_activator(const char* activator_clsid) {
  g_log += std::string("register ") + activator_clsid + "\n";
  return 0;
}

QPN_API int qpn_init(const char* app_name, const char* app_id, const char* activator_clsid,
                     qpn_activated_fn on_click, void* user) {
  g_log += std::string("init ") + app_name + " " + app_id + " " + activator_clsid + "\n";
  // The attempt is already logged at this point, and a failed init stores no callback, so later
  // clicks do not reach this caller.
  if (!g_failInit.empty()) {
    g_error = g_failInit;
    return 5;
  }
  g_onClick = on_click;
  g_user = user;
  return 0;
}

QPN_API int qpn_launch_payload(char* buf, int capacity) {
  // Waiting comes first: after a setting of 2, two asks return -2 and the third gives the real
  // answer.
  if (g_launchArrivesAfter > 0) {
    --g_launchArrivesAfter;
    return -2;
  }
  if (g_launch.empty()) return 0;
  // Equality fails too, as the terminating zero needs a byte: "abc" needs a capacity of 4.
  if (capacity <= int(g_launch.size())) return -1;
  g_launch.copy(buf, g_launch.size());
  // std::string::copy writes no terminator, so it is added by hand.
  buf[g_launch.size()] = '\0';
  return int(g_launch.size());
}

QPN_API int qpn_show(int32_t id, const char* title, const char* body, const char* third,
                     const char* payload) {
  // third alone may be null. A line reads "show 7 Ada|Lunch?|(null)|m1".
  g_log += "show " + std::to_string(id) + " " + title + "|" + body + "|" + orNull(third) + "|" +
           payload + "\n";
  // A negative id lets a test provoke a failed show, which is logged all the same.
  if (id < 0) {
    g_error = "refused";
    return 1;
  }
  return 0;
}

QPN_API int qpn_cancel(int32_t id) {
  g_log += "cancel " + std::to_string(id) + "\n";
  return 0;
}

#ifndef QP_FAKE_WITHOUT_CANCEL_ALL
// Defining the macro builds a library that lacks this one function.
QPN_API int qpn_cancel_all(void) {
  g_log += "cancel all\n";
  return 0;
}
#endif

QPN_API const char* qpn_last_error(void) {
  // The pointer is valid until g_error changes, so callers that keep the text must copy it.
  return g_error.c_str();
}

// The test's controls.
QPN_API const char* qpn_fake_log(void) {
  return g_log.c_str();
}
QPN_API void qpn_fake_set(const char* launch, const char* failInit) {
  g_log.clear();
  g_launch = launch;
  g_failInit = failInit;
}
QPN_API void qpn_fake_launch_later(int asks) {
  g_launchArrivesAfter = asks;
}
QPN_API void qpn_fake_click(const char* payload) {
  // Does nothing until an init has succeeded with a callback.
  if (g_onClick != nullptr) g_onClick(g_user, payload);
}

}  // extern "C"
