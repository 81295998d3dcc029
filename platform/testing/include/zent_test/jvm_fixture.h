// A JVM started by a test itself (one per test process: a process can create only
// one), with -Xcheck:jni and its output captured for the checks. Header-only, for
// test targets built with the JNI headers and linked with the JVM.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace zent_test {

struct TestJvm {
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
};

// What the JVM has printed so far (its -Xcheck:jni warnings among it).
inline std::string& JvmOutput() {
  static std::string output;
  return output;
}

inline jint JNICALL CaptureJvmOutput(FILE* stream, const char* format, va_list args) {
  char line[2048];
  va_list copy;
  va_copy(copy, args);
  vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  JvmOutput() += line;
  return vfprintf(stream, format, args);
}

// Starts the JVM with the given options ("-Djava.class.path=...", other -D
// settings) and -Xcheck:jni; a null vm when it does not start.
inline TestJvm StartTestJvm(const std::vector<std::string>& settings) {
  std::vector<JavaVMOption> options;
  for (const std::string& s : settings) options.push_back({const_cast<char*>(s.c_str()), nullptr});
  options.push_back({const_cast<char*>("-Xcheck:jni"), nullptr});
  // No performance-data file under /tmp: tests write only in their own folders.
  options.push_back({const_cast<char*>("-XX:-UsePerfData"), nullptr});
  options.push_back(
      {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&CaptureJvmOutput)});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  TestJvm out;
  void* env = nullptr;
  if (JNI_CreateJavaVM(&out.vm, &env, &args) != JNI_OK) return {};
  out.env = static_cast<JNIEnv*>(env);
  return out;
}

}  // namespace zent_test
