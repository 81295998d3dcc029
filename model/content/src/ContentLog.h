// The log lines and the constructed-object guard that model/content's files open with.
//
// A file defines LOG_TAG (the tag its native errors carry) before including this. Where
// its debug and error lines go under another tag, it also defines CONTENT_PRINT_TAG.
// Where its public operations check one Impl pointer, it defines CONSTRUCTED_IMPL as that
// member; otherwise REQUIRE_CONSTRUCTED asks the class's own __CheckConstructed(), which
// reports the error itself. Include it only from .cpp files: the macros are per file.
#pragma once

#include <android/log.h>

#include "base/Error.h"

#ifndef LOG_TAG
#error "define LOG_TAG before including ContentLog.h"
#endif

#ifndef CONTENT_PRINT_TAG
#define CONTENT_PRINT_TAG LOG_TAG
#endif

#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, CONTENT_PRINT_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, CONTENT_PRINT_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, CONTENT_PRINT_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

// Every public operation but the few that stay silent starts with this: a default-made
// object (no Construct yet) reports E_INVALID_STATE and returns `result`.
#ifdef CONSTRUCTED_IMPL
#define REQUIRE_CONSTRUCTED(result)    \
  do {                                 \
    if (CONSTRUCTED_IMPL == nullptr) { \
      NATIVE_ERROR(E_INVALID_STATE);   \
      return result;                   \
    }                                  \
  } while (0)
#else
#define REQUIRE_CONSTRUCTED(result)           \
  do {                                        \
    if (!__CheckConstructed()) return result; \
  } while (0)
#endif
