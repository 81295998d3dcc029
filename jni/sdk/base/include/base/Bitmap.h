// Bitmap: the engine's in-memory picture, a pixel buffer with its geometry,
// shared by reference count between the clones that BitmapFactory makes.
//
// Every Bitmap holds one reference to a shared BitmapImpl (one per distinct
// pixel buffer). Deleting a Bitmap drops its reference; the last one calls the
// release callback (when set) with the BitmapImpl, frees the buffer when the
// bitmap owns it (it must then come from new[]), clears the user data and frees
// the record. A bitmap that came from BitmapFactory's path cache leaves the
// cache in that same step, under the cache's mutex.
//
// Errors on an unconstructed bitmap: the error log line (tag "ZentBase_Bitmap")
// and 8; the getters then answer 0 or null. Reference counts, pixels and user
// data are not guarded: a bitmap and its clones are used from one thread at a
// time.
#pragma once

#include <stdint.h>

namespace Zent {

class String;
class BitmapImpl;
class BitmapFactory;

class Bitmap {
 public:
  enum Format {
    FORMAT_32BPP = 1,  // R, G, B, A in memory, colour premultiplied by alpha
    FORMAT_16BPP = 2,  // two bytes per pixel
    FORMAT_8BPP = 3,   // one byte per pixel
  };

  Bitmap();
  virtual ~Bitmap();

  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Wraps the caller's buffer without copying it; reference count 1. The
  // arguments are not checked. With ownsBuffer the bitmap frees the buffer with
  // delete[] at its last release. Constructed already: 4; memory: 2.
  bool Construct(uint8_t* buffer, int width, int height, int rowBytes, Format format,
                 bool isMutable, bool ownsBuffer);

  int GetWidth() const;
  int GetHeight() const;
  // Bytes from one row to the next.
  int GetRowBytes() const;
  // The format; 0 when unconstructed.
  int GetFormat() const;
  uint8_t* GetBuffer() const;
  bool IsMutable() const;
  int GetRefCount() const;
  // The identity of the shared record: the Bitmap that created it, as a number.
  uintptr_t GetId() const;

  // The buffer (as GetBuffer); Unlock does nothing.
  uint8_t* Lock();
  void Unlock();

  // The pixel at column x of row y, zero-extended to 32 bits with its lowest and
  // third-lowest bytes swapped: a FORMAT_32BPP pixel reads as 0xAARRGGBB. An
  // unknown format gives 0; a position outside the picture gives 0 with 3.
  uint32_t GetPixel(int x, int y) const;

  // Stores or replaces a value under the key's UTF-8 text, shared by all clones.
  // Null key: 7; unconstructed: 8; memory: 2.
  bool SetUserData(const String* key, void* value);
  // The value; null with 9 when absent (after the error log line), 7 for a null
  // key, 8 when unconstructed.
  void* GetUserData(const String* key) const;

  // The same pointer: true for null, otherwise only for an immutable bitmap (a
  // mutable one may have changed). Two pointers: false when either is null,
  // else true exactly when they share one BitmapImpl.
  static bool IsSame(const Bitmap* a, const Bitmap* b);

  // Replaces the process-wide callback called with the BitmapImpl whenever a
  // reference count reaches 0, before the buffer is freed. Null clears it.
  static void SetReleaseCallback(void (*callback)(void*));

 private:
  friend class BitmapFactory;

  // Takes one more reference to impl (constructed from the start).
  void __Share(BitmapImpl* impl);
  // Drops this bitmap's reference; the last one frees the record.
  void __Release();

  BitmapImpl* impl_;
  void* reserved_;
};

}  // namespace Zent
