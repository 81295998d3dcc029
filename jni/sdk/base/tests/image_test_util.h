// Helpers of the image-file tests: String paths, pixel buffers, and an
// independent decoder (Python's PIL) to read written files back.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/String.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"

namespace image_test {

using zent_test::Str;

struct Pixels {
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  std::vector<uint8_t> rgba;  // rows of rowBytes bytes
  const uint8_t* At(int x, int y) const { return rgba.data() + y * rowBytes + x * 4; }
};

// Takes a reader's result (freed here) into a Pixels; empty when null.
inline Pixels Take(uint8_t* buffer, int width, int height, int rowBytes) {
  Pixels p;
  if (!buffer) return p;
  p.width = width;
  p.height = height;
  p.rowBytes = rowBytes;
  p.rgba.assign(buffer, buffer + static_cast<size_t>(rowBytes) * height);
  delete[] buffer;
  return p;
}

// One of the image readers (read_bmp_argb and its siblings).
using ImageReader = uint8_t* (*)(const Zent::String* path, int* width, int* height, int* rowBytes);

// Reads the file at path with read into a Pixels; empty when the reader fails.
inline Pixels ReadImage(ImageReader read, const std::string& path) {
  int w = 0, h = 0, row = 0;
  uint8_t* p = read(Str(path).get(), &w, &h, &row);
  return Take(p, w, h, row);
}

// Writes bytes to name in dir and reads that file with read.
inline Pixels ReadImageBytes(ImageReader read, const zent_test::TempDir& dir, const char* name,
                             const std::string& bytes) {
  return ReadImage(read, dir.WriteFile(name, bytes));
}

// A byte string from byte values, for fixtures written byte by byte.
inline std::string ByteString(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A picture with a distinct colour at every pixel (alpha varies when withAlpha).
inline Pixels Pattern(int width, int height, bool withAlpha) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.rowBytes = width * 4;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p.rgba.data() + (y * width + x) * 4;
      q[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      q[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      q[2] = static_cast<uint8_t>((x * 37 + y * 91) & 0xFF);
      q[3] = withAlpha ? static_cast<uint8_t>(255 - (x * 13 + y * 7) % 200) : 255;
    }
  }
  return p;
}

// Decodes a file with Python's PIL into RGBA (or RGB with alpha 255 when
// dropAlpha): an empty Pixels when PIL cannot read it.
inline Pixels PilDecode(const zent_test::TempDir& dir, const std::string& path,
                        bool dropAlpha = false) {
  std::string out = dir.Sub("pil_decoded.bin");
  std::string script = dir.WriteFile(
      "pil_decode.py",
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "im = im.convert('RGB' if sys.argv[3] == '1' else 'RGBA').convert('RGBA')\n"
      "w, h = im.size\n"
      "with open(sys.argv[2], 'wb') as f:\n"
      "    f.write(w.to_bytes(4, 'little') + h.to_bytes(4, 'little') + im.tobytes())\n");
  std::string cmd = "/usr/bin/python3 " + script + " '" + path + "' '" + out + "' " +
                    (dropAlpha ? "1" : "0") + " 2>/dev/null";
  Pixels p;
  if (system(cmd.c_str()) != 0) return p;
  std::string bytes = zent_test::ReadFile(out);
  if (bytes.size() < 8) return p;
  auto u32 = [&](size_t at) {
    return static_cast<int>(
        static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
        (static_cast<uint8_t>(bytes[at + 2]) << 16) | (static_cast<uint8_t>(bytes[at + 3]) << 24));
  };
  p.width = u32(0);
  p.height = u32(4);
  p.rowBytes = p.width * 4;
  p.rgba.assign(bytes.begin() + 8, bytes.end());
  return p;
}

// Runs a Python snippet (PIL imported as Image) with argv[1] = path; true on success.
inline bool PilMake(const zent_test::TempDir& dir, const std::string& path,
                    const std::string& body) {
  std::string script =
      dir.WriteFile("pil_make.py", "import sys\nfrom PIL import Image\np = sys.argv[1]\n" + body);
  std::string cmd = "/usr/bin/python3 " + script + " '" + path + "' 2>&1";
  return system(cmd.c_str()) == 0;
}

// Largest difference of any channel of equal-sized pictures (256 when sizes differ).
inline int MaxDiff(const Pixels& a, const Pixels& b, bool colourOnly = false) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty() || b.rgba.empty()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < (colourOnly ? 3 : 4); ++c) {
        int d = abs(a.At(x, y)[c] - b.At(x, y)[c]);
        if (d > worst) worst = d;
      }
    }
  }
  return worst;
}

inline void PutLE16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void PutLE32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace image_test
