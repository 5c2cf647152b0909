/* The engine's C interface: what the host program, the native plug-ins and the application
 * library see of the UI engine. Plain C so that the host and the plug-ins stay free of Qt. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#endif

#if defined(_WIN32)
#if defined(QP_ENGINE_BUILD)
#define QP_ENGINE_API __declspec(dllexport)
#else
#define QP_ENGINE_API __declspec(dllimport)
#endif
#define QP_EXPORT __declspec(dllexport)
#else
#define QP_ENGINE_API __attribute__((visibility("default")))
#define QP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Paths are UTF-16 on Windows (they come from GetModuleFileNameW) and bytes elsewhere. */
#ifdef _WIN32
typedef wchar_t QpPathChar;
#else
typedef char QpPathChar;
#endif

typedef struct QpViewController* QpViewControllerRef;
typedef struct QpEngine* QpEngineRef;
typedef struct QpView* QpViewRef;
typedef struct QpPluginRegistrar* QpPluginRegistrarRef;
typedef struct QpMessenger* QpMessengerRef;
typedef struct QpMessageResponseHandle QpMessageResponseHandle;

/* The engine project: where the engine finds its data and the application library. All paths
 * are absolute; the engine copies everything it keeps. */
typedef struct QpEngineProjectDesc {
  size_t struct_size; /* sizeof(QpEngineProjectDesc) */
  const QpPathChar* assets_path;
  const QpPathChar* icu_data_path; /* may name a missing file: the system's ICU data is used */
  const QpPathChar* app_library_path;
  const char* entry_point; /* NULL: QP_APP_DEFAULT_ENTRY_POINT */
  int argc;                /* the entry point's arguments, UTF-8, in order */
  const char* const* argv;
} QpEngineProjectDesc;

/* NULL when the engine, its application library or its view cannot be made; the engine then
 * writes "Failed to create view controller." to the standard error stream. Width and height
 * are physical pixels. */
QP_ENGINE_API QpViewControllerRef QpViewControllerCreate(int width, int height,
                                                         const QpEngineProjectDesc* project);
/* Ends the engine and deletes the view. */
QP_ENGINE_API void QpViewControllerDestroy(QpViewControllerRef controller);
QP_ENGINE_API QpEngineRef QpViewControllerGetEngine(QpViewControllerRef controller);
QP_ENGINE_API QpViewRef QpViewControllerGetView(QpViewControllerRef controller);
QP_ENGINE_API void QpViewControllerForceRedraw(QpViewControllerRef controller);

/* Called once, after the first frame that has content (the application library has set its
 * root). A run that never shows anything never calls it. */
typedef void (*QpNextFrameCallback)(void* user);
QP_ENGINE_API void QpEngineSetNextFrameCallback(QpEngineRef engine, QpNextFrameCallback callback,
                                                void* user);
QP_ENGINE_API void QpEngineReloadSystemFonts(QpEngineRef engine);
/* Re-binds the engine's own output streams after the host has reopened stdout/stderr. */
QP_ENGINE_API void QpEngineResyncOutputStreams(void);

/* One registrar per plug-in name; valid as long as the engine. */
QP_ENGINE_API QpPluginRegistrarRef QpEngineGetPluginRegistrar(QpEngineRef engine,
                                                              const char* plugin_name);
QP_ENGINE_API QpMessengerRef QpPluginRegistrarGetMessenger(QpPluginRegistrarRef registrar);

/* Message channels between native plug-ins and the application library. Messages are UTF-8
 * JSON: a call is {"method":"…","args":{…}}, its answer {"result":…} or
 * {"error":{"code":"…","message":"…"}}; an empty answer means "not implemented". Events from
 * native code go to "<channel>/events". Messages to a channel without a handler wait for one. */
typedef struct QpMessage {
  const char* channel;
  const uint8_t* data;
  size_t size;
  const QpMessageResponseHandle* response; /* answer it exactly once, possibly later */
} QpMessage;
typedef void (*QpMessageHandler)(QpMessengerRef messenger, const QpMessage* message, void* user);
QP_ENGINE_API void QpMessengerSetCallback(QpMessengerRef messenger, const char* channel,
                                          QpMessageHandler handler, void* user);
QP_ENGINE_API bool QpMessengerSend(QpMessengerRef messenger, const char* channel,
                                   const uint8_t* data, size_t size);
QP_ENGINE_API void QpMessengerSendResponse(QpMessengerRef messenger,
                                           const QpMessageResponseHandle* response,
                                           const uint8_t* data, size_t size);

#ifdef _WIN32
/* The host offers every message of its top-level window here first; true means the engine
 * answered it with *result. */
QP_ENGINE_API bool QpViewControllerHandleTopLevelWindowProc(QpViewControllerRef controller,
                                                            HWND hwnd, UINT message, WPARAM wparam,
                                                            LPARAM lparam, LRESULT* result);
QP_ENGINE_API HWND QpViewGetHwnd(QpViewRef view);
/* The monitor's effective DPI; 96 when it cannot be read. */
QP_ENGINE_API UINT QpGetDpiForMonitor(HMONITOR monitor);
QP_ENGINE_API HWND QpPluginRegistrarGetTopLevelWindow(QpPluginRegistrarRef registrar);
#else
/* The Linux host owns no native window: the view is the top-level window. */
QP_ENGINE_API void QpViewSetTitle(QpViewRef view, const char* title_utf8);
QP_ENGINE_API void QpViewMove(QpViewRef view, int x, int y);
QP_ENGINE_API void QpViewShow(QpViewRef view);
/* Runs the event loop until the window is closed (0) or the application ends it (its code). */
QP_ENGINE_API int QpEngineRunLoop(QpEngineRef engine);
#endif

#ifdef __cplusplus
}
#endif
