/*
 * Gives the image readers and writers their common groundwork: size limits, allocation without
 * exceptions, opening a file with errors recorded, and the choice of a reader by codec. A reader
 * typically checks the size first and passes the resulting byte count to NewBytes.
 */
#include "ImageUtil.h"

#include <unistd.h>

#include <new>

#include "ImageCodecs.h"
#include "base/File.h"
#include "base/Image.h"

namespace Zent {

bool IsValidImageSize(int64_t width, int64_t height, int64_t* bytes) {
  if (width < 1 || height < 1) return false;
  // Bounding each side first is what keeps the product below in range; the total is then checked
  // on its own.
  if (width > kMaxImageBytes / 4 || height > kMaxImageBytes / 4) return false;
  int64_t total = width * height * 4;  // both below 2^29: no overflow
  if (total > kMaxImageBytes) return false;
  if (bytes) *bytes = total;
  return true;
}

// Null means that the codec has no reader here; no error is recorded.
ArgbFileReader ArgbReaderFor(int codecType) {
  switch (codecType) {
    case Image::CODEC_PNG:
      return read_png_argb;
    case Image::CODEC_JPEG:
      return read_jpeg_argb;
    case Image::CODEC_BMP:
      return read_bmp_argb;
    case Image::CODEC_WBMP:
      return read_wbmp_argb;
    case Image::CODEC_GIF:
      return read_gif_argb;
    case Image::CODEC_RAW:
      return read_raw_argb;
    case Image::CODEC_WEXLOR:
      return read_wexlor_argb;
    default:
      return nullptr;
  }
}

bool OpenReaderFile(File* file, const String* path, bool haveOutputs) {
  if (!path || !haveOutputs) {
    ZENT_NATIVE_ERROR(kImageInternalTag, E_INVALID_ARG);
    return false;
  }
  if (!file->Construct(path, "rb") || !file->GetFilePointer()) {
    ZENT_NATIVE_ERROR(kImageInternalTag, E_IO);
    return false;
  }
  return true;
}

// A count of 0 still allocates one byte, so null always means failure.
uint8_t* NewBytes(int64_t count) {
  if (count < 0 || count > (int64_t{1} << 32)) return nullptr;
  return new (std::nothrow) uint8_t[static_cast<size_t>(count == 0 ? 1 : count)];
}

// The duplicate shares its file offset with fp, so buffered output is flushed first. The caller
// has to close it.
int DupDescriptor(FILE* fp) {
  if (!fp) return -1;
  fflush(fp);
  return dup(fileno(fp));
}

}  // namespace Zent
