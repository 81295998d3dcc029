/*
 * Recognises image files by their first bytes, reads their dimensions from the headers and writes
 * rescaled copies. GetCodecType comes first on these paths: its result picks the header reader in
 * GetInfo, and both the pixel reader and the writer in __resize, so a file's extension plays no
 * part. Each step opens the path afresh and shares no open stream with the one before. Resizing
 * decodes the whole picture to four bytes per pixel, samples it into a second buffer and encodes
 * that in the source's own format. Failures come back as false or CODEC_UNKNOWN, with details in
 * the log and usually an error code recorded.
 */
#include "base/Image.h"

#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

namespace Zent {

namespace {

const char* const TAG = "ZentBase_Image";

// Opens path for a header read; on failure logs as "[<fn>] ..." and records the
// code (11 when the file cannot be opened, 1 without a stream).
bool OpenForInfo(File* file, const String* path, const char* fn) {
  if (!file->Construct(path, "rb")) {
    // Copied at once, because the logging calls below may change errno.
    int err = errno;
    __android_log_print(ANDROID_LOG_DEBUG, TAG, "[%s] errno = %d", fn, err);
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_DEBUG, TAG, "[%s] Failed to open [%s]", fn,
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  if (!file->GetFilePointer()) {
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return false;
  }
  return true;
}

// Encodes in the given type whatever the name of path says, and returns non-zero on success like
// the writers it calls. The caller must have checked the size with IsValidImageSize, which also
// keeps w * 4 from overflowing.
int WriteByType(int type, const String* path, uint8_t* pixels, int width, int height) {
  unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height), row = w * 4;
  switch (type) {
    case Image::CODEC_PNG:
      return write_png_argb(path, pixels, w, h, row, 32);
    case Image::CODEC_JPEG:
      // The last argument is a quality here, not the bits per pixel that the other writers take.
      return write_jpeg_argb(path, pixels, w, h, row, 100);
    case Image::CODEC_BMP:
      return write_bmp_argb(path, pixels, w, h, row, 32);
    case Image::CODEC_GIF:
      return write_gif_argb(path, pixels, w, h, row, 32);
    case Image::CODEC_WEXLOR:
      return write_wexlor_argb(path, pixels, w, h, row, 32);
    default:
      return 0;
  }
}

}  // namespace

int Image::GetCodecType(const String* path) {
  if (!path) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return CODEC_UNKNOWN;
  }
  File file;
  if (!file.Construct(path, "rb") || !file.GetFilePointer()) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "[GetCodecType] errno = %d", err);
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "[GetCodecType] file path[%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return CODEC_UNKNOWN;
  }
  uint8_t b[8];
  // Asks for one item of 8 bytes, so a file shorter than that yields 0 and is refused, even if its
  // first bytes would match a signature.
  if (file.Read(b, 8, 1) != 1) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    __android_log_print(ANDROID_LOG_ERROR, TAG, "[GetCodecType] Fail fread");
    return CODEC_UNKNOWN;
  }
  static const uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  int type = CODEC_UNKNOWN;
  // The first match wins, so the order matters: the looser tests on two bytes come after the
  // longer signatures. A file starting with two zero bytes is taken as CODEC_WBMP before bytes 4
  // and 5 are looked at.
  if (memcmp(b, "raw", 3) == 0) {
    type = CODEC_RAW;
  } else if (memcmp(b, kPng, 8) == 0) {
    type = CODEC_PNG;
  } else if (b[0] == 0xFF && b[1] == 0xD8) {
    type = CODEC_JPEG;
  } else if (memcmp(b, "GIF", 3) == 0) {
    type = CODEC_GIF;
  } else if (memcmp(b, "II*\0", 4) == 0 || memcmp(b, "MM\0*", 4) == 0) {
    // Both TIFF byte orders end here: "II" marks little-endian and "MM" big-endian, each followed
    // by the number 42 ('*') in that order.
    type = CODEC_TIFF;
  } else if (b[0] == 'B' && b[1] == 'M') {
    type = CODEC_BMP;
  } else if (b[0] == 0 && b[1] == 0) {
    type = CODEC_WBMP;
  } else if (b[4] == 0xAA && (b[5] == 0x00 || b[5] == 0x01)) {
    type = CODEC_WEXLOR;
  }
  // When nothing matched, type is still CODEC_UNKNOWN and no error code has been recorded here.
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "GetCodecType: %d", type);
  return type;
}

