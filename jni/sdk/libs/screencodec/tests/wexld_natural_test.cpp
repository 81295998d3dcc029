// Natural blocks in the decoder: the code tables and their inverses, every
// syntax element's worked examples and refusals, whole CBs whose samples the
// test knows (lossless blocks, a DC block, motion copies), and damaged
// natural streams on one and four threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "common/wexl_itrans.h"
#include "common/wexl_dequant.h"
#include "common/wexl_nat_tables.h"
#include "common/wexl_qp_tables.h"
#include "common/wexl_ycocg.h"
#include "dec/wexld_ctx.h"
#include "dec/wexld_nat.h"
#include "enc/wexle_ctx.h"
#include "enc/wexle_nat_vlc.h"
#include "enc/wexle_natural.h"
#include "tests/codec_test_pictures.h"
#include "tests/wexld_test_stream.h"
#include "vqzx/vqzx_bsr.h"
#include "wexle.h"

namespace {

using wexld_test::Block;
using wexld_test::Bytes;
using wexld_test::Decoder;
using wexld_test::Picture;
using wexld_test::Sh;
using wexld_test::Sqh;
using wexld_test::Writer;

// Bits written by fn, read back by a fresh reader.
struct Bits {
  std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 16);
  vqzx_bsw w;
  vqzx_bsr r;
  explicit Bits(const std::function<void(vqzx_bsw*)>& fn) {
    vqzx_bsw_init(&w, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
    fn(&w);
    vqzx_bsw_write(&w, 1, 1);  // a stop bit so the reads never run off the end
    vqzx_bsw_deinit(&w);
    vqzx_bsr_init(&r, buf.data(), vqzx_bsw_bytes(&w), nullptr);
  }
};

// ---------------------------------------------------------------------------
// Tables.
// ---------------------------------------------------------------------------

TEST(WexlNatTables, ScansFollowTheTransposedZigzag) {
  const uint16_t* z4 = wexl_scan(2, WEXL_SCAN_ZIGZAG);
  const std::vector<uint16_t> want4 = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
  EXPECT_EQ(std::vector<uint16_t>(z4, z4 + 16), want4);
  const uint16_t* z8 = wexl_scan(3, WEXL_SCAN_ZIGZAG);
  const std::vector<uint16_t> want8 = {0, 8, 1, 2, 9, 16, 24, 17, 10, 3, 4, 11};
  EXPECT_EQ(std::vector<uint16_t>(z8, z8 + 12), want8);
  const uint16_t* z16 = wexl_scan(4, WEXL_SCAN_ZIGZAG);
  const std::vector<uint16_t> want16 = {0, 16, 1, 2, 17, 32, 48, 33};
  EXPECT_EQ(std::vector<uint16_t>(z16, z16 + 8), want16);
  for (int lg = 1; lg <= 4; ++lg) {
    const int n = 1 << lg;
    for (int type = 0; type < 3; ++type) {
      const uint16_t* s = wexl_scan(lg, type);
      std::vector<uint16_t> seen(s, s + n * n);
      std::sort(seen.begin(), seen.end());
      for (int i = 0; i < n * n; ++i) ASSERT_EQ(seen[i], i) << lg << " " << type;
    }
    EXPECT_EQ(wexl_scan(lg, WEXL_SCAN_HORIZONTAL)[n + 1], n + 1);
    EXPECT_EQ(wexl_scan(lg, WEXL_SCAN_VERTICAL)[1], n);
  }
  EXPECT_EQ(wexl_scan(0, 0), nullptr);
}

TEST(WexlNatTables, MotionVectorPredictorByAvailability) {
  // Row layouts: entry c + 1 is CB column c; the CB sits at column 1.
  auto pmv = [](uint32_t code, wexl_mv l, wexl_mv al, wexl_mv a, wexl_mv ar) {
    const wexl_mv above[4] = {{0, 0}, al, a, ar};
    const wexl_mv cur[4] = {{0, 0}, l, {0, 0}, {0, 0}};
    return wexl_get_pmv(16, code, above, cur);
  };
  const wexl_mv l = {1, 0}, al = {-7, 9}, a = {6, -2}, ar = {4, -2};
  wexl_mv p = pmv(0x0000, l, al, a, ar);
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, -2);
  p = pmv(0x0000, {5, -2}, al, a, ar);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, -2);
  p = pmv(0x1000, {5, -2}, al, a, ar);
  EXPECT_EQ(p.x, 5);
  struct Case {
    uint32_t code;
    wexl_mv want;
  };
  const wexl_mv L = {10, 20}, AL = {30, 40}, A = {50, 60}, AR = {70, 80};
  const Case cases[] = {
      {0x0011, AR}, {0x1011, AR}, {0x0101, A},  {0x1001, A},  {0x1101, A},    {0x0110, L},
      {0x1010, L},  {0x1100, L},  {0x1110, L},  {0x0111, AL}, {0x1111, {0, 0}},
      // Two candidates, the one nearer the reference wins per component.
      {0x0001, A},  {0x0010, L},  {0x0100, L},
  };
  for (const Case& c : cases) {
    p = pmv(c.code, L, AL, A, AR);
    EXPECT_EQ(p.x, c.want.x) << std::hex << c.code;
    EXPECT_EQ(p.y, c.want.y) << std::hex << c.code;
  }
  // Ties choose the first candidate named.
  p = pmv(0x0001, L, {0, 0}, {2, 2}, {-2, -2});
  EXPECT_EQ(p.x, 2);
  p = pmv(0x0010, {-3, 3}, {0, 0}, A, {3, -3});
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, 3);
}

