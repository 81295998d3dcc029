// System: process-wide settings written once by the engine start-up, before other
// threads use them; and the engine's wall-clock time stamps.
#pragma once

#include <stdint.h>

namespace Zent {

class System {
 public:
  // Longest SDK cache directory path, in UTF-8 bytes without the terminator.
  static constexpr int kMaxSDKCacheDirectoryPath = 1024;
  static constexpr unsigned int kDefaultSDKVersion = 14;

  // Screen size in pixels; 0 until set.
  static void SetScreenSize(int width, int height);
  static int GetScreenWidth();
  static int GetScreenHeight();

  // Copies the path with its terminator. A null path or one longer than 1024 bytes:
  // false, nothing changed.
  static bool SetSDKCacheDirectoryPath(const char* path);
  // The stored path; "" until set. Valid until the next SetSDKCacheDirectoryPath.
  static const char* GetSDKCacheDirectoryPath();

  // 14 until set.
  static void SetSDKVersion(unsigned int version);
  static unsigned int GetSDKVersion();

  // Test hook: back to the load-time values (screen 0 x 0, no cache path, SDK 14).
  static void ResetForTesting();

  System() = delete;
};

// Wall-clock time (CLOCK_REALTIME) in microseconds since 1970:
// seconds * 1,000,000 + nanoseconds / 1000.
int64_t GetTimeStamp();

}  // namespace Zent
