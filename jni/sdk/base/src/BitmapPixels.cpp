/*
 * Scales the colour bytes of four-byte pixels by their alpha in place, and back again, using a
 * table of factors for the way back instead of dividing.
 */
#include "BitmapPixels.h"

namespace Zent {

namespace {

struct UnpremultiplyTable {
  uint32_t factor[256];
  UnpremultiplyTable() {
    factor[0] = 0;
    const uint64_t scaled = uint64_t{255} << 24;
    // Adding a before dividing by 2 * a rounds to nearest. The largest factor, 255 * 2^24 at a =
    // 1, still fits 32 bits.
    for (uint64_t a = 1; a < 256; ++a)
      factor[a] = static_cast<uint32_t>((2 * scaled + a) / (2 * a));
  }
};

const UnpremultiplyTable kTable;

}  // namespace

void PremultiplyPixels(uint8_t* buffer, int width, int height, int rowBytes) {
  if (!buffer) return;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = buffer + int64_t{y} * rowBytes;
    for (int x = 0; x < width; ++x, p += 4) {
      unsigned a = p[3];
      if (a == 255) continue;
      for (int i = 0; i < 3; ++i) {
        unsigned t = p[i] * a + 128;
        p[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
      }
    }
  }
}

void UnpremultiplyPixels(uint8_t* buffer, int width, int height, int rowBytes) {
  if (!buffer) return;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = buffer + int64_t{y} * rowBytes;
    for (int x = 0; x < width; ++x, p += 4) {
      unsigned a = p[3];
      if (a == 255) continue;
      uint64_t f = kTable.factor[a];
      for (int i = 0; i < 3; ++i) {
        // With a = 128 the factor is 33423360, so a colour of 64 comes to 127.5 and becomes 128.
        uint64_t c = (p[i] * f + 0x800000) >> 24;
        p[i] = static_cast<uint8_t>(c > 255 ? 255 : c);
      }
    }
  }
}

}  // namespace Zent