TEST(WexlNatTables, EncoderTablesInvertTheDecoders) {
  // Every pair within its run's bound has a code, and that code reads back
  // as the pair; every decoder code but intra 120 and 123 is written.
  struct Family {
    const uint8_t (*pairs)[2];
    int codes;
    const uint8_t* bound;
    int runs;
    std::function<int(int, int)> ntab;
  };
  const Family fams[] = {
      {wexl_tbl_coef_intra, WEXL_COEF_INTRA_CODES, nc_tbl_levrun_intra, 256,
       [](int l, int r) { return ne_tbl_ntab_intra[l - 1][r]; }},
      {wexl_tbl_coef_inter16x16, WEXL_COEF_INTER_CODES, nc_tbl_levrun_inter16x16, 256,
       [](int l, int r) { return ne_tbl_ntab_inter16x16[l - 1][r]; }},
      {wexl_tbl_coef_inter8x8, WEXL_COEF_INTER_CODES, nc_tbl_levrun_inter8x8, 64,
       [](int l, int r) { return ne_tbl_ntab_inter8x8[l - 1][r]; }},
  };
  for (const Family& f : fams) {
    std::vector<int> used(f.codes, 0);
    for (int run = 0; run < f.runs; ++run) {
      for (int level = 1; level <= f.bound[run]; ++level) {
        const int k = f.ntab(level, run);
        ASSERT_LT(k, f.codes);
        EXPECT_EQ(f.pairs[k][0], level);
        EXPECT_EQ(f.pairs[k][1], run);
        ++used[k];
      }
    }
    for (int k = 0; k < f.codes; ++k) {
      const bool never = f.pairs == wexl_tbl_coef_intra && (k == 120 || k == 123);
      EXPECT_EQ(used[k], never ? 0 : 1) << k;
    }
  }
  EXPECT_EQ(nc_tbl_levrun_intra[14], 2);
  EXPECT_EQ(nc_tbl_levrun_intra[36], 1);
  EXPECT_EQ(nc_tbl_levrun_intra[37], 0);
  EXPECT_EQ(nc_tbl_levrun_inter16x16[47], 0);
  EXPECT_EQ(nc_tbl_levrun_inter16x16[49], 1);
  EXPECT_EQ(nc_tbl_levrun_inter8x8[31], 1);
  EXPECT_EQ(nc_tbl_levrun_inter8x8[32], 0);
  // CBP codes: each pattern's code reads back as that pattern, in every row.
  for (int qp = 0; qp < 52; ++qp) {
    for (int cbp = 0; cbp < 64; ++cbp) {
      Bits b([&](vqzx_bsw* w) { ne_write_cbp_intra(w, 4, qp, cbp); });
      EXPECT_EQ(wexld_eco_cbp_intra(4, &b.r, qp), cbp);
      Bits c([&](vqzx_bsw* w) { ne_write_cbp_inter(w, 8, qp, cbp); });
      EXPECT_EQ(wexld_eco_cbp_inter(8, &c.r, qp), cbp);
    }
    for (int cbp = 0; cbp < 8; ++cbp) {
      Bits b([&](vqzx_bsw* w) { ne_write_cbp_intra(w, 16, qp, cbp); });
      EXPECT_EQ(wexld_eco_cbp_intra(16, &b.r, qp), cbp);
      EXPECT_EQ(vqzx_bsr_bit_pos(&b.r), ne_tbl_cbp_unified[cbp]);
    }
  }
  const uint8_t len_eg[4] = {2, 4, 4, 6};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ne_tbl_len_eg[k], len_eg[k]);
  EXPECT_EQ(ne_tbl_len_eg[255], 18);
}

// ---------------------------------------------------------------------------
// Syntax elements.
// ---------------------------------------------------------------------------

TEST(WexldNatSyntax, IntraModesRoundTripAndTheWorkedExamples) {
  for (int l = 0; l < 17; ++l) {
    for (int a = 0; a < 17; ++a) {
      for (int m = 0; m < 18; ++m) {
        Bits b([&](vqzx_bsw* w) { ne_write_intra_mode(w, l, a, m); });
        ASSERT_EQ(wexld_eco_intra_mode_code(&b.r, l, a), m) << l << " " << a << " " << m;
      }
    }
  }
  Bits seven([](vqzx_bsw* w) { vqzx_bsw_write(w, 0x05, 6); });
  EXPECT_EQ(wexld_eco_intra_mode_code(&seven.r, 5, 9), 7);
  Bits six([](vqzx_bsw* w) { vqzx_bsw_write(w, 0x05, 6); });
  EXPECT_EQ(wexld_eco_intra_mode_code(&six.r, 2, 9), 6);
  Bits planar([](vqzx_bsw* w) { vqzx_bsw_write(w, 3, 3); });
  EXPECT_EQ(wexld_eco_intra_mode_code(&planar.r, 5, 9), 17);
  Bits dc([](vqzx_bsw* w) { vqzx_bsw_write(w, 2, 3); });
  EXPECT_EQ(wexld_eco_intra_mode_code(&dc.r, 5, 9), 2);
  Bits left([](vqzx_bsw* w) { vqzx_bsw_write(w, 2, 2); });
  EXPECT_EQ(wexld_eco_intra_mode_code(&left.r, 5, 9), 5);
  Bits same([](vqzx_bsw* w) { vqzx_bsw_write(w, 1, 1); });
  EXPECT_EQ(wexld_eco_intra_mode_code(&same.r, 9, 9), 9);
}

