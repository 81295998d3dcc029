// The shape bridge in a JVM started by the test itself (one per test process),
// with or without HtmlToBitmapForConvert on the class path.
#include <gtest/gtest.h>
#include <jni.h>
#include <kavconverter/VmlEngine.h>

#include <string>

// Under the sanitizers: the JVM handles its own SIGSEGV (null checks,
// safepoints) and keeps memory to the end that is not ours to free.
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjvm.so\nleak:libjava.so\nleak:libzip.so\nleak:libz.so\n";
}

namespace {

struct Vm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
};

Vm StartVm(const std::string& classPath) {
  std::string cp = "-Djava.class.path=" + classPath;
  // No performance-data file under /tmp: tests write only in their own folders.
  JavaVMOption options[3] = {{const_cast<char*>(cp.c_str()), nullptr},
                             {const_cast<char*>("-Xcheck:jni"), nullptr},
                             {const_cast<char*>("-XX:-UsePerfData"), nullptr}};
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = 3;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  Vm out;
  void* env = nullptr;
  if (JNI_CreateJavaVM(&out.vm, &env, &args) != JNI_OK) return {};
  out.env = static_cast<JNIEnv*>(env);
  return out;
}

TEST(VmlEngineTest, NoEnvironmentBeforeLoading) { EXPECT_EQ(VmlEngine_GetEnv(), nullptr); }

TEST(VmlEngineTest, KeepsTheShapeClassWhenPresent) {
  Vm vm = StartVm(ZENT_STUBS_JAR ":" ZENT_SHAPE_JAR);
  ASSERT_NE(vm.env, nullptr);
  EXPECT_TRUE(VmlEngine_OnLoad(vm.vm));
  EXPECT_TRUE(VmlEngine_HasShapeClass());
  EXPECT_EQ(VmlEngine_GetEnv(), vm.env);
  EXPECT_FALSE(vm.env->ExceptionCheck());
  // Loading again replaces the reference instead of leaking it.
  EXPECT_TRUE(VmlEngine_OnLoad(vm.vm));
  EXPECT_TRUE(VmlEngine_HasShapeClass());
}

TEST(VmlEngineTest, MissingShapeClassLeavesNoPendingException) {
  Vm vm = StartVm(ZENT_STUBS_JAR);
  ASSERT_NE(vm.env, nullptr);
  EXPECT_FALSE(VmlEngine_OnLoad(vm.vm));
  EXPECT_FALSE(VmlEngine_HasShapeClass());
  EXPECT_FALSE(vm.env->ExceptionCheck());
  EXPECT_EQ(VmlEngine_GetEnv(), vm.env);  // the machine is still kept
}

TEST(VmlEngineTest, ContextIsAlwaysAccepted) {
  EXPECT_TRUE(VmlEngine_SetContext(nullptr));
  Vm vm = StartVm(ZENT_STUBS_JAR);
  ASSERT_NE(vm.env, nullptr);
  jclass cls = vm.env->FindClass("android/content/Context");
  ASSERT_NE(cls, nullptr);
  jobject context = vm.env->AllocObject(cls);
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(VmlEngine_SetContext(context));
  EXPECT_TRUE(VmlEngine_SetContext(nullptr));
  vm.env->DeleteLocalRef(context);
  vm.env->DeleteLocalRef(cls);
}

}  // namespace
