// PNG reader and writer through libpng. The libpng calls run in functions whose
// locals have no destructors, since an error leaves them by long jump.
#include <android/log.h>
#include <errno.h>
#include <png.h>
#include <string.h>

#include <new>

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

namespace Zent {

namespace {

const char* const TAG = kImageInternalTag;

// Must not return, because libpng treats its error callback as final. The jump lands at the setjmp
// armed last on this png, so each function making failing calls arms its own.
void UserPngError(png_structp png, png_const_charp message) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "user_png_error: %s", message);
  png_longjmp(png, 1);
}

// Returns to libpng, so reading or writing goes on after a warning even though it is logged at
// error priority.
void UserPngWarning(png_structp, png_const_charp message) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "user_png_warning: %s", message);
}

// Where a failure of the decoding steps stopped.
enum PngStep { kPngOk, kPngHeader, kPngSize, kPngFormat, kPngMemory, kPngImage };

// Everything the decoding steps produce. It lives in read_png_argb's frame and is reached through
// a pointer, so what a step stored before a long jump is still there to be freed.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  png_bytep* rows = nullptr;
  uint8_t* pixels = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

// Reads the header and sets up the transformations to 8-bit RGB or RGBA.
PngStep ReadHeader(PngDecode* d, FILE* fp) {
  // Every libpng call below that fails comes back here with a non-zero value.
  if (setjmp(png_jmpbuf(d->png))) return kPngHeader;
  png_init_io(d->png, fp);
  // The caller has already consumed the signature to check it. Without this count libpng would
  // look for those 8 bytes again and fail on the header chunk.
  png_set_sig_bytes(d->png, 8);
  png_read_info(d->png, d->info);
  int depth = 0, colorType = 0;
  png_get_IHDR(d->png, d->info, &d->width, &d->height, &depth, &colorType, nullptr, nullptr,
               nullptr);
  __android_log_print(ANDROID_LOG_DEBUG, TAG,
                      "read_png_argb - width:%d height:%d depth:%d color_type:%d",
                      static_cast<int>(d->width), static_cast<int>(d->height), depth, colorType);
  // Each colour type is brought to three or four channels. A palette becomes RGB, or RGBA when it
  // carries transparency. Gray below 8 bits is scaled up before it is tripled: a 1-bit sample of 1
  // becomes 255, then 255, 255, 255.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(d->png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) {
    png_set_expand_gray_1_2_4_to_8(d->png);
    png_set_gray_to_rgb(d->png);
  } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(d->png);
  }
  // The engine works on 8-bit channels.
  if (depth == 16) png_set_scale_16(d->png);
  // Has to come before png_read_update_info, so that png_read_image merges the passes of an
  // interlaced file into full rows.
  png_set_interlace_handling(d->png);
  // From here on info describes the converted output, not the file, and ReadImage relies on that
  // for its channel, depth and row size checks.
  png_read_update_info(d->png, d->info);
  return kPngOk;
}

// Reads the whole image into RGBA rows of width * 4 bytes.
PngStep ReadImage(PngDecode* d) {
  int64_t bytes = 0;
  // Rejects an empty or oversized picture before anything is allocated. bytes is always counted at
  // four per pixel, even for RGB input, to leave room for the widening below: 100 x 50 gives
  // 20000.
  if (!IsValidImageSize(d->width, d->height, &bytes)) return kPngSize;
  int channels = png_get_channels(d->png, d->info);
  if (png_get_bit_depth(d->png, d->info) != 8 || (channels != 3 && channels != 4)) {
    return kPngFormat;
  }
  // Rows are placed width * 4 bytes apart, so a longer libpng row would run into the next one, and
  // the last would run past the buffer.
  if (png_get_rowbytes(d->png, d->info) > static_cast<size_t>(d->width) * 4) return kPngFormat;
  // Both blocks go straight into d, so the caller can free them whichever step stops, including
  // when just one allocation succeeded.
  d->pixels = NewBytes(bytes);
  d->rows = new (std::nothrow) png_bytep[d->height];
  if (!d->pixels || !d->rows) return kPngMemory;
  for (png_uint_32 y = 0; y < d->height; ++y) d->rows[y] = d->pixels + int64_t{y} * d->width * 4;
  // The jump target set in ReadHeader died when that function returned, so it is set again before
  // the calls that read image data.
  if (setjmp(png_jmpbuf(d->png))) return kPngImage;
  png_read_image(d->png, d->rows);
  // Reads the chunks behind the pixels too, so an error there fails the picture although its rows
  // are complete.
  png_read_end(d->png, d->endInfo);
  if (channels == 3) {
    // Widen each row in place from its end: R, G, B -> R, G, B, 255.
    for (png_uint_32 y = 0; y < d->height; ++y) {
      uint8_t* row = d->rows[y];
      // Going from the right keeps unread pixels intact. With width 2, pixel 1 moves from bytes
      // 3-5 to 4-7, then pixel 0 goes to 0-3; starting at the left, the 255 at byte 3 would
      // destroy pixel 1's red. x is signed so that the loop can end below 0.
      for (int64_t x = static_cast<int64_t>(d->width) - 1; x >= 0; --x) {
        // All three are copied out before any write, since source and target overlap near the row
        // start: pixel 1's red is stored at byte 4, where its green was.
        uint8_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
        row[x * 4] = r;
        row[x * 4 + 1] = g;
        row[x * 4 + 2] = b;
        row[x * 4 + 3] = 255;
      }
    }
  }
  return kPngOk;
}