TEST(WexldNatSyntax, CoefficientCodesWorkedExamples) {
  struct Case {
    const char* name;
    int form;
    int lg;
    std::function<void(vqzx_bsw*)> bits;
    int want;  // pattern or error
    int at;    // raster position checked
    int level;
  };
  const Case cases[] = {
      {"dc +1", NE_COEF_INTRA, 2, [](vqzx_bsw* w) { vqzx_bsw_write(w, 0x6, 3); }, 1, 0, 1},
      {"run 1", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 1, 1);
       },
       7, 4, -1},
      {"intra escape in a 4x4", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, (41 << 8) + 3, 0);
       },
       7, 2, 40},
      {"lossless escape in a 4x4", NE_COEF_INTRA_LOSSLESS, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 127 + (39 << 4) + 3, 1);
       },
       7, 2, -40},
      {"inter 8x8 escape", NE_COEF_INTER, 3,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 1344, 0);
       },
       1, 0, 20},
      {"intra code 120", NE_COEF_INTRA, 3,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 120, 0);
       },
       7, wexl_scan(3, 0)[37], 1},
      {"intra code 123", NE_COEF_INTRA, 4,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 123, 0);
       },
       7, wexl_scan(4, 0)[15], 2},
      {"count past the block", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) { vqzx_bsw_write_ue(w, 16); }, WEXL_ERR_MALFORMED, 0, 0},
      {"run past the block", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 1);
         ne_write_eg_sign(w, 3, 0);  // level 1 run 2
         ne_write_eg_sign(w, (2 << 8) + 13, 0);
       },
       WEXL_ERR_MALFORMED, 0, 0},
      {"escape level 0", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 300, 0);
       },
       WEXL_ERR_MALFORMED, 0, 0},
      {"escape level -1", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 200, 0);
       },
       WEXL_ERR_MALFORMED, 0, 0},
      {"escape level 32768", NE_COEF_INTER, 4,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, uint64_t{32769} << 8, 0);
       },
       WEXL_ERR_MALFORMED, 0, 0},
      {"escape level 32767", NE_COEF_INTER, 4,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, uint64_t{32768} << 8, 1);
       },
       1, 0, -32767},
      {"lossless level past 32767", NE_COEF_INTRA_LOSSLESS, 4,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         ne_write_eg_sign(w, 127 + (uint64_t{32767} << 8), 0);
       },
       WEXL_ERR_MALFORMED, 0, 0},
      {"prefix of 32 zero bits", NE_COEF_INTRA, 2,
       [](vqzx_bsw* w) {
         vqzx_bsw_write_ue(w, 0);
         vqzx_bsw_write(w, 0, 32);
         vqzx_bsw_write(w, 0, 8);
       },
       WEXL_ERR_MALFORMED, 0, 0},
  };
  for (const Case& c : cases) {
    Bits b(c.bits);
    int16_t coef[256] = {};
    const int32_t r = wexld_eco_coef(&b.r, c.form, c.lg, wexl_scan(c.lg, 0), coef);
    EXPECT_EQ(r, c.want) << c.name;
    if (r > 0) {
      EXPECT_EQ(coef[c.at], c.level) << c.name;
      int nonzero = 0;
      for (int16_t v : coef) nonzero += v != 0;
      EXPECT_EQ(nonzero, 1) << c.name;
    }
  }
  // Inter codes need a 8x8 or 16x16 table.
  Bits b([](vqzx_bsw* w) { vqzx_bsw_write(w, 0x2, 3); });
  int16_t coef[256] = {};
  EXPECT_EQ(wexld_eco_coef(&b.r, NE_COEF_INTER, 2, wexl_scan(2, 0), coef), WEXL_ERR_MALFORMED);
}

TEST(WexldNatSyntax, CodedBlockPatternsAndTheirRefusals) {
  // QP 51 reads row 0 like QP 0..21; QP 22 row 1.
  Bits k0([](vqzx_bsw* w) { vqzx_bsw_write_ue(w, 1); });
  EXPECT_EQ(wexld_eco_cbp_intra(4, &k0.r, 51), 60);
  Bits k1([](vqzx_bsw* w) { vqzx_bsw_write_ue(w, 1); });
  EXPECT_EQ(wexld_eco_cbp_intra(4, &k1.r, 22), 63);
  Bits k2([](vqzx_bsw* w) { vqzx_bsw_write_ue(w, 0); });
  EXPECT_EQ(wexld_eco_cbp_inter(8, &k2.r, 40), 0);
  Bits u([](vqzx_bsw* w) { vqzx_bsw_write(w, 1, 8); });
  EXPECT_EQ(wexld_eco_cbp_inter(16, &u.r, 0), 3);
  Bits eight_zeros([](vqzx_bsw* w) { vqzx_bsw_write(w, 1, 9); });
  EXPECT_EQ(wexld_eco_cbp_intra(8, &eight_zeros.r, 0), WEXL_ERR_MALFORMED);
  Bits code64([](vqzx_bsw* w) { vqzx_bsw_write_ue(w, 64); });
  EXPECT_EQ(wexld_eco_cbp_inter(8, &code64.r, 0), WEXL_ERR_MALFORMED);
  Bits code63([](vqzx_bsw* w) { vqzx_bsw_write_ue(w, 63); });
  EXPECT_EQ(wexld_eco_cbp_intra(4, &code63.r, 0), 3);
}

// ---------------------------------------------------------------------------
// Whole CBs.
// ---------------------------------------------------------------------------

ne_tb_codes Codes(const int16_t* values, int lg, const uint16_t* scan) {
  ne_tb_codes c{};
  ne_extract_run_level(values, scan, 1 << (2 * lg), -1, &c, nullptr);
  return c;
}

// One lossless 16x16 intra plane of residual values, mode with code bits.
void LosslessPlane(Writer& w, const int16_t* residual, int l, int a, int mode) {
  w.Bits(0, 1);  // one 16x16 block
  ne_write_intra_mode(w.bsw(), l, a, mode);
  const ne_tb_codes c = Codes(residual, 4, wexl_scan(4, WEXL_SCAN_ZIGZAG));
  if (c.count == 0) {
    ne_write_cbp_intra(w.bsw(), 16, 0, 0);
    return;
  }
  ne_write_cbp_intra(w.bsw(), 16, 0, 4);
  ne_write_coef(w.bsw(), &c, NE_COEF_INTRA_LOSSLESS, 4);
}

