// GIF reader (first image, interlace passes) and writer through giflib 5.2.
// giflib owns and closes a duplicate of the file's descriptor, so the File
// keeps and closes its own stream.
#include <android/log.h>
#include <gif_lib.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

namespace Zent {

namespace {

// Decodes the first picture of a GIF into RGBA and writes an RGBA buffer as a one-picture GIF.
// Reading places palette indexes on a canvas the size of the logical screen, then maps them to
// colours while the giflib handle is still open. Writing splits the pixels into colour planes,
// quantizes them to a palette, and only then opens the target, so a failure before that point
// leaves an existing file untouched. Alpha is dropped on writing and set to 255 on reading.
const char* const TAG = kImageInternalTag;

void Fail(const char* message, unsigned long code) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "%s", message);
  ZENT_NATIVE_ERROR(TAG, code);
}

// Decodes the first image onto the screen (background elsewhere) and turns it
// into RGBA. Null with the code set on failure; gif stays open.
uint8_t* DecodeFirstImage(GifFileType* gif) {
  int64_t sw = gif->SWidth, sh = gif->SHeight;
  int64_t outBytes = 0;
  if (!IsValidImageSize(sw, sh, &outBytes)) {
    Fail("read_gif_argb - invalid screen size", E_INVALID_DATA);
    return nullptr;
  }
  uint8_t* screen = NewBytes(sw * sh);
  if (!screen) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  // The canvas holds one palette index per pixel, not a colour. Pixels outside the image keep this
  // index and are looked up in the same map as the image.
  memset(screen, gif->SBackGroundColor, static_cast<size_t>(sw * sh));
  ColorMapObject* map = gif->SColorMap;
  bool done = false;
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      delete[] screen;
      Fail("read_gif_argb - Fail 1", E_FAILED);
      return nullptr;
    }
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
          delete[] screen;
          Fail("read_gif_argb - Fail 2", E_FAILED);
          return nullptr;
        }
        const GifImageDesc& d = gif->Image;
        int64_t left = d.Left, top = d.Top, w = d.Width, h = d.Height;
        // giflib writes each line straight into the canvas, so the whole rectangle must lie inside
        // it. On a screen 100 wide, left 60 with width 40 passes, while width 50 is refused
        // because 110 exceeds 100.
        if (left < 0 || top < 0 || w < 0 || h < 0 || left + w > sw || top + h > sh) {
          delete[] screen;
          Fail("read_gif_argb - Fail 3 Image is not confined to screen dimension, aborted.",
               E_FAILED);
          return nullptr;
        }
        // An image's own map replaces the screen's. Both belong to gif, so the colour lookup below
        // must finish before the caller closes it.
        if (d.ColorMap) map = d.ColorMap;
        if (w > 0) {
          if (d.Interlace) {
            // Interlaced rows arrive in four passes, and each row is stored at its final place.
            // With h = 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
            // 9.
            static const int kOffset[4] = {0, 4, 2, 1};
            static const int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
              for (int64_t y = kOffset[pass]; y < h; y += kStep[pass]) {
                if (DGifGetLine(gif, screen + (top + y) * sw + left, static_cast<int>(w)) ==
                    GIF_ERROR) {
                  delete[] screen;
                  Fail("read_gif_argb - Fail 4", E_FAILED);
                  return nullptr;
                }
              }
            }
          } else {
            for (int64_t y = 0; y < h; ++y) {
              if (DGifGetLine(gif, screen + (top + y) * sw + left, static_cast<int>(w)) ==
                  GIF_ERROR) {
                delete[] screen;
                Fail("read_gif_argb - Fail 5", E_FAILED);
                return nullptr;
              }
            }
          }
        }
        done = true;  // only the first image is decoded
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
          delete[] screen;
          Fail("read_gif_argb - Fail 6", E_FAILED);
          return nullptr;
        }
        // An extension is a chain of sub-blocks that ends when ext becomes null. It must be read
        // to the end, or the next record type would be taken from the middle of its data.
        while (ext != nullptr) {
          if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
            delete[] screen;
            Fail("read_gif_argb - Fail 7", E_FAILED);
            return nullptr;
          }
        }
        break;
      }
      // A file that ends without an image is no error here: if it has a screen map, the result is
      // a plain background picture.
      case TERMINATE_RECORD_TYPE:
        done = true;
        break;
      default:
        break;
    }
  }
  if (!map || !map->Colors) {
    delete[] screen;
    Fail("read_gif_argb - Fail 8 colorMap is null", E_FAILED);
    return nullptr;
  }
  uint8_t* out = NewBytes(outBytes);
  if (!out) {
    delete[] screen;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  uint8_t* dst = out;
  for (int64_t i = 0; i < sw * sh; ++i, dst += 4) {
    int index = screen[i];
    // The index is a byte and can reach 255, while a map may be shorter; with 4 entries only
    // indexes 0 to 3 may be read.
    if (index < map->ColorCount) {  // an index past the map gives black
      dst[0] = map->Colors[index].Red;
      dst[1] = map->Colors[index].Green;
      dst[2] = map->Colors[index].Blue;
    } else {
      dst[0] = dst[1] = dst[2] = 0;
    }
    dst[3] = 255;
  }
  delete[] screen;
  return out;
}

}  // namespace

// Shared with Image::GetInfo: the logical screen size of a GIF file. 0 on
// success, else the error code.
int ReadGifScreenSize(FILE* fp, int* width, int* height) {
  int fd = DupDescriptor(fp);
  if (fd < 0) return E_IO;
  int err = 0;
  // Opening already parses the screen descriptor, so the size is known before any image record is
  // read.
  GifFileType* gif = DGifOpenFileHandle(fd, &err);  // closes fd itself on failure
  if (!gif) return E_IO;
  *width = gif->SWidth;
  *height = gif->SHeight;
  DGifCloseFile(gif, &err);
  return 0;
}

