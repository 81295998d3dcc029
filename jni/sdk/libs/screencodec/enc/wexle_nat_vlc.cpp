// Natural-block writers and their tables, built as the inverses of the
// decoder's code tables.
#include "enc/wexle_nat_vlc.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace {

// Code numbers fit in a byte. Zero is a real code number and also fills the pairs that have none,
// so an entry means nothing until the level has passed the levrun bound of its run.
template <int L, int R>
struct Ntab {
  uint8_t v[L][R];
};

// Code number of every table pair that the writer may use (level within the
// run's bound); the others are escaped.
template <int L, int R>
Ntab<L, R> Invert(const uint8_t (*pairs)[2], int32_t codes, const uint8_t* levrun) {
  Ntab<L, R> t{};
  for (int32_t k = 0; k < codes; ++k) {
    const int32_t level = pairs[k][0];
    const int32_t run = pairs[k][1];
    // The run is tested against R first because it then indexes levrun. The test on L likewise
    // keeps level - 1 inside the table.
    if (run < R && level >= 1 && level <= L && level <= levrun[run]) {
      t.v[level - 1][run] = static_cast<uint8_t>(k);
    }
  }
  return t;
}

struct CbpCodes {
  uint8_t v[5][64][2];
};

// Exp-Golomb code of the code number at which each row holds the pattern.
CbpCodes InvertCbp(const uint8_t (*rows)[64]) {
  CbpCodes t{};
  for (int r = 0; r < 5; ++r) {
    for (int k = 0; k < 64; ++k) {
      // b ends as the index of the top set bit of k + 1. For k = 4 the value 5 gives b = 2, so the
      // code is 5 in a field of 5 bits, 00101. The largest, k = 63, takes 13 bits.
      int b = 0;
      while ((k + 1) >> (b + 1)) ++b;
      // The source row maps code number to pattern, so each row must hold every pattern once; one
      // that is absent would keep length 0.
      t.v[r][rows[r][k]][0] = static_cast<uint8_t>(k + 1);
      t.v[r][rows[r][k]][1] = static_cast<uint8_t>(2 * b + 1);
    }
  }
  return t;
}

// A bound of 0 admits no level, since levels start at 1, so runs left unlisted are escaped.
template <int N>
struct Levrun {
  uint8_t v[N];
};

// Bounds listed by run for the first runs, then ranges of runs of level 1.
template <int N>
constexpr Levrun<N> MakeLevrun(std::initializer_list<uint8_t> head,
                               std::initializer_list<std::pair<int, int>> one_ranges) {
  Levrun<N> t{};
  int i = 0;
  for (uint8_t v : head) t.v[i++] = v;
  for (auto [from, to] : one_ranges) {
    for (int r = from; r <= to; ++r) t.v[r] = 1;
  }
  return t;
}

constexpr Levrun<256> kLevrunIntra =
    MakeLevrun<256>({34, 19, 11, 7, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2}, {{15, 36}});
// Runs 46 and 47 lie between the ranges and keep bound 0, so even level 1 is escaped there.
constexpr Levrun<256> kLevrunInter16 =
    MakeLevrun<256>({8, 4, 3, 2, 2, 2}, {{6, 45}, {48, 49}});
constexpr Levrun<64> kLevrunInter8 = MakeLevrun<64>({18, 7, 4, 3, 2, 2, 2}, {{7, 31}});

constexpr Levrun<256> MakeLenEg() {
  Levrun<256> t{};
  for (int k = 0; k < 256; ++k) {
    int b = 0;
    while ((k + 1) >> (b + 1)) ++b;
    // The code takes 2b + 1 bits and the sign one more: 2 bits for k = 0, 18 for k = 255.
    t.v[k] = static_cast<uint8_t>(2 * b + 2);
  }
  return t;
}
constexpr Levrun<256> kLenEg = MakeLenEg();

// The bounds are constexpr, so they hold their values before these initialisers run.
const Ntab<34, 38> kNtabIntra =
    Invert<34, 38>(wexl_tbl_coef_intra, WEXL_COEF_INTRA_CODES, kLevrunIntra.v);
const Ntab<8, 50> kNtabInter16 =
    Invert<8, 50>(wexl_tbl_coef_inter16x16, WEXL_COEF_INTER_CODES, kLevrunInter16.v);
const Ntab<18, 32> kNtabInter8 =
    Invert<18, 32>(wexl_tbl_coef_inter8x8, WEXL_COEF_INTER_CODES, kLevrunInter8.v);
const CbpCodes kCbp4x4 = InvertCbp(wexl_tbl_cbp_4x4);
const CbpCodes kCbp8x8 = InvertCbp(wexl_tbl_cbp_inter8x8);