Block Noise(int seed) {
  Block b;
  uint32_t s = 2654435761u * static_cast<uint32_t>(seed + 1);
  for (auto& v : b) {
    s = s * 1103515245u + 12345u;
    v = static_cast<uint8_t>(s >> 23);
  }
  return b;
}

// Two RGBA CBs stacked, both lossless: the top one DC from grey boundaries,
// the lower one vertical from the top one's last row, its residual coded as
// differences down each column.
struct LosslessStream {
  Block g[2], b[2], r[2], a[2];
  Bytes header, slice;
};

LosslessStream MakeLossless() {
  LosslessStream s;
  for (int c = 0; c < 2; ++c) {
    s.g[c] = Noise(4 * c);
    s.b[c] = Noise(4 * c + 1);
    s.r[c] = Noise(4 * c + 2);
    s.a[c] = Noise(4 * c + 3);
  }
  wexl_sqh q = Sqh(16, 32, 4);
  Writer hw;
  hw.SeqHeader(q);
  s.header = hw.Take();
  wexl_sh sh = Sh(0);
  sh.qp = 0;
  sh.qp2 = 0;
  Writer w;
  w.SliceBegin(sh);
  int16_t ycc[2][3][256];
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i)
      wexl_ycocg_forward(s.g[c][i], s.b[c][i], s.r[c][i], &ycc[c][0][i], &ycc[c][1][i],
                         &ycc[c][2][i]);
  const int16_t grey[3] = {128, 256, 256};
  for (int c = 0; c < 2; ++c) {
    w.Mode(WEXL_CB_PRED_BLOCK);
    w.Bits(0, 1);  // slice QP
    for (int p = 0; p < 3; ++p) {
      int16_t res[256];
      for (int i = 0; i < 256; ++i) {
        if (c == 0) {
          res[i] = static_cast<int16_t>(ycc[0][p][i] - grey[p]);
        } else {
          const int x = i % 16, y = i / 16;
          const int up = y == 0 ? ycc[0][p][240 + x] : ycc[1][p][i - 16];
          res[i] = static_cast<int16_t>(ycc[1][p][i] - up);
        }
      }
      LosslessPlane(w, res, 2, 2, c == 0 ? 2 : 0);
    }
  }
  w.PassEnd();
  for (int c = 0; c < 2; ++c) {
    w.Mode(WEXL_CB_PRED_BLOCK);
    int16_t res[256];
    for (int i = 0; i < 256; ++i) {
      const int x = i % 16, y = i / 16;
      res[i] = static_cast<int16_t>(
          c == 0 ? s.a[0][i] - 128 : s.a[1][i] - (y == 0 ? s.a[0][240 + x] : s.a[1][i - 16]));
    }
    LosslessPlane(w, res, 2, 2, c == 0 ? 2 : 0);
  }
  w.SliceEnd();
  s.slice = w.Take();
  return s;
}

TEST(WexldNatBlocks, LosslessRgbaBlocksDecodeExactlyOnEveryThreadCount) {
  const LosslessStream s = MakeLossless();
  const Picture pic =
      wexld_test::DecodeAllThreads({s.header, s.slice}, {WEXL_NOTICE_SEQ_CHANGED, WEXL_OK}, true);
  for (int c = 0; c < 2; ++c) {
    wexld_test::ExpectCb(pic, 0, 0, c, s.g[c]);
    wexld_test::ExpectCb(pic, 1, 0, c, s.b[c]);
    wexld_test::ExpectCb(pic, 2, 0, c, s.r[c]);
    wexld_test::ExpectCb(pic, 3, 0, c, s.a[c]);
  }
}

// A 4:2:0 intra CB: DC luma with one DC level at QP 24 over grey boundaries,
// chroma in mode 4 (the luma mode) without coefficients.
TEST(WexldNatBlocks, DcLevelOfA420BlockIsAddedToEverySample) {
  for (int level : {1, 7, -30}) {
    wexl_sqh q = Sqh(16, 16, 0);
    q.nat420 = 1;
    Writer w;
    w.SeqHeader(q);
    w.SliceBegin(Sh(0));
    w.Mode(WEXL_CB_PRED_BLOCK);
    w.Bits(0, 1);                          // slice QP 24
    w.Bits(0, 1);                          // one 16x16 unit
    ne_write_intra_mode(w.bsw(), 2, 2, 2);  // DC
    ne_write_chroma_mode(w.bsw(), 4);
    ne_write_cbp_intra(w.bsw(), 16, 24, 4);
    int16_t coef[256] = {};
    coef[0] = static_cast<int16_t>(level);
    const ne_tb_codes c = Codes(coef, 4, wexl_scan(4, 0));
    ne_write_coef(w.bsw(), &c, NE_COEF_INTRA, 4);
    w.SliceEnd();
    Decoder dec(1);
    ASSERT_EQ(dec.Decode(w.Take()), WEXL_OK);
    const Picture pic = dec.Clone();
    wexl_dq_16x16(coef, 4, wexl_tbl_dq[0], 1);
    wexl_it_16x16(coef, 1);
    const int want = std::clamp(128 + coef[0], 0, 255);
    wexld_test::ExpectCb(pic, 0, 0, 0, wexld_test::Flat(static_cast<uint8_t>(want)));
    wexld_test::ExpectCb(pic, 1, 0, 0, wexld_test::Flat(128));
    wexld_test::ExpectCb(pic, 2, 0, 0, wexld_test::Flat(128));
  }
}

