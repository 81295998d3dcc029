// The note archive's stream reader: the input as a stream, every member walked
// and read to its end, then the first member probed and the whole archive
// extracted through NoteUnzip. Nothing may appear beside the destination.
#include <stdint.h>

#include <vector>

#include "FuzzSupport.h"
#include "MemoryStream.h"
#include "base/String.h"
#include "document/NoteUnzip.h"
#include "document/StreamUnzip.h"

// Makes two passes over the same bytes, each with its own MemoryStream. The first walks the
// archive through the Stream_unz calls and keeps the first member's name and encryption flag; the
// second hands these to NoteUnzip, and is skipped when no name was obtained.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char first[kZentUnzMaxFileName + 1] = {0};
  bool firstEncrypted = false;
  {
    zent_fuzz::MemoryStream stream(data, size);
    Stream_unzFile archive = Stream_unzOpen2(&stream);
    if (!archive) return 0;
    stream_unz_global_info global;
    Stream_unzGetGlobalInfo(archive, &global);
    char comment[64];
    Stream_unzGetGlobalComment(archive, comment, sizeof(comment));
    std::vector<unsigned char> buffer(8192);
    int members = 0;
    // The cap of 4096 bounds the walk however many members the archive claims; a failed move ends
    // it sooner.
    for (int ret = Stream_unzGoToFirstFile(archive); ret == ZENT_UNZ_OK && members < 4096;
         ret = Stream_unzGoToNextFile(archive), members++) {
      stream_unz_file_info info;
      char name[kZentUnzMaxFileName + 1];
      if (Stream_unzGetCurrentFileInfo(archive, &info, name, sizeof(name), nullptr, 0, nullptr,
                                       0) != ZENT_UNZ_OK) {
        break;
      }
      if (members == 0) {
        memcpy(first, name, sizeof(first));
        firstEncrypted = (info.flag & 1) != 0;
      }
      // Bit 0 of a zip member's flags marks encryption: flag 9 gives 1 and so a password, flag 8
      // gives 0 and null.
      const char* password = (info.flag & 1) ? "sample-Pass1" : nullptr;
      for (int raw = 0; raw <= 1; raw++) {
        if (Stream_unzOpenCurrentFile3(archive, nullptr, nullptr, raw, password) != ZENT_UNZ_OK) {
          continue;
        }
        // Ends on 0, the end of the data, or on a negative error; either way the member is closed
        // before the next open.
        while (Stream_unzReadCurrentFile(archive, buffer.data(),
                                         static_cast<unsigned int>(buffer.size())) > 0) {
        }
        Stream_unzCloseCurrentFile(archive);
      }
    }
    Stream_unzClose(archive);
  }
  // Empty both when no member could be read and when the first member's name is itself empty.
  if (first[0] == 0) return 0;

  zent_fuzz::RemoveTree("out");
  mkdir("out", 0700);
  {
    zent_fuzz::MemoryStream stream(data, size);
    Zent::NoteUnzip unzip;
    const char* password = firstEncrypted ? "sample-Pass1" : nullptr;
    if (unzip.Construct(&stream, first, password)) {
      Zent::String dest;
      if (!dest.Construct("out")) abort();
      unzip.Unzip(&dest, password, true, nullptr);
    }
  }
  zent_fuzz::CheckNothingElse(".", {"out"});
  zent_fuzz::RemoveTree("out");
  return 0;
}
