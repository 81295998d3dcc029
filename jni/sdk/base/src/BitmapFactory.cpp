/*
 * Creates, copies, turns, flips, loads and saves bitmaps. New pixel buffers are built first and
 * then handed to __Wrap, which takes them over, while immutable pictures can instead share one
 * record through __Share. Pictures loaded from a path at their own size go through BitmapCache,
 * whose mutex guards lookup, decoding, insertion and the final release. Loaded pixels are
 * premultiplied on the way in, and 32-bit pixels are un-premultiplied in a scratch copy on the way
 * out to an image writer.
 */
#include "base/BitmapFactory.h"

#include <android/log.h>
#include <string.h>

#include <new>
#include <string>

#include "BitmapCache.h"
#include "BitmapImpl.h"
#include "BitmapPixels.h"
#include "ImageCodecs.h"
#include "ImageUtil.h"
#include "PathText.h"
#include "base/Error.h"
#include "base/Image.h"
#include "base/Mutex.h"
#include "base/String.h"

namespace Zent {

namespace {

const char* const TAG = "ZentBase_BitmapFactory";

void TraceStart(const char* name) {
  __android_log_print(ANDROID_LOG_DEBUG, TAG, ">>> %s() Start", name);
}
// The factory methods log this line only when they succeed, so a Start line without its End marks
// a call that returned early.
void TraceEnd(const char* name) {
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "<<< %s() End", name);
}

// The bytes of a bitmap's rows: height * rowBytes, or -1 when the geometry is
// not one a buffer can have (rows shorter than their pixels included).
int64_t BufferBytes(const BitmapImpl* impl) {
  int bpp = BytesPerPixel(impl->format);
  // The product is taken in 64 bits because width * bpp can pass the int range. For 10 x 5 pixels
  // at 4 bytes each, rowBytes 40 gives 200 bytes in all, while rowBytes 39 gives -1.
  if (bpp == 0 || impl->width < 1 || impl->height < 1 ||
      impl->rowBytes < int64_t{impl->width} * bpp) {
    return -1;
  }
  return int64_t{impl->height} * impl->rowBytes;
}

// A new[] copy of a bitmap's height * rowBytes bytes, taken as they stand
// whatever pixels they hold; null with 7 for a bitmap without a buffer or
// without rows, with 2 when memory runs out.
uint8_t* CopyOfBuffer(const BitmapImpl* impl) {
  if (impl->height < 1 || impl->rowBytes < 1 || !impl->buffer) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  int64_t bytes = int64_t{impl->height} * impl->rowBytes;
  uint8_t* copy = NewBytes(bytes);
  if (!copy) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  memcpy(copy, impl->buffer, static_cast<size_t>(bytes));
  return copy;
}

}  // namespace

