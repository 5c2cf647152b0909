#pragma once

/* The desktop notification library next to the program (quillpost_notify.dll on Windows). The
 * application library loads it by full path and reaches it only through these C calls. Texts
 * are UTF-8; every call answers 0 on success, else an error code whose text qpn_last_error
 * gives. Calls come from the UI thread; clicks may arrive on any thread. */

#include <stdint.h>

#ifdef _WIN32
#ifdef QPN_BUILD
#define QPN_API __declspec(dllexport)
#else
#define QPN_API __declspec(dllimport)
#endif
#else
#define QPN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*qpn_activated_fn)(void* user, const char* payload_utf8);

/* Takes the click that launched the process. Called at process start (never by a background
 * start), so Windows finds the activator in time; qpn_init does it too when it was not done. */
QPN_API int qpn_register_activator(const char* activator_clsid);
/* Gives the platform the program's identity and starts taking clicks. */
QPN_API int qpn_init(const char* app_name, const char* app_id, const char* activator_clsid,
                     qpn_activated_fn on_click, void* user);
/* The payload of the click that launched the process: its length (copied into buf, which gets
 * a terminating zero), 0 when there is none, -1 when buf is too small, or -2 while the process
 * was launched by a click whose activation has not arrived yet. */
QPN_API int qpn_launch_payload(char* buf, int capacity);
/* Shows a notification under `id`, replacing one shown under the same id. `third` may be
 * null. */
QPN_API int qpn_show(int32_t id, const char* title, const char* body, const char* third,
                     const char* payload);
QPN_API int qpn_cancel(int32_t id);
QPN_API int qpn_cancel_all(void);
/* The text of the last failure of this thread's calls. */
QPN_API const char* qpn_last_error(void);

#ifdef __cplusplus
}
#endif
