// Small fixtures of the note document tests.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <string>

namespace note_doc_fixture {

inline void PutU32BE(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}
inline void PngChunk(std::string* out, const char* type, const std::string& data) {
  PutU32BE(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out->append(body);
  PutU32BE(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                            static_cast<uInt>(body.size()))));
}
// A small 8-bit RGB PNG.
inline std::string Png(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    for (int x = 0; x < width; ++x) raw.append({static_cast<char>(x * 7), static_cast<char>(y * 5), '\x40'});
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  packed.resize(size);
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

}  // namespace note_doc_fixture
