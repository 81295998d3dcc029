// kzv container reader and writer: one picture of the in-house screen codec.
//
// Layout (little-endian lengths): u32 n, the n-byte sequence-header unit, u32 m,
// the m bytes of the picture's slice units. Each read or write drives one codec
// handle with a worker-pool table of its own (the calling thread and three
// workers), and always stops the codec again once it was started.
#include <android/log.h>
#include <string.h>

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "KzvContainer.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "vqzx_imgb.h"
#include "vqzx_mtal_pthread.h"
#include "wexl.h"
#include "wexld.h"
#include "wexle.h"

namespace Zent {

namespace {

const char* const TAG = "ZentBase_BitmapFactoryInternalSC";

// The engine's code for a codec failure: memory, or a failure without a finer reason.
unsigned long CodecError(int32_t status) {
  return status == WEXL_ERR_IMAGE_BUFFER || status == WEXL_ERR_OUT_OF_MEMORY ? E_OUT_OF_MEMORY
                                                                             : E_FAILED;
}

// Where the container's bytes come from: an open file or a block of memory.
// Every read is exact; a short read is reported, never padded.
class ChunkSource {
 public:
  ChunkSource(File* file, int64_t size) : file_(file), size_(size) {}
  ChunkSource(const uint8_t* data, int64_t size) : data_(data), size_(size) {}

  int64_t Remaining() const { return size_ - pos_; }

  // The bytes of a 4-byte length actually present (0 to 4), and the length.
  int ReadLength(uint32_t* value) {
    uint8_t b[4] = {0, 0, 0, 0};
    int got = static_cast<int>(Remaining() < 4 ? Remaining() : 4);
    if (got > 0 && !Read(b, got)) return 0;
    *value = ReadLE32(b);
    return got;
  }

  bool Read(uint8_t* dst, int64_t n) {
    if (n < 0 || n > Remaining()) return false;
    if (file_) {
      if (file_->Read(dst, 1, static_cast<unsigned long>(n)) != static_cast<unsigned long>(n)) {
        return false;
      }
    } else {
      memcpy(dst, data_ + pos_, static_cast<size_t>(n));
    }
    pos_ += n;
    return true;
  }

