// BMP reader (1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8, bit fields, top-down
// rows) and the 32-bit BMP writer. The reader opens its file, then reads the
// header, the colour table or bit fields, and the rows, each step its own function. The reader
// never reads past the file's bytes: the pixel block sits in a zero-filled buffer of the size the
// rows need.
#include <android/log.h>
#include <string.h>

#include <memory>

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

// What the file and info headers say, checked (see ReadHeader).
struct BmpHeader {
  int64_t fileSize = 0;
  uint32_t dataOffset = 0;
  uint32_t infoSize = 0;
  int32_t width = 0;
  int64_t height = 0;
  bool topDown = false;
  unsigned bits = 0;
  uint32_t compression = 0;
  int64_t outBytes = 0;  // RGBA bytes of the picture
};

// The three (or, with an alpha mask, four) full-width masks of a 32-bit bit-field
// file. A field of fewer than 8 bits is stretched to 0..255; a wider one keeps its
// top 8 bits.
struct Field32 {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;

  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    width = 0;
    if (m == 0) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + width < 32 && ((m >> (shift + width)) & 1)) ++width;
  }
  uint8_t Apply(uint32_t v) const {
    if (width == 0) return 0;
    uint32_t x = (v & mask) >> shift;
    if (width >= 8) return static_cast<uint8_t>(x >> (width - 8));
    uint32_t top = (1u << width) - 1;
    return static_cast<uint8_t>((x * 255 + top / 2) / top);
  }
};

struct BitFields {
  Mask rgb16[3];  // 16-bit pixels
  Field32 rgba32[4];
  bool hasAlpha32 = false;
};

bool Refuse(const char* message, unsigned long code) {
  if (message) __android_log_print(ANDROID_LOG_ERROR, TAG, "%s", message);
  ZENT_NATIVE_ERROR(TAG, code);
  return false;
}

// The file's size and its headers: 7 for an offset outside the file or an
// unsupported depth, 6 for a picture size no buffer can hold, 11 when the file
// does not seek.
bool ReadHeader(File* file, BmpHeader* h) {
  if (file->Seek(0, SEEK_END) != 0) {
    return Refuse("read_bmp_argb - Failed to fseek(fp, 0, SEEK_END) != 0", E_IO);
  }
  h->fileSize = file->Tell();
  if (h->fileSize < 0 || file->Seek(0, SEEK_SET) != 0) {
    return Refuse("read_bmp_argb - Failed to fseek(fp, 0, SEEK_SET) != 0", E_IO);
  }
  uint8_t header[kHeaderSize];
  memset(header, 0, sizeof(header));
  file->Read(header, 1, kHeaderSize);  // missing bytes stay 0

  uint32_t sizeField = ReadLE32(header + 2);
  h->dataOffset = ReadLE32(header + 10);
  h->infoSize = ReadLE32(header + 14);
  h->width = static_cast<int32_t>(ReadLE32(header + 18));
  int32_t heightField = static_cast<int32_t>(ReadLE32(header + 22));
  h->bits = ReadLE16(header + 28);
  h->compression = ReadLE32(header + 30);
  h->topDown = heightField < 0;
  h->height = h->topDown ? -int64_t{heightField} : heightField;

  if (h->dataOffset < kHeaderSize || h->dataOffset > sizeField) {
    return Refuse("read_bmp_argb - Fail 1 Invalid file. offset is wrong", E_INVALID_ARG);
  }
  unsigned bits = h->bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Refuse("read_bmp_argb - Fail 2", E_INVALID_ARG);
  }
  if (!IsValidImageSize(h->width, h->height, &h->outBytes)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_bmp_argb - invalid size %d x %lld", h->width,
                        static_cast<long long>(h->height));
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return false;
  }
  return true;
}

