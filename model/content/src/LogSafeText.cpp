#include "content/LogSafeText.h"

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

namespace {

// Shared by the three functions: the engine logs paths from its owner thread only.
char g_logText[kLogSafePathBufferSize];

}  // namespace

const char* _UTF8_FILE(const String* path) {
  return MakeLogSafePath(path, g_logText, sizeof(g_logText));
}

const char* _CHAR_FILE(const char* path) {
  // Without a buffer the path itself comes back in engineering mode, uncut.
  return MakeLogSafeCharPath(path, nullptr, 0);
}

const char* _UTF8(const String* text) {
  if (!text) return kLogSafeNullPath;
  int size = text->GetUTF8Size();
  if (size < 1) return kLogSafeNullPath;
  if (size > kLogSafePathBufferSize - 1) return kLogSafeLongPath;
  if (!text->GetUTF8(g_logText, sizeof(g_logText))) return kLogSafeLongPath;
  return g_logText;
}

}  // namespace Zent
