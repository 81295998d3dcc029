/*
 * Finds the shared storage root and creates the engine's hidden directory below it.
 * GetSharedStorageRoot picks the root from the test override, the environment or the build
 * setting, and MakeExternalStorage then works downwards: root, hidden directory, marker file. A
 * step that fails is logged and ends the work, with no error returned to the caller.
 */
#include "SharedStorage.h"

#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "SdkLog.h"
#include "base/Directory.h"

#ifndef ZENT_SHARED_STORAGE_ROOT
#ifdef __ANDROID__
#define ZENT_SHARED_STORAGE_ROOT "/sdcard"
#else
#define ZENT_SHARED_STORAGE_ROOT ""
#endif
#endif

namespace Zent {

namespace {

// Kept apart from the string so that an empty override counts as "no shared storage" and not as
// "no override".
bool g_rootOverridden = false;
std::string g_rootForTesting;

}  // namespace

std::string GetSharedStorageRoot() {
  if (g_rootOverridden) return g_rootForTesting;
#ifndef __ANDROID__
  const char* fromEnvironment = getenv("ZENT_SHARED_STORAGE_ROOT");
  // A variable that is set but empty is ignored and the build setting applies.
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
#endif
  return ZENT_SHARED_STORAGE_ROOT;
}

void SetSharedStorageRootForTesting(const char* root) {
  g_rootOverridden = root != nullptr;
  g_rootForTesting = root ? root : "";
}

void MakeExternalStorage() {
  const std::string root = GetSharedStorageRoot();
  if (root.empty()) {
    // No shared storage on this platform: the root can be neither found nor made.
    __android_log_print(ANDROID_LOG_WARN, kInitZentSdkTag,
                        "Init() : Fail to make the directory(1). errno = %d", ENOENT);
    return;
  }
  const std::string hidden = root + "/" + kSharedHiddenDirectoryName;
  // The usual case after the first run. The marker file is not looked for here, so one that was
  // removed later is not made again.
  if (access(hidden.c_str(), F_OK) == 0) return;

  if (access(root.c_str(), F_OK) != 0) {
    // The root has to exist first, since the hidden directory is created inside it.
    if (!Directory::MakeDirectoryIfMissing(root.c_str())) {
      __android_log_print(ANDROID_LOG_WARN, kInitZentSdkTag,
                          "Init() : Fail to make the directory(1). errno = %d", errno);
      return;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag,
                        "Init() : Make SDK common directory(1).");
  }
  if (!Directory::MakeDirectoryIfMissing(hidden.c_str())) {
    __android_log_print(ANDROID_LOG_WARN, kInitZentSdkTag,
                        "Init() : Fail to make the directory(2). errno = %d", errno);
    return;
  }
  __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag, "Init() : Make SDK common directory(2).");

  const std::string nomedia = hidden + "/.nomedia";
  FILE* file = fopen(nomedia.c_str(), "wb");
  // Opening for writing already creates the empty file, so nothing is written. The test order
  // keeps fclose from being called with a null handle.
  if (!file || fclose(file) != 0) {
    __android_log_print(ANDROID_LOG_WARN, kInitZentSdkTag,
                        "Init() : Fail to make the .nomidea file. errno = %d", errno);
    return;
  }
  __android_log_print(ANDROID_LOG_DEBUG, kInitZentSdkTag,
                      "Init() : Complete to make SDK common directory.");
}

}  // namespace Zent
