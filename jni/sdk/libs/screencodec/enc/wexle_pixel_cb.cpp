/*
 * Codes a 16x16 CB of three 8-bit planes without a transform, as residuals against the sample
 * above, as palette indices, or as raw bytes. wexle_encode_cb_pixel dispatches on core->family,
 * writes to the core's bit writer and leaves the reconstruction in core->rec. The residual path
 * runs a prediction kernel that fills res_mapped and res_plain, then entropy codes both. The
 * palette path reuses, extends or replaces core->hist, which carries over from one palette CB to
 * the next, so the coding order of CBs matters. When rewinding is allowed, a result longer than
 * the raw size is undone and replaced by raw samples.
 */
#include "enc/wexle_pixel_cb.h"

#include <cstdlib>
#include <cstring>

namespace {

// Largest previous palette that may still be extended: lossy pixel steps keep
// palettes small so that a CB with many colours starts a fresh one.
constexpr int32_t kExtendLimitLossy = 60;
constexpr int32_t kExtendLimitLossless = 255;

uint8_t clip255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Number of bits of n (0 for 0): the index width of a palette of n + 1 colours.
int32_t bits_of(int32_t n) {
  // A palette of 5 colours passes 4 and gets 3 bits; one colour passes 0 and gets none.
  int32_t w = 0;
  while (n > 0) {
    ++w;
    n >>= 1;
  }
  return w;
}

constexpr uint32_t kLookupMask = 1023;

uint32_t colour_key(const uint8_t* c) {
  // The added 1 keeps black from producing key 0, which marks an empty slot in the lookup tables.
  return ((static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2]) + 1;
}

// Multiplicative hash modulo 2^32; the shift keeps the top 10 bits, so the slot lies in 0..1023.
uint32_t lookup_slot(uint32_t key) { return (key * 2654435761u) >> 22; }

// Index of the colour with this key in table t, or -1.
int32_t lookup(const wexle_core* core, int t, uint32_t key) {
  // Linear probing ends because a table holds at most 256 colours in 1024 slots, so an empty slot
  // is always met.
  for (uint32_t s = lookup_slot(key);; s = (s + 1) & kLookupMask) {
    if (core->pal_keys[t][s] == key) return core->pal_index[t][s];
    if (core->pal_keys[t][s] == 0) return -1;
  }
}

// Does not look for duplicates: the key must be absent from table t, as a failed lookup or a
// palette of distinct colours ensures.
void remember(wexle_core* core, int t, uint32_t key, int32_t index) {
  uint32_t s = lookup_slot(key);
  while (core->pal_keys[t][s] != 0) s = (s + 1) & kLookupMask;
  core->pal_keys[t][s] = key;
  core->pal_index[t][s] = static_cast<uint16_t>(index);
}

void write_colour(vqzx_bsw* bs, const uint8_t* c) {
  vqzx_bsw_write(bs, c[0], 8);
  vqzx_bsw_write(bs, c[1], 8);
  vqzx_bsw_write(bs, c[2], 8);
}

void copy_source_to_rec(wexle_core* core) {
  for (int p = 0; p < 3; ++p) std::memcpy(core->rec[p], core->src[p], 256);
}

// The palette of one CB and, while the history can serve, its indices into
// the history (extended where needed). Returns -104 beyond 256 colours.
int32_t build_palette(wexle_core* core) {
  wexle_palette_history* hist = &core->hist;
  const int32_t limit = core->pixel_step != 0 ? kExtendLimitLossy : kExtendLimitLossless;
  // Kind 0 reuses the history unchanged, 2 extends it, 3 sends a fresh palette. The kind starts at
  // 0 and can only rise while the samples are scanned.
  core->pal_kind = hist->valid ? 0 : 3;
  core->pal_size = 0;
  std::memset(core->pal_keys, 0, sizeof(core->pal_keys));
  if (hist->valid) {
    // Palette entries are distinct, so any match is the first one.
    for (int32_t k = 0; k < hist->size; ++k) remember(core, 1, colour_key(hist->pal[k]), k);
  }
  for (int i = 0; i < 256; ++i) {
    const uint8_t c[3] = {core->src[0][i], core->src[1][i], core->src[2][i]};
    const uint32_t key = colour_key(c);
    int32_t k = lookup(core, 0, key);
    // The CB's own palette is built even while the history still serves, because the switch to
    // kind 3 can come at any sample and then needs idx_map complete from the first one.
    if (k < 0) {
      if (core->pal_size >= 256) return WEXL_ERR_NO_OPERATION;
      k = core->pal_size++;
      std::memcpy(core->pal[k], c, 3);
      core->pal[k][3] = 0;
      remember(core, 0, key, k);
    }
    core->idx_map[i] = static_cast<uint8_t>(k);
    if (hist->valid && core->pal_kind != 3) {
      int32_t k2 = lookup(core, 1, key);
      if (k2 < 0) {
        // The size is tested before adding, so under the lossy limit of 60 an extension can reach
        // 61 colours; the next unknown colour then forces a fresh palette.
        if (hist->size <= limit) {
          if (hist->size >= 256) return WEXL_ERR_NO_OPERATION;
          k2 = hist->size++;
          std::memcpy(hist->pal[k2], c, 3);
          hist->pal[k2][3] = 0;
          remember(core, 1, key, k2);
          core->pal_kind = 2;
        } else {
          // From here idx_map_prev stays partly filled and is not read for this CB. Colours
          // already appended to the history are overwritten when encode_pcm_idx copies the fresh
          // palette over it.
          core->pal_kind = 3;
        }
      }
      if (k2 >= 0) core->idx_map_prev[i] = static_cast<uint8_t>(k2);
    }
  }
  return 0;
}

int32_t encode_pcm_idx(wexle_core* core) {
  vqzx_bsw* bs = &core->bs;
  wexle_palette_history* hist = &core->hist;
  // Marks where the new colours of an extension begin, and restores the size if building fails.
  const int32_t old_size = hist->size;
  const int32_t status = build_palette(core);
  if (status < 0) {
    hist->size = old_size;
    return status;
  }
  const int32_t count = core->pal_kind == 3 ? core->pal_size : hist->size;
  const int32_t w = core->pal_kind == 0 ? hist->width : bits_of(count - 1);
  core->idx_width = w;

  vqzx_bsw_write(bs, WEXLE_FAMILY_PCM_IDX, 2);
  if (core->pal_kind == 0) {
    vqzx_bsw_write1(bs, 0);
  } else {
    // The kind goes out as bit 0 for reuse, or as two bits, 10 for extend and 11 for fresh.
    // Extending 5 colours by 2 gives count 7, so width 3, then the value 6, then only colours 5
    // and 6.
    vqzx_bsw_write(bs, core->pal_kind == 2 ? 2u : 3u, 2);
    vqzx_bsw_write(bs, static_cast<uint32_t>(w), 4);
    if (w > 0) vqzx_bsw_write(bs, static_cast<uint32_t>(count - 1), w);
    if (core->pal_kind == 2) {
      for (int32_t k = old_size; k < count; ++k) write_colour(bs, hist->pal[k]);
    } else {
      for (int32_t k = 0; k < count; ++k) write_colour(bs, core->pal[k]);
    }
  }
  // With a single colour the width is 0 and the palette alone determines the block, so no indices
  // or runs are written.
  if (count > 1) encode_pcm_index(core, bs);

  hist->size = count;
  hist->width = w;
  hist->valid = 1;
  if (core->pal_kind == 3) std::memcpy(hist->pal, core->pal, sizeof(hist->pal));
  // Palette entries are exact source colours even at lossy pixel steps, so the reconstruction
  // equals the source.
  copy_source_to_rec(core);
  return 0;
}

}  // namespace

