/* Secure storage on channel "quillpost/secure_storage": read, write, delete, containsKey,
 * readAll and deleteAll over the same per-user protected store the application uses. */
#pragma once

#include "engine/quillpost_engine.h"

#if defined(_WIN32) && !defined(QP_SECURE_STORAGE_BUILD)
#define QP_SECURE_STORAGE_API __declspec(dllimport)
#else
#define QP_SECURE_STORAGE_API QP_EXPORT
#endif

#define QP_SECURE_STORAGE_PLUGIN_NAME "QpSecureStoragePlugin"

#ifdef __cplusplus
extern "C" {
#endif

QP_SECURE_STORAGE_API void QpSecureStoragePluginRegister(QpPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
