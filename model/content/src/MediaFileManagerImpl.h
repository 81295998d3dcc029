// The state of a MediaFileManager, shared by its binding and its index code.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "base/String.h"

namespace Zent {

inline constexpr const char* kMediaFileManagerTag = "Model_MediaFileManager";

class MediaFileManagerImpl {
 public:
  // The smallest id mapped to crc, or -1. Ids share a CRC only after an index said
  // so; the smallest one stands for the content.
  int FirstIdOf(uint32_t crc) const {
    for (const auto& entry : idCrc) {
      if (entry.second == crc) return entry.first;
    }
    return -1;
  }

  void ClearMaps() {
    counts.clear();
    idCrc.clear();
    idName.clear();
  }

  String internalDir;  // the note's cache folder
  String mediaDir;     // internalDir + "/media"
  int maxSide = 0;     // 0: never scale
  std::map<uint32_t, int> counts;
  std::map<int, uint32_t> idCrc;
  std::map<int, std::string> idName;  // UTF-8 file names in mediaDir
};

// CRC-32 (zlib's) of the whole file; 0 for a file that cannot be opened or read,
// and for an empty one: 0 means no usable file.
uint32_t MediaFileCrc(const String* path);

}  // namespace Zent
