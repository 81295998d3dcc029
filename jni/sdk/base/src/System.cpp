/*
 * Holds process-wide settings (screen size, cache directory path, SDK version) in file-local
 * variables and reads the wall clock. Getters return the last stored value or the initial default.
 */
#include "base/System.h"

#include <string.h>
#include <time.h>

namespace Zent {

namespace {
int g_screenWidth = 0;
int g_screenHeight = 0;
char g_sdkCacheDirectoryPath[System::kMaxSDKCacheDirectoryPath + 1] = "";
unsigned int g_sdkVersion = System::kDefaultSDKVersion;
}  // namespace

void System::SetScreenSize(int width, int height) {
  g_screenWidth = width;
  g_screenHeight = height;
}

int System::GetScreenWidth() { return g_screenWidth; }

int System::GetScreenHeight() { return g_screenHeight; }

bool System::SetSDKCacheDirectoryPath(const char* path) {
  if (!path) return false;
  size_t n = strlen(path);
  // A path of exactly kMaxSDKCacheDirectoryPath bytes fits, since the array has one more for the
  // terminator; a longer one leaves the old path in place.
  if (n > static_cast<size_t>(kMaxSDKCacheDirectoryPath)) return false;
  memcpy(g_sdkCacheDirectoryPath, path, n + 1);
  return true;
}

const char* System::GetSDKCacheDirectoryPath() { return g_sdkCacheDirectoryPath; }

void System::SetSDKVersion(unsigned int version) { g_sdkVersion = version; }

unsigned int System::GetSDKVersion() { return g_sdkVersion; }

void System::ResetForTesting() {
  g_screenWidth = 0;
  g_screenHeight = 0;
  g_sdkCacheDirectoryPath[0] = '\0';
  g_sdkVersion = kDefaultSDKVersion;
}

int64_t GetTimeStamp() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Microseconds: 2 s and 5999 ns give 2000005. The cast widens the seconds before the
  // multiplication.
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace Zent