bool Image::IsSupportedImage(const String* path) {
  if (!path) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  int type = GetCodecType(path);
  // CODEC_RAW and CODEC_TIFF are recognised by GetCodecType but count as unsupported here, just as
  // GetInfo has no header reader for them.
  switch (type) {
    case CODEC_PNG:
    case CODEC_JPEG:
    case CODEC_BMP:
    case CODEC_WBMP:
    case CODEC_GIF:
    case CODEC_WEXLOR:
      return true;
    default:
      __android_log_print(ANDROID_LOG_ERROR, TAG, "Unsupported Image type[%d]", type);
      return false;
  }
}

bool Image::GetInfo(const String* path, Info* info) {
  if (!path || !info) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  int type = GetCodecType(path);
  bool ok = false;
  switch (type) {
    case CODEC_PNG:
      ok = __getInfoPNG(path, info);
      break;
    case CODEC_JPEG:
      ok = __getInfoJPEG(path, info);
      break;
    case CODEC_BMP:
      ok = __getInfoBMP(path, info);
      break;
    case CODEC_WBMP:
      ok = __getInfoWBMP(path, info);
      break;
    case CODEC_GIF:
      ok = __getInfoGIF(path, info);
      break;
    case CODEC_WEXLOR:
      ok = __getInfoWEXLOR(path, info);
      break;
    default:
      __android_log_print(ANDROID_LOG_ERROR, TAG, "Unsupported codec[%d] type !", type);
      break;
  }
  if (!ok) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "Fail GetInfo!");
    return false;
  }
  // Set only on success. After a failure the type is untouched, but width may already have been
  // overwritten, as when __getInfoWEXLOR fails on the height.
  info->type = type;
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "GetInfo: type[%d], width[%d], height[%d]", type,
                      info->width, info->height);
  return true;
}

bool Image::__getInfoPNG(const String* path, Info* info) {
  File file;
  if (!OpenForInfo(&file, path, "__getInfoPNG")) return false;
  uint8_t header[8];
  // Besides checking the signature, this read leaves the stream just past its 8 bytes, where
  // ReadPngHeaderSize expects to start.
  if (file.Read(header, 1, 8) != 8) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    __android_log_print(ANDROID_LOG_ERROR, TAG, "[__getInfoPNG] fread(header, 1, 8, fp) != 8");
    return false;
  }
  static const uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (memcmp(header, kPng, 8) != 0) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "'%s' is not png format", LogPath(path).text);
    }
    return false;
  }
  int code = ReadPngHeaderSize(file.GetFilePointer(), &info->width, &info->height);
  if (code != 0) {
    // The header reader returns its error code without recording it, so it is recorded here.
    ZENT_NATIVE_ERROR(TAG, static_cast<unsigned long>(code));
    return false;
  }
  return true;
}

bool Image::__getInfoJPEG(const String* path, Info* info) {
  File file;
  if (!OpenForInfo(&file, path, "__getInfoJPEG")) return false;
  // Nothing may be read from the stream before this call, since the reader expects the start of
  // the file.
  int code = ReadJpegHeaderSize(file.GetFilePointer(), &info->width, &info->height);
  if (code != 0) {
    ZENT_NATIVE_ERROR(TAG, static_cast<unsigned long>(code));
    return false;
  }
  return true;
}

bool Image::__getInfoBMP(const String* path, Info* info) {
  File file;
  if (!OpenForInfo(&file, path, "__getInfoBMP")) return false;
  // 54 bytes cover the 14-byte file header and a 40-byte info header.
  uint8_t header[54];
  if (file.Read(header, 1, sizeof(header)) != sizeof(header)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "[__getInfoBMP] short header");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return false;
  }
  // Width and height are little-endian fields 4 and 8 bytes into the info header, hence offsets 14
  // + 4 = 18 and 14 + 8 = 22.
  info->width = static_cast<int32_t>(ReadLE32(header + 18));
  info->height = static_cast<int32_t>(ReadLE32(header + 22));
  return true;
}