int32_t WriteZeros(vqzx_bsw* bs, int32_t n) {
  int32_t r = 0;
  while (n > 0 && r == 0) {
    // One call of the bit writer takes at most 32 bits, so 40 zeros go out as 32 and 8.
    const int32_t k = n > 32 ? 32 : n;
    r = vqzx_bsw_write(bs, 0, k);
    n -= k;
  }
  return r;
}

// Exp-Golomb code of v (up to 2^40): b - 1 zero bits, then v + 1 in b bits.
int32_t WriteEg(vqzx_bsw* bs, uint64_t v) {
  const uint64_t w = v + 1;
  // b is the index of the top set bit of w, one less than its bit count. The test for 0 is there
  // because __builtin_clzll is undefined for it.
  const int32_t b = w == 0 ? 0 : 63 - __builtin_clzll(w);
  // Up to 15, the b zeros and the b + 1 bits of w make one field of 2b + 1 bits.
  if (b <= 15) return vqzx_bsw_write(bs, static_cast<uint32_t>(w), 2 * b + 1);
  int32_t r = WriteZeros(bs, b);
  // Only a w wider than 32 bits has a high part. For v = 2^33, b is 33: 33 zeros, then the top 2
  // bits, then the low 32.
  if (r == 0 && b >= 32) r = vqzx_bsw_write(bs, static_cast<uint32_t>(w >> 32), b + 1 - 32);
  if (r == 0) {
    const int32_t low = b + 1 > 32 ? 32 : b + 1;
    r = vqzx_bsw_write(bs, static_cast<uint32_t>(w), low);
  }
  return r;
}

int32_t WriteUnified(vqzx_bsw* bs, int32_t cbp) {
  return vqzx_bsw_write(bs, 1, ne_tbl_cbp_unified[cbp & 7]);
}

int32_t WriteTable(vqzx_bsw* bs, const CbpCodes& t, int32_t qp, int32_t cbp) {
  const uint8_t* c = t.v[wexl_tbl_cbp_idx[qp]][cbp & 63];
  return vqzx_bsw_write(bs, c[0], c[1]);
}

}  // namespace

// The lengths are 1 to 8, each used once, and every code is zeros closed by a single one, so no
// code is the prefix of another. CBP 4 is the one-bit code.
const uint8_t ne_tbl_cbp_unified[8] = {2, 7, 6, 8, 1, 5, 3, 4};
const uint8_t (&ne_tbl_len_eg)[256] = kLenEg.v;
const uint8_t (&nc_tbl_levrun_intra)[256] = kLevrunIntra.v;
const uint8_t (&nc_tbl_levrun_inter16x16)[256] = kLevrunInter16.v;
const uint8_t (&nc_tbl_levrun_inter8x8)[64] = kLevrunInter8.v;
const uint8_t (&ne_tbl_ntab_intra)[34][38] = kNtabIntra.v;
const uint8_t (&ne_tbl_ntab_inter16x16)[8][50] = kNtabInter16.v;
const uint8_t (&ne_tbl_ntab_inter8x8)[18][32] = kNtabInter8.v;
const uint8_t (&ne_tbl_cbp4x4)[5][64][2] = kCbp4x4.v;
const uint8_t (&ne_tbl_cbp8x8_inter)[5][64][2] = kCbp8x8.v;

int32_t ne_extract_run_level(const int16_t* coef, const uint16_t* scan, int32_t n,
                             int32_t nonzero, ne_tb_codes* out, int32_t* cost) {
  int32_t count = 0;
  int32_t run = 0;
  int32_t levels = 0;
  // This sum wraps at 256 on purpose of the estimate's definition: a 16x16 block whose last scan
  // position is nonzero adds 0 for its positions.
  uint8_t positions = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = coef[scan[i]];
    if (v == 0) {
      ++run;
      continue;
    }
    const int32_t mag = v < 0 ? -v : v;
    out->level[count] = static_cast<uint16_t>(mag);
    out->sign[count] = v < 0 ? 1 : 0;
    out->run[count] = static_cast<uint8_t>(run);
    levels += mag + 1;
    positions = static_cast<uint8_t>(positions + run + 1);
    ++count;
    run = 0;
    // Stopping here saves walking the trailing zeros. The test follows a stored pair, so a nonzero
    // of 0 still takes the first pair.
    if (nonzero >= 0 && count >= nonzero) break;
  }
  out->count = count;
  if (cost != nullptr) *cost += levels + (positions >> 2);
  return (count == 1 && out->run[0] == 0) ? 1 : 7;
}

