/*
 * Converts G, B, R samples to an integer luma and two offset colour differences and back. It uses
 * lifting steps, so the low bit each shift drops is dropped identically in the inverse and the
 * round trip is exact. The block and neighbour-line routines are loops over the two single-pixel
 * functions.
 */
#include "common/wexl_ycocg.h"

namespace {

constexpr int kOffset = 256;
constexpr int kBlock = 16 * 16;
constexpr int kBoundary = 33;

uint8_t Clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

// G 100, B 50, R 201 give o = 151, t = 125, c = -25, so Y 112, Cg 231, Co 407. The shift of a
// negative c rounds down (-25 >> 1 is -13), and the inverse relies on the same rounding.
void wexl_ycocg_forward(int g, int b, int r, int16_t* y, int16_t* cg, int16_t* co) {
  int o = r - b;
  int t = b + (o >> 1);
  int c = g - t;
  *y = static_cast<int16_t>(t + (c >> 1));
  *cg = static_cast<int16_t>(c + kOffset);
  *co = static_cast<int16_t>(o + kOffset);
}

void wexl_ycocg_inverse(int y, int cg, int co, uint8_t* g, uint8_t* b, uint8_t* r) {
  int t = y - ((cg - kOffset) >> 1);
  *g = Clip(cg - kOffset + t);
  *b = Clip(t - ((co - kOffset) >> 1));
  *r = Clip(co - kOffset + *b);
}

void wexl_cb_for_ibdi(const uint8_t* g, const uint8_t* b, const uint8_t* r, int16_t* y, int16_t* cg,
                      int16_t* co) {
  for (int i = 0; i < kBlock; ++i) wexl_ycocg_forward(g[i], b[i], r[i], &y[i], &cg[i], &co[i]);
}

void wexl_cb_inv_ibdi(const int16_t* y, const int16_t* cg, const int16_t* co, uint8_t* g,
                      uint8_t* b, uint8_t* r, int dst_stride) {
  for (int row = 0; row < 16; ++row) {
    for (int x = 0; x < 16; ++x) {
      // The source is packed at 16 samples per row; only the destination uses dst_stride.
      int i = row * 16 + x;
      int o = row * dst_stride + x;
      wexl_ycocg_inverse(y[i], cg[i], co[i], &g[o], &b[o], &r[o]);
    }
  }
}

void wexl_boundary_ibdi(const uint8_t* g, const uint8_t* b, const uint8_t* r, int16_t* y,
                        int16_t* cg, int16_t* co, int /*count*/) {
  for (int i = 0; i < kBoundary; ++i) wexl_ycocg_forward(g[i], b[i], r[i], &y[i], &cg[i], &co[i]);
}