bool Image::__getInfoWBMP(const String* path, Info* info) {
  File file;
  if (!OpenForInfo(&file, path, "__getInfoWBMP")) return false;
  uint8_t buf[8];
  if (file.Read(buf, 8, 1) != 1) {
    ZENT_NATIVE_ERROR(TAG, E_IO);
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "[__getInfoWBMP] Failed to fread(buf, 8, 1, fp) != 1");
    return false;
  }
  // Skips the type and fixed-header bytes, the two zeros that GetCodecType matched.
  int64_t pos = 2;
  uint32_t w = 0, h = 0;
  // WBMP stores each size as a variable-length integer, seven bits per byte with the top bit set
  // when more follow: 81 00 is 128. The height starts where the width ended, so pos carries over
  // between the calls, and both must fit in the 6 bytes left. The upper bound keeps the casts to
  // int below from going negative.
  if (!ReadWbmpInt(buf, sizeof(buf), &pos, &w) || !ReadWbmpInt(buf, sizeof(buf), &pos, &h) ||
      w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "[__getInfoWBMP] invalid size");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_DATA);
    return false;
  }
  info->width = static_cast<int>(w);
  info->height = static_cast<int>(h);
  return true;
}

bool Image::__getInfoGIF(const String* path, Info* info) {
  File file;
  if (!OpenForInfo(&file, path, "__getInfoGIF")) return false;
  if (ReadGifScreenSize(file.GetFilePointer(), &info->width, &info->height) != 0) {
    // Saved before the error macro and the logging can change it.
    int err = errno;
    ZENT_NATIVE_ERROR(TAG, E_IO);
    __android_log_print(ANDROID_LOG_DEBUG, TAG, "[__getInfoGIF] errno = %d", err);
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_DEBUG, TAG, "[__getInfoGIF] Failed to open [%s]",
                          LogPath(path).text);
    }
    return false;
  }
  return true;
}

bool Image::__getInfoWEXLOR(const String* path, Info* info) {
  File file;
  if (!OpenForInfo(&file, path, "__getInfoWEXLOR")) return false;
  uint8_t b[2];
  // The width is at bytes 15 and 16 and the height at 17 and 18, both big-endian: 01 40 gives 320.
  // The second read carries on where the first stopped, so it needs no seek.
  if (file.Seek(15, SEEK_SET) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "__getInfoWEXLOR 1");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  if (file.Read(b, 1, 2) != 2) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "__getInfoWEXLOR 2");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  info->width = (b[0] << 8) | b[1];
  if (file.Read(b, 1, 2) != 2) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "__getInfoWEXLOR 3");
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  info->height = (b[0] << 8) | b[1];
  return true;
}

bool Image::ResizeImage(const String* src, const String* dest, int width, int height,
                        bool keepRatio) {
  if (!src || !dest || width < 1 || height < 1) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  __android_log_print(ANDROID_LOG_DEBUG, TAG,
                      "ResizeImage src[%s], dest[%s], width[%d], height[%d], ratio[%d]",
                      LogPath(src).text, LogPath(dest).text, width, height, keepRatio ? 1 : 0);
  if (src->CompareTo(dest) != 0) return __resize(src, dest, width, height, keepRatio);

  // Writing over the source: write a sibling and put it in place only once it
  // is complete, so that a failure leaves the original untouched.
  String sibling;
  // The temporary file is named after dest, as in a.png.resize.tmp, which keeps it in the same
  // directory and the rename within one file system. The added suffix does not affect the format,
  // which follows the source's type.
  if (!sibling.Construct(dest) || !sibling.Append(".resize.tmp")) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return false;
  }
  if (!__resize(src, &sibling, width, height, keepRatio)) {
    // Kept across the clean-up, so that the caller sees why the resize failed and not a code left
    // by Unlink.
    unsigned long code = Error::GetError();
    File::Unlink(&sibling);
    Error::SetError(code);
    return false;
  }
  if (File::Rename(&sibling, dest) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "ResizeImage : rename failed [%d]", errno);
    File::Unlink(&sibling);
    ZENT_NATIVE_ERROR(TAG, E_IO);
    return false;
  }
  return true;
}

