#include "document/ZentSdk.h"

#include <android/log.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "SdkCacheDirectory.h"
#include "SdkLog.h"
#include "SharedStorage.h"
#include "ZentSdkTesting.h"
#include "base/Directory.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/ModelText.h"

namespace Zent {

namespace {

const char kSdkCacheDirectoryName[] = "/ZentSDK30";

// The smallest budget, in megabytes.
constexpr int kMinCacheSizeMB = 5;
// Budgets from here on do not fit 32 bits of bytes: they mean no limit.
constexpr int kUnlimitedCacheSizeMB = 4096;

// Set by the first Init that finds or makes the SDK cache directory, so that the
// trimming runs at most once per process.
bool g_trimmed = false;

uint32_t BudgetBytes(int maxCacheSizeMB) {
  int megabytes = maxCacheSizeMB > kMinCacheSizeMB ? maxCacheSizeMB : kMinCacheSizeMB;
  if (megabytes >= kUnlimitedCacheSizeMB) return kSizeUnlimited;
  return static_cast<uint32_t>(megabytes) * 1048576u;
}

// Frees about a fifth of the SDK cache directory when it is over the budget.
void TrimSdkCacheDirectory(const char* directory, int maxCacheSizeMB) {
  uint32_t size = GetDirectorySize(directory);
  uint32_t budget = BudgetBytes(maxCacheSizeMB);
  uint32_t freed = 0;
  if (size > budget) {
    uint32_t target = size - static_cast<uint32_t>(static_cast<double>(size) * 0.8);
    if (DeleteOldestSubDirectory(directory, false, target, &freed) != 0) {
      __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag,
                          "Fail to delete the oldest cache directory!!");
    }
  }
  __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag,
                      "DeleteOldestSubDirectory (before : %d; after : %d)", static_cast<int>(size),
                      static_cast<int>(size - freed));
}

// Makes the SDK cache directory with its empty ".nomedia".
bool MakeSdkCacheDirectory(const char* directory) {
  if (!Directory::MakeDirectoryIfMissing(directory)) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                        "Init() : Fail to make the app sdk cache directory. errno = %d", errno);
    Error::SetError(E_IO);
    return false;
  }
  std::unique_ptr<char[]> nomedia = MakeJoinedPath(directory, ".nomedia");
  if (!nomedia) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  FILE* file = fopen(nomedia.get(), "wb");
  if (!file || fclose(file) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                        "Init() : Fail to make the .nomidea file in app sdk directory. errno = %d",
                        errno);
    Error::SetError(E_IO);
    return false;
  }
  return true;
}

}  // namespace

void ResetZentSdkTrimmedForTesting() { g_trimmed = false; }

bool ZentSdk::Init(const String* appDirectory, int screenWidth, int screenHeight,
                   int maxCacheSizeMB) {
  __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag,
                      "Init - screen_width = %d, screen_height = %d, maxCacheSize = %d M",
                      screenWidth, screenHeight, maxCacheSizeMB);
  if (!appDirectory || appDirectory->GetLength() == 0) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag, "Init() : app directory is INVALID");
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  MakeExternalStorage();

  int utf8Size = appDirectory->GetUTF8Size();
  if (utf8Size <= 0) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag, "Init() : Fail to get app directory");
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  const size_t bufferSize = static_cast<size_t>(utf8Size) + sizeof(kSdkCacheDirectoryName);
  std::unique_ptr<char[]> path(new (std::nothrow) char[bufferSize]);
  if (!path || !appDirectory->GetUTF8(path.get(), utf8Size)) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag, "Init() : Not enough memory");
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  if (access(path.get(), F_OK) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                        "Init() : Fail to access app directory. errno = %d", errno);
    Error::SetError(E_IO);
    return false;
  }
  strcat(path.get(), kSdkCacheDirectoryName);

  // System keeps at most 1024 bytes: a longer path could not be recorded, so refuse
  // it before anything is made, rather than start an engine without a cache path.
  size_t pathLength = strlen(path.get());
  if (pathLength > static_cast<size_t>(System::kMaxSDKCacheDirectoryPath)) {
    __android_log_print(ANDROID_LOG_ERROR, kInitZentSdkTag,
                        "Init() : SDK cache directory path is too long (%d bytes)",
                        static_cast<int>(pathLength));
    Error::SetError(E_INVALID_ARG);
    return false;
  }

  if (access(path.get(), F_OK) != 0) {
    if (!MakeSdkCacheDirectory(path.get())) return false;
    // A directory made now holds nothing to trim.
    g_trimmed = true;
  } else if (!g_trimmed) {
    g_trimmed = true;
    TrimSdkCacheDirectory(path.get(), maxCacheSizeMB);
  }

  if (!System::SetSDKCacheDirectoryPath(path.get())) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  System::SetScreenSize(screenWidth, screenHeight);
  return true;
}

}  // namespace Zent
