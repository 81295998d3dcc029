// The shared hidden directory of the engine on the device's shared storage.
//
// The shared storage root is a platform setting: "/sdcard" on Android; on the host
// the build setting ZENT_HOST_SHARED_STORAGE_ROOT, empty by default: no shared storage,
// so the hidden directory is skipped with the warning of a root that cannot be made,
// and nothing is written outside the application directory. The environment
// variable ZENT_SHARED_STORAGE_ROOT overrides the build setting at run time (for tests that
// drive the engine from another process, such as a JVM), and tests in the process
// point it at a folder of their own with SetSharedStorageRootForTesting.
#pragma once

#include <string>

namespace Zent {

// Name of the shared hidden directory under the shared storage root.
inline constexpr const char* kSharedHiddenDirectoryName = ".ZentSDK30";

// The shared storage root in use.
std::string GetSharedStorageRoot();

// Test hook: use root instead of the platform setting; null goes back to it.
void SetSharedStorageRootForTesting(const char* root);

// Makes <root>/.ZentSDK30 with an empty ".nomedia" when the directory is missing
// (the root itself too when it is missing). An existing directory is left as it is.
// Failures only warn: "Init() : Fail to make the directory(1). errno = %d" (root),
// "Init() : Fail to make the directory(2). errno = %d" (hidden directory),
// "Init() : Fail to make the .nomidea file. errno = %d".
void MakeExternalStorage();

}  // namespace Zent
