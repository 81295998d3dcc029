// The media index ("mediaInfo.dat") read into a media-file manager, then
// written again and read back.
#include <stdint.h>

#include "FuzzSupport.h"
#include "base/String.h"
#include "content/MediaFileManager.h"

// Rebuilds the note folder for each input and stores the bytes as its index; only if one manager
// loads them does it save and a second, built on the same folder, load again.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::RemoveTree("note");
  mkdir("note", 0700);
  mkdir("note/media", 0700);
  zent_fuzz::WriteFileOrDie("note/media/mediaInfo.dat", data, size);
  {
    // This inner block destroys both managers and dir before RemoveTree deletes the folder.
    Zent::String dir;
    if (!dir.Construct("note")) abort();
    Zent::MediaFileManager media;
    if (!media.Construct(&dir)) abort();
    if (media.Load(false)) {
      media.Save(static_cast<Zent::MediaFileManager::Archive*>(nullptr));
      Zent::MediaFileManager again;
      if (!again.Construct(&dir)) abort();
      again.Load(false);
    }
  }
  zent_fuzz::RemoveTree("note");
  return 0;
}
