#include "base/Error.h"

#include <android/log.h>
#include <string.h>

#include <atomic>

#include "base/String.h"

namespace Zent {

namespace {

thread_local unsigned long t_lastError = 0;

// Paths may be logged unless an embedding application turns engineering mode off;
// the first SetBuildType decides for the whole process.
std::atomic<bool> g_engMode{true};
std::atomic<bool> g_buildTypeChecked{false};

// Copies text (cut to fit) into buffer; returns buffer, or text itself when there
// is no buffer to write into.
const char* PutFixed(const char* text, char* buffer, int size) {
  if (!buffer || size <= 0) return text;
  size_t n = strlen(text);
  if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
  memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer;
}

// The path's UTF-8 text must fit in 256 bytes with its terminator, and in the
// buffer; anything longer takes the long-path text rather than being cut.
constexpr int kLongestLoggedPath = 256;

}  // namespace

const char* const kLogSafeNullPath = "[null]";
const char* const kLogSafeUserModePath = "[#### user mode]";
const char* const kLogSafeLongPath = "[string is longer than 256.]";

void Error::SetError(unsigned long code) { t_lastError = code; }

unsigned long Error::GetError() { return t_lastError; }

void LogNativeError(const char* tag, unsigned long code, int line) {
  __android_log_print(ANDROID_LOG_ERROR, tag, "@ Native Error %ld : %d", static_cast<long>(code),
                      line);
}

void SetBuildType(bool engMode) {
  bool expected = false;
  if (g_buildTypeChecked.compare_exchange_strong(expected, true)) g_engMode.store(engMode);
}

bool IsCheckedBuildType() { return g_buildTypeChecked.load(); }

bool IsBuildTypeEngMode() { return g_engMode.load(); }

const char* MakeLogSafePath(const String* path, char* buffer, int size) {
  if (!path) return PutFixed(kLogSafeNullPath, buffer, size);
  if (!IsBuildTypeEngMode()) return PutFixed(kLogSafeUserModePath, buffer, size);
  int utf8Size = path->GetUTF8Size();
  if (utf8Size <= 0) return PutFixed(kLogSafeNullPath, buffer, size);
  if (utf8Size > kLongestLoggedPath || !buffer || utf8Size > size) {
    return PutFixed(kLogSafeLongPath, buffer, size);
  }
  if (!path->GetUTF8(buffer, size)) return PutFixed(kLogSafeLongPath, buffer, size);
  return buffer;
}

const char* MakeLogSafeCharPath(const char* path, char* buffer, int size) {
  if (!path) return PutFixed(kLogSafeNullPath, buffer, size);
  if (!IsBuildTypeEngMode()) return PutFixed(kLogSafeUserModePath, buffer, size);
  if (!buffer || size <= 0) return path;
  size_t n = strlen(path);
  if (n >= static_cast<size_t>(size)) return PutFixed(kLogSafeLongPath, buffer, size);
  memcpy(buffer, path, n + 1);
  return buffer;
}

}  // namespace Zent