// Writes height rows of RGBA; false when libpng reports an error.
bool WriteImage(png_structp png, png_infop info, FILE* fp, png_bytep* rows, png_uint_32 width,
                png_uint_32 height) {
  // Catches errors from all the calls below, so the caller frees the libpng structs and the row
  // table in one place for either result.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, fp);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A white background hint for viewers; the stored pixels keep their own alpha. It must be set
  // before png_write_info, which writes it out. The memset clears the members that RGBA does not
  // use.
  png_color_16 background;
  memset(&background, 0, sizeof(background));
  background.red = 255;
  background.green = 255;
  background.blue = 255;
  png_set_bKGD(png, info, &background);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

// Shared with Image::GetInfo: reads the header of an open PNG stream whose
// 8-byte signature has been read. 0 on success, else the error code.
int ReadPngHeaderSize(FILE* fp, int* width, int* height) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, UserPngError, UserPngWarning);
  if (!png) {
    __android_log_print(ANDROID_LOG_ERROR, "ZentBase_Image", "Failed to png_create_read_struct");
    return E_FAILED;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    __android_log_print(ANDROID_LOG_ERROR, "ZentBase_Image",
                        "Failed to png_create_info_struct - info_ptr");
    // Releases just what exists so far; the next failure path adds info in the same way.
    png_destroy_read_struct(&png, nullptr, nullptr);
    return E_FAILED;
  }
  png_infop endInfo = png_create_info_struct(png);
  if (!endInfo) {
    __android_log_print(ANDROID_LOG_ERROR, "ZentBase_Image",
                        "Failed to png_create_info_struct - end_info");
    png_destroy_read_struct(&png, &info, nullptr);
    return E_FAILED;
  }
  int code = 0;
  // png, info and endInfo are set before this point and not changed until the shared destroy call,
  // so they are still valid when an error jumps back here.
  if (setjmp(png_jmpbuf(png))) {
    __android_log_print(ANDROID_LOG_ERROR, "ZentBase_Image", "Failed to png setjmp");
    code = E_FAILED;
  } else {
    png_init_io(png, fp);
    png_set_sig_bytes(png, 8);
    // Stops ahead of the image data. The sizes are stored only once this has succeeded, so on
    // failure the caller's width and height are left as they were.
    png_read_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
  }
  png_destroy_read_struct(&png, &info, &endInfo);
  return code;
}

