/* Opening URLs on channel "quillpost/url_launcher": launch {"url":"…"} answers true when the
 * system took the URL. Only http, https, mailto, tel and sms are ever handed on. */
#pragma once

#include "engine/quillpost_engine.h"

#if defined(_WIN32) && !defined(QP_URL_LAUNCHER_BUILD)
#define QP_URL_LAUNCHER_API __declspec(dllimport)
#else
#define QP_URL_LAUNCHER_API QP_EXPORT
#endif

#define QP_URL_LAUNCHER_PLUGIN_NAME "QpUrlLauncherPlugin"

#ifdef __cplusplus
extern "C" {
#endif

QP_URL_LAUNCHER_API void QpUrlLauncherPluginRegister(QpPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