 private:
  File* file_ = nullptr;
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

void Fail(const char* fn, const char* step, unsigned long code) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "%s %s", fn, step);
  ZENT_NATIVE_ERROR(TAG, code);
}

// The picture size of the container: set by its first sequence header.
struct SequenceSize {
  int64_t w = 0;
  int64_t h = 0;
};

uint32_t ReadBE16(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }
uint32_t ReadBE32(const uint8_t* p) { return (ReadBE16(p) << 16) | ReadBE16(p + 2); }

// Every sequence header of a chunk sets up pictures: before the decoder
// allocates for one, refuse a size no picture of the engine can have, declared
// largest sides below the picture's or past that range, and a size other than
// the first header's (the picture is copied out at that size). The walk follows
// the units' size fields; where they stop making sense the decoder refuses the
// stream on its own, within its memory budget.
bool CheckSequenceHeaders(const uint8_t* chunk, uint32_t n, const char* fn, SequenceSize* seq) {
  const uint32_t kUnitHeader = 6, kSequenceUnit = 20;
  uint32_t pos = 0;
  while (n - pos >= kUnitHeader && chunk[pos] == 0xAA) {
    const uint32_t size = ReadBE32(chunk + pos + 2);
    if (chunk[pos + 1] == 0x01 && n - pos >= kSequenceUnit) {
      const uint8_t* payload = chunk + pos + kUnitHeader;
      const int64_t maxW = ReadBE16(payload + 1), maxH = ReadBE16(payload + 3);
      const int64_t w = ReadBE16(payload + 5), h = ReadBE16(payload + 7);
      const bool maxSound = (maxW == 0 || maxH == 0) ||
                            (maxW >= w && maxH >= h && IsValidImageSize(maxW, maxH));
      const bool sameSize = seq->w == 0 || (w == seq->w && h == seq->h);
      if (!IsValidImageSize(w, h) || !maxSound || !sameSize) {
        __android_log_print(ANDROID_LOG_ERROR, TAG, "%s - invalid picture size %d x %d", fn,
                            static_cast<int>(w), static_cast<int>(h));
        ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
        return false;
      }
      seq->w = w;
      seq->h = h;
    }
    if (size < kUnitHeader || size > n - pos) break;
    pos += size;
  }
  return true;
}

// Reads one chunk (its length, then its bytes) and decodes it. steps names the
// messages of the length, memory, decoding and consumed-count checks (the
// decoding one with its own spelling of the words after its number). False
// when the chunk is missing, empty, short or damaged.
bool DecodeChunk(ChunkSource* in, wexld_ctx* decoder, const char* fn, const char* const steps[4],
                 SequenceSize* seq, wexld_status* status) {
  uint32_t n = 0;
  if (in->ReadLength(&n) != 4 || n < 1) {
    Fail(fn, steps[0], E_FAILED);
    return false;
  }
  if (n > static_cast<uint32_t>(INT32_MAX) || n > in->Remaining()) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s - chunk of %u bytes is cut short", fn, n);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  uint8_t* chunk = NewBytes(n);
  if (!chunk) {
    Fail(fn, steps[1], E_OUT_OF_MEMORY);
    return false;
  }
  if (!in->Read(chunk, n)) {
    delete[] chunk;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s - chunk of %u bytes is cut short", fn, n);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  if (!CheckSequenceHeaders(chunk, n, fn, seq)) {
    delete[] chunk;
    return false;
  }
  vqzx_bitbuf buf;
  memset(&buf, 0, sizeof(buf));
  buf.addr = chunk;
  buf.bsize = static_cast<int32_t>(n);
  memset(status, 0, sizeof(*status));
  int32_t ret = wexld_decode(decoder, &buf, status);
  delete[] chunk;
  if (WEXL_FAILED(ret)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s %s: error=%d\n", fn, steps[2], ret);
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return false;
  }
  if (status->consumed != static_cast<int32_t>(n)) {
    // The chunk held more or fewer units than it says; the picture may still be whole.
    Fail(fn, steps[3], E_FAILED);
  }
  return true;
}

// The decoding steps shared by the path and memory forms, after the handle is made.
uint8_t* DecodeContainer(ChunkSource* in, wexld_ctx* decoder, const char* fn, int* width,
                         int* height, int* rowBytes) {
  static const char* const kHeaderSteps[4] = {"5", "6", "7 -Decoding failed", "8"};
  static const char* const kPictureSteps[4] = {"11", "12", "13 - Decoding failed", "14"};
  wexld_status status;
  SequenceSize seq;
  if (!DecodeChunk(in, decoder, fn, kHeaderSteps, &seq, &status)) return nullptr;

  int32_t w = 0, h = 0, cs = 0, size = 4;
  wexld_config(decoder, WEXLD_CFG_WIDTH, &w, &size);
  size = 4;
  wexld_config(decoder, WEXLD_CFG_HEIGHT, &h, &size);
  size = 4;
  wexld_config(decoder, WEXLD_CFG_CS, &cs, &size);
  if (cs != VQZX_CS_RGB888 && cs != VQZX_CS_RGBA8888 && cs != VQZX_CS_BGRA8888) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s 9 - Color space of bitstream is invalid [%d]",
                        fn, cs);
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return nullptr;
  }
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "%s - width:%d height:%d color_type:%d", fn, w, h,
                      cs);
  int64_t bytes = 0;
  if (!IsValidImageSize(w, h, &bytes)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s - invalid picture size %d x %d", fn, w, h);
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return nullptr;
  }
  uint8_t* out = NewBytes(bytes);
  if (!out) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s 10 - Cannot create image buffer\n", fn);
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  memset(out, 0, static_cast<size_t>(bytes));
  vqzx_imgb image;
  memset(&image, 0, sizeof(image));
  image.w = w;
  image.h = h;
  image.cs = VQZX_CS_RGBA8888;
  image.stride[0] = w * 4;
  image.rows[0] = h;
  image.plane[0] = out;

  if (!DecodeChunk(in, decoder, fn, kPictureSteps, &seq, &status)) {
    delete[] out;
    return nullptr;
  }
  if (status.pic_index < 0) {
    // The picture chunk ended without a finished picture: nothing to hand back.
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s - no picture was decoded", fn);
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    delete[] out;
    return nullptr;
  }
  int32_t ret = wexld_clone(decoder, &image);
  if (WEXL_FAILED(ret)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s - cannot copy the picture: error=%d", fn, ret);
    ZENT_NATIVE_ERROR(TAG, CodecError(ret));
    delete[] out;
    return nullptr;
  }
  *width = w;
  *height = h;
  *rowBytes = w * 4;
  return out;
}