// Decodes a PNG file into a new buffer of R, G, B, A bytes with no padding between rows. The
// caller owns the result and frees it with delete[]. On failure it returns null, records an error
// and leaves the three outputs alone.
uint8_t* read_png_argb(const String* path, int* width, int* height, int* rowBytes) {
  if (!path || !width || !height || !rowBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  File file;
  if (!file.Construct(path, "rb") || !file.GetFilePointer()) {
    // Copied at once, because the logging calls that follow may change errno.
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_png_argb - File not opened!!! [%s], errno[%d]", LogPath(path).text,
                        err);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return nullptr;
  }
  uint8_t header[8];
  // Asks for one item of 8 bytes, so a file too short for the signature is refused here as an
  // invalid argument, not as an I/O error.
  if (file.Read(header, 8, 1) != 1) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "read_png_argb - Fail : fread(header, 8, 1, fp) != 1");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  if (png_sig_cmp(header, 0, 8) != 0) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - '%s' is not png format",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  PngDecode d;
  // libpng compares this version string with the library in use and answers null when they do not
  // match.
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, UserPngError, UserPngWarning);
  if (!d.png) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - Fail 1");
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return nullptr;
  }
  d.info = png_create_info_struct(d.png);
  if (!d.info) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - Fail 2");
    png_destroy_read_struct(&d.png, nullptr, nullptr);
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return nullptr;
  }
  d.endInfo = png_create_info_struct(d.png);
  if (!d.endInfo) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - Fail 3");
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return nullptr;
  }
  // ReadImage runs only after ReadHeader succeeds, since it needs the updated info and the size in
  // d.
  PngStep step = ReadHeader(&d, file.GetFilePointer());
  if (step == kPngOk) step = ReadImage(&d);
  // Runs for every outcome. The row table is only needed while decoding and may still be null,
  // which delete[] accepts; the pixels are freed on failure and handed to the caller otherwise.
  png_destroy_read_struct(&d.png, &d.info, &d.endInfo);
  delete[] d.rows;
  if (step != kPngOk) {
    delete[] d.pixels;
    switch (step) {
      case kPngHeader:
        __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - Fail 4");
        ZENT_NATIVE_ERROR(TAG, E_FAILED);
        break;
      case kPngSize:
        __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - invalid size %ux%u",
                            static_cast<unsigned>(d.width), static_cast<unsigned>(d.height));
        ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
        break;
      case kPngFormat:
        __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - unsupported pixel layout");
        ZENT_NATIVE_ERROR(TAG, E_FAILED);
        break;
      case kPngMemory:
        ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
        break;
      // kPngImage ends up here, as kPngOk was ruled out above.
      default:
        __android_log_print(ANDROID_LOG_ERROR, TAG, "read_png_argb - Fail 5");
        ZENT_NATIVE_ERROR(TAG, E_FAILED);
        break;
    }
    return nullptr;
  }
  *width = static_cast<int>(d.width);
  *height = static_cast<int>(d.height);
  *rowBytes = *width * 4;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_png_argb - read done [%s], width[%d], height[%d]", LogPath(path).text,
                        *width, *height);
  }
  return d.pixels;
}

// Writes 8-bit RGBA whatever the last argument says, and returns 1 on success or 0 on failure. The
// pixels stay the caller's. Arguments are checked before the file is opened, so a refused call
// does not touch path.
int write_png_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned /*bitsPerPixel*/) {
  // Computed in 64 bits: a width of 0x40000000 times 4 would wrap to 0 in 32 bits and let any
  // rowBytes pass. PNG itself limits each side to 31 bits.
  if (!path || !pixels || width < 1 || height < 1 || uint64_t{rowBytes} < uint64_t{width} * 4 ||
      width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  File file;
  if (!file.Construct(path, "wb") || !file.GetFilePointer()) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "write_png_argb - File not opened!!! [%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return 0;
  }
  png_bytep* rows = new (std::nothrow) png_bytep[height];
  if (!rows) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return 0;
  }
  // The rows point into the caller's buffer, without a copy, and padding is skipped. With width 10
  // and rowBytes 64, row 2 starts at byte 128 and 40 of its bytes are written.
  for (unsigned y = 0; y < height; ++y) rows[y] = pixels + uint64_t{y} * rowBytes;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, UserPngError, UserPngWarning);
  if (!png) {
    delete[] rows;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_png_argb - Fail 1");
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return 0;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    delete[] rows;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_png_argb - Fail 2");
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return 0;
  }
  bool written = WriteImage(png, info, file.GetFilePointer(), rows, width, height);
  png_destroy_write_struct(&png, &info);
  delete[] rows;
  if (!written) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "write_png_argb - Fail 3");
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return 0;
  }
  // Closed explicitly, because buffered data may only reach the file now, and a failure at that
  // point must still turn the result into 0.
  if (!file.Close()) return 0;  // Close logged and recorded 11
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "write_png_argb - write done [%s], width[%d], height[%d]",
                        LogPath(path).text, static_cast<int>(width), static_cast<int>(height));
  }
  return 1;
}

}  // namespace Zent
