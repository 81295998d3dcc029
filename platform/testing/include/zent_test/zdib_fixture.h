// Legacy zdib pictures for tests: a 40-byte bitmap header (width and height at
// bytes 4 and 8) followed by the pixels, the whole deflated with zlib.
// Header-only, for test targets that link zlib.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace zent_test {

// v as four little-endian bytes.
inline std::string Le32(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

// A zdib picture of w x h pixels (4 bytes each, as given).
inline std::string Zdib(int w, int h, const std::vector<uint8_t>& pixels) {
  std::string raw = Le32(40) + Le32(w) + Le32(h);
  raw.resize(40, '\0');
  raw.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), 6);
  out.resize(size);
  return out;
}

}  // namespace zent_test
