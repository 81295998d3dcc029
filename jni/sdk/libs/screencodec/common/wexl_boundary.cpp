// Boundary completion by availability code: one case per code, each a few
// fills of equal bytes.
#include "common/wexl_boundary.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t kGrey = 128;

// Both ends are inclusive, hence the + 1: entries 17 to 32 are 16 bytes.
inline void Fill(uint8_t* p, int first, int last, uint8_t v) {
  std::memset(p + first, v, static_cast<size_t>(last - first + 1));
}

// The sum is computed as int, so it cannot wrap: 255 and 254 give 510 >> 1 = 255.
inline uint8_t Avg(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Below-left continues the last sample of the left column.
inline void BelowLeft(uint8_t* l) { Fill(l, 17, 32, l[16]); }

// Read the code's hex digits from the left as above-left, above-right, above, left. Fills may only
// take their value from entries whose digit is 1, since the others hold samples that must not be
// used.
void CompleteOne(uint16_t code, uint8_t* u, uint8_t* l) {
  switch (code) {
    case 0x0000:
      Fill(u, 0, 32, kGrey);
      Fill(l, 0, 32, kGrey);
      break;
    case 0x0001:
      Fill(u, 0, 32, l[1]);
      BelowLeft(l);
      break;
    case 0x0010:
      Fill(l, 0, 32, u[1]);
      Fill(u, 17, 32, u[16]);
      break;
    case 0x0011:
      u[0] = l[0] = Avg(u[1], l[1]);
      Fill(u, 17, 32, u[16]);
      BelowLeft(l);
      break;
    case 0x0100:
      Fill(l, 0, 32, u[17]);
      Fill(u, 0, 16, u[17]);
      break;
    case 0x0101: {
      // The row above is missing between two known ends, so one mean bridges it: u[17] = 100 and
      // l[1] = 51 give 152 >> 1 = 76 for the corner and entries 1..16.
      const uint8_t c = Avg(u[17], l[1]);
      l[0] = c;
      Fill(u, 0, 16, c);
      BelowLeft(l);
      break;
    }
    case 0x0110:
      u[0] = u[1];
      Fill(l, 0, 32, u[1]);
      break;
    case 0x0111:
      u[0] = l[0] = Avg(u[1], l[1]);
      BelowLeft(l);
      break;
    case 0x1000:
      Fill(l, 1, 32, l[0]);
      Fill(u, 1, 32, u[0]);
      break;
    case 0x1001:
      Fill(u, 1, 32, u[0]);
      BelowLeft(l);
      break;
    case 0x1010:
      Fill(u, 17, 32, u[16]);
      Fill(l, 1, 32, l[0]);
      break;
    case 0x1011:
      Fill(u, 17, 32, u[16]);
      BelowLeft(l);
      break;
    case 0x1100:
      Fill(l, 1, 32, l[0]);
      // The corner is real here, so it is kept and averaged with the first above-right sample to
      // fill the gap between them.
      Fill(u, 1, 16, Avg(u[0], u[17]));
      break;
    case 0x1101:
      Fill(u, 1, 16, Avg(u[0], u[17]));
      BelowLeft(l);
      break;
    case 0x1110:
      Fill(l, 1, 32, l[0]);
      break;
    case 0x1111:
      BelowLeft(l);
      break;
    default:
      break;
  }
}

}  // namespace

void wexl_read_boundary(uint8_t* upper, uint8_t* left, const uint8_t* plane, int32_t cx, int32_t cy,
                        int32_t stride, int32_t first_row) {
  // For cx = 2, cy = 1 this is row 16, column 31. At cx = 0 it lies in the left margin. The cast
  // widens the product with stride.
  const uint8_t* p = plane + static_cast<ptrdiff_t>(16 * cy) * stride + 16 * cx - 1;
  if (first_row) {
    std::memset(upper, kGrey, 33);
  } else {
    std::memcpy(upper, p - stride, 33);
  }
  left[0] = upper[0];
  for (int k = 1; k <= 16; ++k) left[k] = p[static_cast<ptrdiff_t>(k - 1) * stride];
}

uint16_t wexl_cb_boundary_complete(int32_t first_row, int32_t x, int32_t y,
                                   const wexl_nb_flags& flags, uint8_t* const* upper,
                                   uint8_t* const* left, int32_t planes) {
  if (first_row) {
    const bool origin = x == 0 && y == 0;
    if (!origin && flags.left == 1) {
      for (int32_t p = 0; p < planes; ++p) {
        Fill(upper[p], 0, 32, left[p][1]);
        BelowLeft(left[p]);
      }
      // In this branch the code does not mirror the flags: 0x1111 is returned although only the
      // left one was tested.
      return 0x1111;
    }
    for (int32_t p = 0; p < planes; ++p) {
      Fill(upper[p], 0, 32, kGrey);
      Fill(left[p], 0, 32, kGrey);
    }
    return origin ? 0x1111 : 0x1110;
  }
  // Each weight is a power of 16, giving every flag its own hex digit: left and above alone make 1
  // + 16 = 0x0011.
  const uint16_t code = static_cast<uint16_t>(flags.left + 16 * flags.above +
                                              256 * flags.above_right + 4096 * flags.above_left);
  for (int32_t p = 0; p < planes; ++p) CompleteOne(code, upper[p], left[p]);
  return code;
}
