// The shared record behind every Bitmap clone: one per distinct pixel buffer.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "base/Bitmap.h"

namespace Zent {

class BitmapImpl {
 public:
  Bitmap* creator = nullptr;  // identity of the record (GetId)
  int refCount = 0;
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  uint8_t* buffer = nullptr;
  void* reserved = nullptr;
  Bitmap::Format format = Bitmap::FORMAT_32BPP;
  bool isMutable = false;
  bool ownsBuffer = false;
  // Set once, before the record is handed out, when it enters the path cache:
  // its last release then runs under the cache's mutex.
  bool cached = false;
  std::map<std::string, void*> userData;
};

// Bytes per pixel of a format; 0 for an unknown one.
inline int BytesPerPixel(int format) {
  switch (format) {
    case Bitmap::FORMAT_32BPP:
      return 4;
    case Bitmap::FORMAT_16BPP:
      return 2;
    case Bitmap::FORMAT_8BPP:
      return 1;
    default:
      return 0;
  }
}

}  // namespace Zent
