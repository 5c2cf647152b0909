/* What the engine offers the application library, and the library's entry point.
 * The library exports:
 *
 *   QP_APP_EXPORT int qp_app_main(const QpAppHost* host, int argc, const char* const* argv);
 *
 * The engine calls it once, on the first turn of its event loop, after the host has registered
 * the native plug-ins. argv holds the program's own arguments (without the program path), in
 * order, UTF-8, unchanged; it stays valid for the life of the engine. A non-zero answer ends
 * the run with that code at once; otherwise the run goes on until the window closes or the
 * library calls request_end. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QP_APP_EXPORT __declspec(dllexport)
#else
#define QP_APP_EXPORT __attribute__((visibility("default")))
#endif

#define QP_APP_DEFAULT_ENTRY_POINT "qp_app_main"

#ifdef __cplusplus
extern "C" {
#endif

enum QpLifecycleState {
  QP_LIFECYCLE_RESUMED = 0,  /* window shown, active and holding the focus */
  QP_LIFECYCLE_INACTIVE = 1, /* shown but another window is in front */
  QP_LIFECYCLE_HIDDEN = 2    /* minimised or hidden */
};

/* Answer of a call to a native plug-in; data is empty when the plug-in does not implement the
 * method. Runs on the UI thread. */
typedef void (*QpAppReplyHandler)(void* user, const uint8_t* data, size_t size);
typedef void (*QpAppEventHandler)(void* user, const uint8_t* data, size_t size);
typedef void (*QpAppLifecycleHandler)(void* user, int state);

typedef struct QpAppHost {
  size_t struct_size; /* sizeof(QpAppHost); later fields are only read below it */
  void* context;
  /* Puts the library's root widget (a QWidget*) into the view; the engine takes ownership.
   * The window is shown after the first frame that follows. */
  void (*set_root_widget)(void* context, void* widget);
  /* Calls a native plug-in's channel; reply runs once, later, on the UI thread. */
  void (*invoke)(void* context, const char* channel, const uint8_t* data, size_t size,
                 QpAppReplyHandler reply, void* user);
  /* Receives what native code sends on a channel (NULL handler: stop receiving). */
  void (*set_event_handler)(void* context, const char* channel, QpAppEventHandler handler,
                            void* user);
  /* Follows the window's lifecycle; the handler runs at once with the current state. */
  void (*set_lifecycle_handler)(void* context, QpAppLifecycleHandler handler, void* user);
  /* Ends the run with this exit code once control returns to the event loop. */
  void (*request_end)(void* context, int code);
} QpAppHost;

typedef int (*QpAppEntryPoint)(const QpAppHost* host, int argc, const char* const* argv);

#ifdef __cplusplus
}
#endif