// An intra picture of pcm colours, then an inter picture of natural skips
// and inter CBs without residual: the copies follow the vectors, clamped to
// the padding.
struct InterStream {
  Bytes header, intra, inter;
};

InterStream MakeInter(const std::function<void(Writer&)>& second_cb, uint8_t cs_idx = 0) {
  InterStream s;
  wexl_sqh q = Sqh(32, 16, cs_idx, 64, 1, 0);
  q.motion_nb = 1;
  q.nat420 = cs_idx < 2 ? 1 : 0;
  Writer hw;
  hw.SeqHeader(q);
  s.header = hw.Take();
  Writer w1;
  w1.SliceBegin(Sh(0));
  w1.PcmOneColour(10, 20, 30);
  w1.PcmOneColour(40, 50, 60);
  if (cs_idx == 1 || cs_idx >= 4) {
    w1.PassEnd();
    w1.RawAlpha(wexld_test::Flat(90));
    w1.RawAlpha(wexld_test::Flat(91));
  }
  w1.SliceEnd();
  s.intra = w1.Take();
  Writer w2;
  w2.SliceBegin(Sh(0, 1));
  w2.Mode(WEXL_CB_PRED_BLOCK);
  w2.Bits(0, 2);  // natural skip at the predicted vector (0, 0)
  second_cb(w2);
  w2.SliceEnd();
  s.inter = w2.Take();
  return s;
}

// Inter CB with the given vector difference and no residual in the 4:2:0
// layout.
void InterNoResidual(Writer& w, int64_t dx, int64_t dy) {
  w.Mode(WEXL_CB_PRED_BLOCK);
  w.Bits(2, 2);
  w.Bits(0, 1);  // QP flag
  ne_write_se(w.bsw(), dx);
  ne_write_se(w.bsw(), dy);
  w.Bits(0, 1);                           // one 16x16 block
  ne_write_cbp_inter(w.bsw(), 16, 24, 0);  // nothing coded
}

