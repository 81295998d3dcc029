// Java string arguments held for the duration of one native call. Every text
// taken from the virtual machine is released on every road, and any exception
// a JNI call leaves pending is cleared, so the natives answer null or false.
#pragma once

#include <jni.h>

#include <string_view>

namespace kavjni {

// Clears a pending exception; true when there was one.
inline bool ClearPendingException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// The modified UTF-8 text of a Java string (GetStringUTFChars).
class Utf8Arg {
 public:
  Utf8Arg(JNIEnv* env, jstring s) : env_(env), s_(s) {
    if (!s_) return;
    chars_ = env_->GetStringUTFChars(s_, nullptr);
    if (!chars_) ClearPendingException(env_);
  }
  ~Utf8Arg() {
    if (chars_) env_->ReleaseStringUTFChars(s_, chars_);
  }
  Utf8Arg(const Utf8Arg&) = delete;
  Utf8Arg& operator=(const Utf8Arg&) = delete;

  bool isNull() const { return s_ == nullptr; }
  // False when a non-null string could not be read.
  bool ok() const { return s_ == nullptr || chars_ != nullptr; }
  // Null for a null string.
  const char* c_str() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring s_;
  const char* chars_ = nullptr;
};

// The UTF-16 units of a Java string and their count (GetStringChars).
class Utf16Arg {
 public:
  Utf16Arg(JNIEnv* env, jstring s) : env_(env), s_(s) {
    if (!s_) return;
    length_ = env_->GetStringLength(s_);
    chars_ = env_->GetStringChars(s_, nullptr);
    if (!chars_) {
      ClearPendingException(env_);
      length_ = 0;
    }
  }
  ~Utf16Arg() {
    if (chars_) env_->ReleaseStringChars(s_, chars_);
  }
  Utf16Arg(const Utf16Arg&) = delete;
  Utf16Arg& operator=(const Utf16Arg&) = delete;

  bool isNull() const { return s_ == nullptr; }
  bool ok() const { return s_ == nullptr || chars_ != nullptr; }
  const jchar* units() const { return chars_; }
  jsize length() const { return length_; }

 private:
  JNIEnv* env_;
  jstring s_;
  const jchar* chars_ = nullptr;
  jsize length_ = 0;
};

// A new Java string from UTF-8 text; null (exception cleared) on failure.
inline jstring NewUtf8String(JNIEnv* env, const char* text) {
  if (!text) return nullptr;
  jstring s = env->NewStringUTF(text);
  if (ClearPendingException(env)) return nullptr;
  return s;
}

}  // namespace kavjni
