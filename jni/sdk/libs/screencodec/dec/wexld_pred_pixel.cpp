// pred_pixel: each plane is a vertical DPCM of its samples, coded as limited
// Golomb-Rice codes of order 2 with repeat counts, lossless or at a coarse
// step.
#include <algorithm>
#include <cstring>

#include "dec/wexld_boundary.h"
#include "dec/wexld_pixel_cb.h"

namespace {

// Codes with fewer zero bits than this carry 4 q + r; longer prefixes are
// the escape (r = 3, eight value bits follow) or 84 + r.
constexpr int32_t kEscapePrefix = 21;
constexpr int32_t kHalf = 8;

struct Step {
  int32_t s;  // step
  int32_t m;  // period
};
constexpr Step kSteps[4] = {{1, 256}, {2, 129}, {4, 65}, {1, 256}};

// One sample code; the reader's error flag tells a failed read.
int32_t ReadCode(vqzx_bsr* bs) {
  int64_t q = 0;
  for (;;) {
    const uint32_t word = vqzx_bsr_peek(bs, 32);
    if (word != 0) {
      const int z = vqzx_bsr_clz_in_code(word);
      q += z;
      vqzx_bsr_skip(bs, z + 1);
      break;
    }
    q += 32;
    vqzx_bsr_skip(bs, 32);
    if (bs->err) return 0;
  }
  const int32_t r = static_cast<int32_t>(vqzx_bsr_read(bs, 2) & 3);
  if (q < kEscapePrefix) return static_cast<int32_t>(4 * q + r);
  if (r == 3) return static_cast<int32_t>(vqzx_bsr_read(bs, 8) & 0xFF);
  return 84 + r;
}

int32_t Difference(int32_t c) { return (c & 1) ? -((c + 1) >> 1) : (c >> 1); }

// Reads and rebuilds one plane of w x w samples into out (stride w) under the
// samples above.
int32_t DecodePlane(wexld_core* core, const uint8_t* above, uint8_t* out, int32_t w) {
  const int32_t r = wexld_read_pixel_codes(core->bsr, core->codes, w * w);
  if (r < 0) return r;
  wexld_pixel_recon(core->codes, above, out, w, core->sh.pixel_step);
  return WEXL_OK;
}

}  // namespace

int32_t wexld_read_pixel_codes(vqzx_bsr* bs, uint8_t* codes, int32_t n) {
  int32_t prev = 0;
  int32_t k = 0;
  while (k < n) {
    const int32_t c = ReadCode(bs);
    if (bs->err) return WEXL_ERR_MALFORMED;
    codes[k++] = static_cast<uint8_t>(c);
    if (k == n) break;
    if (c == prev) {
      const uint32_t run = vqzx_bsr_read_ue(bs);
      if (bs->err) return WEXL_ERR_MALFORMED;
      // The last sample always carries its own code.
      if (int64_t{k} + run > n - 1) return WEXL_ERR_MALFORMED;
      std::memset(codes + k, c, run);
      k += static_cast<int32_t>(run);
    }
    prev = c;
  }
  return WEXL_OK;
}

void wexld_pixel_recon(const uint8_t* codes, const uint8_t* above, uint8_t* out, int32_t w,
                       int32_t pixel_step) {
  const Step st = kSteps[pixel_step & 3];
  const int32_t period = st.s * st.m;
  const int32_t half = st.s >> 1;
  for (int32_t i = 0; i < w * w; ++i) {
    const int32_t a = i < w ? above[i] : out[i - w];
    const int32_t d = Difference(codes[i]);
    if ((pixel_step & 3) == 0) {
      out[i] = static_cast<uint8_t>((a + d) & 0xFF);
      continue;
    }
    int32_t v = (a + st.s * d) % period;
    if (v < -half) {
      v += period;
    } else if (v > 255 + half) {
      v -= period;
    }
    out[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
}

int32_t wexld_eco_pred_pixel(wexld_ctx* h, wexld_core* core) {
  core->halve = static_cast<uint8_t>(vqzx_bsr_read1(core->bsr) == 1);
  wexld_cb_boundary(h, core);
  // Plane 0 at full size under the 16 samples above the CB.
  std::memcpy(core->buf[0] - WEXLD_CB_ROW, core->upper[0] + 1, WEXLD_CB_ROW);
  int32_t r = DecodePlane(core, core->buf[0] - WEXLD_CB_ROW, core->buf[0], 16);
  for (int p = 1; p < 3 && r == WEXL_OK; ++p) {
    uint8_t* buf = core->buf[p];
    if (!core->halve) {
      std::memcpy(buf - WEXLD_CB_ROW, core->upper[p] + 1, WEXLD_CB_ROW);
      r = DecodePlane(core, buf - WEXLD_CB_ROW, buf, 16);
      continue;
    }
    // Half size: 8 samples above from the down-sampled boundary, an 8 x 8
    // plane, then up-sampled to 16 x 16.
    uint8_t row[2 * WEXLD_CB_ROW];
    std::memcpy(row, core->upper[p] + 1, sizeof(row));
    h->ppi.ds_top_boundary(row);
    uint8_t small[kHalf * kHalf];
    r = DecodePlane(core, row, small, kHalf);
    if (r == WEXL_OK) h->ppi.c420_to_444_8x8c(small, kHalf, buf, 16);
  }
  wexld_set_mflag(core);
  wexld_set_ipm_pixel(h, core);
  return r;
}
