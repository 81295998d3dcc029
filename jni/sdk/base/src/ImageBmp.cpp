// BMP reader (1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8, bit fields, top-down
// rows) and the 32-bit BMP writer. The reader never reads past the file's bytes:
// the pixel block sits in a zero-filled buffer of the size the rows need.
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
constexpr int kHeaderSize = 54;

struct Palette {
  const uint8_t* entries = nullptr;  // blue, green, red, unused
  int64_t count = 0;

  // An index past the table gives black.
  void Put(unsigned index, uint8_t* out) const {
    if (index < count) {
      out[0] = entries[index * 4 + 2];
      out[1] = entries[index * 4 + 1];
      out[2] = entries[index * 4];
    } else {
      out[0] = out[1] = out[2] = 0;
    }
    out[3] = 255;
  }
};

struct Mask {
  uint32_t mask = 0;
  int down = 0;
  int up = 0;

  void Set(uint32_t m) {
    mask = m & 0xFFFF;
    down = 0;
    up = 0;
    if (mask == 0) return;
    uint32_t shifted = mask;
    while (!(shifted & 1)) {
      shifted >>= 1;
      ++down;
    }
    int top = 0;  // index of the shifted mask's highest bit
    while (shifted >> (top + 1)) ++top;
    if (top < 7) up = 7 - top;
  }
  uint8_t Apply(uint32_t v) const { return static_cast<uint8_t>(((v & mask) >> down) << up); }
};

// Run-length pixels (RLE8 with bits 8, RLE4 with bits 4), bottom-up rows. Every
// read is bounded by the data; pixels outside the picture are skipped.
void DecodeRle(const uint8_t* data, int64_t size, int bits, const Palette& palette, int width,
               int height, bool topDown, uint8_t* out) {
  int64_t pos = 0;
  int64_t x = 0;
  int64_t y = height - 1;
  auto put = [&](unsigned index) {
    if (x >= 0 && x < width && y >= 0 && y < height) {
      // y is the output row of a bottom-up file; a top-down file starts at the top.
      int64_t row = topDown ? height - 1 - y : y;
      palette.Put(index, out + (row * width + x) * 4);
    }
    ++x;
  };
  while (pos + 1 < size && y >= 0) {
    unsigned n = data[pos];
    unsigned v = data[pos + 1];
    pos += 2;
    if (n > 0) {
      for (unsigned i = 0; i < n; ++i) {
        unsigned index = bits == 8 ? v : (i % 2 == 0 ? v >> 4 : v & 0x0F);
        put(index);
      }
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      --y;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      if (pos + 1 >= size) break;
      x += data[pos];
      if (x > width) x = width;
      y -= data[pos + 1];
      pos += 2;
    } else {  // absolute run of v pixels
      int64_t bytes = bits == 8 ? v : (v + 1) / 2;
      for (unsigned i = 0; i < v; ++i) {
        int64_t at = pos + (bits == 8 ? i : i / 2);
        if (at >= size) break;
        unsigned index = bits == 8 ? data[at] : (i % 2 == 0 ? data[at] >> 4 : data[at] & 0x0F);
        put(index);
      }
      pos += bytes;
      if (pos & 1) ++pos;  // runs are padded to an even byte count
    }
  }
}

}  // namespace

