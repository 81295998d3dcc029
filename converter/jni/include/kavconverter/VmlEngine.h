// The shape bridge: the library does not draw legacy vector shapes itself but
// asks the host's Java class HtmlToBitmapForConvert to render them, through its
// static method
//   Bitmap getShapeBitmap(Context, String page, float strokeWidth,
//                         String strokeColor, String fillColor,
//                         float left, float top, float right, float bottom,
//                         int flipState)
// and takes the pixels of the Android bitmap it answers.
//
// The state is process-wide and unguarded: one conversion at a time, on a
// thread attached to the virtual machine.
#pragma once

#include <jni.h>

namespace Zent {
class Bitmap;
}

// Keeps the virtual machine and a global reference to HtmlToBitmapForConvert.
// False when there is no environment or the class is missing; the library still
// loads then and later shape renderings get no picture. Any exception raised by
// the lookup is cleared here.
bool VmlEngine_OnLoad(JavaVM* vm);

// Keeps the caller's Context for the renderings of the running conversion as a
// global reference, releasing the one kept before; null only releases it. The
// conversion entry point releases it when its call ends, so no Context outlives
// the call that handed it over. Nothing is kept without a virtual machine.
// Always true.
bool VmlEngine_SetContext(jobject context);

// The JNI environment of the current thread (JNI 1.2) from the kept virtual
// machine; null when none was kept or the thread is not attached.
JNIEnv* VmlEngine_GetEnv();

// True when VmlEngine_OnLoad found the class.
bool VmlEngine_HasShapeClass();

// The Context kept for the running conversion (a global reference), or null.
jobject VmlEngine_GetContext();

// Renders a shape page through getShapeBitmap with the kept Context: the page
// path and the colours are 8-bit texts, the stroke width and the rectangle
// pixels of the note's page, the flip state 2 x flipX + flipY. A new immutable
// FORMAT_32BPP bitmap owning a copy of the rendered pixels (rows of the
// bitmap's stride), owned by the caller; null when there is no environment or
// shape class, any argument text is null, the method is missing, a Java call
// throws (the exception is cleared), no bitmap comes back, or the bitmap is not
// RGBA_8888 (format 1) with a stride of at least width x 4. Every local
// reference made here is deleted before it returns.
Zent::Bitmap* getBitmapFromVmlEngine(const char* page, float strokeWidth, const char* strokeColor,
                                     const char* fillColor, float left, float top, float right,
                                     float bottom, int flipState);
