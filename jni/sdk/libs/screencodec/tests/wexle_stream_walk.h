// A syntax walker for encoder tests: reads a stream of units as a decoder
// would, without reconstructing, and records every CB's mode per pass. It
// knows the pixel-domain modes (skip, skip_ext, pred_pixel, pcm_idx,
// raw_byte), intra and inter natural blocks and natural skips (read with the
// decoder's own syntax pieces); any other mode ends the walk as unreadable.
#ifndef SCREENCODEC_TESTS_WEXLE_STREAM_WALK_H_
#define SCREENCODEC_TESTS_WEXLE_STREAM_WALK_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/wexl_nat_tables.h"
#include "dec/wexld_nat.h"
#include "tests/support/codec_test_data.h"
#include "vqzx/vqzx_bsr.h"

namespace wexle_test {

// Checks a stream's syntax and tallies how its CBs were coded. WalkStream cuts the data into
// units, takes the picture layout from the sequence header and walks each slice's CBs, colour pass
// first and then alpha. The helpers in walk_detail consume the bits of one CB and report failure
// through false or a negative value. They share the bit reader, so a field read with the wrong
// width shifts everything after it. The palette and the intra-mode maps also carry over from CB to
// CB, so CBs must be visited in coding order. Tests then query the returned StreamWalk with its
// counting methods.
enum CbKind {
  kSkip, kCopy, kRefHit, kScroll, kPredPixel, kPcmIdx, kRaw, kNatural, kNaturalInter,
  kNaturalSkip, kKinds
};

// A slice with copy set carries no CB data, so its colour, alpha and mvd lists stay empty.
struct SliceWalk {
  int index = 0;
  int pic_type = 0;
  bool copy = false;
  int qp = 0;  // the slice header's QP
  uint32_t size = 0;
  std::vector<int> colour;  // CbKind per CB
  // CbKind per CB of the second pass, in the same order as colour; empty when the colour space has
  // no alpha.
  std::vector<int> alpha;
  std::vector<int64_t> mvd;  // x, y of each inter CB's vector difference, both passes
};

// ok is set at the very end of a walk. After a failure, error holds the reason and slices keeps
// those completed before it, without the slice that failed.
struct StreamWalk {
  bool ok = false;
  std::string error;
  int w = 0, h = 0, cs_idx = 0, slice_rows = 0, refs = 0, scroll = 0, intra_only = 0;
  std::vector<SliceWalk> slices;

