// BitmapFactory: makes bitmaps (clones, rotations, flips, copies of caller
// buffers, pictures of image files through a path-keyed cache) and writes them
// to image files chosen by the file extension. Static members only.
//
// Messages use the tag "ZentBase_BitmapFactory"; each operation writes a debug
// line ">>> Name() Start" on entry and "<<< Name() End" on success (the three
// CreateBitmap forms are CreateBitmap1 from a path, CreateBitmap2 scaled and
// CreateBitmap3 from a buffer). Every bitmap returned is new, owned by the
// caller, and released with delete or DestroyBitmap.
#pragma once

#include <stdint.h>

#include "base/Bitmap.h"

namespace Zent {

class String;

class BitmapFactory {
 public:
  // An immutable source that owns its buffer is shared (reference count up by
  // one); any other gets a copy of height * rowBytes bytes with the same
  // geometry, format and mutable flag, owning it. Null or unconstructed source:
  // 7; memory: 2.
  static Bitmap* CreateClone(const Bitmap* source);
  // Always a copy, mutable and owning its buffer. Failures as CreateClone.
  static Bitmap* CreateMutableClone(const Bitmap* source);
  // A copy turned by degrees (reduced modulo 360, sign kept): 90 and -270 a
  // quarter clockwise, 270 and -90 a quarter counter-clockwise, 180 and -180 a
  // half turn, 0 CreateClone. Quarter turns swap width and height and get rows of
  // width * bytes per pixel; the half turn keeps the source's rowBytes.
  // Immutable, owning its buffer. Null source ("original is null."), unconstructed
  // ("m is null."), an angle not a multiple of 90 ("rotation[%d] is invalid."): 7;
  // memory: 2.
  static Bitmap* CreateRotatedBitmap(const Bitmap* source, int degrees);
  // A flipped copy (both flags: the half turn; horizontal: each row reversed;
  // vertical: rows swapped; neither: a plain copy), geometry and format kept.
  // Immutable, owning its buffer. Null source ("original is null.") or
  // unconstructed: 7; memory ("m is null."): 2.
  static Bitmap* CreateFlippedBitmap(const Bitmap* source, bool horizontal, bool vertical);
  // A bitmap owning a copy of height * rowBytes bytes of the caller's buffer.
  // Null buffer, width, height or rowBytes below 1, or more bytes than a
  // bitmap can address (2^31 - 1): 7; memory: 2.
  static Bitmap* CreateBitmap(uint8_t* buffer, int width, int height, int rowBytes,
                              Bitmap::Format format, bool isMutable);
  // The picture of an image file (PNG, JPEG, BMP, WBMP, GIF, raw, kzv), shared
  // from the cache while any Bitmap of it lives, else decoded; immutable,
  // FORMAT_32BPP, premultiplied. Null path or another file type: 7; the reader's
  // own code; memory: 2.
  static Bitmap* CreateBitmap(const String* path);
  // The picture of an image file (not raw) scaled to width x height by nearest
  // neighbour; not cached. Null path, a side below 1, or another type: 7.
  static Bitmap* CreateBitmap(const String* path, int width, int height);
  // Writes the bitmap in the format named by the path's extension ("png",
  // "PNG", "jpg", "JPG", "jpeg", "JPEG", "bmp", "BMP", "gif", "GIF", "kzv",
  // "KZV", "raw"), un-premultiplied, at quality for JPEG. The bitmap's own pixels
  // never change. True on success. Null bitmap, no extension or another one
  // ("BitmapFactory::SaveBitmap - invalid file format [%s]\n"): 7; width 0: false
  // without a code; the writer's code.
  static bool SaveBitmap(const Bitmap* bitmap, const String* path, int quality);
  // Under the cache mutex: drops the bitmap's cache entry when no other Bitmap
  // holds its BitmapImpl, then deletes the bitmap. Null does nothing.
  static void DestroyBitmap(const Bitmap* bitmap);

  BitmapFactory() = delete;

 private:
  static Bitmap* __Copy(const Bitmap* source, bool isMutable);
  static Bitmap* __Turn(const Bitmap* source, int degrees);
  static Bitmap* __Wrap(uint8_t* buffer, int width, int height, int rowBytes, Bitmap::Format format,
                        bool isMutable);
  static uint8_t* __Decode(int type, const String* path, int* width, int* height, int* rowBytes);
};

}  // namespace Zent