// Advances *pos past the samples equal to last and writes how many there were, 0 included.
int32_t pcm_idx_run_encoding(wexle_core* core, vqzx_bsw* bs, int32_t last, int32_t* pos) {
  const uint8_t* map = core->pal_kind == 3 ? core->idx_map : core->idx_map_prev;
  int32_t run = 0;
  while (*pos < 256 && map[*pos] == last) {
    ++run;
    ++*pos;
  }
  return vqzx_bsw_write_ue(bs, static_cast<uint32_t>(run));
}

int32_t encode_pcm_index(wexle_core* core, vqzx_bsw* bs) {
  const uint8_t* map = core->pal_kind == 3 ? core->idx_map : core->idx_map_prev;
  int32_t i = 0;
  while (i < 256) {
    const int32_t index = map[i];
    vqzx_bsw_write(bs, static_cast<uint32_t>(index), core->idx_width);
    // The run counts only repeats after the explicit index: 3 3 3 5 is sent as index 3, run 2,
    // index 5. The last index is followed by its run too.
    ++i;
    pcm_idx_run_encoding(core, bs, index, &i);
  }
  return 0;
}

int32_t encode_raw(vqzx_bsw* bs, const uint8_t* samples) {
  int32_t status = 0;
  for (int i = 0; i < 256; ++i) status = vqzx_bsw_write(bs, samples[i], 8);
  return status;
}

