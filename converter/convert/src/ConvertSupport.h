// Small helpers shared by the driver and the builder's units.
#pragma once

#include <base/String.h>

#include <cstdint>
#include <cstdlib>

namespace Zent {
namespace convert_support {

// An engine String made from UTF-8 text (null gives ""), for keys, values and
// paths handed to the engine.
class Text {
 public:
  explicit Text(const char* utf8) { text_.Construct(utf8 ? utf8 : ""); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const String* get() const { return &text_; }
  operator const String*() const { return &text_; }

 private:
  String text_;
};

// A legacy colour "#" + hexadecimal: the number less 0x1000000 modulo 2^32,
// which turns RRGGBB into the opaque 0xFFRRGGBB.
inline uint32_t HashColour(const char* value) {
  unsigned long long n = std::strtoull(value + 1, nullptr, 16);
  if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  return static_cast<uint32_t>(n) - 0x1000000u;
}

}  // namespace convert_support
}  // namespace Zent