// Takes over buffer, which must come from new[], whatever the outcome: both failure paths free it,
// so a caller must not touch or free it after this call.
Bitmap* BitmapFactory::__Wrap(uint8_t* buffer, int width, int height, int rowBytes,
                              Bitmap::Format format, bool isMutable) {
  Bitmap* bitmap = new (std::nothrow) Bitmap();
  if (!bitmap) {
    delete[] buffer;
    __android_log_print(ANDROID_LOG_ERROR, TAG, "m is null.");
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!bitmap->Construct(buffer, width, height, rowBytes, format, isMutable, true)) {
    delete[] buffer;
    delete bitmap;  // unconstructed: its destructor records 8
    // Recorded after the delete, so that the code left by the destructor does not stand as the
    // reason for the failure.
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  return bitmap;
}

// Copies the pixels with the same rowBytes, padding included. The caller must have checked that
// source and its record are not null.
Bitmap* BitmapFactory::__Copy(const Bitmap* source, bool isMutable) {
  const BitmapImpl* impl = source->impl_;
  uint8_t* buffer = CopyOfBuffer(impl);
  if (!buffer) return nullptr;
  return __Wrap(buffer, impl->width, impl->height, impl->rowBytes, impl->format, isMutable);
}

Bitmap* BitmapFactory::CreateClone(const Bitmap* source) {
  TraceStart("CreateClone");
  if (!source || !source->impl_) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  Bitmap* clone = nullptr;
  BitmapImpl* impl = source->impl_;
  // Only an immutable picture whose record owns its buffer can be shared. With a mutable one,
  // writes through either bitmap would show in the other, and a buffer the record does not own has
  // a lifetime it does not control, so those two cases get their own pixels.
  if (!impl->isMutable && impl->ownsBuffer) {
    clone = new (std::nothrow) Bitmap();
    if (!clone) {
      ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
      return nullptr;
    }
    // A cached record's count changes only under the cache's mutex.
    MutexLocker lock(impl->cached ? BitmapCache::GetMutex() : nullptr);
    clone->__Share(impl);
  } else {
    clone = __Copy(source, impl->isMutable);
    if (!clone) return nullptr;
  }
  TraceEnd("CreateClone");
  return clone;
}

Bitmap* BitmapFactory::CreateMutableClone(const Bitmap* source) {
  TraceStart("CreateMutableClone");
  if (!source || !source->impl_) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  // This copies even when the source is immutable and could be shared, because the result may be
  // written to. A source that is already mutable is copied too.
  Bitmap* clone = __Copy(source, true);
  if (!clone) return nullptr;
  TraceEnd("CreateMutableClone");
  return clone;
}

// Builds an immutable turned copy by moving each source pixel to its new place. degrees must
// already be 90, 180 or 270, since any other value is treated as a half turn. The caller checks
// source and its record for null.
Bitmap* BitmapFactory::__Turn(const Bitmap* source, int degrees) {
  const BitmapImpl* s = source->impl_;
  int64_t srcBytes = BufferBytes(s);
  if (srcBytes <= 0 || !s->buffer) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  int bpp = BytesPerPixel(s->format);
  int w = s->width, h = s->height;
  bool quarter = degrees == 90 || degrees == 270;
  int dstWidth = quarter ? h : w;
  int dstHeight = quarter ? w : h;
  // A quarter turn swaps the sides, so its rows are packed afresh without padding. A half turn
  // keeps the width and with it the row length of the source.
  int64_t dstRow = quarter ? int64_t{dstWidth} * bpp : s->rowBytes;
  int64_t dstBytes = dstRow * dstHeight;
  // __Wrap takes the row length as an int. A quarter turn of a very tall picture can pass that:
  // 600000000 rows of 4-byte pixels would need rows of 2400000000 bytes.
  if (dstRow > 0x7FFFFFFF) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  uint8_t* dst = NewBytes(dstBytes);
  if (!dst) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  // The loop writes only pixels, so the padding of half-turned rows would otherwise hold undefined
  // bytes. With 3 pixels of 2 bytes and rowBytes 8, the last 2 bytes of each row stay 0.
  memset(dst, 0, static_cast<size_t>(dstBytes));
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = s->buffer + y * s->rowBytes;
    for (int64_t x = 0; x < w; ++x) {
      int64_t dx, dy;
      // For a source 3 wide and 2 high, the result is 2 wide and 3 high: pixel (0, 0) goes to (1,
      // 0) and pixel (2, 1) goes to (0, 2).
      if (degrees == 90) {  // a quarter clockwise
        dx = h - 1 - y;
        dy = x;
      } else if (degrees == 270) {  // a quarter counter-clockwise
        dx = y;
        dy = w - 1 - x;
      } else {  // a half turn
        dx = w - 1 - x;
        dy = h - 1 - y;
      }
      memcpy(dst + dy * dstRow + dx * bpp, row + x * bpp, static_cast<size_t>(bpp));
    }
  }
  return __Wrap(dst, dstWidth, dstHeight, static_cast<int>(dstRow), s->format, false);
}

Bitmap* BitmapFactory::CreateRotatedBitmap(const Bitmap* source, int degrees) {
  TraceStart("CreateRotatedBitmap");
  if (!source) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG, "original is null.");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  if (!source->impl_) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "m is null.");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  // The remainder keeps the sign of degrees: 450 becomes 90 and -450 becomes -90, which is brought
  // into the positive range further down.
  int angle = degrees % 360;
  // A full turn is only a clone, so it keeps the mutability of the source and may share its
  // record. The other angles give an immutable bitmap with pixels of its own.
  if (angle == 0) {
    Bitmap* clone = CreateClone(source);
    if (clone) TraceEnd("CreateRotatedBitmap");
    return clone;
  }
  if (angle % 90 != 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "rotation[%d] is invalid.", angle);
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  if (angle < 0) angle += 360;  // -90 is 270, -180 is 180, -270 is 90
  Bitmap* turned = __Turn(source, angle);
  if (!turned) return nullptr;
  TraceEnd("CreateRotatedBitmap");
  return turned;
}