void wexle_pred_pixel_lossless(wexle_core* core, int32_t log2_size, int32_t plane) {
  const int32_t n = 1 << log2_size;
  const uint8_t* src = core->src[plane];
  uint8_t* rec = core->rec[plane];
  for (int32_t r = 0; r < n; ++r) {
    // The 16 bytes before rec must hold the boundary row above the block, whatever n is; rows
    // inside the block are packed n apart.
    const uint8_t* above = r == 0 ? rec - 16 : rec + (r - 1) * n;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t i = r * n + c;
      const int32_t a = above[c];
      const int32_t d = src[i] - a;
      // Wrapping to 8 bits loses nothing since samples are known modulo 256. Source 250 over 10
      // gives d = 240, e = -16, mapped 31; the sum -6 wraps back to 250.
      const int32_t e = static_cast<int8_t>(static_cast<uint8_t>(d));
      core->res_plain[i] = static_cast<int16_t>(d);
      core->res_mapped[i] = static_cast<int16_t>(e >= 0 ? 2 * e : -2 * e - 1);
      int32_t v = a + e;
      if (v < 0) v += 256;
      if (v > 255) v -= 256;
      rec[i] = clip255(v);
    }
  }
}

void wexle_pred_pixel_quant(wexle_core* core, int32_t log2_size, int32_t plane) {
  const int32_t n = 1 << log2_size;
  const int32_t q = core->pq;
  const int32_t m = core->pm;
  const int32_t half = core->ph;
  const uint8_t* src = core->src[plane];
  uint8_t* rec = core->rec[plane];
  for (int32_t r = 0; r < n; ++r) {
    const uint8_t* above = r == 0 ? rec - 16 : rec + (r - 1) * n;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t i = r * n + c;
      // Predicts from the reconstructed row, not the source, so quantisation errors do not build
      // up down the block.
      const int32_t a = above[c];
      const int32_t d = src[i] - a;
      const int32_t u = (std::abs(d) + q / 2) / q;
      core->res_plain[i] = static_cast<int16_t>(d < 0 ? -u : u);
      int32_t level = d < 0 ? -u : u;
      // Large levels are replaced by the shorter way round modulo m. With q = 4, m = 65, source
      // 250 over 10 gives u = 60, level -5, and 10 - 20 = -10 then wraps by 260 to 250.
      if (u >= half) level = d > 0 ? u - m : m - u;
      core->res_mapped[i] = static_cast<int16_t>(level >= 0 ? 2 * level : -2 * level - 1);
      int32_t v = a + level * q;
      // Rounding may overshoot 0..255 by q / 2 without a wrap, and the clip absorbs that. For q =
      // 4 the range -2..257 has 260 values, exactly q * m, so only one candidate fits.
      if (v < -(q / 2)) {
        v += q * m;
      } else if (v > 255 + q / 2) {
        v -= q * m;
      }
      rec[i] = clip255(v);
    }
  }
}

