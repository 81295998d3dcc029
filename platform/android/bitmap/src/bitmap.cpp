/*
 * Gives native code the size, format and pixel address of a Java bitmap by reading its fields
 * through JNI. Each entry point first calls Fields, which checks the arguments and looks the field
 * IDs up anew, and stops on its error. The first lock makes a PixelLock on the heap and stores its
 * address in the bitmap's mNativeLock; nested locks and unlocks find it there and only change its
 * count, until the last unlock writes the pixels back and frees it.
 */
#include <android/bitmap.h>

#include <cstdint>
#include <new>

// Mirrors java/stubs/android/graphics/Bitmap.java: the fields read here and
// the lock record kept in mNativeLock.
namespace {

constexpr char kBitmapClass[] = "android/graphics/Bitmap";

// format is a field of the Config class, the others of Bitmap, so each ID must be used with an
// object of its own class.
struct BitmapFields {
  jfieldID width, height, config, pixels, lock, format;
};

// Lives from the first lock to the last unlock, with count at 1 or more in between.
struct PixelLock {
  jbyteArray array;  // global reference
  jbyte* elements;
  int count;
};

// True when an exception was pending. Few JNI calls are allowed while one is, so this runs right
// after a call that can throw.
bool Clear(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Looks the fields up for this bitmap; 0 or an error result. Each lookup that
// can throw is checked before the next JNI call.
int Fields(JNIEnv* env, jobject bitmap, BitmapFields* f) {
  if (!env || !bitmap) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jclass cls = env->FindClass(kBitmapClass);
  if (Clear(env) || !cls) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  if (!env->IsInstanceOf(bitmap, cls)) {
    env->DeleteLocalRef(cls);
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  auto field = [env](jclass c, const char* name, const char* sig, jfieldID* out) {
    *out = env->GetFieldID(c, name, sig);
    return !Clear(env) && *out;
  };
  // The && chain stops at the first missing field, whose exception the lambda has already cleared.
  bool ok = field(cls, "mWidth", "I", &f->width) && field(cls, "mHeight", "I", &f->height) &&
            field(cls, "mConfig", "Landroid/graphics/Bitmap$Config;", &f->config) &&
            field(cls, "mPixels", "[B", &f->pixels) && field(cls, "mNativeLock", "J", &f->lock);
  env->DeleteLocalRef(cls);
  if (!ok) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  jclass configCls = env->FindClass("android/graphics/Bitmap$Config");
  if (Clear(env) || !configCls) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  ok = field(configCls, "androidFormat", "I", &f->format);
  env->DeleteLocalRef(configCls);
  return ok ? ANDROID_BITMAP_RESULT_SUCCESS : ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
}

// A format of unknown size gives 0, which makes the stride 0 too.
int BytesPerPixel(int format) {
  switch (format) {
    case ANDROID_BITMAP_FORMAT_RGBA_8888:
      return 4;
    case ANDROID_BITMAP_FORMAT_RGB_565:
    case ANDROID_BITMAP_FORMAT_RGBA_4444:
      return 2;
    case ANDROID_BITMAP_FORMAT_A_8:
      return 1;
    default:
      return 0;
  }
}

// Null when the field is 0, meaning no lock is held. The cast through intptr_t fits the 64-bit
// Java long to the pointer's width.
PixelLock* LockOf(JNIEnv* env, jobject bitmap, const BitmapFields& f) {
  return reinterpret_cast<PixelLock*>(static_cast<intptr_t>(env->GetLongField(bitmap, f.lock)));
}

}  // namespace

extern "C" int AndroidBitmap_getInfo(JNIEnv* env, jobject jbitmap, AndroidBitmapInfo* info) {
  BitmapFields f;
  int rc = Fields(env, jbitmap, &f);
  if (rc != ANDROID_BITMAP_RESULT_SUCCESS) return rc;
  jobject pixels = env->GetObjectField(jbitmap, f.pixels);
  if (!pixels) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;  // recycled
  env->DeleteLocalRef(pixels);
  jobject config = env->GetObjectField(jbitmap, f.config);
  int format = config ? env->GetIntField(config, f.format) : ANDROID_BITMAP_FORMAT_NONE;
  if (config) env->DeleteLocalRef(config);
  jint width = env->GetIntField(jbitmap, f.width);
  jint height = env->GetIntField(jbitmap, f.height);
  // Checked before the casts, which would turn -1 into 4294967295.
  if (width < 0 || height < 0) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  if (info) {
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
    // Rows have no padding: 3 pixels take 12 bytes in RGBA_8888 and 6 in RGB_565.
    info->stride = static_cast<uint32_t>(width) * static_cast<uint32_t>(BytesPerPixel(format));
    info->format = format;
    info->flags = 0;
  }
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr) {
  BitmapFields f;
  int rc = Fields(env, jbitmap, &f);
  if (rc != ANDROID_BITMAP_RESULT_SUCCESS) return rc;
  if (PixelLock* held = LockOf(env, jbitmap, f)) {
    ++held->count;
    if (addrPtr) *addrPtr = held->elements;
    return ANDROID_BITMAP_RESULT_SUCCESS;
  }
  jbyteArray pixels = static_cast<jbyteArray>(env->GetObjectField(jbitmap, f.pixels));
  if (!pixels) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  // nothrow gives null on failure, so no C++ exception leaves this C function.
  PixelLock* lock = new (std::nothrow) PixelLock{nullptr, nullptr, 1};
  // A local reference ends when the native method returns to Java, but the lock may be released in
  // a later call.
  if (lock) lock->array = static_cast<jbyteArray>(env->NewGlobalRef(pixels));
  env->DeleteLocalRef(pixels);
  if (Clear(env) || !lock || !lock->array) {
    delete lock;
    return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  }
  lock->elements = env->GetByteArrayElements(lock->array, nullptr);
  if (Clear(env) || !lock->elements) {
    env->DeleteGlobalRef(lock->array);
    delete lock;
    return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  }
  // Stored last, so a failure above leaves the bitmap unlocked.
  env->SetLongField(jbitmap, f.lock, static_cast<jlong>(reinterpret_cast<intptr_t>(lock)));
  if (addrPtr) *addrPtr = lock->elements;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap) {
  BitmapFields f;
  int rc = Fields(env, jbitmap, &f);
  if (rc != ANDROID_BITMAP_RESULT_SUCCESS) return rc;
  PixelLock* lock = LockOf(env, jbitmap, f);
  if (!lock) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  if (--lock->count > 0) return ANDROID_BITMAP_RESULT_SUCCESS;
  // Mode 0 copies the pixels back into the Java array and frees the copy.
  env->ReleaseByteArrayElements(lock->array, lock->elements, 0);
  env->DeleteGlobalRef(lock->array);
  delete lock;
  // Without this the next LockOf would return the freed record.
  env->SetLongField(jbitmap, f.lock, 0);
  return ANDROID_BITMAP_RESULT_SUCCESS;
}
