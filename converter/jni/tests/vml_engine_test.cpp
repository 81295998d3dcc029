// The shape bridge in a JVM started by the test itself (one per test process),
// with or without HtmlToBitmapForConvert on the class path.
#include <gtest/gtest.h>
#include <jni.h>
#include <kavconverter/VmlEngine.h>
#include <zent_test/jvm_fixture.h>

#include <base/Bitmap.h>
#include <base/BitmapFactory.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// The sanitizer settings a JVM needs come from zent_test's jvm_sanitizer_options.cpp.

namespace {

using zent_test::JvmOutput;
using Vm = zent_test::TestJvm;

// A JVM with -Xcheck:jni; mode selects how the shape stand-in behaves.
Vm StartVm(const std::string& classPath, const std::string& mode = "draw") {
  return zent_test::StartTestJvm(
      {"-Djava.class.path=" + classPath, "-Dzent.testshape.mode=" + mode});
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

// The shape stand-in's static fields, read back after a rendering.
struct ShapeCall {
  JNIEnv* env;
  jclass cls;
  explicit ShapeCall(JNIEnv* e) : env(e), cls(e->FindClass("zent/convert/HtmlToBitmapForConvert")) {}
  ~ShapeCall() {
    if (cls) env->DeleteLocalRef(cls);
  }
  int Int(const char* name) {
    return env->GetStaticIntField(cls, env->GetStaticFieldID(cls, name, "I"));
  }
  float Float(const char* name) {
    return env->GetStaticFloatField(cls, env->GetStaticFieldID(cls, name, "F"));
  }
  std::string Str(const char* name) {
    auto s = static_cast<jstring>(
        env->GetStaticObjectField(cls, env->GetStaticFieldID(cls, name, "Ljava/lang/String;")));
    if (!s) return "<null>";
    const char* c = env->GetStringUTFChars(s, nullptr);
    std::string out(c);
    env->ReleaseStringUTFChars(s, c);
    env->DeleteLocalRef(s);
    return out;
  }
  jobject Context() {
    return env->GetStaticObjectField(
        cls, env->GetStaticFieldID(cls, "lastContext", "Landroid/content/Context;"));
  }
};

jobject NewContext(JNIEnv* env) {
  jclass cls = env->FindClass("android/content/Context");
  jobject context = cls ? env->AllocObject(cls) : nullptr;
  if (cls) env->DeleteLocalRef(cls);
  return context;
}

constexpr char kBoxPage[] = "preload/shape/panel_shape_icon_02_01_normal.html";

Zent::Bitmap* RenderBox() {
  return getBitmapFromVmlEngine(kBoxPage, 2.0f, "#FFFF0000", "#FF00FF00", 10.0f, 20.0f, 110.0f,
                                70.0f, 3);
}

// The bytes of the engine picture at (x, y): R, G, B, A.
std::string PixelAt(const Zent::Bitmap* b, int x, int y) {
  const uint8_t* p = b->GetBuffer() + static_cast<size_t>(y) * b->GetRowBytes() + x * 4;
  return std::string(reinterpret_cast<const char*>(p), 4);
}

TEST(VmlEngineTest, RendersThroughTheJavaShapeClassWithTheKeptContext) {
  Vm vm = StartVm(ZENT_STUBS_JAR ":" ZENT_SHAPE_JAR);
  ASSERT_NE(vm.env, nullptr);
  ASSERT_TRUE(VmlEngine_OnLoad(vm.vm));
  jobject local = NewContext(vm.env);
  ASSERT_NE(local, nullptr);
  ASSERT_TRUE(VmlEngine_SetContext(local));
  jobject kept = VmlEngine_GetContext();
  ASSERT_NE(kept, nullptr);
  // Kept as a global reference: it survives the local one.
  EXPECT_EQ(vm.env->GetObjectRefType(kept), JNIGlobalRefType);
  jobject probe = vm.env->NewGlobalRef(local);
  vm.env->DeleteLocalRef(local);

  Zent::Bitmap* b = RenderBox();
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(vm.env->ExceptionCheck());
  EXPECT_EQ(b->GetWidth(), 100);
  EXPECT_EQ(b->GetHeight(), 50);
  EXPECT_EQ(b->GetRowBytes(), 400);
  EXPECT_EQ(b->GetFormat(), Zent::Bitmap::FORMAT_32BPP);
  EXPECT_FALSE(b->IsMutable());
  // Fill in the middle, stroke on the box's edge, nothing in the margin.
  EXPECT_EQ(PixelAt(b, 50, 25), std::string("\x00\xff\x00\xff", 4));
  int edge = static_cast<int>(100 * 0.205 / 1.41) + 1;
  EXPECT_EQ(PixelAt(b, edge, 25), std::string("\xff\x00\x00\xff", 4));
  EXPECT_EQ(PixelAt(b, 1, 1), std::string("\x00\x00\x00\x00", 4));
  Zent::BitmapFactory::DestroyBitmap(b);

  ShapeCall call(vm.env);
  EXPECT_EQ(call.Int("calls"), 1);
  EXPECT_EQ(call.Str("lastPage"), kBoxPage);
  EXPECT_EQ(call.Str("lastStrokeColor"), "#FFFF0000");
  EXPECT_EQ(call.Str("lastFillColor"), "#FF00FF00");
  EXPECT_EQ(call.Float("lastStrokeWidth"), 2.0f);
  EXPECT_EQ(call.Float("lastLeft"), 10.0f);
  EXPECT_EQ(call.Float("lastTop"), 20.0f);
  EXPECT_EQ(call.Float("lastRight"), 110.0f);
  EXPECT_EQ(call.Float("lastBottom"), 70.0f);
  EXPECT_EQ(call.Int("lastFlipState"), 3);
  jobject seen = call.Context();
  EXPECT_TRUE(vm.env->IsSameObject(seen, probe));
  vm.env->DeleteLocalRef(seen);

  // Releasing the context: the next rendering hands Java null.
  EXPECT_TRUE(VmlEngine_SetContext(nullptr));
  EXPECT_EQ(VmlEngine_GetContext(), nullptr);
  b = RenderBox();
  ASSERT_NE(b, nullptr);
  Zent::BitmapFactory::DestroyBitmap(b);
  seen = call.Context();
  EXPECT_EQ(seen, nullptr);
  vm.env->DeleteGlobalRef(probe);
  EXPECT_FALSE(vm.env->ExceptionCheck());
  EXPECT_EQ(JvmOutput().find("WARNING"), std::string::npos) << JvmOutput();
}

TEST(VmlEngineTest, ManyRenderingsLeaveNoLocalReferenceBehind) {
  Vm vm = StartVm(ZENT_STUBS_JAR ":" ZENT_SHAPE_JAR);
  ASSERT_NE(vm.env, nullptr);
  ASSERT_TRUE(VmlEngine_OnLoad(vm.vm));
  // Inside a frame of 16 references: leaked ones would run past it and
  // -Xcheck:jni would say so.
  ASSERT_EQ(vm.env->PushLocalFrame(16), 0);
  for (int i = 0; i < 40; ++i) {
    Zent::Bitmap* b = RenderBox();
    ASSERT_NE(b, nullptr);
    Zent::BitmapFactory::DestroyBitmap(b);
  }
  vm.env->PopLocalFrame(nullptr);
  EXPECT_EQ(JvmOutput().find("WARNING"), std::string::npos) << JvmOutput();
}

// A renderer that answers nothing usable gives no picture and leaves no
// exception pending, whatever went wrong on the Java side.
void ExpectNoPicture(const char* mode) {
  Vm vm = StartVm(ZENT_STUBS_JAR ":" ZENT_SHAPE_JAR, mode);
  ASSERT_NE(vm.env, nullptr);
  ASSERT_TRUE(VmlEngine_OnLoad(vm.vm));
  jobject context = NewContext(vm.env);
  VmlEngine_SetContext(context);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(RenderBox(), nullptr) << mode;
    EXPECT_FALSE(vm.env->ExceptionCheck()) << mode;
  }
  ShapeCall call(vm.env);
  EXPECT_EQ(call.Int("calls"), 3);
  VmlEngine_SetContext(nullptr);
  vm.env->DeleteLocalRef(context);
  EXPECT_EQ(JvmOutput().find("WARNING"), std::string::npos) << JvmOutput();
}

TEST(VmlEngineTest, NullBitmapGivesNoPicture) { ExpectNoPicture("null"); }
TEST(VmlEngineTest, ThrowingRendererGivesNoPicture) { ExpectNoPicture("throw"); }
TEST(VmlEngineTest, Rgb565BitmapGivesNoPicture) { ExpectNoPicture("rgb565"); }
TEST(VmlEngineTest, RecycledBitmapGivesNoPicture) { ExpectNoPicture("recycled"); }

TEST(VmlEngineTest, NoPictureWithoutTheShapeClassOrMachine) {
  EXPECT_EQ(RenderBox(), nullptr);  // nothing loaded yet
  Vm vm = StartVm(ZENT_STUBS_JAR);
  ASSERT_NE(vm.env, nullptr);
  EXPECT_FALSE(VmlEngine_OnLoad(vm.vm));
  EXPECT_EQ(RenderBox(), nullptr);
  EXPECT_FALSE(vm.env->ExceptionCheck());
}

TEST(VmlEngineTest, NullTextsGiveNoPicture) {
  Vm vm = StartVm(ZENT_STUBS_JAR ":" ZENT_SHAPE_JAR);
  ASSERT_NE(vm.env, nullptr);
  ASSERT_TRUE(VmlEngine_OnLoad(vm.vm));
  EXPECT_EQ(getBitmapFromVmlEngine(nullptr, 1, "#FF000000", "#FF000000", 0, 0, 9, 9, 0), nullptr);
  EXPECT_EQ(getBitmapFromVmlEngine(kBoxPage, 1, nullptr, "#FF000000", 0, 0, 9, 9, 0), nullptr);
  EXPECT_EQ(getBitmapFromVmlEngine(kBoxPage, 1, "#FF000000", nullptr, 0, 0, 9, 9, 0), nullptr);
  ShapeCall call(vm.env);
  EXPECT_EQ(call.Int("calls"), 0);
}

}  // namespace