// Passing the same path twice selects the temporary-file route; the null check is also left to the
// other overload.
bool Image::ResizeImage(const String* path, int width, int height, bool keepRatio) {
  return ResizeImage(path, path, width, height, keepRatio);
}

bool Image::__resize(const String* src, const String* dest, int width, int height, bool keepRatio) {
  int type = GetCodecType(src);
  // This list must agree with the cases of WriteByType and with the types ArgbReaderFor knows,
  // because the reader is called below without a null check. CODEC_WBMP is refused, although
  // GetInfo accepts it, as WriteByType has no case for it.
  if (type != CODEC_PNG && type != CODEC_JPEG && type != CODEC_BMP && type != CODEC_GIF &&
      type != CODEC_WEXLOR) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "Unsupported codec[%d] type !", type);
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return false;
  }
  int srcWidth = 0, srcHeight = 0, srcRowBytes = 0;
  // Every type let through above has a reader.
  uint8_t* source = ArgbReaderFor(type)(src, &srcWidth, &srcHeight, &srcRowBytes);
  // The reader has already set the error code, so none is recorded here.
  if (!source) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "ResizeImage : Read ARGB Fail!");
    return false;
  }
  if (keepRatio) {
    float srcRatio = static_cast<float>(srcWidth) / static_cast<float>(srcHeight);
    // Fits the picture inside the requested box by shrinking one side. A 400 x 200 source in a 100
    // x 100 box has ratio 2 against 1, so the width stays 100 and the height becomes 50; a 200 x
    // 400 source gives 50 x 100.
    if (static_cast<float>(width) / static_cast<float>(height) >= srcRatio) {
      width = static_cast<int>(static_cast<float>(height) * static_cast<float>(srcWidth) /
                               static_cast<float>(srcHeight));
    } else {
      height = static_cast<int>(static_cast<float>(width) / srcRatio);
    }
    // Truncation can reach 0: a 1000 x 1 source in a 100 x 100 box gives a height of 0.1, raised
    // here to 1.
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    if (type == CODEC_BMP) {
      // Integer division rounds down to a multiple of 4, so 50 becomes 48; anything below 4
      // becomes 4.
      width = width / 4 * 4;
      height = height / 4 * 4;
      if (width < 4) width = 4;
      if (height < 4) height = 4;
      printf("resize width:%d  height:%d \n", width, height);
      fflush(stdout);
    }
  }
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "ResizeImage : width[%d] height[%d] w[%d] h[%d]",
                      width, height, srcWidth, srcHeight);
  int64_t bytes = 0;
  if (!IsValidImageSize(width, height, &bytes)) {
    // A size asked for that no picture can have is the caller's error.
    delete[] source;
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  uint8_t* target = NewBytes(bytes);
  if (!target) {
    delete[] source;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return false;
  }
  // x * srcWidth / width, multiplied before the division: a scale factor
  // rounded first can land a hair below a whole column (2 / 98 * 49 < 1).
  for (int y = 0; y < height; ++y) {
    // Picks one source row per target row without blending. Going from 10 rows to 4 takes rows 0,
    // 2, 5 and 7; as y stays below height, sy stays below srcHeight.
    int64_t sy = static_cast<int64_t>(static_cast<double>(y) * srcHeight / height);
    const uint8_t* srcRow = source + sy * srcRowBytes;
    // Widening y first makes the whole product 64-bit.
    uint8_t* dst = target + int64_t{y} * width * 4;
    for (int x = 0; x < width; ++x, dst += 4) {
      int64_t sx = static_cast<int64_t>(static_cast<double>(x) * srcWidth / width);
      memcpy(dst, srcRow + sx * 4, 4);
    }
  }
  // Released before encoding, so that both pixel buffers are not held while the writer works.
  delete[] source;
  int written = WriteByType(type, dest, target, width, height);
  delete[] target;
  if (!written) {
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return false;
  }
  return true;
}

}  // namespace Zent
