// The library's face towards the Java virtual machine: JNI_OnLoad registers
// the five natives of KAVToVEMConverter and starts the shape bridge; each native
// turns its Java arguments into engine types and hands them on.
#include <android/log.h>
#include <jni.h>
#include <sys/stat.h>
#include <base/String.h>
#include <convert/Convert.h>
#include <document/ZentSdk.h>
#include <kav/LockPassword.h>
#include <kav/UnzipKAV.h>
#include <kavconverter/VmlEngine.h>

#include <mutex>
#include <string>

#include "JniArgs.h"

using kavjni::ClearPendingException;
using kavjni::NewUtf8String;
using kavjni::Utf16Arg;
using kavjni::Utf8Arg;

namespace {

// The host class whose natives we register. Its package is ours to choose and
// is named here only; the Java side declares the same one.
constexpr char kConverterClass[] = "zent/convert/KAVToVEMConverter";
constexpr char kOnLoadTag[] = "KAVConverterCPP";

// The password test unpacks into this folder under the caller's scratch folder.
constexpr char kPasswordTestFolder[] = "tempUnzipFolder";

// The conversion itself is the driver's; a fresh Convert for every call.
const char* ConvertKav(const char* kavPath, const char* vemPath, const char* workDir,
                       const char* password, jobject context, jint targetWidth,
                       jint targetHeight) {
  Zent::Convert convert;
  return convert.ConvertKAV(kavPath, vemPath, workDir, password, context, targetWidth,
                            targetHeight);
}

// Engine start-up takes the application directory as an engine String made
// from the Java string's own UTF-16 units.
bool InitEngine(const jchar* appDir, jsize length, jint screenWidth, jint screenHeight,
                jint cacheBudgetMB) {
  static_assert(sizeof(jchar) == sizeof(uint16_t), "jchar is one UTF-16 unit");
  // The engine's String ends at a U+0000: "/data/app\0x" would start the engine
  // in "/data/app", so such a path is refused rather than cut.
  for (jsize i = 0; i < length; ++i) {
    if (appDir[i] == 0) return false;
  }
  Zent::String dir;
  if (!dir.Construct(reinterpret_cast<const uint16_t*>(appDir), static_cast<int>(length))) {
    return false;
  }
  return Zent::ZentSdk::Init(&dir, screenWidth, screenHeight, cacheBudgetMB);
}

jstring JNICALL native_getNoteDoc(JNIEnv* env, jclass, jstring kavPath, jstring vemPath,
                                  jstring workDir, jstring password, jobject context,
                                  jint targetWidth, jint targetHeight) {
  // Conversions run one at a time (the driver serialises them too): the shape
  // bridge's Context belongs to the call that is converting.
  static std::mutex conversionMutex;
  std::lock_guard<std::mutex> lock(conversionMutex);
  // The shape renderings of this conversion use the caller's Context.
  VmlEngine_SetContext(context);
  jstring result = nullptr;
  if (kavPath && vemPath && workDir) {
    Utf8Arg kav(env, kavPath), vem(env, vemPath), work(env, workDir), pw(env, password);
    if (kav.ok() && vem.ok() && work.ok() && pw.ok()) {
      const char* written = ConvertKav(kav.c_str(), vem.c_str(), work.c_str(), pw.c_str(), context,
                                       targetWidth, targetHeight);
      result = NewUtf8String(env, written);
    }
  }
  // The bridge keeps the Context as a global reference for this call only.
  VmlEngine_SetContext(nullptr);
  return result;
}

jboolean JNICALL native_isLockedKavFile(JNIEnv* env, jclass, jstring kavPath) {
  if (!kavPath) return JNI_FALSE;
  Utf8Arg kav(env, kavPath);
  if (!kav.ok()) return JNI_FALSE;
  return UnzipKAV::IsFileLock(kav.c_str()) ? JNI_TRUE : JNI_FALSE;
}

jboolean JNICALL native_isRightKavPassword(JNIEnv* env, jclass, jstring kavPath, jstring password,
                                           jstring scratchDir) {
  if (!kavPath || !scratchDir) return JNI_FALSE;
  Utf8Arg kav(env, kavPath), pw(env, password), scratch(env, scratchDir);
  if (!kav.ok() || !pw.ok() || !scratch.ok()) return JNI_FALSE;
  // An empty scratch folder would put the test folder at the file system's root.
  if (scratch.c_str()[0] == '\0') return JNI_FALSE;
  std::string folder(scratch.c_str());
  folder += '/';
  folder += kPasswordTestFolder;
  folder += '/';
  int rc = UnzipKAV::unzip(kav.c_str(), folder.c_str(), pw.c_str());
  // The unpacker skips entries it cannot create without reading them, so when the
  // test folder could not be made (a file stands in its place) nothing checked the
  // password: that is no proof it opens the archive.
  struct stat st;
  bool folderMade = lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // Whatever the outcome, nothing of the test stays behind.
  UnzipKAV::RemoveCachFolder(folder.c_str());
  return rc == 0 && folderMade ? JNI_TRUE : JNI_FALSE;
}

jboolean JNICALL native_initSdk(JNIEnv* env, jclass, jstring appDir, jint screenWidth,
                                jint screenHeight, jint cacheBudgetMB) {
  if (!appDir) return JNI_FALSE;
  Utf16Arg dir(env, appDir);
  if (!dir.ok()) return JNI_FALSE;
  return InitEngine(dir.units(), dir.length(), screenWidth, screenHeight, cacheBudgetMB)
             ? JNI_TRUE
             : JNI_FALSE;
}

std::u16string CopyUnits(const Utf16Arg& arg) {
  std::u16string out;
  out.reserve(static_cast<size_t>(arg.length()));
  for (jsize i = 0; i < arg.length(); ++i) out.push_back(static_cast<char16_t>(arg.units()[i]));
  return out;
}

// Overwrites a copy of secret text before its memory is given back.
void Wipe(std::u16string& s) {
  volatile char16_t* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

jstring JNICALL native_getPassword(JNIEnv* env, jclass, jstring userPassword, jstring deviceSerial,
                                   jstring /*extra: not used*/) {
  std::u16string user, serial;
  {
    Utf16Arg u(env, userPassword), s(env, deviceSerial);
    if (!u.ok() || !s.ok()) return nullptr;
    // Null and empty both mean "use the default seed".
    user = CopyUnits(u);
    serial = CopyUnits(s);
  }
  std::string derived = LockPassword::Derive(user, serial);
  Wipe(user);
  Wipe(serial);
  jstring result = NewUtf8String(env, derived.c_str());
  for (char& c : derived) c = 0;
  return result;
}

// Registered in this order.
const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_getNoteDoc"),
     const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
                       "String;Landroid/content/Context;II)Ljava/lang/String;"),
     reinterpret_cast<void*>(native_getNoteDoc)},
    {const_cast<char*>("native_isLockedKavFile"), const_cast<char*>("(Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(native_isLockedKavFile)},
    {const_cast<char*>("native_isRightKavPassword"),
     const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
     reinterpret_cast<void*>(native_isRightKavPassword)},
    {const_cast<char*>("native_initSdk"), const_cast<char*>("(Ljava/lang/String;III)Z"),
     reinterpret_cast<void*>(native_initSdk)},
    {const_cast<char*>("native_getPassword"),
     const_cast<char*>(
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"),
     reinterpret_cast<void*>(native_getPassword)},
};

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  __android_log_print(ANDROID_LOG_INFO, kOnLoadTag, "JNI_OnLoad");
  void* envp = nullptr;
  if (vm->GetEnv(&envp, JNI_VERSION_1_4) != JNI_OK || !envp) return -1;
  JNIEnv* env = static_cast<JNIEnv*>(envp);

  // FindClass and RegisterNatives leave an exception pending when the class or
  // a method is missing; it is cleared so that the answer is our -1.
  jclass clazz = env->FindClass(kConverterClass);
  if (ClearPendingException(env) || !clazz) return -1;
  jint rc = env->RegisterNatives(clazz, kMethods, sizeof kMethods / sizeof kMethods[0]);
  bool failed = ClearPendingException(env) || rc < 0;
  env->DeleteLocalRef(clazz);
  if (failed) return -1;

  // Without the shape class the library still loads; only shapes go without
  // pictures.
  VmlEngine_OnLoad(vm);
  return JNI_VERSION_1_4;
}
