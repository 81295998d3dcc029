// A small 32-bit bitmap with pixels that differ by seed, for the page tests.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "base/Bitmap.h"
#include "base/BitmapFactory.h"

namespace content_test {

inline std::unique_ptr<Zent::Bitmap> MakeBitmap(int w, int h, uint8_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<uint8_t>(i * 7 + seed);
    pixels[i + 1] = static_cast<uint8_t>(i * 3 + 1);
    pixels[i + 2] = static_cast<uint8_t>(i / 4);
    pixels[i + 3] = 255;
  }
  return std::unique_ptr<Zent::Bitmap>(Zent::BitmapFactory::CreateBitmap(
      pixels.data(), w, h, w * 4, Zent::Bitmap::FORMAT_32BPP, false));
}

}  // namespace content_test
