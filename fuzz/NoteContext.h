// The engine started once per process with its application directory below the
// working folder, for the targets that need notes.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include "SharedStorage.h"
#include "base/String.h"
#include "document/ZentSdk.h"

namespace zent_fuzz {

inline void StartEngine(const char* appDir) {
  // The shared storage stand-in stays inside the working folder too.
  mkdir("sdcard", 0700);
  Zent::SetSharedStorageRootForTesting("sdcard");
  mkdir(appDir, 0700);
  Zent::String dir;
  if (!dir.Construct(appDir) || !Zent::ZentSdk::Init(&dir, 1440, 2560, 100)) abort();
}

}  // namespace zent_fuzz