int32_t ne_write_intra_mode(vqzx_bsw* bs, int32_t l, int32_t a, int32_t m) {
  if (m == l) return vqzx_bsw_write(bs, l == a ? 1 : 2, l == a ? 1 : 2);
  if (m == a && a != l) return vqzx_bsw_write(bs, 3, 2);
  // Mode 17 always ends here, as l and a count it as 2. Mode 2 arrives only when neither of them
  // is 2.
  if (m == 2 || m == 17) return vqzx_bsw_write(bs, m == 17 ? 3 : 2, 3);
  int32_t r;
  // The other modes are numbered with l and 2 left out, then written as 00 and four bits. With l =
  // 4 and a = 5, mode 7 becomes 5, or 000101; a is not left out.
  if (m <= l) {
    r = m > 2 ? m - 1 : m;
  } else {
    r = (m > 2 && l != 2) ? m - 2 : m - 1;
  }
  return vqzx_bsw_write(bs, static_cast<uint32_t>(r & 15), 6);
}

int32_t ne_write_chroma_mode(vqzx_bsw* bs, int32_t m) {
  if (m == 4) return vqzx_bsw_write1(bs, 0);
  // Mode 17 needs its own value 3, because 17 & 3 is 1 and would collide with mode 1. The codes
  // are 100, 101, 110 and 111 for modes 0, 1, 2 and 17.
  return vqzx_bsw_write(bs, 4u | static_cast<uint32_t>(m == 17 ? 3 : m & 3), 3);
}

int32_t ne_write_cbp_intra(vqzx_bsw* bs, int32_t tb, int32_t qp, int32_t cbp) {
  return tb == 4 ? WriteTable(bs, kCbp4x4, qp, cbp) : WriteUnified(bs, cbp);
}

int32_t ne_write_cbp_inter(vqzx_bsw* bs, int32_t tb, int32_t qp, int32_t cbp) {
  return tb == 8 ? WriteTable(bs, kCbp8x8, qp, cbp) : WriteUnified(bs, cbp);
}

int32_t ne_write_eg_sign(vqzx_bsw* bs, uint64_t k, int32_t sign) {
  const int32_t r = WriteEg(bs, k);
  return r == 0 ? vqzx_bsw_write1(bs, static_cast<uint32_t>(sign & 1)) : r;
}

int32_t ne_write_se(vqzx_bsw* bs, int64_t v) {
  // Positive values take the odd numbers and the rest the even ones: 0, 1, -1, 2, -2 become 0, 1,
  // 2, 3, 4. The 64-bit type matters, since -2^31 maps to 2^32.
  return WriteEg(bs, v > 0 ? static_cast<uint64_t>(2 * v - 1) : static_cast<uint64_t>(-2 * v));
}

int32_t ne_write_coef(vqzx_bsw* bs, const ne_tb_codes* tb, int32_t form, int32_t log2_size) {
  // The count is sent less one, so an empty block would wrap to a huge number here.
  int32_t r = vqzx_bsw_write_ue(bs, static_cast<uint32_t>(tb->count - 1));
  const int32_t s = 2 * log2_size;
  for (int32_t i = 0; i < tb->count && r == 0; ++i) {
    const int32_t level = tb->level[i];
    const int32_t run = tb->run[i];
    uint64_t k;
    if (form == NE_COEF_INTER) {
      const bool big = log2_size == 4;
      const uint8_t* bound = big ? nc_tbl_levrun_inter16x16 : nc_tbl_levrun_inter8x8;
      if (level <= bound[run]) {
        k = big ? ne_tbl_ntab_inter16x16[level - 1][run] : ne_tbl_ntab_inter8x8[level - 1][run];
      } else {
        // The run fills the low s bits and must stay below 1 << s. In a 16x16 block, level 9 at
        // run 0 exceeds the bound 8 and gives 10 * 256 = 2560.
        k = (static_cast<uint64_t>(level + 1) << s) + static_cast<uint64_t>(run);
      }
    } else if (level <= nc_tbl_levrun_intra[run]) {
      k = ne_tbl_ntab_intra[level - 1][run];
    } else if (form == NE_COEF_INTRA) {
      // The shift is 8 for every block size here, unlike in the other two escapes. Level 35 at run
      // 0 gives 36 * 256 = 9216.
      k = (static_cast<uint64_t>(level + 1) << 8) + static_cast<uint64_t>(run);
    } else {
      // Lossless escapes are numbered from the end of the table codes, with level - 1 above the
      // run. In an 8x8 block, level 35 at run 0 adds 34 * 64 = 2176 to that base.
      k = WEXL_COEF_INTRA_CODES + (static_cast<uint64_t>(level - 1) << s) +
          static_cast<uint64_t>(run);
    }
    r = ne_write_eg_sign(bs, k, tb->sign[i]);
  }
  return r;
}