// Starts the codec and a decoder with a pool of its own, decodes, and stops
// everything again whatever happened.
uint8_t* ReadContainer(ChunkSource* in, const char* fn, int* width, int* height, int* rowBytes) {
  if (wexl_init() != 0) {
    Fail(fn, "2", E_FAILED);
    return nullptr;
  }
  vqzx_mtal_table pool;
  mtal_fill_table(&pool, kKzvThreads);
  wexld_create_desc desc;
  memset(&desc, 0, sizeof(desc));
  desc.kind = WEXLD_INTERFACE_KIND;
  desc.pool = &pool;
  wexld_ctx* decoder = wexld_create(&desc, nullptr);
  uint8_t* out = nullptr;
  if (!decoder) {
    Fail(fn, "4", E_FAILED);
  } else {
    out = DecodeContainer(in, decoder, fn, width, height, rowBytes);
    wexld_delete(decoder);
  }
  mtal_clear_table(&pool);
  wexl_deinit();
  return out;
}

}  // namespace

int64_t KzvOutputBufferSize(int64_t width, int64_t height) {
  return ((width + 15) >> 4) * ((height + 15) >> 4) * 1026 + 60;
}

uint8_t* read_wexlor_argb(const String* path, int* width, int* height, int* rowBytes) {
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "read_wexlor_argb start");
  if (!path || !width || !height || !rowBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  File file;
  int64_t size = -1;
  if (file.Construct(path, "rb") && file.GetFilePointer() && file.Seek(0, SEEK_END) == 0) {
    size = file.Tell();
    if (file.Seek(0, SEEK_SET) != 0) size = -1;
  }
  if (size < 0) {
    Fail("read_wexlor_argb", "1", E_IO);
    return nullptr;
  }
  ChunkSource in(&file, size);
  uint8_t* out = ReadContainer(&in, "read_wexlor_argb", width, height, rowBytes);
  if (out && IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_wexlor_argb - end [%s], width[%d], height[%d]", LogPath(path).text,
                        *width, *height);
  }
  return out;
}

uint8_t* read_wexlor_argb(const uint8_t* data, int64_t size, int* width, int* height,
                          int* rowBytes) {
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "read_wexlor_argb1 start");
  if (!data || size < 0 || !width || !height || !rowBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  if (size < 6 || data[4] != 0xAA || (data[5] != 0x00 && data[5] != 0x01)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_wexlor_argb1 2 - Unsuported stream");
    return nullptr;
  }
  ChunkSource in(data, size);
  uint8_t* out = ReadContainer(&in, "read_wexlor_argb1", width, height, rowBytes);
  if (out) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG, "read_wexlor_argb1 - end, width[%d], height[%d]",
                        *width, *height);
  }
  return out;
}

namespace {

// Writes one chunk: its 4-byte length, then its bytes. An empty chunk would
// make a file no reader accepts, so it is a failure too.
bool WriteChunk(File* file, const uint8_t* bytes, int32_t n, const char* what) {
  if (n <= 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb - empty %s chunk", what);
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return false;
  }
  uint8_t length[4];
  WriteLE32(length, static_cast<uint32_t>(n));
  if (file->Write(length, 1, 4) != 4 ||
      file->Write(bytes, 1, static_cast<unsigned long>(n)) != static_cast<unsigned long>(n)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb - cannot write the %s chunk",
                        what);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  return true;
}

// The encoding steps after the encoder is made; false with the code recorded.
bool EncodeContainer(File* file, wexle_ctx* encoder, uint8_t* pixels, unsigned width,
                     unsigned height, unsigned rowBytes) {
  int64_t outSize = KzvOutputBufferSize(width, height);
  uint8_t* out = outSize <= INT32_MAX ? NewBytes(outSize) : nullptr;
  if (!out) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb 3-1");
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return false;
  }
  int32_t preset = 3, size = 4;
  wexle_config(encoder, WEXLE_CFG_SET_PRESET, &preset, &size);

