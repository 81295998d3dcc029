// Small helpers shared by the image-file readers and writers.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "base/Error.h"

namespace Zent {

class File;
class String;

constexpr const char* kImageInternalTag = "ZentBase_BitmapFactoryInternal";

// The log-safe text of a path, in a buffer of the caller's.
struct LogPath {
  explicit LogPath(const String* path) { MakeLogSafePath(path, text, sizeof(text)); }
  char text[kLogSafePathBufferSize];
};

inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A WBMP multi-byte integer at *pos within size bytes (7 bits per byte, most
// significant group first, while the top bit is set); *pos moves past it. False
// when it runs past the data or beyond 32 bits.
bool ReadWbmpInt(const uint8_t* data, int64_t size, int64_t* pos, uint32_t* value);

// A descriptor of the file open in fp that giflib may own and close, leaving
// fp itself to its File; -1 when it cannot be made.
int DupDescriptor(FILE* fp);

// The start of a reader that logs nothing of its own: false with 7 recorded under
// kImageInternalTag for a null path or missing outputs (haveOutputs false), with 11
// when path does not open for reading.
bool OpenReaderFile(File* file, const String* path, bool haveOutputs);

// new[] that answers null instead of throwing; null also for a count outside
// the allocatable range.
uint8_t* NewBytes(int64_t count);

}  // namespace Zent
