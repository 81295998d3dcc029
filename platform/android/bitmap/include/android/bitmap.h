// Host stand-in for the Android bitmap interface: the calls the converter uses
// to take the pixels of an android.graphics.Bitmap, here our own Java class
// (java/stubs), which keeps its pixels in a byte array.
#pragma once

#include <jni.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ANDROID_BITMAP_RESULT_SUCCESS = 0,
  ANDROID_BITMAP_RESULT_BAD_PARAMETER = -1,
  ANDROID_BITMAP_RESULT_JNI_EXCEPTION = -2,
  ANDROID_BITMAP_RESULT_ALLOCATION_FAILED = -3,
};

// Pixel formats, as the Bitmap's Config reports them.
enum AndroidBitmapFormat {
  ANDROID_BITMAP_FORMAT_NONE = 0,
  ANDROID_BITMAP_FORMAT_RGBA_8888 = 1,  // R, G, B, A bytes in memory
  ANDROID_BITMAP_FORMAT_RGB_565 = 4,
  ANDROID_BITMAP_FORMAT_RGBA_4444 = 7,
  ANDROID_BITMAP_FORMAT_A_8 = 8,
};

typedef struct {
  uint32_t width;
  uint32_t height;
  uint32_t stride;  // bytes per row
  int32_t format;   // an AndroidBitmapFormat
  uint32_t flags;   // always 0 here
} AndroidBitmapInfo;

// Fills info (when not null) from the bitmap. BAD_PARAMETER for a null env or
// bitmap, an object that is not an android.graphics.Bitmap, or a recycled one.
int AndroidBitmap_getInfo(JNIEnv* env, jobject jbitmap, AndroidBitmapInfo* info);

// Pins the pixels and gives their address (when addrPtr is not null) until the
// matching unlock; locks nest. Writes through the address reach the Java
// bitmap when the last lock is released. Pending JNI exceptions are cleared
// and reported as JNI_EXCEPTION or ALLOCATION_FAILED.
int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr);

// Releases one lock; BAD_PARAMETER when the bitmap is not locked.
int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap);

#ifdef __cplusplus
}
#endif