uint8_t* read_bmp_argb(const String* path, int* width, int* height, int* rowBytes) {
  if (!path || !width || !height || !rowBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  File file;
  if (!file.Construct(path, "rb") || !file.GetFilePointer()) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - Failed to open [%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  if (file.Seek(0, SEEK_END) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_bmp_argb - Failed to fseek(fp, 0, SEEK_END) != 0");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  int64_t fileSize = file.Tell();
  if (fileSize < 0 || file.Seek(0, SEEK_SET) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_bmp_argb - Failed to fseek(fp, 0, SEEK_SET) != 0");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  uint8_t header[kHeaderSize];
  memset(header, 0, sizeof(header));
  file.Read(header, 1, kHeaderSize);  // missing bytes stay 0

  uint32_t sizeField = ReadLE32(header + 2);
  uint32_t dataOffset = ReadLE32(header + 10);
  uint32_t infoSize = ReadLE32(header + 14);
  int32_t w = static_cast<int32_t>(ReadLE32(header + 18));
  int32_t hField = static_cast<int32_t>(ReadLE32(header + 22));
  unsigned bits = ReadLE16(header + 28);
  uint32_t compression = ReadLE32(header + 30);
  bool topDown = hField < 0;
  int64_t h = topDown ? -int64_t{hField} : hField;

  if (dataOffset < kHeaderSize || dataOffset > sizeField) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_bmp_argb - Fail 1 Invalid file. offset is wrong");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - Fail 2");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  int64_t outBytes = 0;
  if (!IsValidImageSize(w, h, &outBytes)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - invalid size %d x %lld", w,
                        static_cast<long long>(h));
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return nullptr;
  }

  // The colour table follows the info header actually present.
  int64_t dataStart = dataOffset;
  uint8_t* table = nullptr;
  Palette palette;
  if (bits <= 8) {
    int64_t tableStart = infoSize >= 40 ? 14 + int64_t{infoSize} : kHeaderSize;
    int64_t tableBytes = int64_t{dataOffset} - tableStart;
    if (tableStart > fileSize) tableBytes = 0;
    if (tableBytes > fileSize - tableStart) tableBytes = fileSize - tableStart;
    palette.count = tableBytes >= 4 ? tableBytes / 4 : 0;
    if (palette.count > 256) palette.count = 256;
    if (palette.count == 0) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - Fail 3");
      ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
      return nullptr;
    }
    table = NewBytes(palette.count * 4);
    if (!table) {
      ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
      return nullptr;
    }
    if (file.Seek(static_cast<long>(tableStart), SEEK_SET) != 0 ||
        file.Read(table, 4, static_cast<unsigned long>(palette.count)) !=
            static_cast<unsigned long>(palette.count)) {
      delete[] table;
      __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - Fail 3-1");
      ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
      return nullptr;
    }
    palette.entries = table;
    if (tableStart + palette.count * 4 > dataStart) dataStart = tableStart + palette.count * 4;
  }

  bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  Mask masks[3];
  if (compression == 3) {
    uint8_t m[4];
    const char* failures[3] = {"read_bmp_argb - Fail 3-2", "read_bmp_argb - Fail 3-3",
                               "read_bmp_argb - Fail 3-4"};
    for (int i = 0; i < 3; ++i) {
      if (file.Seek(kHeaderSize + 4 * i, SEEK_SET) != 0 || file.Read(m, 4, 1) != 1) {
        delete[] table;
        __android_log_print(ANDROID_LOG_ERROR, TAG, "%s", failures[i]);
        ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
        return nullptr;
      }
      masks[i].Set(ReadLE32(m));
    }
    if (kHeaderSize + 12 > dataStart) dataStart = kHeaderSize + 12;
  } else {
    masks[0].Set(0x7C00);
    masks[1].Set(0x03E0);
    masks[2].Set(0x001F);
  }

  int64_t rowBits = int64_t{w} * bits;
  int64_t stride = ((rowBits + 7) / 8 + 3) / 4 * 4;
  if (!rle && dataStart + h * stride > fileSize + 1) {
    delete[] table;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - Fail 5 bmp data is corrupt");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return nullptr;
  }
  int64_t available = fileSize - dataStart;
  if (available <= 0) {
    delete[] table;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - no pixel data");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  // Room for every row the header promises, zero-filled past the file's end.
  int64_t dataBytes = rle ? available : h * stride;
  if (dataBytes < available) available = dataBytes;
  uint8_t* data = NewBytes(dataBytes);
  uint8_t* out = NewBytes(outBytes);
  if (!data || !out) {
    delete[] table;
    delete[] data;
    delete[] out;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  memset(data, 0, static_cast<size_t>(dataBytes));
  memset(out, 0, static_cast<size_t>(outBytes));
  if (file.Seek(static_cast<long>(dataStart), SEEK_SET) != 0 ||
      file.Read(data, 1, static_cast<unsigned long>(available)) !=
          static_cast<unsigned long>(available)) {
    delete[] table;
    delete[] data;
    delete[] out;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - Fail 6");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }

  if (rle) {
    DecodeRle(data, available, bits, palette, w, static_cast<int>(h), topDown, out);
  } else {
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* src = data + r * stride;
      uint8_t* dst = out + (topDown ? r : h - 1 - r) * w * 4;
      for (int64_t x = 0; x < w; ++x, dst += 4) {
        switch (bits) {
          case 32:
            dst[0] = src[x * 4 + 2];
            dst[1] = src[x * 4 + 1];
            dst[2] = src[x * 4];
            dst[3] = src[x * 4 + 3];
            break;
          case 24:
            dst[0] = src[x * 3 + 2];
            dst[1] = src[x * 3 + 1];
            dst[2] = src[x * 3];
            dst[3] = 255;
            break;
          case 16: {
            uint32_t v = ReadLE16(src + x * 2);
            dst[0] = masks[0].Apply(v);
            dst[1] = masks[1].Apply(v);
            dst[2] = masks[2].Apply(v);
            dst[3] = 255;
            break;
          }
          case 8:
            palette.Put(src[x], dst);
            break;
          case 4:
            palette.Put(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F, dst);
            break;
          default:
            palette.Put((src[x / 8] >> (7 - x % 8)) & 1, dst);
            break;
        }
      }
    }
  }
  delete[] table;
  delete[] data;
  *width = w;
  *height = static_cast<int>(h);
  *rowBytes = w * 4;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_bmp_argb - read done [%s], width[%d], height[%d]", LogPath(path).text,
                        *width, *height);
  }
  return out;
}

int write_bmp_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned bitsPerPixel) {
  if (!path || !pixels) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  File file;
  if (!file.Construct(path, "wb") || !file.GetFilePointer()) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "write_bmp_argb - Failed to open [%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return 0;
  }
  if (bitsPerPixel != 32) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_bmp_argb - Fail Not supported format !!");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  int64_t imageBytes = 0;
  if (!IsValidImageSize(width, height, &imageBytes) || uint64_t{rowBytes} < uint64_t{width} * 4 ||
      imageBytes + kHeaderSize > int64_t{0xFFFFFFFF}) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  uint8_t* buffer = NewBytes(kHeaderSize + imageBytes);
  if (!buffer) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return 0;
  }
  memset(buffer, 0, kHeaderSize);
  buffer[0] = 'B';
  buffer[1] = 'M';
  WriteLE32(buffer + 2, static_cast<uint32_t>(kHeaderSize + imageBytes));
  WriteLE32(buffer + 10, kHeaderSize);
  WriteLE32(buffer + 14, 40);
  WriteLE32(buffer + 18, width);
  WriteLE32(buffer + 22, height);
  WriteLE16(buffer + 26, 1);
  WriteLE16(buffer + 28, 32);
  WriteLE32(buffer + 34, static_cast<uint32_t>(imageBytes));
  uint8_t* dst = buffer + kHeaderSize;
  for (int64_t y = int64_t{height} - 1; y >= 0; --y) {
    const uint8_t* src = pixels + y * rowBytes;
    for (unsigned x = 0; x < width; ++x, dst += 4) {
      dst[0] = src[x * 4 + 2];
      dst[1] = src[x * 4 + 1];
      dst[2] = src[x * 4];
      dst[3] = src[x * 4 + 3];
    }
  }
  unsigned long total = static_cast<unsigned long>(kHeaderSize + imageBytes);
  bool written = file.Write(buffer, 1, total) == total;
  delete[] buffer;
  if (!written) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_bmp_argb - write failed");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return 0;
  }
  if (!file.Close()) return 0;  // Close logged and recorded 11
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "write_bmp_argb - write done [%s], width[%d], height[%d]",
                        LogPath(path).text, static_cast<int>(width), static_cast<int>(height));
  }
  return 1;
}

}  // namespace Zent
