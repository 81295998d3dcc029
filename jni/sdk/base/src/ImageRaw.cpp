// The engine's own raw pixel dump: "raw", u32 width, u32 height, u32 rowBytes
// (little-endian), then height * rowBytes bytes of R, G, B, A rows.
#include <android/log.h>
#include <errno.h>
#include <string.h>

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

namespace Zent {

namespace {

const char* const TAG = kImageInternalTag;

// For content that is short or malformed. Failures to open the file or to get memory record their
// own codes instead.
void Fail(const char* message) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "%s", message);
  ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
}

// Builds the value from single bytes, so the result does not depend on the processor's byte order:
// 2C 01 00 00 gives 300. A short read leaves *value unchanged.
bool ReadU32(File* file, uint32_t* value) {
  uint8_t b[4];
  if (file->Read(b, 1, 4) != 4) return false;
  *value = ReadLE32(b);
  return true;
}

}  // namespace

// Returns the dump's rows as stored, so rowBytes is the file's own value and may exceed width * 4.
// The caller frees the buffer with delete[]; the outputs are written only on success.
uint8_t* read_raw_argb(const String* path, int* width, int* height, int* rowBytes) {
  if (!path) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_raw_argb() - path is null.");
    return nullptr;
  }
  if (!width || !height || !rowBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  File file;
  if (!file.Construct(path, "rb") || !file.GetFilePointer()) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_raw_argb() - Can't open file - errno[%d]",
                        err);
    if (IsBuildTypeEngMode()) __android_log_print(ANDROID_LOG_ERROR, TAG, "%s", LogPath(path).text);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  // Three characters without a terminator, hence memcmp and not a string compare.
  char magic[3];
  if (file.Read(magic, 1, 3) != 3) {
    Fail("read_raw_argb() - Failed to read the header");
    return nullptr;
  }
  if (memcmp(magic, "raw", 3) != 0) {
    Fail("read_raw_argb() - This file is not raw file.");
    return nullptr;
  }
  uint32_t w = 0, h = 0, row = 0;
  if (!ReadU32(&file, &w)) {
    Fail("read_raw_argb() - Failed to read the width");
    return nullptr;
  }
  if (!ReadU32(&file, &h)) {
    Fail("read_raw_argb() - Failed to read the height");
    return nullptr;
  }
  if (!ReadU32(&file, &row)) {
    Fail("read_raw_argb() - Failed to read the rowBytes");
    return nullptr;
  }
  // Every row must hold its width of four-byte pixels, and the whole dump must
  // stay within what a bitmap can address. Two 32-bit sides can pass the signed
  // 64-bit range, so the product is taken unsigned.
  const uint64_t bytes = uint64_t{h} * row;
  // With w = 10 a row needs at least 40 bytes; 48 is accepted too, and its 8 spare bytes stay in
  // the buffer. The sides are widened first, since w * 4 could wrap in 32 bits.
  if (!IsValidImageSize(w, h) || int64_t{row} < int64_t{w} * 4 ||
      bytes > uint64_t{kMaxImageBytes}) {
    Fail("read_raw_argb() - Failed to calculate the length");
    return nullptr;
  }
  const int64_t length = static_cast<int64_t>(bytes);
  uint8_t* pixels = NewBytes(length);
  if (!pixels) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_raw_argb() - out of memory");
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  // A dump that ends early is refused as a whole. Bytes beyond length are not looked at.
  if (file.Read(pixels, 1, static_cast<unsigned long>(length)) !=
      static_cast<unsigned long>(length)) {
    delete[] pixels;
    Fail("read_raw_argb() - Failed to read the buffer");
    return nullptr;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *rowBytes = static_cast<int>(row);
  return pixels;
}

// Returns 1 on success and 0 on failure. Rows are written with their padding, in one block, so
// pixels must hold height * rowBytes bytes.
int write_raw_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned /*bitsPerPixel*/) {
  // Multiplied in 64 bits, as 65536 x 65536 would come out as 0 in 32. The same limit applies when
  // reading.
  if (!path || !pixels || uint64_t{height} * rowBytes > uint64_t{kMaxImageBytes}) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  File file;
  if (!file.Construct(path, "wb") || !file.GetFilePointer()) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_raw_argb() - Can't open file - errno[%d]",
                        err);
    if (IsBuildTypeEngMode()) __android_log_print(ANDROID_LOG_ERROR, TAG, "%s", LogPath(path).text);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return 0;
  }
  // 3 bytes of magic plus three 4-byte values, at offsets 3, 7 and 11. It is filled byte by byte
  // because a struct would get padding after the magic.
  uint8_t header[15];
  memcpy(header, "raw", 3);
  WriteLE32(header + 3, width);
  WriteLE32(header + 7, height);
  WriteLE32(header + 11, rowBytes);
  unsigned long length = static_cast<unsigned long>(uint64_t{height} * rowBytes);
  // A length of 0 skips the second write, so only the 15 header bytes are stored.
  if (file.Write(header, 1, sizeof(header)) != sizeof(header) ||
      (length > 0 && file.Write(pixels, 1, length) != length)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_raw_argb() - write failed");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return 0;
  }
  // A failure to store the last buffered bytes can show up only here, so it decides the result as
  // well.
  if (!file.Close()) return 0;  // Close logged and recorded 11
  return 1;
}

}  // namespace Zent