int32_t entropy_encoding_parallel(vqzx_bsw* bs, const int16_t* mapped, int32_t log2_size,
                                  const int16_t* plain) {
  const int32_t count = 1 << (2 * log2_size);
  int32_t prev = 0;
  int32_t i = 0;
  for (;;) {
    const int32_t v = mapped[i];
    const int32_t k = v / 4;
    // Values are k zeros, a one and two low bits: 9 becomes 00101. At k = 21 the pattern for 87
    // serves as the escape, followed by the value in 8 bits, so 84 to 86 keep the short form.
    if (k > 20 && (v < 84 || v > 86)) {
      vqzx_bsw_write(bs, 7, 24);
      vqzx_bsw_write(bs, static_cast<uint32_t>(v), 8);
    } else {
      vqzx_bsw_write(bs, static_cast<uint32_t>((v & 3) | 4), k + 3);
    }
    ++i;
    if (i == count) break;
    // A run follows only a value equal to the one before it; prev starts at 0, so a leading 0 is
    // followed by a run at once.
    if (v != prev) {
      prev = v;
      continue;
    }
    int32_t run = 0;
    // The last residual is kept out of runs and coded explicitly: 256 zeros become value 0, run
    // 254, value 0.
    if (plain[i - 1] == plain[i] && i < count - 1) {
      do {
        ++run;
        ++i;
      } while (plain[i] == plain[i - 1] && i != count - 1);
    }
    vqzx_bsw_write_ue(bs, static_cast<uint32_t>(run));
  }
  return 0;
}

int32_t wexle_eco_pred_pixel(wexle_ctx* h, wexle_core* core, int32_t log2_size, int32_t plane) {
  // Sets step q, modulus m and the wrap point before the kernel reads them; for steps 1 and 2, m
  // is 256 / q + 1.
  switch (core->pixel_step) {
    case 1:
      core->pq = 2, core->pm = 129, core->ph = 65;
      break;
    case 2:
      core->pq = 4, core->pm = 65, core->ph = 33;
      break;
    default:
      core->pq = 1, core->pm = 256, core->ph = 128;
      break;
  }
  wexle_fn_pred_pixel pred = h->ppi.pred_pixel;
  if (pred == nullptr)
    pred = core->pixel_step == 0 ? wexle_pred_pixel_lossless : wexle_pred_pixel_quant;
  pred(core, log2_size, plane);
  return entropy_encoding_parallel(&core->bs, core->res_mapped, log2_size, core->res_plain);
}

int32_t wexle_encode_cb_pixel(wexle_ctx* h, wexle_core* core) {
  vqzx_bsw* bs = &core->bs;
  const int64_t start = vqzx_bsw_bit_pos(bs);
  const uint8_t family = core->family;
  if (family != WEXLE_FAMILY_PRED_PIXEL && family != WEXLE_FAMILY_PCM_IDX) {
    return WEXL_ERR_BAD_ARG;
  }
  vqzx_bsw snapshot;
  wexle_palette_history saved;
  if (!core->no_rewind) {
    // Copying the writer's state is enough to rewind it; the palette history is saved as well
    // because coding the CB changes it.
    snapshot = *bs;
    if (family == WEXLE_FAMILY_PCM_IDX) saved = core->hist;
  }
  if (family == WEXLE_FAMILY_PRED_PIXEL) {
    vqzx_bsw_write(bs, WEXLE_FAMILY_PRED_PIXEL, 2);
    vqzx_bsw_write1(bs, core->chroma_half);
    // The code only grows, so once it is longer than the raw bytes the
    // remaining planes need not be coded.
    for (int32_t p = 0; p < 3; ++p) {
      wexle_eco_pred_pixel(h, core, p == 0 ? 4 : 4 - core->chroma_half, p);
      if (!core->no_rewind && vqzx_bsw_bit_pos(bs) - start > WEXLE_RAW_CB_BITS) break;
    }
  } else {
    const int32_t status = encode_pcm_idx(core);
    if (status < 0) return status;
  }
  if (core->no_rewind || vqzx_bsw_bit_pos(bs) - start <= WEXLE_RAW_CB_BITS) return 0;

  *bs = snapshot;
  // The raw CB carries no palette, so later CBs must see the history as it was before this
  // attempt.
  if (family == WEXLE_FAMILY_PCM_IDX) core->hist = saved;
  core->family = WEXLE_FAMILY_RAW;
  vqzx_bsw_write(bs, WEXLE_FAMILY_RAW, 2);
  vqzx_bsw_sink(bs);
  // Raw planes are sent at full size even when chroma_half is set, and the copy below replaces
  // whatever the abandoned attempt left in core->rec.
  for (int p = 0; p < 3; ++p) encode_raw(bs, core->src[p]);
  copy_source_to_rec(core);
  return 0;
}