TEST(WexldNatBlocks, NaturalSkipAndInterCopiesFollowTheirVectors) {
  struct Case {
    int64_t dx, dy;
    uint8_t want[3];
  };
  // The first CB offers (0, 0); the second adds its difference to it.
  const Case cases[] = {
      {0, 0, {40, 50, 60}},
      {-16, 0, {10, 20, 30}},
      {-40, 0, {128, 128, 128}},  // clamped to x = -16, in the padding
      {0, 5000, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    const InterStream s = MakeInter([&](Writer& w) { InterNoResidual(w, c.dx, c.dy); });
    const Picture pic = wexld_test::DecodeAllThreads(
        {s.header, s.intra, s.inter}, {WEXL_NOTICE_SEQ_CHANGED, WEXL_OK, WEXL_OK});
    for (int p = 0; p < 3; ++p) {
      wexld_test::ExpectCb(pic, p, 0, 0, wexld_test::Flat(static_cast<uint8_t>(10 * (p + 1))));
      wexld_test::ExpectCb(pic, p, 1, 0, wexld_test::Flat(c.want[p]));
    }
  }
}

TEST(WexldNatBlocks, DirectBlockReplacesOnePlane) {
  const InterStream s = MakeInter([](Writer& w) {
    w.Mode(WEXL_CB_PRED_BLOCK);
    w.Bits(3, 2);  // direct
    w.Bits(1, 2);  // plane 1
    // Direct QP = max(0, 23 - 5) = 18: one 16x16 block with a DC level.
    w.Bits(0, 1);
    ne_write_cbp_inter(w.bsw(), 16, 18, 4);
    int16_t coef[256] = {};
    coef[0] = 20;
    const ne_tb_codes c = Codes(coef, 4, wexl_scan(4, 0));
    ne_write_coef(w.bsw(), &c, NE_COEF_INTER, 4);
  });
  const Picture pic = wexld_test::DecodeAllThreads({s.header, s.intra, s.inter},
                                                   {WEXL_NOTICE_SEQ_CHANGED, WEXL_OK, WEXL_OK});
  int16_t coef[256] = {};
  coef[0] = 20;
  wexl_dq_16x16(coef, 3, wexl_tbl_dq[0], 1);
  wexl_it_16x16(coef, 1);
  wexld_test::ExpectCb(pic, 0, 1, 0, wexld_test::Flat(40));
  wexld_test::ExpectCb(pic, 1, 1, 0, wexld_test::Flat(static_cast<uint8_t>(50 + coef[0])));
  wexld_test::ExpectCb(pic, 2, 1, 0, wexld_test::Flat(60));
}

// ---------------------------------------------------------------------------
// Refusals and damage.
// ---------------------------------------------------------------------------

TEST(WexldNatBlocks, HostileBlocksAreRefusedWithTheirCodes) {
  struct Case {
    const char* name;
    InterStream s;
    int32_t want;
  };
  const Case cases[] = {
      {"direct plane selector 3",
       MakeInter([](Writer& w) {
         w.Mode(WEXL_CB_PRED_BLOCK);
         w.Bits(3, 2);
         w.Bits(3, 2);
         w.Bits(0, 8);
       }),
       WEXL_ERR_MALFORMED},
      {"vector past 2^16", MakeInter([](Writer& w) { InterNoResidual(w, 65537, 0); }),
       WEXL_ERR_MALFORMED},
      {"vector past -2^16", MakeInter([](Writer& w) { InterNoResidual(w, 0, -65537); }),
       WEXL_ERR_MALFORMED},
      {"alpha direct block",
       MakeInter(
           [](Writer& w) {
             w.Mode(WEXL_CB_PRED_BLOCK);
             w.Bits(0, 2);
             w.PassEnd();
             w.Mode(WEXL_CB_PRED_BLOCK);
             w.Bits(3, 2);
             w.Bits(0, 8);
           },
           1),
       WEXL_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      Decoder dec(threads);
      ASSERT_EQ(dec.Decode(c.s.header), WEXL_NOTICE_SEQ_CHANGED);
      ASSERT_EQ(dec.Decode(c.s.intra), WEXL_OK) << c.name;
      EXPECT_EQ(dec.Decode(c.s.inter), c.want) << c.name << " threads " << threads;
    }
  }
  // The RGB family never halves its chroma.
  wexl_sqh q = Sqh(16, 16, 2);
  q.nat420 = 1;
  Writer w;
  w.SeqHeader(q);
  Decoder dec(1);
  EXPECT_EQ(dec.Decode(w.Take()), WEXL_ERR_MALFORMED);
}

// One intra picture of a single 4:2:0 CB: slice QP, unsplit, DC luma,
// chroma from luma, then the body.
struct IntraStream {
  Bytes header, slice;
};

IntraStream MakeIntra420(const std::function<void(Writer&)>& body, uint16_t w = 16) {
  IntraStream s;
  wexl_sqh q = Sqh(w, 16, 0);
  q.nat420 = 1;
  Writer hw;
  hw.SeqHeader(q);
  s.header = hw.Take();
  Writer sw;
  sw.SliceBegin(Sh(0));
  body(sw);
  sw.SliceEnd();
  s.slice = sw.Take();
  return s;
}

// The CB header up to its CBP: one 16x16 TB, DC, chroma mode 4.
void Unsplit(Writer& w) {
  w.Mode(WEXL_CB_PRED_BLOCK);
  w.Bits(0, 1);  // slice QP
  w.Bits(0, 1);  // not split
  ne_write_intra_mode(w.bsw(), 2, 2, 2);
  ne_write_chroma_mode(w.bsw(), 4);
}

// Intra codes of a TB of size 1 << lg with a few levels spread along the
// scan.
void SomeLevels(Writer& w, int lg, int seed) {
  int16_t coef[256] = {};
  const uint16_t* scan = wexl_scan(lg, WEXL_SCAN_ZIGZAG);
  const int n = 1 << (2 * lg);
  coef[scan[0]] = static_cast<int16_t>(seed % 7 - 3);
  coef[scan[(seed * 5) % n]] = static_cast<int16_t>(2 + seed % 3);
  coef[scan[n - 1 - seed % 3]] = -1;
  const ne_tb_codes c = Codes(coef, lg, scan);
  ne_write_coef(w.bsw(), &c, NE_COEF_INTRA, lg);
}

// The luma TB of an unsplit CB carries the given coefficient bits.
std::function<void(Writer&)> UnsplitLuma(const std::function<void(vqzx_bsw*)>& coef) {
  return [coef](Writer& w) {
    Unsplit(w);
    ne_write_cbp_intra(w.bsw(), 16, 24, 4);
    coef(w.bsw());
  };
}

// One intra pair code K with its sign.
std::function<void(Writer&)> OnePair(uint64_t k, int sign) {
  return UnsplitLuma([k, sign](vqzx_bsw* w) {
    vqzx_bsw_write_ue(w, 0);
    ne_write_eg_sign(w, k, sign);
  });
}

// count + 1 pairs, the first with run `run`, the others level 1 run 0.
std::function<void(Writer&)> Pairs(uint32_t count, uint32_t run) {
  return UnsplitLuma([count, run](vqzx_bsw* w) {
    vqzx_bsw_write_ue(w, count);
    ne_write_eg_sign(w, run == 0 ? 0 : (2u << 8) + run, 0);
    for (uint32_t i = 0; i < count; ++i) ne_write_eg_sign(w, 0, 0);
  });
}

// Unsplit CB whose unified CBP code has the given prefix length; its
// chroma blocks carry levels when the pattern says so.
std::function<void(Writer&)> UnifiedPrefix(int zeros) {
  return [zeros](Writer& w) {
    Unsplit(w);
    w.Bits(0, zeros);
    w.Bits(1, 1);
    if (zeros == 7) {  // pattern 3: both chroma blocks
      SomeLevels(w, 3, 1);
      SomeLevels(w, 3, 2);
    }
  };
}

// Split CB whose first 8x8 block has four DC 4x4 TBs and the CBP code
// number k of the 4x4 table (a code past 2^16 written by hand); the other
// blocks are 8x8 without coefficients.
std::function<void(Writer&)> Split4x4Cbp(uint32_t k) {
  return [k](Writer& w) {
    w.Mode(WEXL_CB_PRED_BLOCK);
    w.Bits(0, 1);
    w.Bits(1, 1);  // CB split
    w.Bits(1, 1);  // TB split
    for (int i = 0; i < 4; ++i) ne_write_intra_mode(w.bsw(), 2, 2, 2);
    ne_write_chroma_mode(w.bsw(), 0);
    if (k < (1u << 16)) {
      w.Ue(k);
    } else {
      w.Bits(0, 20);
      w.Bits(1, 1);
      w.Bits((k + 1) & 0xfffff, 20);
    }
    if (k == 63) {  // pattern 3 at QP 24: both 4x4 chroma blocks
      SomeLevels(w, 2, 1);
      SomeLevels(w, 2, 2);
    }
    for (int b = 1; b < 4; ++b) {
      w.Bits(0, 1);  // no TB split
      ne_write_intra_mode(w.bsw(), 2, 2, 2);
      ne_write_chroma_mode(w.bsw(), 0);
      w.Bits(1, 2);  // unified code 1: nothing coded
    }
  };
}

// Every limit a conforming natural block keeps, broken in a whole stream,
// is refused with the malformed status on one thread and on four, while the
// same stream at the limit decodes.
TEST(WexldNatBlocks, HostileIntraBlocksAreRefusedOnOneAndFourThreads) {
  struct Case {
    const char* name;
    IntraStream bad, good;
  };
  const Case cases[] = {
      {"257 pairs in a 16x16 TB", MakeIntra420(Pairs(256, 0)), MakeIntra420(Pairs(255, 0))},
      {"run past the 16x16 TB", MakeIntra420(Pairs(1, 255)), MakeIntra420(Pairs(1, 254))},
      {"escape level 0", MakeIntra420(OnePair(1 << 8, 0)), MakeIntra420(OnePair(2 << 8, 0))},
      {"escape level -1", MakeIntra420(OnePair(200, 1)), MakeIntra420(OnePair(2 << 8, 1))},
      {"escape level 32768", MakeIntra420(OnePair(uint64_t{32769} << 8, 0)),
       MakeIntra420(OnePair((uint64_t{32768} << 8) + 255, 1))},
      {"escape level 2^40", MakeIntra420(OnePair(uint64_t{1} << 48, 0)),
       MakeIntra420(OnePair(uint64_t{32768} << 8, 0))},
      {"unified CBP prefix 8", MakeIntra420(UnifiedPrefix(8)), MakeIntra420(UnifiedPrefix(7))},
      {"4x4 CBP code 64", MakeIntra420(Split4x4Cbp(64)), MakeIntra420(Split4x4Cbp(63))},
      {"4x4 CBP code 2^20", MakeIntra420(Split4x4Cbp(1u << 20)), MakeIntra420(Split4x4Cbp(25))},
      {"second CB past its TB", MakeIntra420(
                                    [](Writer& w) {
                                      UnifiedPrefix(1)(w);
                                      Pairs(1, 255)(w);
                                    },
                                    32),
       MakeIntra420(
           [](Writer& w) {
             UnifiedPrefix(1)(w);
             Pairs(1, 254)(w);
           },
           32)},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      Decoder dec(threads);
      ASSERT_EQ(dec.Decode(c.good.header), WEXL_NOTICE_SEQ_CHANGED) << c.name;
      EXPECT_EQ(dec.Decode(c.good.slice), WEXL_OK) << c.name << " threads " << threads;
      EXPECT_EQ(dec.Decode(c.bad.slice), WEXL_ERR_MALFORMED) << c.name << " threads " << threads;
    }
  }
  // The RGB family never halves its chroma, whatever the thread count.
  for (int threads : {1, 4}) {
    wexl_sqh q = Sqh(16, 16, 2);
    q.nat420 = 1;
    Writer w;
    w.SeqHeader(q);
    Decoder dec(threads);
    EXPECT_EQ(dec.Decode(w.Take()), WEXL_ERR_MALFORMED) << threads;
  }
}