  // Counts the colour pass; CountAlpha does the same for the alpha pass.
  int Count(int kind) const {
    int n = 0;
    for (const SliceWalk& s : slices) {
      for (int k : s.colour) n += k == kind;
    }
    return n;
  }
  // Inter CBs whose vector is not the predicted one.
  int MovedInter() const {
    // mvd holds x, y pairs, hence the step of 2. A CB counts once if either part is non-zero: {0,
    // 0, 3, 0, -1, 2} gives 2.
    int n = 0;
    for (const SliceWalk& s : slices) {
      for (size_t i = 0; i + 1 < s.mvd.size(); i += 2) n += s.mvd[i] != 0 || s.mvd[i + 1] != 0;
    }
    return n;
  }
  int CountAlpha(int kind) const {
    int n = 0;
    for (const SliceWalk& s : slices) {
      for (int k : s.alpha) n += k == kind;
    }
    return n;
  }
};

namespace walk_detail {

// Reads n prefix-coded values with repeats. Zeros before the first 1 give q, and two more bits
// give the remainder: 0 1 01 is q = 1, rem = 1, so the value is 5.
inline bool Codes(vqzx_bsr* r, int n) {
  int got = 0, prev = 0;
  while (got < n) {
    int q = 0;
    while (vqzx_bsr_read1(r) == 0) {
      if (++q > 21) return false;
    }
    const int rem = static_cast<int>(vqzx_bsr_read(r, 2));
    // A prefix of 21 zeros is the escape range: remainders 0 to 2 mean 84 to 86, and 3 means that
    // the value follows as 8 plain bits.
    const int c =
        q < 21 ? 4 * q + rem : (rem == 3 ? static_cast<int>(vqzx_bsr_read(r, 8)) : 84 + rem);
    // The last value has nothing left to repeat, so no run is read after it, even when it equals
    // the one before.
    if (++got == n) break;
    // Two equal values in a row announce a count of further repeats. As prev starts at 0, a
    // leading 0 is already followed by a count.
    if (c == prev) {
      got += static_cast<int>(vqzx_bsr_read_ue(r));
      if (got >= n) return false;
    }
    prev = c;
  }
  return true;
}

// The palette state that outlives a CB: a later CB may reuse it whole or extend it, so one object
// must serve the whole pass.
struct Palette {
  int size = 0, width = 0;
};

// Reads an optional palette update, then the 256 pixels as runs of indices. Reuse without an
// earlier palette fails.
inline bool Pcm(vqzx_bsr* r, Palette* pal) {
  if (vqzx_bsr_read1(r) == 1) {
    const int kind = vqzx_bsr_read1(r);
    const int w = static_cast<int>(vqzx_bsr_read(r, 4));
    int size = 1;
    int from = 0;
    if (w > 0) {
      size = static_cast<int>(vqzx_bsr_read(r, w)) + 1;
      // Kind 1 sends all entries again, while kind 0 keeps the old ones and sends the rest: with 4
      // entries held and a new size of 6, two are read. A width of 0 means a single entry, sent
      // anew.
      from = kind == 1 ? 0 : pal->size;
    }
    if (size > 256) return false;
    for (int k = from; k < size; ++k) vqzx_bsr_read(r, 24);
    pal->size = size;
    pal->width = w;
  } else if (pal->size == 0) {
    return false;
  }
  // A one-colour palette needs no indices, so the CB ends here.
  if (pal->width > 0) {
    int pos = 0;
    while (pos < 256) {
      // The index width can address more entries than exist: 3 bits reach 7 while a palette of 6
      // stops at 5.
      if (static_cast<int>(vqzx_bsr_read(r, pal->width)) >= pal->size) return false;
      pos += static_cast<int>(vqzx_bsr_read_ue(r)) + 1;
      // Runs must fill the CB exactly and may not pass its last pixel.
      if (pos > 256) return false;
    }
  }
  return true;
}

// The copy kind after a skip_ext bit.
inline int CopyKind(vqzx_bsr* r, int pic_type, int refs, int scroll) {
  if (pic_type == 0) {
    if (vqzx_bsr_read1(r) == 0) {
      vqzx_bsr_read_se(r);
      vqzx_bsr_read_ue(r);
    }
    return kCopy;
  }
  // The reference and scroll bits are in the stream only when the sequence header enables those
  // tools, so refs and scroll must come from that header.
  if (refs >= 2 && vqzx_bsr_read1(r) == 1) {
    vqzx_bsr_read_ue(r);
    return kRefHit;
  }
  if (scroll && vqzx_bsr_read1(r) == 0) {
    vqzx_bsr_read_se(r);
    return kScroll;
  }
  // A 1 here ends the copy syntax. A 0 is followed by another bit, and a 0 there means that an
  // explicit vector follows.
  if (vqzx_bsr_read1(r) == 1) return kCopy;
  if (vqzx_bsr_read1(r) == 0) {
    vqzx_bsr_read_se(r);
    vqzx_bsr_read_ue(r);
  }
  return kCopy;
}

// Intra-mode maps of the walk: per plane 9 rows of 4 w_cb + 1 units, the
// current CB row in rows 5..8 from column 1, the row above in rows 1..4.
struct Maps {
  int stride = 0;
  std::vector<uint8_t> map[4];
  void Init(int w_cb) {
    // The extra column is a left border that keeps the value 2, so the first CB of a row can read
    // a left neighbour without a special case.
    stride = 4 * w_cb + 1;
    for (auto& m : map) m.assign(static_cast<size_t>(9) * stride, 2);
  }
  // Points at the first unit of the current CB row; index -1 reaches the border and minus one
  // stride the last row above.
  uint8_t* Row(int p) { return map[p].data() + 5 * stride + 1; }
  void ResetAbove(int p) { std::fill(map[p].begin() + stride, map[p].begin() + 5 * stride, 2); }
  // Must run after each finished CB row, so that the next row sees these modes as its upper
  // neighbours.
  void Roll(int p) {
    std::copy(map[p].begin() + 5 * stride, map[p].begin() + 9 * stride, map[p].begin() + stride);
  }
  void Dc(int p, int x) {
    for (int r = 0; r < 4; ++r) std::fill_n(Row(p) + r * stride + 4 * x, 4, 2);
  }
};

// Mode 17 is stored as it is in the map but counts as 2 when it predicts a neighbour's mode.
inline int Mpm(uint8_t m) { return m == 17 ? 2 : m; }

// Modes of one block of tb at unit position (ux, uy) of CB column x.
inline int Mode(vqzx_bsr* r, Maps* maps, int p, int x, int ux, int uy, int tb) {
  uint8_t* map = maps->Row(p);
  const int col = 4 * x + ux;
  const int a = Mpm(map[(uy - 1) * maps->stride + col]);
  const int l = Mpm(map[uy * maps->stride + col - 1]);
  const int m = wexld_eco_intra_mode_code(r, l, a);
  if (m < 0) return m;
  // Fills every 4x4 unit that the block covers, 2 x 2 units for tb = 8, since later blocks read
  // their neighbours from here.
  for (int k = 0; k < tb / 4; ++k) std::fill_n(map + (uy + k) * maps->stride + col, tb / 4, m);
  return m;
}

using codec_test::TbLog2;

// An intra natural CB of one plane (per-plane layout, alpha) or of the
// 4:2:0 layout; false when the syntax does not read.
inline bool NaturalIntra(vqzx_bsr* r, Maps* maps, int p, int x, int qp, bool half) {
  int16_t coef[256];
  const int split = vqzx_bsr_read1(r);
  if (split < 0) return false;
  for (int q = 0; q < (split ? 4 : 1); ++q) {
    // Quadrant offsets in 4x4 units: q = 3 starts at (2, 2).
    const int ux = split ? 2 * (q & 1) : 0, uy = split ? 2 * (q >> 1) : 0;
    const int tbs = split ? vqzx_bsr_read1(r) : 0;
    const int tb = !split ? 16 : tbs ? 4 : 8;
    const int n = tbs ? 4 : 1;
    int modes[4];
    // All modes of a quadrant precede its cbp and coefficients, and each is predicted from those
    // already stored in the map.
    for (int i = 0; i < n; ++i) {
      modes[i] = Mode(r, maps, p, x, ux + (tbs ? (i & 1) : 0), uy + (tbs ? (i >> 1) : 0), tb);
      if (modes[i] < 0) return false;
    }
    if (half && vqzx_bsr_read1(r) == 1) vqzx_bsr_read(r, 2);
    const int cbp = wexld_eco_cbp_intra(tb, r, qp);
    if (cbp < 0) return false;
    for (int i = 0; i < n; ++i) {
      // The two lowest cbp bits belong to chroma, with the luma blocks above them, first block
      // highest: bits 5 to 2 for n = 4, bit 2 for n = 1.
      if (((cbp >> (n + 1 - i)) & 1) == 0) continue;
      int form = 0, type = 0;
      // At QP 0 outside 4:2:0 the coefficients use another form, and the scan then follows the
      // intra mode, except for 16x16 blocks and mode 17.
      if (qp == 0 && !half) {
        form = 1;
        if (tb != 16 && modes[i] != 17) type = wexl_ipred_lossless_scan_idx[modes[i]];
      }
      if (wexld_eco_coef(r, form, TbLog2(tb), wexl_scan(TbLog2(tb), type), coef) < 0) return false;
    }
    for (int c = 1; half && c >= 0; --c) {
      const int ctb = split ? 4 : 8;
      if (((cbp >> c) & 1) && wexld_eco_coef(r, 0, TbLog2(ctb), wexl_scan(TbLog2(ctb), 0), coef) < 0)
        return false;
    }
  }
  return true;
}

// The residual of an inter natural CB of one plane, or of the 4:2:0 layout.
inline bool NaturalInter(vqzx_bsr* r, int qp, bool half) {
  int16_t coef[256];
  const int split = vqzx_bsr_read1(r);
  if (split < 0) return false;
  const int tb = split ? 8 : 16;
  // Unlike the intra case, one cbp covers the whole CB even when it is split.
  const int cbp = wexld_eco_cbp_inter(tb, r, qp);
  if (cbp < 0) return false;
  const int n = split ? 4 : 1;
  for (int i = 0; i < n; ++i) {
    if (((cbp >> (n + 1 - i)) & 1) && wexld_eco_coef(r, 2, TbLog2(tb), wexl_scan(TbLog2(tb), 0), coef) < 0)
      return false;
  }
  for (int c = 1; half && c >= 0; --c) {
    // Chroma stays one 8x8 block per component whether or not luma is split, hence the fixed log2
    // size of 3.
    if (((cbp >> c) & 1) && wexld_eco_coef(r, 2, 3, wexl_scan(3, 0), coef) < 0) return false;
  }
  return true;
}

}  // namespace walk_detail

inline StreamWalk WalkStream(const uint8_t* data, size_t size) {
  using namespace walk_detail;
  StreamWalk out;
  size_t pos = 0;
  bool have_sqh = false;
  while (pos < size) {
    if (size - pos < 6 || data[pos] != 0xAA) {
      out.error = "no unit at " + std::to_string(pos);
      return out;
    }
    const int type = data[pos + 1];
    const uint32_t usize = (uint32_t{data[pos + 2]} << 24) | (uint32_t{data[pos + 3]} << 16) |
                           (uint32_t{data[pos + 4]} << 8) | data[pos + 5];
    // The size includes the 6-byte unit header. A smaller value could stall the loop, and a larger
    // one would run past the data.
    if (usize < 6 || usize > size - pos) {
      out.error = "bad unit size";
      return out;
    }
    vqzx_bsr r;
    vqzx_bsr_init(&r, data + pos + 6, static_cast<int32_t>(usize - 6), nullptr);
    if (type == 1) {
      vqzx_bsr_read(&r, 8);
      vqzx_bsr_read(&r, 32);
      out.w = static_cast<int>(vqzx_bsr_read(&r, 16));
      out.h = static_cast<int>(vqzx_bsr_read(&r, 16));
      out.cs_idx = static_cast<int>(vqzx_bsr_read(&r, 8));
      out.slice_rows = static_cast<int>(vqzx_bsr_read(&r, 16));
      out.refs = static_cast<int>(vqzx_bsr_read(&r, 8));
      vqzx_bsr_read1(&r);
      out.intra_only = vqzx_bsr_read1(&r);
      out.scroll = vqzx_bsr_read1(&r);
      have_sqh = true;
    } else if (type == 2 && have_sqh) {
      SliceWalk s;
      s.size = usize;
      if (data[pos + 6] != 0) {
        out.error = "reserved byte not patched";
        return out;
      }
      vqzx_bsr_read(&r, 8);
      s.index = static_cast<int>(vqzx_bsr_read(&r, 16));
      s.pic_type = static_cast<int>(vqzx_bsr_read(&r, 8));
      s.copy = vqzx_bsr_read1(&r) == 1;
      vqzx_bsr_read(&r, 2);
      const int slice_qp = static_cast<int>(vqzx_bsr_read(&r, 8));
      s.qp = slice_qp;
      const int qp2 = static_cast<int>(vqzx_bsr_read(&r, 8));
      vqzx_bsr_read(&r, 13);
      if (!s.copy) {
        const int w_cb = (out.w + 15) / 16, h_cb = (out.h + 15) / 16;
        const int first = s.index * out.slice_rows;
        // The last slice may be shorter: 1080 lines make 68 CB rows, so with 16 rows per slice,
        // slice 4 covers rows 64 to 67.
        const int end = first + out.slice_rows < h_cb ? first + out.slice_rows : h_cb;
        const bool alpha = out.cs_idx == 1 || out.cs_idx >= 4;
        const bool rgb = out.cs_idx >= 2;
        Maps maps;
        maps.Init(w_cb);
        for (int pass = 0; pass < (alpha ? 2 : 1); ++pass) {
          Palette pal;
          const int planes_from = pass == 1 ? 3 : 0;
          const int planes_to = pass == 1 ? 3 : rgb ? 2 : 0;
          for (int p = planes_from; p <= planes_to; ++p) maps.ResetAbove(p);
          for (int y = first; y < end; ++y) {
            for (int x = 0; x < w_cb; ++x) {
              int kind;
              bool natural = false;
              if (vqzx_bsr_read1(&r) == 1) {
                kind = kSkip;
              } else if (vqzx_bsr_read1(&r) == 1) {
                kind = CopyKind(&r, s.pic_type, out.refs, out.scroll);
              } else {
                const int family = static_cast<int>(vqzx_bsr_read(&r, 2));
                bool good = true;
                if (family == 0 && pass == 0) {
                  kind = kPredPixel;
                  vqzx_bsr_read1(&r);
                  good = Codes(&r, 256) && Codes(&r, 256) && Codes(&r, 256);
                } else if (family == 2 && pass == 0) {
                  kind = kPcmIdx;
                  good = Pcm(&r, &pal);
                } else if (family == 1) {
                  kind = kNatural;
                  natural = true;
                  const int type = s.pic_type ? static_cast<int>(vqzx_bsr_read(&r, 2)) : 1;
                  good = type == 0 || type == 1 || type == 2;
                  if (type == 0) {
                    kind = kNaturalSkip;
                    natural = false;
                  }
                  int qp = 0;
                  if (good && type != 0 && pass == 0) {
                    // The bit is read before the QPs are compared, so it is consumed even when qp2
                    // is not lower and the slice QP stays in force.
                    qp = vqzx_bsr_read1(&r) == 1 && qp2 < slice_qp ? qp2 : slice_qp;
                  }
                  if (type == 2) {
                    kind = kNaturalInter;
                    natural = false;
                    s.mvd.push_back(vqzx_bsr_read_se(&r));
                    s.mvd.push_back(vqzx_bsr_read_se(&r));
                  }
                  // In 4:2:0 a single call reads luma and chroma together; RGB makes one call per
                  // plane, and the alpha pass one call for plane 3.
                  for (int p = planes_from; good && type != 0 && p <= (rgb || pass ? planes_to : 0);
                       ++p) {
                    good = type == 1 ? NaturalIntra(&r, &maps, p, x, qp, pass == 0 && !rgb)
                                     : NaturalInter(&r, qp, pass == 0 && !rgb);
                  }
                } else if (family == 3) {
                  kind = kRaw;
                  vqzx_bsr_skip_align8(&r);
                  for (int k = 0; k < (pass == 0 ? 768 : 256); ++k) vqzx_bsr_read(&r, 8);
                } else {
                  good = false;
                  kind = kKinds;
                }
                if (!good) {
                  out.error = "unreadable CB";
                  return out;
                }
              }
              // CBs without intra modes must still write 2 into the maps, or their neighbours
              // would predict from stale entries.
              if (!natural) {
                for (int p = planes_from; p <= planes_to; ++p) maps.Dc(p, x);
              }
              (pass == 0 ? s.colour : s.alpha).push_back(kind);
            }
            for (int p = planes_from; p <= planes_to; ++p) maps.Roll(p);
          }
          vqzx_bsr_skip_align8(&r);
        }
      }
      // A walk that lost its place can still read plausible values, so the payload must be used up
      // to the last bit. A copy slice is just its 64 header bits, so its unit must be 14 bytes.
      if (vqzx_bsr_bit_pos(&r) != static_cast<int64_t>(usize - 6) * 8) {
        out.error = "slice data does not end at the unit end";
        return out;
      }
      out.slices.push_back(s);
    } else {
      out.error = "unexpected unit";
      return out;
    }
    pos += usize;
  }
  // Empty input also arrives here, with ok set and no slices.
  out.ok = true;
  return out;
}

}  // namespace wexle_test

#endif  // SCREENCODEC_TESTS_WEXLE_STREAM_WALK_H_