// The colour table of a file of 8 bits or fewer, which follows the info header
// actually present; moves *dataStart past it. 7 when there is none or it does not
// read, 2 without memory.
bool ReadPalette(File* file, const BmpHeader& h, std::unique_ptr<uint8_t[]>* table,
                 Palette* palette, int64_t* dataStart) {
  int64_t tableStart = h.infoSize >= 40 ? 14 + int64_t{h.infoSize} : kHeaderSize;
  int64_t tableBytes = int64_t{h.dataOffset} - tableStart;
  if (tableStart > h.fileSize) tableBytes = 0;
  if (tableBytes > h.fileSize - tableStart) tableBytes = h.fileSize - tableStart;
  palette->count = tableBytes >= 4 ? tableBytes / 4 : 0;
  if (palette->count > 256) palette->count = 256;
  if (palette->count == 0) return Refuse("read_bmp_argb - Fail 3", E_INVALID_ARG);
  table->reset(NewBytes(palette->count * 4));
  if (!*table) return Refuse(nullptr, E_OUT_OF_MEMORY);
  if (file->Seek(static_cast<long>(tableStart), SEEK_SET) != 0 ||
      file->Read(table->get(), 4, static_cast<unsigned long>(palette->count)) !=
          static_cast<unsigned long>(palette->count)) {
    return Refuse("read_bmp_argb - Fail 3-1", E_INVALID_ARG);
  }
  palette->entries = table->get();
  if (tableStart + palette->count * 4 > *dataStart) *dataStart = tableStart + palette->count * 4;
  return true;
}

// The masks of a bit-field file (compression 3): red, green and blue right after
// the 40-byte info header, alpha beside them when the info header holds it (56
// bytes or more). Moves *dataStart past the three. 7 when they do not read.
bool ReadBitFields(File* file, const BmpHeader& h, BitFields* fields, int64_t* dataStart) {
  const char* failures[3] = {"read_bmp_argb - Fail 3-2", "read_bmp_argb - Fail 3-3",
                             "read_bmp_argb - Fail 3-4"};
  uint32_t masks[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    uint8_t m[4];
    if (file->Seek(kHeaderSize + 4 * i, SEEK_SET) != 0 || file->Read(m, 4, 1) != 1) {
      return Refuse(failures[i], E_INVALID_ARG);
    }
    masks[i] = ReadLE32(m);
  }
  if (h.bits == 32 && h.infoSize >= 56) {
    uint8_t m[4];
    if (file->Seek(kHeaderSize + 12, SEEK_SET) == 0 && file->Read(m, 4, 1) == 1) {
      masks[3] = ReadLE32(m);
    }
  }
  for (int i = 0; i < 3; ++i) {
    fields->rgb16[i].Set(masks[i]);
    fields->rgba32[i].Set(masks[i]);
  }
  fields->rgba32[3].Set(masks[3]);
  fields->hasAlpha32 = masks[3] != 0;
  if (kHeaderSize + 12 > *dataStart) *dataStart = kHeaderSize + 12;
  return true;
}

// The pixel block from dataStart, in a zero-filled buffer with room for every row
// the header promises (run-length data: what the file holds). *present is the
// count of bytes the file gave. 6 for rows the file is too short for, 7 for no
// data or a failed read, 2 without memory.
bool ReadPixelBlock(File* file, const BmpHeader& h, int64_t dataStart, bool rle, int64_t stride,
                    std::unique_ptr<uint8_t[]>* data, int64_t* present) {
  if (!rle && dataStart + h.height * stride > h.fileSize + 1) {
    return Refuse("read_bmp_argb - Fail 5 bmp data is corrupt", E_INVALID_DATA);
  }
  int64_t available = h.fileSize - dataStart;
  if (available <= 0) return Refuse("read_bmp_argb - no pixel data", E_INVALID_ARG);
  int64_t dataBytes = rle ? available : h.height * stride;
  if (dataBytes < available) available = dataBytes;
  data->reset(NewBytes(dataBytes));
  if (!*data) return Refuse(nullptr, E_OUT_OF_MEMORY);
  memset(data->get(), 0, static_cast<size_t>(dataBytes));
  if (file->Seek(static_cast<long>(dataStart), SEEK_SET) != 0 ||
      file->Read(data->get(), 1, static_cast<unsigned long>(available)) !=
          static_cast<unsigned long>(available)) {
    return Refuse("read_bmp_argb - Fail 6", E_INVALID_ARG);
  }
  *present = available;
  return true;
}

