// JPEG reader and writer through libjpeg(-turbo). The library's default error
// exit ends the process; ours jumps back so that the call fails instead. The
// libjpeg calls run in functions whose locals have no destructors.
#include <android/log.h>
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <new>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

namespace Zent {

namespace {

// Decodes JPEG files into tightly packed RGBA, encodes RGBA rows as JPEG, and reads a picture's
// size from the header alone. Each operation keeps its libjpeg struct and error manager together
// in one heap block, installs the handlers below and arms setjmp before the library is first able
// to fail. Decode and Encode only report the outcome; their callers own the file, the block and
// the buffers, and release them on success and failure alike. The header query does its cleanup
// itself.
const char* const TAG = kImageInternalTag;

// mgr has to stay the first member: the library hands back only a pointer to it, which the error
// handler casts to the whole struct to find jump.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires that this handler never returns. The jump is valid only while the function that
// called setjmp is still running.
void JpegErrorExit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  __android_log_print(ANDROID_LOG_ERROR, TAG, "libjpeg error: %s", message);
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Replaces the library's printing to stderr. A warning does not stop the work, so a damaged file
// can still decode to a picture and count as success.
void JpegOutputMessage(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  __android_log_print(ANDROID_LOG_WARN, TAG, "libjpeg: %s", message);
}

enum JpegStep { kJpegOk, kJpegFailed, kJpegSize, kJpegMemory, kJpegUnsupported };

// The buffers are members, not locals of Decode, because a local changed after setjmp has no
// defined value after a longjmp. Here the caller can still find and free them, and null means not
// yet allocated.
struct JpegDecode {
  jpeg_decompress_struct cinfo;
  JpegError error;
  uint8_t* pixels = nullptr;
  uint8_t* row = nullptr;
  int width = 0;
  int height = 0;
};

// The colour of one CMYK sample set. Adobe writes its CMYK (and YCCK, which the
// library turns into CMYK) inverted; plain CMYK files store ink amounts.
inline void CmykToRgb(const uint8_t* in, bool inverted, uint8_t* out) {
  unsigned c = in[0], m = in[1], y = in[2], k = in[3];
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  // With inverted samples, 255 means no ink, so colour and black multiply, and adding 127 rounds
  // to nearest. Ink amounts of 55 for c and k become 200 each: 40127 / 255 gives 157, where plain
  // truncation of 40000 / 255 would give 156.
  out[0] = static_cast<uint8_t>((c * k + 127) / 255);
  out[1] = static_cast<uint8_t>((m * k + 127) / 255);
  out[2] = static_cast<uint8_t>((y * k + 127) / 255);
  out[3] = 255;
}

JpegStep Decode(JpegDecode* d, FILE* fp) {
  d->cinfo.err = jpeg_std_error(&d->error.mgr);
  d->error.mgr.error_exit = JpegErrorExit;
  d->error.mgr.output_message = JpegOutputMessage;
  // Armed before the struct is created, since creation can already fail. The handlers are set
  // after jpeg_std_error, which would overwrite them with its defaults.
  if (setjmp(d->error.jump)) return kJpegFailed;
  jpeg_create_decompress(&d->cinfo);
  jpeg_stdio_src(&d->cinfo, fp);
  jpeg_read_header(&d->cinfo, TRUE);
  J_COLOR_SPACE space = d->cinfo.jpeg_color_space;
  // The output space must be chosen between reading the header and starting. The library turns
  // YCCK into CMYK but not into RGB, so both four-channel forms are converted by hand below;
  // grayscale keeps its single channel.
  if (space == JCS_CMYK || space == JCS_YCCK) {
    d->cinfo.out_color_space = JCS_CMYK;
  } else if (space != JCS_GRAYSCALE) {
    d->cinfo.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&d->cinfo);
  int components = d->cinfo.output_components;
  __android_log_print(ANDROID_LOG_DEBUG, TAG,
                      "read_jpeg_argb - width:%d  height:%d  num_components:%d  out_height:%d",
                      static_cast<int>(d->cinfo.output_width),
                      static_cast<int>(d->cinfo.output_height), components,
                      static_cast<int>(d->cinfo.output_height));
  int64_t bytes = 0;
  if (!IsValidImageSize(d->cinfo.output_width, d->cinfo.output_height, &bytes)) return kJpegSize;
  bool cmyk = d->cinfo.out_color_space == JCS_CMYK;
  if (!(components == 1 || components == 3 || (components == 4 && cmyk))) {
    return kJpegUnsupported;
  }
  d->width = static_cast<int>(d->cinfo.output_width);
  d->height = static_cast<int>(d->cinfo.output_height);
  d->pixels = NewBytes(bytes);
  d->row = NewBytes(int64_t{d->width} * components);
  if (!d->pixels || !d->row) return kJpegMemory;
  bool inverted = d->cinfo.saw_Adobe_marker;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    int64_t y = d->cinfo.output_scanline;
    JSAMPROW rows[1] = {d->row};
    // The library advances output_scanline itself, so a call that delivered no line would leave
    // the loop at the same row forever.
    if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1) return kJpegFailed;
    uint8_t* out = d->pixels + y * d->width * 4;
    for (int x = 0; x < d->width; ++x, out += 4) {
      const uint8_t* in = d->row + int64_t{x} * components;
      if (components == 1) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
      } else if (components == 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      } else {
        CmykToRgb(in, inverted, out);
      }
    }
  }
  jpeg_finish_decompress(&d->cinfo);
  return kJpegOk;
}

struct JpegEncode {
  jpeg_compress_struct cinfo;
  JpegError error;
};

