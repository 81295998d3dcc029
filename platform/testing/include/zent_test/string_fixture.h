// Engine strings for tests: a String made from UTF-8 text, and the UTF-8 text of a
// String. Header-only, for test targets that link the base library.
#pragma once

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

// The UTF-8 text of s; "<null>" for a null pointer, so that a missing string never
// compares equal to an empty one.
inline std::string Utf8(const Zent::String* s) {
  if (s == nullptr) return "<null>";
  std::vector<char> buffer(static_cast<size_t>(s->GetUTF8Size()) + 1, '\0');
  s->GetUTF8(buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data());
}

}  // namespace zent_test