  vqzx_bitbuf buf;
  memset(&buf, 0, sizeof(buf));
  buf.addr = out;
  buf.bsize = static_cast<int32_t>(outSize);
  vqzx_imgb picture;
  memset(&picture, 0, sizeof(picture));
  picture.w = static_cast<int32_t>(width);
  picture.h = static_cast<int32_t>(height);
  picture.cs = VQZX_CS_RGBA8888;
  picture.stride[0] = static_cast<int32_t>(rowBytes);
  picture.plane[0] = pixels;

  bool ok = false;
  wexle_stat stat;
  memset(&stat, 0, sizeof(stat));
  int32_t ret = wexle_encode_header(encoder, &buf, &stat);
  if (WEXL_FAILED(ret)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "write_wexlor_argb 5 - cannot encode header - err[%d]", ret);
    ZENT_NATIVE_ERROR(TAG, CodecError(ret));
  } else if (WriteChunk(file, out, stat.bytes, "header")) {
    ret = wexle_push(encoder, &picture);
    if (WEXL_FAILED(ret)) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb 4 - err[%d]", ret);
      ZENT_NATIVE_ERROR(TAG, CodecError(ret));
    } else {
      memset(&stat, 0, sizeof(stat));
      ret = wexle_encode(encoder, &buf, &stat);
      if (WEXL_FAILED(ret)) {
        __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb 6 - err[%d]", ret);
        ZENT_NATIVE_ERROR(TAG, CodecError(ret));
      } else {
        ok = WriteChunk(file, out, stat.bytes, "picture");
      }
    }
  }
  delete[] out;
  return ok;
}

}  // namespace

int write_wexlor_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                      unsigned rowBytes, unsigned /*bitsPerPixel*/) {
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "write_wexlor_argb start");
  if (!path || !pixels || !IsValidImageSize(width, height) ||
      uint64_t{rowBytes} < uint64_t{width} * 4 || rowBytes > INT32_MAX) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  File file;
  if (!file.Construct(path, "wb") || !file.GetFilePointer()) {
    Fail("write_wexlor_argb", "1", E_IO);
    return 0;
  }
  int32_t status = wexl_init();
  if (status != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb 2 - err[%d]", status);
    ZENT_NATIVE_ERROR(TAG, CodecError(status));
    return 0;
  }
  vqzx_mtal_table pool;
  mtal_fill_table(&pool, kKzvThreads);
  wexle_create_desc desc;
  memset(&desc, 0, sizeof(desc));
  desc.platform = WEXLE_PLATFORM_KIND;
  desc.w = static_cast<int32_t>(width);
  desc.h = static_cast<int32_t>(height);
  desc.fps = 1;
  desc.intra_period = 1;  // the one picture is intra
  desc.rc_on = 0;
  desc.qp = 24;
  desc.bitrate = 0;
  desc.cs = VQZX_CS_RGBA8888;
  desc.pool = &pool;
  wexle_ctx* encoder = wexle_create(&desc, &status);
  bool ok = false;
  if (!encoder) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb 3 - err[%d]", status);
    ZENT_NATIVE_ERROR(TAG, CodecError(status));
  } else {
    ok = EncodeContainer(&file, encoder, pixels, width, height, rowBytes);
    wexle_delete(encoder);
  }
  mtal_clear_table(&pool);
  wexl_deinit();
  if (!ok) return 0;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "write_wexlor_argb - end [%s], width[%d], height[%d]", LogPath(path).text,
                        static_cast<int>(width), static_cast<int>(height));
  }
  if (!file.Close()) return 0;  // Close logged and recorded 11
  return 1;
}

}  // namespace Zent
