/* Test-only calls of the fake engine that stands in for the real one under wine. */
#pragma once

#include "engine/quillpost_engine.h"

/* Messages a test posts to the host window; the fake engine's hook answers them. */
#define QP_FAKE_DRAW_FRAME (WM_APP + 0x51) /* "the first frame is drawn" */
#define QP_FAKE_END_RUN (WM_APP + 0x52)    /* the application library ends the run (wparam) */

#ifdef __cplusplus
extern "C" {
#endif

/* Calls a native plug-in's channel as the application library would and answers the reply's
 * length (its text in out, cut to cap). */
QP_ENGINE_API size_t QpFakeEngineInvoke(QpEngineRef engine, const char* channel,
                                        const char* message, char* out, size_t cap);

#ifdef __cplusplus
}
#endif
