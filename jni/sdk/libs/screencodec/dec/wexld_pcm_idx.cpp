// pcm_idx: a palette of up to 256 colours, kept from CB to CB within a slice
// (reused, extended or replaced), and a run-coded map of palette indices.
#include <cstring>

#include "dec/wexld_boundary.h"
#include "dec/wexld_pixel_cb.h"
#include "vqzx/vqzx_mem.h"

namespace {

void ReadColours(vqzx_bsr* bs, wexld_palette* pal, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    for (int k = 0; k < 3; ++k) pal->colour[i][k] = static_cast<uint8_t>(vqzx_bsr_read(bs, 8));
  }
}

// A palette sent with the CB into core->palette_in: extend the stored one or
// start a new one. -202 for more than 256 colours.
int32_t ReadPalette(wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  const int32_t fresh = vqzx_bsr_read1(bs) == 1;
  const int32_t w = static_cast<int32_t>(vqzx_bsr_read(bs, 4) & 15);
  wexld_palette* in = &core->palette_in;
  if (w == 0) {
    // One colour, a new palette of size 1.
    ReadColours(bs, in, 0, 1);
    in->size = 1;
    in->width = 0;
    return bs->err ? WEXL_ERR_MALFORMED : WEXL_OK;
  }
  const int64_t size = int64_t{vqzx_bsr_read(bs, w)} + 1;
  if (bs->err) return WEXL_ERR_MALFORMED;
  if (size > WEXLD_PALETTE_MAX) return WEXL_ERR_MALFORMED;
  const int32_t s = static_cast<int32_t>(size);
  if (fresh) {
    ReadColours(bs, in, 0, s);
  } else {
    const int32_t stored = core->palette.size;
    std::memcpy(in->colour, core->palette.colour, sizeof(in->colour[0]) * stored);
    if (s > stored) ReadColours(bs, in, stored, s);
  }
  in->size = s;
  in->width = w;
  return bs->err ? WEXL_ERR_MALFORMED : WEXL_OK;
}

// Samples [pos, pos + n) of one plane's CB buffer set to v; runs are mostly
// short, so they are stored one by one below a row's length.
inline void FillRun(uint8_t* __restrict plane, int32_t pos, int32_t n, uint8_t v) {
  if (n >= 16) {
    std::memset(plane + pos, v, static_cast<size_t>(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) plane[pos + i] = v;
}

// The index map as runs (an index of w bits, then ue further positions),
// each run written straight into the CB's three planes as its colour.
int32_t ReadIndexMap(vqzx_bsr* bs, const wexld_palette* pal, uint8_t* const buf[3]) {
  uint8_t* __restrict b0 = buf[0];
  uint8_t* __restrict b1 = buf[1];
  uint8_t* __restrict b2 = buf[2];
  const uint32_t size = static_cast<uint32_t>(pal->size);
  const int width = pal->width;
  int32_t pos = 0;
  while (pos < WEXLD_CB_SAMPLES) {
    const uint32_t index = vqzx_bsr_read(bs, width);
    const uint32_t run = vqzx_bsr_read_ue(bs);
    if (bs->err) return WEXL_ERR_MALFORMED;
    if (index >= size) return WEXL_ERR_MALFORMED;
    if (int64_t{pos} + run >= WEXLD_CB_SAMPLES) return WEXL_ERR_MALFORMED;
    const int32_t n = static_cast<int32_t>(run) + 1;
    const uint8_t* c = pal->colour[index];
    FillRun(b0, pos, n, c[0]);
    FillRun(b1, pos, n, c[1]);
    FillRun(b2, pos, n, c[2]);
    pos += n;
  }
  return WEXL_OK;
}

// Keeps the palette read with a CB as the slice's stored one: its colours,
// size and width (the colours past its size are never read).
void StorePalette(const wexld_palette* in, wexld_palette* stored) {
  std::memcpy(stored->colour, in->colour, sizeof(in->colour[0]) * static_cast<size_t>(in->size));
  stored->size = in->size;
  stored->width = in->width;
}

}  // namespace

int32_t wexld_eco_pcm_idx(wexld_ctx* h, wexld_core* core) {
  vqzx_bsr* bs = core->bsr;
  const bool sent = vqzx_bsr_read1(bs) == 1;
  if (bs->err) return WEXL_ERR_MALFORMED;
  if (!sent && core->palette.size == 0) return WEXL_ERR_MALFORMED;
  if (sent) {
    const int32_t r = ReadPalette(core);
    if (r < 0) return r;
  }
  const wexld_palette* pal = sent ? &core->palette_in : &core->palette;
  if (pal->width == 0) {
    for (int k = 0; k < 3; ++k) vqzx_mset_x64(core->buf[k], pal->colour[0][k], WEXLD_CB_SAMPLES);
  } else {
    const int32_t r = ReadIndexMap(bs, pal, core->buf);
    if (r < 0) return r;
  }
  if (sent) StorePalette(&core->palette_in, &core->palette);
  wexld_set_mflag(core);
  wexld_set_ipm_pixel(h, core);
  return WEXL_OK;
}
