/*
 * Lets several Bitmap objects share one counted record of pixels, size, format and user data.
 * Construct makes the record with one reference, __Share attaches another Bitmap to it, and the
 * destructor gives a reference back through __Release, which frees the record after the last one.
 * User data set through one Bitmap is therefore seen by the others.
 */
#include "base/Bitmap.h"

#include <android/log.h>

#include <atomic>
#include <new>

#include "BitmapCache.h"
#include "BitmapImpl.h"
#include "PathText.h"
#include "base/Error.h"
#include "base/Mutex.h"
#include "base/String.h"

namespace Zent {

namespace {

const char* const TAG = "ZentBase_Bitmap";

// One callback for the whole process, atomic so that it can be replaced while other threads
// release bitmaps.
std::atomic<void (*)(void*)> g_releaseCallback{nullptr};

}  // namespace

Bitmap::Bitmap() : impl_(nullptr), reserved_(nullptr) {}

Bitmap::~Bitmap() {
  if (!impl_) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_STATE);
    return;
  }
  __Release();
}

void Bitmap::__Release() {
  BitmapImpl* impl = impl_;
  impl_ = nullptr;
  // A cached record must not be found in the cache while it dies: its last
  // release and its removal happen under the cache's mutex.
  MutexLocker lock(impl->cached ? BitmapCache::GetMutex() : nullptr);
  if (--impl->refCount > 0) return;
  if (impl->cached) BitmapCache::Remove(impl);
  // Runs before anything is freed, so the callback can still read the pixels and user data; for a
  // cached record the cache's mutex is held meanwhile.
  void (*callback)(void*) = g_releaseCallback.load();
  if (callback) callback(impl);
  if (impl->ownsBuffer) delete[] impl->buffer;
  impl->buffer = nullptr;
  // Drops the entries only; what the values point to is not freed.
  impl->userData.clear();
  delete impl;
}

// Overwrites impl_ without releasing it, so this Bitmap must not hold a record yet.
void Bitmap::__Share(BitmapImpl* impl) {
  impl_ = impl;
  ++impl->refCount;
}

// Keeps the buffer pointer without copying or checking it. On failure the buffer stays the
// caller's, even with ownsBuffer true; an owned buffer must come from new[], since __Release uses
// delete[].
bool Bitmap::Construct(uint8_t* buffer, int width, int height, int rowBytes, Format format,
                       bool isMutable, bool ownsBuffer) {
  if (impl_) {
    ZENT_NATIVE_ERROR(TAG, E_ALREADY_CONSTRUCTED);
    return false;
  }
  BitmapImpl* impl = new (std::nothrow) BitmapImpl();
  if (!impl) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return false;
  }
  impl->creator = this;
  impl->refCount = 1;
  impl->width = width;
  impl->height = height;
  impl->rowBytes = rowBytes;
  impl->buffer = buffer;
  impl->format = format;
  impl->isMutable = isMutable;
  impl->ownsBuffer = ownsBuffer;
  impl_ = impl;
  return true;
}

#define BITMAP_REQUIRE_IMPL(result)            \
  do {                                         \
    if (!impl_) {                              \
      ZENT_NATIVE_ERROR(TAG, E_INVALID_STATE); \
      return result;                           \
    }                                          \
  } while (0)

int Bitmap::GetWidth() const {
  BITMAP_REQUIRE_IMPL(0);
  return impl_->width;
}

int Bitmap::GetHeight() const {
  BITMAP_REQUIRE_IMPL(0);
  return impl_->height;
}

int Bitmap::GetRowBytes() const {
  BITMAP_REQUIRE_IMPL(0);
  return impl_->rowBytes;
}

int Bitmap::GetFormat() const {
  BITMAP_REQUIRE_IMPL(0);
  return impl_->format;
}

uint8_t* Bitmap::GetBuffer() const {
  BITMAP_REQUIRE_IMPL(nullptr);
  return impl_->buffer;
}

bool Bitmap::IsMutable() const {
  BITMAP_REQUIRE_IMPL(false);
  return impl_->isMutable;
}

int Bitmap::GetRefCount() const {
  BITMAP_REQUIRE_IMPL(0);
  return impl_->refCount;
}

// The address of the Bitmap that made the record, so all sharers report the same id.
uintptr_t Bitmap::GetId() const {
  BITMAP_REQUIRE_IMPL(0);
  return reinterpret_cast<uintptr_t>(impl_->creator);
}

uint8_t* Bitmap::Lock() { return GetBuffer(); }

void Bitmap::Unlock() {}

uint32_t Bitmap::GetPixel(int x, int y) const {
  BITMAP_REQUIRE_IMPL(0);
  int bpp = BytesPerPixel(impl_->format);
  if (bpp == 0 || !impl_->buffer) return 0;
  if (x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_RANGE);
    return 0;
  }
  // Widened to 64 bits before multiplying, so the offset cannot overflow int; rows lie rowBytes
  // apart, padding included.
  const uint8_t* p = impl_->buffer + int64_t{y} * impl_->rowBytes + int64_t{x} * bpp;
  uint32_t v = 0;
  // Lowest byte first: bytes 11 22 33 44 (hex) give 0x44332211, which the swap below turns into
  // 0x44112233.
  for (int i = 0; i < bpp; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  // Swap the lowest and third-lowest bytes: R, G, B, A reads as 0xAARRGGBB.
  return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

bool Bitmap::SetUserData(const String* key, void* value) {
  if (!key) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return false;
  }
  BITMAP_REQUIRE_IMPL(false);
  std::string text;
  if (!CopyUtf8Text(key, &text, TAG, E_INVALID_ARG)) return false;
  try {
    impl_->userData[text] = value;
  } catch (const std::bad_alloc&) {
    ZENT_NATIVE_ERROR(TAG, E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

void* Bitmap::GetUserData(const String* key) const {
  if (!key) {
    ZENT_NATIVE_ERROR(TAG, E_INVALID_ARG);
    return nullptr;
  }
  BITMAP_REQUIRE_IMPL(nullptr);
  std::string text;
  if (!CopyUtf8Text(key, &text, TAG, E_INVALID_ARG)) return nullptr;
  auto it = impl_->userData.find(text);
  if (it == impl_->userData.end()) {
    ZENT_NATIVE_ERROR(TAG, E_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

bool Bitmap::IsSame(const Bitmap* a, const Bitmap* b) {
  // One object compared with itself is the same only while its record is immutable; two nulls are
  // the same.
  if (a == b) return a == nullptr || (a->impl_ && !a->impl_->isMutable);
  if (!a || !b) return false;
  return a->impl_ != nullptr && a->impl_ == b->impl_;
}

void Bitmap::SetReleaseCallback(void (*callback)(void*)) { g_releaseCallback.store(callback); }

}  // namespace Zent
