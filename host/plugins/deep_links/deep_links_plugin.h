/* Deep links: hands a second launch over to the running instance and passes the "quillpost:"
 * links it receives on to the application library as untrusted text. Channels:
 * "quillpost/deep_links" (getInitialLink) and "quillpost/deep_links/events" ({"link":"…"}). */
#pragma once

#include "engine/quillpost_engine.h"

#if defined(_WIN32) && !defined(QP_DEEP_LINKS_BUILD)
#define QP_DEEP_LINKS_API __declspec(dllimport)
#else
#define QP_DEEP_LINKS_API QP_EXPORT
#endif

#define QP_DEEP_LINKS_PLUGIN_NAME "QpDeepLinksPlugin"

#ifdef __cplusplus
extern "C" {
#endif

QP_DEEP_LINKS_API void QpDeepLinksPluginRegister(QpPluginRegistrarRef registrar);
/* True when an instance already runs: it took this launch's arguments (on Linux also when it
 * refused them or did not answer), and this launch ends. */
QP_DEEP_LINKS_API bool QpDeepLinksHandOver(void);

#ifdef __cplusplus
}
#endif
