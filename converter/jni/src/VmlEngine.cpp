#include <kavconverter/VmlEngine.h>

namespace {

// The host's shape renderer; its package is ours to choose (the Java side
// declares the same one).
constexpr char kShapeClass[] = "zent/convert/HtmlToBitmapForConvert";

JavaVM* g_vm = nullptr;
jclass g_shapeClass = nullptr;  // global reference
jobject g_context = nullptr;    // as handed over; valid during its native call only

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
  g_context = context;
  return true;
}

bool VmlEngine_HasShapeClass() { return g_shapeClass != nullptr; }