// The four-bit rank of a luma mode can only name a mode of the tables:
// every rank gives a different mode in 0..17, never 2 and never L (17 when
// L is 2). The chroma code's three bits name 0, 1, 2, 17 or 4 by
// construction.
TEST(WexldNatSyntax, FourBitRanksOnlyNameTableModes) {
  for (int l = 0; l <= 16; ++l) {
    std::vector<bool> seen(18, false);
    for (uint32_t m = 0; m < 16; ++m) {
      Bits b([m](vqzx_bsw* w) {
        vqzx_bsw_write(w, 0, 2);
        vqzx_bsw_write(w, m, 4);
      });
      const int32_t mode = wexld_eco_intra_mode_code(&b.r, l, l == 5 ? 9 : 5);
      ASSERT_GE(mode, 0);
      ASSERT_LE(mode, 17);
      EXPECT_NE(mode, 2);
      EXPECT_NE(mode, l == 2 ? 17 : l);
      EXPECT_FALSE(seen[mode]) << l << " " << m;
      seen[mode] = true;
    }
  }
}

bool Known(int32_t r) {
  return r == WEXL_OK || r == WEXL_NOTICE_SEQ_CHANGED || r == WEXL_ERR_MALFORMED ||
         r == WEXL_ERR_UNSUPPORTED || r == WEXL_ERR_THREAD;
}

// Two 4:2:0 CBs at QP 24: the first split, its first 8x8 block split again
// into 4x4 TBs, every TB and chroma block coded; the second unsplit with
// 16x16 luma and 8x8 chroma. Modes alternate between DC and planar, which
// keep both most probable modes at DC.
IntraStream MakeSplit420() {
  return MakeIntra420(
      [](Writer& w) {
        w.Mode(WEXL_CB_PRED_BLOCK);
        w.Bits(0, 1);
        w.Bits(1, 1);  // CB split
        for (int b = 0; b < 4; ++b) {
          const bool tb_split = b == 0;
          w.Bits(tb_split ? 1 : 0, 1);
          for (int i = 0; i < (tb_split ? 4 : 1); ++i)
            ne_write_intra_mode(w.bsw(), 2, 2, (b + i) % 2 ? 17 : 2);
          ne_write_chroma_mode(w.bsw(), b == 3 ? 4 : b);
          if (tb_split) {
            ne_write_cbp_intra(w.bsw(), 4, 24, 63);
            for (int i = 0; i < 4; ++i) SomeLevels(w, 2, i + 1);
          } else {
            ne_write_cbp_intra(w.bsw(), 8, 24, 7);
            SomeLevels(w, 3, b);
          }
          SomeLevels(w, 2, 2 * b);
          SomeLevels(w, 2, 2 * b + 1);
        }
        Unsplit(w);
        ne_write_cbp_intra(w.bsw(), 16, 24, 7);
        SomeLevels(w, 4, 9);
        SomeLevels(w, 3, 10);
        SomeLevels(w, 3, 11);
      },
      32);
}