// The result is an immutable bitmap with its own buffer. With neither flag set it is a plain copy
// of the source.
Bitmap* BitmapFactory::CreateFlippedBitmap(const Bitmap* source, bool horizontal, bool vertical) {
  TraceStart("CreateFlippedBitmap");
  if (!source) {
    __android_log_print(ANDROID_LOG_DEBUG, TAG, "original is null.");
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  if (!source->impl_) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  Bitmap* flipped = nullptr;
  if (horizontal && vertical) {
    // Mirroring both ways moves pixel (x, y) to (w - 1 - x, h - 1 - y), which is exactly a half
    // turn.
    flipped = __Turn(source, 180);
  } else if ((horizontal || vertical) && BufferBytes(source->impl_) <= 0) {
    // Pixels are moved within rows that must hold them.
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
  } else {
    flipped = __Copy(source, false);
    if (flipped && (horizontal || vertical)) {
      BitmapImpl* d = flipped->impl_;
      int bpp = BytesPerPixel(d->format);
      if (horizontal) {
        for (int64_t y = 0; y < d->height; ++y) {
          uint8_t* row = d->buffer + y * d->rowBytes;
          // Pixels are swapped in place from both ends towards the middle: with width 5 the pairs
          // are 0 and 4, then 1 and 3, and pixel 2 stays. Padding after the last pixel is not
          // touched.
          for (int64_t l = 0, r = d->width - 1; l < r; ++l, --r) {
            // Four bytes hold the largest pixel that BytesPerPixel knows.
            uint8_t tmp[4];
            memcpy(tmp, row + l * bpp, bpp);
            memcpy(row + l * bpp, row + r * bpp, bpp);
            memcpy(row + r * bpp, tmp, bpp);
          }
        }
      } else {
        const BitmapImpl* s = source->impl_;
        for (int64_t y = 0; y < d->height; ++y) {
          // Rows are read from the source, not from the copy, whose upper rows have already been
          // overwritten by the time the lower ones are filled. For height 3, rows 0, 1 and 2 come
          // from source rows 2, 1 and 0.
          memcpy(d->buffer + y * d->rowBytes, s->buffer + (d->height - 1 - y) * s->rowBytes,
                 static_cast<size_t>(d->rowBytes));
        }
      }
    }
  }
  if (!flipped) return nullptr;
  TraceEnd("CreateFlippedBitmap");
  return flipped;
}

// Copies the caller's pixels, so the caller keeps its buffer and may change or free it afterwards.
Bitmap* BitmapFactory::CreateBitmap(uint8_t* buffer, int width, int height, int rowBytes,
                                    Bitmap::Format format, bool isMutable) {
  TraceStart("CreateBitmap3");
  if (!buffer || width < 1 || height < 1 || rowBytes < 1) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  // Both factors are ints, and 50000 rows of 50000 bytes already pass the int range, so the limit
  // is tested on a 64-bit product.
  int64_t bytes = int64_t{height} * rowBytes;
  if (bytes > kMaxImageBytes) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  uint8_t* copy = NewBytes(bytes);
  if (!copy) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  memcpy(copy, buffer, static_cast<size_t>(bytes));
  Bitmap* bitmap = __Wrap(copy, width, height, rowBytes, format, isMutable);
  if (!bitmap) return nullptr;
  TraceEnd("CreateBitmap3");
  return bitmap;
}

// Picks the reader for the codec type and returns its new[] pixels, which then belong to the
// caller. A type without a reader gives E_INVALID_ARG, while null from a reader is passed on with
// no code added here.
uint8_t* BitmapFactory::__Decode(int type, const String* path, int* width, int* height,
                                 int* rowBytes) {
  ArgbFileReader read = ArgbReaderFor(type);
  if (!read) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  return read(path, width, height, rowBytes);
}

Bitmap* BitmapFactory::CreateBitmap(const String* path) {
  TraceStart("CreateBitmap1");
  if (!path) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  std::string key;
  if (!CopyUtf8Text(path, &key, TAG, E_INVALID_DATA)) return nullptr;
  Mutex* mutex = BitmapCache::GetMutex();
  if (!mutex) {
    ZENT_NATIVE_ERROR(TAG, E_FAILED);
    return nullptr;
  }
  // Held until the method returns, through the decoding as well, so two threads asking for the
  // same path cannot both miss and enter two records for it.
  MutexLocker lock(mutex);
  // A hit does not read the file again: the new Bitmap shares the cached record and its pixels.
  if (BitmapImpl* cached = BitmapCache::Find(key)) {
    Bitmap* bitmap = new (std::nothrow) Bitmap();
    if (!bitmap) {
      ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
      return nullptr;
    }
    bitmap->__Share(cached);
    TraceEnd("CreateBitmap1");
    return bitmap;
  }
  int width = 0, height = 0, rowBytes = 0;
  uint8_t* pixels = __Decode(Image::GetCodecType(path), path, &width, &height, &rowBytes);
  if (!pixels) return nullptr;
  // This must come before the record enters the cache, because sharers use the pixels as they find
  // them.
  PremultiplyPixels(pixels, width, height, rowBytes);
  Bitmap* bitmap = __Wrap(pixels, width, height, rowBytes, Bitmap::FORMAT_32BPP, false);
  if (!bitmap) return nullptr;
  if (!BitmapCache::Insert(key, bitmap->impl_)) {
    // The record is in no cache entry and not yet marked as cached, so it is released like an
    // ordinary bitmap.
    delete bitmap;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  // Marked while the mutex is still held and before the bitmap is returned, since CreateClone
  // reads this flag to decide whether to take the mutex.
  bitmap->impl_->cached = true;
  // Without the callback, a bitmap that is deleted directly would leave its entry pointing at a
  // freed record.
  Bitmap::SetReleaseCallback(BitmapCache::ReleaseCallback);
  TraceEnd("CreateBitmap1");
  return bitmap;
}

// Decodes the file and resizes it by picking the nearest earlier source pixel, without blending.
// It neither looks in the path cache nor adds to it, so each call decodes again.
Bitmap* BitmapFactory::CreateBitmap(const String* path, int width, int height) {
  TraceStart("CreateBitmap2");
  int64_t bytes = 0;
  if (!path || !IsValidImageSize(width, height, &bytes)) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  int type = Image::GetCodecType(path);
  if (type != Image::CODEC_PNG && type != Image::CODEC_JPEG && type != Image::CODEC_BMP &&
      type != Image::CODEC_WBMP && type != Image::CODEC_GIF && type != Image::CODEC_WEXLOR) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  int srcWidth = 0, srcHeight = 0, srcRowBytes = 0;
  uint8_t* source = __Decode(type, path, &srcWidth, &srcHeight, &srcRowBytes);
  if (!source) return nullptr;
  uint8_t* target = NewBytes(bytes);
  if (!target) {
    delete[] source;
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  double fx = static_cast<double>(srcWidth) / width;
  double fy = static_cast<double>(srcHeight) / height;
  for (int y = 0; y < height; ++y) {
    // Truncation picks the source row: going from 4 rows to 2 takes rows 0 and 2, and going from 2
    // to 4 takes rows 0, 0, 1 and 1. The clamp keeps the index inside the source should the
    // floating-point product round up.
    int64_t sy = static_cast<int64_t>(y * fy);
    if (sy >= srcHeight) sy = srcHeight - 1;
    uint8_t* dst = target + int64_t{y} * width * 4;
    for (int x = 0; x < width; ++x, dst += 4) {
      int64_t sx = static_cast<int64_t>(x * fx);
      if (sx >= srcWidth) sx = srcWidth - 1;
      memcpy(dst, source + sy * srcRowBytes + sx * 4, 4);
    }
  }
  delete[] source;
  // Since pixels are picked and not blended, premultiplying after the resize gives the same result
  // as before it, and touches only the pixels that are kept.
  PremultiplyPixels(target, width, height, width * 4);
  Bitmap* bitmap = __Wrap(target, width, height, width * 4, Bitmap::FORMAT_32BPP, false);
  if (!bitmap) return nullptr;
  TraceEnd("CreateBitmap2");
  return bitmap;
}

// The file format follows from the extension of path, not from the bitmap. quality reaches only
// the JPEG writer.
bool BitmapFactory::SaveBitmap(const Bitmap* bitmap, const String* path, int quality) {
  TraceStart("SaveBitmap");
  if (!bitmap || !bitmap->impl_ || !path) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  std::string text;
  if (!CopyUtf8Text(path, &text, TAG, E_INVALID_DATA)) return false;
  // The extension: the last non-empty piece of the path split at '.'.
  std::string extension;
  // Walks back from the end and skips empty pieces: "a.png" and "a.png." both give "png". Text
  // without a dot is taken whole, and text made only of dots leaves the extension empty.
  for (size_t end = text.size(); end > 0;) {
    size_t dot = text.rfind('.', end - 1);
    size_t start = dot == std::string::npos ? 0 : dot + 1;
    if (start < end) {
      extension = text.substr(start, end - start);
      break;
    }
    if (dot == std::string::npos) break;
    end = dot;
  }
  if (extension.empty()) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  const BitmapImpl* impl = bitmap->impl_;
  if (impl->width == 0) return false;
  enum { kPng, kJpeg, kBmp, kGif, kKzv, kRaw, kNone } writer = kNone;
  if (extension == "png" || extension == "PNG") {
    writer = kPng;
  } else if (extension == "jpg" || extension == "JPG" || extension == "jpeg" ||
             extension == "JPEG") {
    writer = kJpeg;
  } else if (extension == "bmp" || extension == "BMP") {
    writer = kBmp;
  } else if (extension == "gif" || extension == "GIF") {
    writer = kGif;
  } else if (extension == "kzv" || extension == "KZV") {
    writer = kKzv;
  } else if (extension == "raw") {
    writer = kRaw;
  }
  if (writer == kNone) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "BitmapFactory::SaveBitmap - invalid file format [%s]\n",
                        extension.c_str());
    return false;
  }
  // Un-premultiply a scratch copy: the bitmap and its sharers keep their pixels,
  // which its rows must hold.
  if (BufferBytes(impl) <= 0) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  uint8_t* scratch = CopyOfBuffer(impl);
  if (!scratch) return false;
  // Only this format has an alpha byte to divide by, and UnpremultiplyPixels steps four bytes per
  // pixel.
  if (impl->format == Bitmap::FORMAT_32BPP) {
    UnpremultiplyPixels(scratch, impl->width, impl->height, impl->rowBytes);
  }
  unsigned w = static_cast<unsigned>(impl->width), h = static_cast<unsigned>(impl->height);
  unsigned row = static_cast<unsigned>(impl->rowBytes);
  unsigned bits = static_cast<unsigned>(BytesPerPixel(impl->format) * 8);
  int ok = 0;
  switch (writer) {
    case kPng:
      ok = write_png_argb(path, scratch, w, h, row, bits);
      break;
    case kJpeg:
      ok = write_jpeg_argb(path, scratch, w, h, row, quality);
      break;
    case kBmp:
      ok = write_bmp_argb(path, scratch, w, h, row, bits);
      break;
    case kGif:
      ok = write_gif_argb(path, scratch, w, h, row, bits);
      break;
    case kKzv:
      ok = write_wexlor_argb(path, scratch, w, h, row, bits);
      break;
    // Only kRaw gets here, as kNone has already returned.
    default:
      ok = write_raw_argb(path, scratch, w, h, row, bits);
      break;
  }
  delete[] scratch;
  if (!ok) return false;
  TraceEnd("SaveBitmap");
  return true;
}

void BitmapFactory::DestroyBitmap(const Bitmap* bitmap) {
  if (!bitmap) return;
  TraceStart("DestroyBitmap");
  MutexLocker lock(BitmapCache::GetMutex());
  const BitmapImpl* impl = bitmap->impl_;
  // With a count below 2 no other bitmap shares the record, so its entry goes before the record
  // does. The lock spans both steps, so a load of the same path cannot find the record in between.
  // The mutex is recursive, so the release callback may lock it again during the delete.
  if (impl && impl->refCount < 2 && BitmapCache::Contains(impl)) BitmapCache::Remove(impl);
  delete bitmap;
  TraceEnd("DestroyBitmap");
}

}  // namespace Zent
