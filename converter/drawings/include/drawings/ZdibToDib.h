// ZdibToDib: turns a legacy "zdib" picture into an engine Bitmap.
//
// A zdib file is one zlib stream (with its zlib header) whose inflated bytes are
// a 40-byte information header, of which the little-endian signed 32-bit width
// at byte 4 and height at byte 8 are used, followed by width x height x 4 bytes
// of pixels. The pixels are taken as they stand, row after row, four bytes per
// pixel, as a FORMAT_32BPP picture with rows of width x 4 bytes.
//
// The stream is first inflated into a ".dib" file beside it (the zdib path less
// its last five characters, a dot and "zdib", followed by ".dib"), which is read
// back and deleted on every road, failures included. A picture is made only
// from a whole stream: any inflate error, a width or height outside 1 to
// kMaxSide, or a ".dib" shorter than the header and the pixels it announces
// gives no picture. Inflate failures are written to the standard error stream
// only (no log line, no error code).
//
// Used on one thread at a time; takes no lock.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace Zent {

class Bitmap;
class ZdibToDibImpl;

class ZdibToDib {
 public:
  // Inflated bytes before the pixels.
  static constexpr int kHeaderSize = 40;
  // The largest width or height a zdib picture may have.
  static constexpr int kMaxSide = 16384;
  // Inflation reads and writes in chunks of this many bytes.
  static constexpr int kChunk = 16384;
  // Room for the ".dib" path, its NUL included.
  static constexpr int kPathSize = 512;

  ZdibToDib();
  ~ZdibToDib();
  ZdibToDib(const ZdibToDib&) = delete;
  ZdibToDib& operator=(const ZdibToDib&) = delete;

  // A ZdibToDib needs no set-up: true.
  bool Create();

  // Inflates the zdib file at path, reads the picture from the ".dib" file and
  // deletes it. A new mutable FORMAT_32BPP bitmap owning its pixels, owned by the
  // caller (released with BitmapFactory::DestroyBitmap); null when no picture
  // could be made.
  Bitmap* ZdibToBmpConvert(const char* path);

  // Inflates the zdib file at path into its ".dib" file, whose path goes into
  // this object's own kPathSize-byte buffer (cleared here first) and is
  // returned. Null, with nothing left at the ".dib" path, when the path is
  // shorter than five characters or its ".dib" path would not fit the buffer,
  // when either file cannot be opened, or when inflation fails (reported with
  // zerr). The ".dib" path is opened without following a link.
  const char* ZdibToDibConvert(const char* path);

  // Inflates the zlib stream read from source into destination, kChunk bytes
  // at a time. 0 at the stream's end; -1 (Z_ERRNO) for a read or write error
  // of the files; -3 (Z_DATA_ERROR) for data that are not a complete zlib
  // stream (one that needs a dictionary counts as such); -4 (Z_MEM_ERROR) when
  // zlib runs out of memory. Output past limit bytes is refused as
  // Z_DATA_ERROR: a picture's stream inflates to no more than its largest size.
  static int inf(FILE* source, FILE* destination, uint64_t limit = UINT64_MAX);

  // The largest ".dib" a picture can need: the header and kMaxSide x kMaxSide
  // pixels of 4 bytes.
  static constexpr uint64_t kMaxDibSize =
      kHeaderSize + uint64_t{kMaxSide} * uint64_t{kMaxSide} * 4;

  // Writes "zpipe: " and the message of a zlib code to the standard error
  // stream: "zlib version mismatch!\n" (-6), "out of memory\n" (-4), "invalid
  // or incomplete deflate data\n" (-3), "invalid compression level\n" (-2);
  // other codes write only the prefix.
  static void zerr(int code);

 private:
  ZdibToDibImpl* mImpl;
};

}  // namespace Zent
