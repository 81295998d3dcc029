// Small PNG files made by a test itself: 8-bit RGB, filter none, packed with zlib.
// Header-only: the test target already links zlib through the library it tests.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <string>

namespace zent_test {

inline void PutU32BE(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

// Appends a chunk: its length, type, data and CRC.
inline void PngChunk(std::string* out, const char* type, const std::string& data) {
  PutU32BE(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out->append(body);
  PutU32BE(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                            static_cast<uInt>(body.size()))));
}

// The PNG of width x height pixels whose R, G, B bytes stand row after row in rgb.
// With damageData the packed data is overwritten, so that it no longer inflates.
inline std::string RgbPng(int width, int height, const std::string& rgb, bool damageData = false) {
  std::string raw;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // filter: none
    raw.append(rgb, static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
  if (damageData) packed = std::string(packed.size(), '\xEE');

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutU32BE(&header, static_cast<uint32_t>(width));
  PutU32BE(&header, static_cast<uint32_t>(height));
  header.append("\x08\x02\x00\x00\x00", 5);
  PngChunk(&png, "IHDR", header);
  PngChunk(&png, "IDAT", packed);
  PngChunk(&png, "IEND", "");
  return png;
}

}  // namespace zent_test
