// Premultiplying and un-premultiplying R, G, B, A pixels by their alpha.
#pragma once

#include <stdint.h>

namespace Zent {

// For each of the width pixels of each row (rows rowBytes apart) whose alpha a
// is below 255, each colour c becomes (t + (t >> 8)) >> 8 with t = c * a + 128
// (division by 255 with rounding). Opaque pixels are unchanged.
void PremultiplyPixels(uint8_t* buffer, int width, int height, int rowBytes);

// The inverse for pixels whose alpha a is below 255: c becomes
// (c * T[a] + 0x800000) >> 24 with T[0] = 0 and T[a] = 255 * 2^24 / a rounded
// (halves up), so a transparent pixel becomes 0, 0, 0. A colour above its alpha
// (which premultiplied data never holds) gives 255.
void UnpremultiplyPixels(uint8_t* buffer, int width, int height, int rowBytes);

}  // namespace Zent
