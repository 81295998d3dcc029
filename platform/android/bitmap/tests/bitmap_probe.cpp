// Natives of zent.convert.test.BitmapProbe: drive the bitmap stand-in from a
// real JVM so that the Java test can check what it reports and writes.
#include <android/bitmap.h>
#include <jni.h>

#include <cstring>
#include <vector>

extern "C" {

// Returns result, width, height, stride, format and flags in that order. The record starts zeroed
// and getInfo fills it only on success, so a null bitmap gives -1 followed by five zeros.
JNIEXPORT jintArray JNICALL Java_zent_convert_test_BitmapProbe_info(JNIEnv* env, jclass,
                                                                    jobject bitmap) {
  AndroidBitmapInfo info{};
  int rc = AndroidBitmap_getInfo(env, bitmap, &info);
  jint out[6] = {rc,
                 static_cast<jint>(info.width),
                 static_cast<jint>(info.height),
                 static_cast<jint>(info.stride),
                 info.format,
                 static_cast<jint>(info.flags)};
  jintArray array = env->NewIntArray(6);
  if (!array) return nullptr;
  env->SetIntArrayRegion(array, 0, 6, out);
  return array;
}

JNIEXPORT jint JNICALL Java_zent_convert_test_BitmapProbe_infoWithoutRecord(JNIEnv* env, jclass,
                                                                            jobject bitmap) {
  return AndroidBitmap_getInfo(env, bitmap, nullptr);
}

// Locks `nesting` times (every lock must give the same address), fills the
// pixels with a pattern, then unlocks as many times. Returns the first
// non-zero result, or 0.
JNIEXPORT jint JNICALL Java_zent_convert_test_BitmapProbe_lockPaint(JNIEnv* env, jclass,
                                                                    jobject bitmap, jint nesting) {
  AndroidBitmapInfo info{};
  int rc = AndroidBitmap_getInfo(env, bitmap, &info);
  if (rc) return rc;
  // Set by the first pass of the loop, so painting a bitmap that has pixels needs a nesting of at
  // least 1.
  void* first = nullptr;
  for (jint i = 0; i < nesting; ++i) {
    void* addr = nullptr;
    rc = AndroidBitmap_lockPixels(env, bitmap, &addr);
    if (rc) return rc;
    if (i == 0) first = addr;
    // 100 is none of the ANDROID_BITMAP_RESULT values, which run from 0 down to -3, so the caller
    // can tell a wrong address from a failed lock.
    if (addr != first || !addr) return 100;
  }
  auto* p = static_cast<unsigned char*>(first);
  // The bytes run 1, 8, 15 and so on, wrapping at 256: k = 36 gives 253 and k = 37 gives 4.
  for (size_t k = 0; k < static_cast<size_t>(info.stride) * info.height; ++k)
    p[k] = static_cast<unsigned char>(k * 7 + 1);
  // Only the last of these unlocks copies the pattern into the Java array.
  for (jint i = 0; i < nesting; ++i) {
    rc = AndroidBitmap_unlockPixels(env, bitmap);
    if (rc) return rc;
  }
  return 0;
}

// The locked pixels as the native side sees them.
JNIEXPORT jbyteArray JNICALL Java_zent_convert_test_BitmapProbe_lockRead(JNIEnv* env, jclass,
                                                                         jobject bitmap) {
  AndroidBitmapInfo info{};
  if (AndroidBitmap_getInfo(env, bitmap, &info)) return nullptr;
  void* addr = nullptr;
  if (AndroidBitmap_lockPixels(env, bitmap, &addr)) return nullptr;
  jsize n = static_cast<jsize>(info.stride * info.height);
  // Copied out because the address holds only until the unlock.
  std::vector<jbyte> copy(static_cast<size_t>(n));
  // An empty vector may have a null data(), which memcpy must not be given.
  if (n) std::memcpy(copy.data(), addr, copy.size());
  AndroidBitmap_unlockPixels(env, bitmap);
  jbyteArray out = env->NewByteArray(n);
  if (!out) return nullptr;
  env->SetByteArrayRegion(out, 0, n, copy.data());
  return out;
}

// Leaves the lock held on return, so the Java caller has to pair it with unlock. Without
// withAddress it takes the null addrPtr path.
JNIEXPORT jint JNICALL Java_zent_convert_test_BitmapProbe_lock(JNIEnv* env, jclass, jobject bitmap,
                                                               jboolean withAddress) {
  void* addr = nullptr;
  return AndroidBitmap_lockPixels(env, bitmap, withAddress ? &addr : nullptr);
}

JNIEXPORT jint JNICALL Java_zent_convert_test_BitmapProbe_unlock(JNIEnv* env, jclass,
                                                                 jobject bitmap) {
  return AndroidBitmap_unlockPixels(env, bitmap);
}

// Returns the number of the first call that does not refuse a null env, or 0. Fields rejects the
// null before it touches the bitmap, so no lock is taken.
JNIEXPORT jint JNICALL Java_zent_convert_test_BitmapProbe_nullEnv(JNIEnv*, jclass, jobject bitmap) {
  AndroidBitmapInfo info{};
  void* addr = nullptr;
  if (AndroidBitmap_getInfo(nullptr, bitmap, &info) != ANDROID_BITMAP_RESULT_BAD_PARAMETER)
    return 1;
  if (AndroidBitmap_lockPixels(nullptr, bitmap, &addr) != ANDROID_BITMAP_RESULT_BAD_PARAMETER)
    return 2;
  if (AndroidBitmap_unlockPixels(nullptr, bitmap) != ANDROID_BITMAP_RESULT_BAD_PARAMETER) return 3;
  return 0;
}

}  // extern "C"