TEST(WexldNatBlocks, TruncatedAndFlippedNaturalStreamsAreRefused) {
  const LosslessStream l = MakeLossless();
  const InterStream i = MakeInter([](Writer& w) { InterNoResidual(w, -16, 3); });
  const IntraStream split = MakeSplit420();
  struct Stream {
    std::vector<Bytes> before;
    Bytes data;
  };
  const Stream streams[] = {
      {{l.header}, l.slice}, {{i.header, i.intra}, i.inter}, {{split.header}, split.slice}};
  {
    Decoder dec(1);
    ASSERT_EQ(dec.Decode(split.header), WEXL_NOTICE_SEQ_CHANGED);
    ASSERT_EQ(dec.Decode(split.slice), WEXL_OK);  // the undamaged stream is whole
  }
  for (const Stream& s : streams) {
    for (int threads : {1, 4}) {
      Decoder dec(threads);
      for (const Bytes& b : s.before) ASSERT_GE(dec.Decode(b), 0);
      for (size_t n = 0; n < s.data.size(); ++n) {
        const int32_t r = dec.Decode(Bytes(s.data.begin(), s.data.begin() + n));
        EXPECT_TRUE(Known(r)) << r;
        if (n > 14) {
          EXPECT_LT(r, 0) << n;
        }
      }
      const size_t bits = s.data.size() * 8;
      for (size_t k = 0; k < std::min<size_t>(bits, 1200); ++k) {
        const size_t bit = (k * 7919) % bits;
        Bytes bad = s.data;
        bad[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        for (size_t j = 1; j < s.before.size(); ++j) ASSERT_GE(dec.Decode(s.before[j]), 0);
        EXPECT_TRUE(Known(dec.Decode(bad)));
      }
    }
  }
}

}  // namespace

namespace {

// Every slot the natural blocks reach is filled, in the decoder's table and
// in the encoder's.
TEST(WexldNatBlocks, NaturalSlotsOfBothTablesAreFilled) {
  Decoder dec(1);
  const wexld_ppi& p = dec.handle()->ppi;
  const void* slots[] = {
      reinterpret_cast<const void*>(p.ipred_planar), reinterpret_cast<const void*>(p.ipred_ang),
      reinterpret_cast<const void*>(p.it_4x4),       reinterpret_cast<const void*>(p.it_8x8),
      reinterpret_cast<const void*>(p.it_16x16),     reinterpret_cast<const void*>(p.dq_16x16),
      reinterpret_cast<const void*>(p.dq_8x8),       reinterpret_cast<const void*>(p.dq_4x4),
      reinterpret_cast<const void*>(p.recon),        reinterpret_cast<const void*>(p.recon_lossless),
      reinterpret_cast<const void*>(p.res_trans_bypass),
      reinterpret_cast<const void*>(p.ipred_planar_ibdi),
      reinterpret_cast<const void*>(p.ipred_ang_ibdi), reinterpret_cast<const void*>(p.recon_ibdi),
      reinterpret_cast<const void*>(p.recon_lossless_ibdi)};
  for (const void* s : slots) EXPECT_NE(s, nullptr);
  wexle_create_desc d = codec_test::EncoderDesc(16, 16, 1, 24, VQZX_CS_RGBA8888, nullptr);
  int32_t st = 0;
  wexle_ctx* e = wexle_create(&d, &st);
  ASSERT_NE(e, nullptr);
  const wexle_ppi& q = e->ppi;
  const void* enc_slots[] = {
      reinterpret_cast<const void*>(q.ipred[0]),  reinterpret_cast<const void*>(q.ipred[1]),
      reinterpret_cast<const void*>(q.ipred[3]),  reinterpret_cast<const void*>(q.recon),
      reinterpret_cast<const void*>(q.recon_lossless), reinterpret_cast<const void*>(q.t_4x4),
      reinterpret_cast<const void*>(q.t_8x8),     reinterpret_cast<const void*>(q.t_16x16),
      reinterpret_cast<const void*>(q.it_4x4),    reinterpret_cast<const void*>(q.it_8x8),
      reinterpret_cast<const void*>(q.it_16x16),  reinterpret_cast<const void*>(q.ipred_planar),
      reinterpret_cast<const void*>(q.ipred_ang), reinterpret_cast<const void*>(q.res_trans_bypass),
      reinterpret_cast<const void*>(q.ipred_planar_ibdi),
      reinterpret_cast<const void*>(q.ipred_ang_ibdi), reinterpret_cast<const void*>(q.recon_ibdi),
      reinterpret_cast<const void*>(q.recon_lossless_ibdi)};
  for (const void* s : enc_slots) EXPECT_NE(s, nullptr);
  wexle_delete(e);
}

// The 4:2:0 search follows the preset of each sequence header: preset 5
// searches fully, the others fast.
TEST(WexldNatBlocks, PresetFiveTakesTheFullSearch) {
  wexle_create_desc d = codec_test::EncoderDesc(16, 16, 1, 24, VQZX_CS_YUV444, nullptr);
  int32_t st = 0;
  wexle_ctx* e = wexle_create(&d, &st);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(16, 16));
  for (int32_t preset : {5, 3, 5, 4}) {
    int32_t size = 4;
    ASSERT_EQ(wexle_config(e, WEXLE_CFG_SET_PRESET, &preset, &size), 0);
    vqzx_bitbuf b = codec_test::BufOver(&buf);
    wexle_stat stat{};
    ASSERT_GE(wexle_encode_header(e, &b, &stat), 0);
    EXPECT_EQ(e->ppi.ipred[0], preset == 5 ? wexle_ipred_full : wexle_ipred_420) << preset;
  }
  wexle_delete(e);
}

}  // namespace
