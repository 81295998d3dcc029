// Engine strings for tests: a String made from UTF-8 text (owned, or on the
// stack), and the UTF-8 text of a String. Header-only, for test targets that link
// the base library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/String.h"

namespace zent_test {

// A constructed String holding text.
inline std::unique_ptr<Zent::String> Str(const std::string& text) {
  auto s = std::make_unique<Zent::String>();
  s->Construct(text.c_str());
  return s;
}

// A constructed String that lives as long as the Text: &text is the String, for
// the calls that take a const String*.
struct Text {
  explicit Text(const std::string& utf8) { EXPECT_TRUE(s.Construct(utf8.c_str())); }
  Zent::String s;
  const Zent::String* operator&() const { return &s; }
};

// The UTF-8 text of s; "<null>" for a null pointer, so that a missing string never
// compares equal to an empty one.
inline std::string Utf8(const Zent::String* s) {
  if (s == nullptr) return "<null>";
  std::vector<char> buffer(static_cast<size_t>(s->GetUTF8Size()) + 1, '\0');
  s->GetUTF8(buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data());
}

}  // namespace zent_test