uint8_t* read_gif_argb(const String* path, int* width, int* height, int* rowBytes) {
  File file;
  if (!OpenReaderFile(&file, path, width && height && rowBytes)) return nullptr;
  int fd = DupDescriptor(file.GetFilePointer());
  int err = 0;
  GifFileType* gif = fd >= 0 ? DGifOpenFileHandle(fd, &err) : nullptr;  // closes fd on failure
  if (!gif) {
    if (IsBuildTypeEngMode()) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "read_gif_argb - Failed to open [%s]",
                          LogPath(path).text);
    }
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  int w = gif->SWidth, h = gif->SHeight;
  uint8_t* out = DecodeFirstImage(gif);
  // The close stands first in the condition so that it runs after a failed decode too. Testing out
  // afterwards keeps the error recorded by the decoder from being replaced by this one.
  if (DGifCloseFile(gif, &err) == GIF_ERROR && out) {
    delete[] out;
    Fail("read_gif_argb - Fail 9", E_FAILED);
    return nullptr;
  }
  if (!out) return nullptr;
  *width = w;
  *height = h;
  *rowBytes = w * 4;
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "read_gif_argb - read done [%s], width[%d], height[%d]", LogPath(path).text,
                        w, h);
  }
  return out;
}

int write_gif_argb(const String* path, uint8_t* pixels, unsigned width, unsigned height,
                   unsigned rowBytes, unsigned /*bitsPerPixel*/) {
  int64_t bytes = 0;
  // GIF stores each side in 16 bits, hence the 0xFFFF limit. Rows may be padded but not short:
  // width 100 needs rowBytes of at least 400.
  if (!path || !pixels || width > 0xFFFF || height > 0xFFFF ||
      !IsValidImageSize(width, height, &bytes) || uint64_t{rowBytes} < uint64_t{width} * 4) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return 0;
  }
  int64_t count = int64_t{width} * height;
  uint8_t* red = NewBytes(count);
  uint8_t* green = NewBytes(count);
  uint8_t* blue = NewBytes(count);
  uint8_t* indexes = NewBytes(count);
  auto freePlanes = [&]() {
    delete[] red;
    delete[] green;
    delete[] blue;
    delete[] indexes;
  };
  if (!red || !green || !blue || !indexes) {
    freePlanes();
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return 0;
  }
  for (unsigned y = 0; y < height; ++y) {
    const uint8_t* src = pixels + uint64_t{y} * rowBytes;
    for (unsigned x = 0; x < width; ++x) {
      // The planes are packed while the source rows may be padded. With width 3 and rowBytes 16,
      // pixel x = 1, y = 2 is read at byte 36 and stored at index 7.
      int64_t i = int64_t{y} * width + x;
      red[i] = src[x * 4];
      green[i] = src[x * 4 + 1];
      blue[i] = src[x * 4 + 2];
    }
  }
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  if (!map) {
    freePlanes();
    Fail("write_gif_argb - Fail 1", E_FAILED);
    return 0;
  }
  // giflib takes the wanted palette size here and puts back the number of colours it used. The map
  // itself keeps its 256 entries whatever comes back.
  int mapSize = 256;
  if (GifQuantizeBuffer(width, height, &mapSize, red, green, blue, indexes, map->Colors) ==
      GIF_ERROR) {
    GifFreeMapObject(map);
    freePlanes();
    Fail("write_gif_argb - Fail 2", E_FAILED);
    return 0;
  }
  File file;
  int fd = -1;
  GifFileType* gif = nullptr;
  int err = 0;
  if (file.Construct(path, "wb") && file.GetFilePointer()) {
    fd = DupDescriptor(file.GetFilePointer());
    if (fd >= 0) gif = EGifOpenFileHandle(fd, &err);
    // Unlike the opening call for reading, this one leaves the descriptor open when it fails.
    if (!gif && fd >= 0) close(fd);
  }
  if (!gif) {
    GifFreeMapObject(map);
    freePlanes();
    Fail("write_gif_argb - Fail 3", E_IO);
    return 0;
  }
  const char* failure = nullptr;
  // The screen descriptor must be written before the image descriptor, and the null local map
  // makes the image use the screen's map. giflib keeps its own copy of that map, so ours can be
  // freed before the close.
  if (EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map) ==
          GIF_ERROR ||
      EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false,
                       nullptr) == GIF_ERROR) {
    failure = "write_gif_argb - Fail 4";
  } else {
    for (unsigned y = 0; y < height && !failure; ++y) {
      if (EGifPutLine(gif, indexes + uint64_t{y} * width, static_cast<int>(width)) == GIF_ERROR) {
        failure = "write_gif_argb - Fail 5";
      }
    }
  }
  GifFreeMapObject(map);
  freePlanes();
  // Closing writes the trailer and frees gif, so it runs even after an earlier failure, whose
  // message is then kept as the first cause.
  if (EGifCloseFile(gif, &err) == GIF_ERROR && !failure) failure = "write_gif_argb - Fail 6";
  if (failure) {
    Fail(failure, E_FAILED);
    return 0;
  }
  if (!file.Close()) return 0;  // Close logged and recorded 11
  if (IsBuildTypeEngMode()) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG,
                        "write_gif_argb - write done [%s], width[%d], height[%d]",
                        LogPath(path).text, static_cast<int>(width), static_cast<int>(height));
  }
  return 1;
}

}  // namespace Zent