bool Encode(JpegEncode* e, FILE* fp, const uint8_t* pixels, unsigned width, unsigned height,
            unsigned rowBytes, int quality, uint8_t* row) {
  e->cinfo.err = jpeg_std_error(&e->error.mgr);
  e->error.mgr.error_exit = JpegErrorExit;
  e->error.mgr.output_message = JpegOutputMessage;
  if (setjmp(e->error.jump)) return false;
  jpeg_create_compress(&e->cinfo);
  jpeg_stdio_dest(&e->cinfo, fp);
  e->cinfo.image_width = width;
  e->cinfo.image_height = height;
  e->cinfo.input_components = 3;
  e->cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so the input fields come first. They also load standard
  // quantization tables, so the quality must be set afterwards or it would be lost.
  jpeg_set_defaults(&e->cinfo);
  // libjpeg clamps the quality to 1 to 100, so 0 acts as 1 and 150 as 100. TRUE keeps the tables
  // within baseline limits.
  jpeg_set_quality(&e->cinfo, quality, TRUE);
  jpeg_start_compress(&e->cinfo, TRUE);
  while (e->cinfo.next_scanline < e->cinfo.image_height) {
    const uint8_t* in = pixels + uint64_t{e->cinfo.next_scanline} * rowBytes;
    for (unsigned x = 0; x < width; ++x) {
      // Packs four bytes into three: pixel 2 is read from bytes 8 to 10 and stored at 6 to 8, and
      // its alpha at byte 11 is skipped.
      row[x * 3] = in[x * 4];
      row[x * 3 + 1] = in[x * 4 + 1];
      row[x * 3 + 2] = in[x * 4 + 2];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&e->cinfo, rows, 1);
  }
  // Finishing writes out what is still buffered, so a full disk can surface here and jump back to
  // return false.
  jpeg_finish_compress(&e->cinfo);
  return true;
}

}  // namespace

// Shared with Image::GetInfo: the size from the header of an open JPEG stream.
// 0 on success, else the error code.
int ReadJpegHeaderSize(FILE* fp, int* width, int* height) {
  JpegDecode* d = new (std::nothrow) JpegDecode();
  if (!d) return E_OUT_OF_MEMORY;
  d->cinfo.err = jpeg_std_error(&d->error.mgr);
  d->error.mgr.error_exit = JpegErrorExit;
  d->error.mgr.output_message = JpegOutputMessage;
  int code = 0;
  // d is not changed after setjmp and code is assigned only once the jump has landed, so both are
  // well defined on either path. The outputs stay untouched on failure.
  if (setjmp(d->error.jump)) {
    code = E_FAILED;
  } else {
    jpeg_create_decompress(&d->cinfo);
    jpeg_stdio_src(&d->cinfo, fp);
    jpeg_read_header(&d->cinfo, TRUE);
    *width = static_cast<int>(d->cinfo.image_width);
    *height = static_cast<int>(d->cinfo.image_height);
  }
  jpeg_destroy_decompress(&d->cinfo);
  delete d;
  return code;
}

uint8_t* read_jpeg_argb(const String* path, int* width, int* height, int* rowBytes) {
  if (!path || !width || !height || !rowBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  File file;
  if (!file.Construct(path, "rb")) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "read_jpeg_argb - Failed to open [%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  if (!file.GetFilePointer()) {
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return nullptr;
  }
  JpegDecode* d = new (std::nothrow) JpegDecode();
  if (!d) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  JpegStep step = Decode(d, file.GetFilePointer());
  // Destroying must come before the delete because cinfo lives inside d, and the picture pointer
  // and size are copied out first for the same reason.
  jpeg_destroy_decompress(&d->cinfo);
  uint8_t* pixels = d->pixels;
  int w = d->width, h = d->height;
  delete[] d->row;
  delete d;
  if (step != kJpegOk) {
    delete[] pixels;
    unsigned long code = step == kJpegSize          ? E_INVALID_DATA
                         : step == kJpegMemory      ? E_OUT_OF_MEMORY
                         : step == kJpegUnsupported ? E_UNSUPPORTED_TYPE
                                                    : E_FAILED;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_jpeg_argb - decoding failed [%d]", step);
    ZENT_NATIVE_ERROR(TAG, code);
    return nullptr;
  }
  *width = w;
  *height = h;
  *rowBytes = w * 4;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_jpeg_argb - read done [%s], width[%d], height[%d]",
                        LogPath(path).text, w, h);
  }
  return pixels;
}

int write_jpeg_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                    unsigned rowBytes, int quality) {
  // Checked before the file is opened, since opening with "wb" would empty an existing file even
  // for arguments that cannot be encoded.
  if (!path || !pixels || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION ||
      height > JPEG_MAX_DIMENSION || uint64_t{rowBytes} < uint64_t{width} * 4) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  File file;
  if (!file.Construct(path, "wb")) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "write_jpeg_argb - Failed to open [%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return 0;
  }
  if (!file.GetFilePointer()) {
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return 0;
  }
  // Holds one RGB line for Encode. It is owned here so that a jump out of the library cannot leak
  // it.
  uint8_t* row = NewBytes(int64_t{width} * 3);
  JpegEncode* e = new (std::nothrow) JpegEncode();
  if (!row || !e) {
    delete[] row;
    delete e;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return 0;
  }
  bool ok = Encode(e, file.GetFilePointer(), pixels, width, height, rowBytes, quality, row);
  jpeg_destroy_compress(&e->cinfo);
  delete e;
  delete[] row;
  if (!ok) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_jpeg_argb - encoding failed");
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return 0;
  }
  // The explicit close lets a late write failure turn the result into 0.
  if (!file.Close()) return 0;  // Close logged and recorded 11
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "write_jpeg_argb - write done [%s], width[%d], height[%d]",
                        LogPath(path).text, static_cast<int>(width), static_cast<int>(height));
  }
  return 1;
}

}  // namespace Zent
