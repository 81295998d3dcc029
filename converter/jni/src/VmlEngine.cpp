#include <android/bitmap.h>
#include <android/log.h>
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <kavconverter/VmlEngine.h>

#include <climits>
#include <cstdint>

namespace {

// The host's shape renderer; its package is ours to choose (the Java side
// declares the same one).
constexpr char kShapeClass[] = "zent/convert/HtmlToBitmapForConvert";

JavaVM* g_vm = nullptr;
jclass g_shapeClass = nullptr;  // global reference
jobject g_context = nullptr;    // global reference, released when its native call ends

constexpr char kShapeMethod[] = "getShapeBitmap";
constexpr char kShapeSignature[] =
    "(Landroid/content/Context;Ljava/lang/String;FLjava/lang/String;Ljava/lang/String;FFFFI)"
    "Landroid/graphics/Bitmap;";

// A Java exception left pending would poison every later JNI call of the
// conversion; the bridge treats one as "no picture".
bool Threw(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Deletes the local references of one rendering on every road.
struct LocalRefs {
  JNIEnv* env;
  jobject refs[4] = {};
  ~LocalRefs() {
    for (jobject r : refs) {
      if (r) env->DeleteLocalRef(r);
    }
  }
};

// The engine copy of a locked RGBA_8888 bitmap; null for anything else.
Zent::Bitmap* CopyPixels(JNIEnv* env, jobject bitmap) {
  AndroidBitmapInfo info{};
  if (AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) return nullptr;
  // Only four bytes per pixel are what the engine's picture is; rows shorter
  // than that would be read past their end.
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) return nullptr;
  if (info.width < 1 || info.height < 1 || info.width > INT_MAX / 4) return nullptr;
  if (info.stride < info.width * 4 || info.stride > INT_MAX) return nullptr;
  if (uint64_t{info.stride} * info.height > INT_MAX) return nullptr;
  void* pixels = nullptr;
  if (AndroidBitmap_lockPixels(env, bitmap, &pixels) != ANDROID_BITMAP_RESULT_SUCCESS) {
    return nullptr;
  }
  Zent::Bitmap* copy = nullptr;
  if (pixels) {
    copy = Zent::BitmapFactory::CreateBitmap(
        static_cast<uint8_t*>(pixels), static_cast<int>(info.width), static_cast<int>(info.height),
        static_cast<int>(info.stride), static_cast<Zent::Bitmap::Format>(info.format), false);
  }
  AndroidBitmap_unlockPixels(env, bitmap);
  return copy;
}

}  // namespace

JNIEnv* VmlEngine_GetEnv() {
  if (!g_vm) return nullptr;
  void* env = nullptr;
  if (g_vm->GetEnv(&env, JNI_VERSION_1_2) != JNI_OK) return nullptr;
  return static_cast<JNIEnv*>(env);
}

bool VmlEngine_OnLoad(JavaVM* vm) {
  g_vm = vm;
  JNIEnv* env = VmlEngine_GetEnv();
  if (!env) return false;
  if (g_shapeClass) {
    env->DeleteGlobalRef(g_shapeClass);
    g_shapeClass = nullptr;
  }
  jclass local = env->FindClass(kShapeClass);
  // A missing class leaves NoClassDefFoundError pending; left there, the JDK
  // would refuse the whole library.
  if (env->ExceptionCheck()) env->ExceptionClear();
  if (!local) return false;
  g_shapeClass = static_cast<jclass>(env->NewGlobalRef(local));
  if (env->ExceptionCheck()) env->ExceptionClear();
  env->DeleteLocalRef(local);
  return g_shapeClass != nullptr;
}

bool VmlEngine_SetContext(jobject context) {
  JNIEnv* env = VmlEngine_GetEnv();
  if (!env) {
    g_context = nullptr;
    return true;
  }
  if (g_context) env->DeleteGlobalRef(g_context);
  g_context = nullptr;
  if (context) {
    g_context = env->NewGlobalRef(context);
    if (Threw(env)) g_context = nullptr;
  }
  return true;
}

jobject VmlEngine_GetContext() { return g_context; }

Zent::Bitmap* getBitmapFromVmlEngine(const char* page, float strokeWidth, const char* strokeColor,
                                     const char* fillColor, float left, float top, float right,
                                     float bottom, int flipState) {
  JNIEnv* env = VmlEngine_GetEnv();
  if (!env || !g_shapeClass) return nullptr;
  if (!page || !strokeColor || !fillColor) return nullptr;
  __android_log_print(ANDROID_LOG_INFO, nullptr, "getBitmapFromVmlEngine stroke color : %s",
                      strokeColor);
  __android_log_print(ANDROID_LOG_INFO, nullptr, "getBitmapFromVmlEngine fill color : %s",
                      fillColor);
  jmethodID method = env->GetStaticMethodID(g_shapeClass, kShapeMethod, kShapeSignature);
  if (Threw(env) || !method) return nullptr;

  LocalRefs refs{env};
  const char* texts[3] = {page, strokeColor, fillColor};
  for (int i = 0; i < 3; ++i) {
    refs.refs[i] = env->NewStringUTF(texts[i]);
    if (Threw(env) || !refs.refs[i]) return nullptr;
  }
  __android_log_print(ANDROID_LOG_INFO, nullptr, "getBitmapFromVmlEngine HtmlToBitmapForConvert : %p %p %p ",
                      static_cast<void*>(g_shapeClass), static_cast<void*>(method),
                      static_cast<void*>(g_context));

  jvalue args[10];
  args[0].l = g_context;
  args[1].l = refs.refs[0];
  args[2].f = strokeWidth;
  args[3].l = refs.refs[1];
  args[4].l = refs.refs[2];
  args[5].f = left;
  args[6].f = top;
  args[7].f = right;
  args[8].f = bottom;
  args[9].i = flipState;
  refs.refs[3] = env->CallStaticObjectMethodA(g_shapeClass, method, args);
  if (Threw(env) || !refs.refs[3]) return nullptr;
  return CopyPixels(env, refs.refs[3]);
}

bool VmlEngine_HasShapeClass() { return g_shapeClass != nullptr; }
