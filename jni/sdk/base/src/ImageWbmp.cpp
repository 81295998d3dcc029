// WBMP reader (type 0: one bit per pixel, set bits white).
#include <android/log.h>
#include <string.h>

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

namespace Zent {

namespace {
const char* const TAG = kImageInternalTag;
}  // namespace

// Example: 81 00 gives 1 from the first byte, then 1 << 7 | 0 = 128. Five bytes carry up to 35
// bits, so v is 64 bits wide and checked before it is narrowed. A fifth byte with its top bit
// still set fails. *pos may have moved even on failure.
bool ReadWbmpInt(const uint8_t* data, int64_t size, int64_t* pos, uint32_t* value) {
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (*pos >= size) return false;
    uint8_t b = data[(*pos)++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = static_cast<uint32_t>(v);
      return true;
    }
  }
  return false;
}

// Loads the whole file, then expands each bit to four bytes. The caller frees the result with
// delete[].
uint8_t* read_wbmp_argb(const String* path, int* width, int* height, int* rowBytes) {
  File file;
  if (!OpenReaderFile(&file, path, width && height && rowBytes)) return nullptr;
  if (file.Seek(0, SEEK_END) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_wbmp_argb - Failed to fseek(fp, 0, SEEK_END) != 0");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  int64_t len = file.Tell();
  if (len < 0 || file.Seek(0, SEEK_SET) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_wbmp_argb - Failed to fseek(fp, 0, SEEK_SET) != 0");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  if (len == 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_wbmp_argb - file length is 0");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  uint8_t* buf = NewBytes(len);
  if (!buf) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (file.Read(buf, static_cast<unsigned long>(len), 1) != 1) {
    delete[] buf;
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_wbmp_argb - Failed to fread(buf, len, 1, fp) != 1");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  // The size fields follow two leading bytes. A one-byte file is caught by ReadWbmpInt, which
  // finds pos already past the end.
  int64_t pos = 2;
  uint32_t w = 0, h = 0;
  int64_t outBytes = 0;
  bool header = ReadWbmpInt(buf, len, &pos, &w) && ReadWbmpInt(buf, len, &pos, &h);
  // Each row starts on a byte boundary: a width of 10 takes (10 + 7) / 8 = 2 bytes.
  int64_t stride = (int64_t{w} + 7) / 8;
  // The last condition keeps every read in the pixel loop inside buf. A 10 x 3 picture needs 6
  // bytes after its header.
  if (!header || !IsValidImageSize(w, h, &outBytes) || pos + stride * h > len) {
    delete[] buf;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_wbmp_argb - invalid or short file");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return nullptr;
  }
  uint8_t* out = NewBytes(outBytes);
  if (!out) {
    delete[] buf;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  uint8_t* dst = out;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = buf + pos + y * stride;
    for (int64_t x = 0; x < w; ++x, dst += 4) {
      // The leftmost pixel is the highest bit. For x = 10 this takes byte 1 and shifts by 7 - 2 =
      // 5.
      uint8_t v = ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
      dst[0] = dst[1] = dst[2] = v;
      dst[3] = 255;
    }
  }
  // The file bytes are no longer needed; only out goes to the caller.
  delete[] buf;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *rowBytes = *width * 4;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_wbmp_argb - read done [%s], width[%d], height[%d]",
                        LogPath(path).text, *width, *height);
  }
  return out;
}

}  // namespace Zent
