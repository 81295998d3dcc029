// The shape bridge: the library does not draw legacy vector shapes itself but
// asks the host's Java class HtmlToBitmapForConvert to render them. This header
// holds what loading and the conversion entry point need: keeping the virtual
// machine and the class, and the Context of the running conversion.
//
// The state is process-wide and unguarded: one conversion at a time, on a
// thread attached to the virtual machine.
#pragma once

#include <jni.h>

// Keeps the virtual machine and a global reference to HtmlToBitmapForConvert.
// False when there is no environment or the class is missing; the library still
// loads then and later shape renderings get no picture. Any exception raised by
// the lookup is cleared here.
bool VmlEngine_OnLoad(JavaVM* vm);

// Keeps the caller's Context for the renderings of the running conversion
// (valid only during that native call; null forgets it). Always true.
bool VmlEngine_SetContext(jobject context);

// The JNI environment of the current thread (JNI 1.2) from the kept virtual
// machine; null when none was kept or the thread is not attached.
JNIEnv* VmlEngine_GetEnv();

// True when VmlEngine_OnLoad found the class.
bool VmlEngine_HasShapeClass();