// One stored pixel of x in the row src, as R, G, B, A.
void PutPixel(const BmpHeader& h, const BitFields& fields, const Palette& palette,
              const uint8_t* src, int64_t x, uint8_t* dst) {
  switch (h.bits) {
    case 32:
      if (h.compression == 3) {
        uint32_t v = ReadLE32(src + x * 4);
        for (int i = 0; i < 3; ++i) dst[i] = fields.rgba32[i].Apply(v);
        dst[3] = fields.hasAlpha32 ? fields.rgba32[3].Apply(v) : 255;
      } else {
        dst[0] = src[x * 4 + 2];
        dst[1] = src[x * 4 + 1];
        dst[2] = src[x * 4];
        dst[3] = src[x * 4 + 3];
      }
      break;
    case 24:
      dst[0] = src[x * 3 + 2];
      dst[1] = src[x * 3 + 1];
      dst[2] = src[x * 3];
      dst[3] = 255;
      break;
    case 16: {
      uint32_t v = ReadLE16(src + x * 2);
      for (int i = 0; i < 3; ++i) dst[i] = fields.rgb16[i].Apply(v);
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

// Uncompressed or bit-field rows, bottom-up unless the header says top-down.
void DecodeRows(const BmpHeader& h, const BitFields& fields, const Palette& palette,
                const uint8_t* data, int64_t stride, uint8_t* out) {
  for (int64_t r = 0; r < h.height; ++r) {
    const uint8_t* src = data + r * stride;
    uint8_t* dst = out + (h.topDown ? r : h.height - 1 - r) * h.width * 4;
    for (int64_t x = 0; x < h.width; ++x, dst += 4) {
      PutPixel(h, fields, palette, src, x, dst);
    }
  }
}

// Many writers leave the fourth byte of a 32-bit pixel 0 as padding: a picture
// whose every alpha is 0 would read as fully transparent, so it is taken as
// opaque. A file that stops short of its last alpha byte is left as read.
void OpaqueWhenNoAlpha(const BmpHeader& h, bool allAlphaStored, uint8_t* out) {
  if (!allAlphaStored) return;
  const int64_t pixels = h.outBytes / 4;
  for (int64_t i = 0; i < pixels; ++i) {
    if (out[i * 4 + 3] != 0) return;
  }
  for (int64_t i = 0; i < pixels; ++i) out[i * 4 + 3] = 255;
}

}  // namespace

uint8_t* read_bmp_argb(const String* path, int* width, int* height, int* rowBytes) {
  File file;
  if (!OpenReaderFile(&file, path, width && height && rowBytes)) return nullptr;
  BmpHeader h;
  if (!ReadHeader(&file, &h)) return nullptr;

  int64_t dataStart = h.dataOffset;
  std::unique_ptr<uint8_t[]> table;
  Palette palette;
  if (h.bits <= 8 && !ReadPalette(&file, h, &table, &palette, &dataStart)) return nullptr;

  const bool rle = (h.compression == 1 && h.bits == 8) || (h.compression == 2 && h.bits == 4);
  BitFields fields;
  if (h.compression == 3) {
    if (!ReadBitFields(&file, h, &fields, &dataStart)) return nullptr;
  } else {
    fields.rgb16[0].Set(0x7C00);
    fields.rgb16[1].Set(0x03E0);
    fields.rgb16[2].Set(0x001F);
  }

  const int64_t stride = ((int64_t{h.width} * h.bits + 7) / 8 + 3) / 4 * 4;
  std::unique_ptr<uint8_t[]> data;
  int64_t present = 0;
  if (!ReadPixelBlock(&file, h, dataStart, rle, stride, &data, &present)) return nullptr;
  std::unique_ptr<uint8_t[]> out(NewBytes(h.outBytes));
  if (!out) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  memset(out.get(), 0, static_cast<size_t>(h.outBytes));

  if (rle) {
    DecodeRle(data.get(), present, h.bits, palette, h.width, static_cast<int>(h.height), h.topDown,
              out.get());
  } else {
    DecodeRows(h, fields, palette, data.get(), stride, out.get());
  }
  if (h.bits == 32 && (h.compression != 3 || fields.hasAlpha32)) {
    // The last pixel's alpha is the last byte of the last stored row.
    const int64_t lastAlpha = (h.height - 1) * stride + int64_t{h.width} * 4;
    OpaqueWhenNoAlpha(h, present >= lastAlpha, out.get());
  }
  *width = h.width;
  *height = static_cast<int>(h.height);
  *rowBytes = h.width * 4;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_bmp_argb - read done [%s], width[%d], height[%d]", LogPath(path).text,
                        *width, *height);
  }
  return out.release();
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
