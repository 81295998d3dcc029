// Hostile motion vectors in inter pictures: vectors far outside the picture
// and at the decoder's limit are clamped into the reference's padding and
// decode safely on every thread count; a vector one past the limit, reached
// directly or through the predictor of the next CB, is refused with -202, in
// the colour pass of both layouts and in the alpha pass.
#include <gtest/gtest.h>

#include <vector>

#include "enc/wexle_nat_vlc.h"
#include "tests/wexld_test_stream.h"
#include "wexld.h"

namespace {

using wexld_test::Bytes;
using wexld_test::Picture;
using wexld_test::Writer;

constexpr int32_t kLimit = 1 << 16;
constexpr uint16_t kW = 40, kH = 16;  // three CBs, the last cut at 40: aligned width 48

struct Vec {
  int64_t dx, dy;
};

// Three inter CBs without residual: vector differences, each added to the
// vector of the CB on its left (the first CB's predictor is (0, 0)).
void InterCb(Writer& w, const Vec& d, bool alpha, bool per_plane) {
  w.Mode(WEXL_CB_PRED_BLOCK);
  w.Bits(2, 2);
  if (!alpha) w.Bits(0, 1);  // QP flag
  ne_write_se(w.bsw(), d.dx);
  ne_write_se(w.bsw(), d.dy);
  for (int p = 0; p < (per_plane ? 3 : 1); ++p) {
    w.Bits(0, 1);  // one 16x16 block
    ne_write_cbp_inter(w.bsw(), 16, alpha ? 0 : 24, 0);
  }
}

struct Stream {
  Bytes header, intra, inter;
};

// An intra picture of three one-colour CBs (colours 10 + 30 k, alpha raw
// 90 + k), then an inter picture coding `vecs` in the colour pass, or in the
// alpha pass behind three natural skips.
Stream Make(const std::vector<Vec>& vecs, uint8_t cs_idx, bool in_alpha) {
  Stream s;
  const bool alpha = cs_idx == 1 || cs_idx >= 4;
  const bool per_plane = cs_idx >= 2;
  wexl_sqh q = wexld_test::Sqh(kW, kH, cs_idx, 64, 1, 0);
  q.nat420 = per_plane ? 0 : 1;
  Writer hw;
  hw.SeqHeader(q);
  s.header = hw.Take();
  Writer w1;
  w1.SliceBegin(wexld_test::Sh(0));
  for (int k = 0; k < 3; ++k) {
    const auto c = static_cast<uint8_t>(10 + 30 * k);
    w1.PcmOneColour(c, static_cast<uint8_t>(c + 10), static_cast<uint8_t>(c + 20));
  }
  if (alpha) {
    w1.PassEnd();
    for (int k = 0; k < 3; ++k) w1.RawAlpha(wexld_test::Flat(static_cast<uint8_t>(90 + k)));
  }
  w1.SliceEnd();
  s.intra = w1.Take();
  Writer w2;
  w2.SliceBegin(wexld_test::Sh(0, 1));
  for (size_t k = 0; k < 3; ++k) {
    if (!in_alpha && k < vecs.size()) {
      InterCb(w2, vecs[k], false, per_plane);
    } else {
      w2.Mode(WEXL_CB_PRED_BLOCK);
      w2.Bits(0, 2);  // natural skip
    }
  }
  if (alpha) {
    w2.PassEnd();
    for (size_t k = 0; k < 3; ++k) {
      if (in_alpha && k < vecs.size()) {
        InterCb(w2, vecs[k], true, false);
      } else {
        w2.Mode(WEXL_CB_PRED_BLOCK);
        w2.Bits(0, 2);
      }
    }
  }
  w2.SliceEnd();
  s.inter = w2.Take();
  return s;
}

// Sample value of plane p of the intra picture's CB k, or 128 for the
// padding.
int Colour(int k, int p) { return k < 0 ? 128 : 10 + 30 * k + 10 * p; }

TEST(WexldMotionLimits, FarVectorsAreClampedIntoThePadding) {
  struct Case {
    const char* name;
    std::vector<Vec> vecs;
    int want[3];  // intra CB each inter CB shows, -1 for the padding
  };
  const Case cases[] = {
      {"at the limit", {{kLimit, 0}, {0, 0}, {-kLimit, 0}}, {-1, -1, 2}},
      {"minus the limit", {{-kLimit, -kLimit}, {kLimit, kLimit}, {kLimit, 0}}, {-1, 1, -1}},
      {"beyond the edges", {{-40, 0}, {0, 5000}, {-20, -5000}}, {-1, -1, -1}},
      {"up to the aligned width", {{32, 0}, {-16, 0}, {-48, 0}}, {2, 2, 0}},
      {"past the aligned width", {{49, 0}, {0, 0}, {0, 0}}, {-1, -1, -1}},
      {"inside", {{16, 0}, {-32, 0}, {16, 0}}, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stream s = Make(c.vecs, 0, false);
    const Picture pic = wexld_test::DecodeAllThreads({s.header, s.intra, s.inter},
                                                     {WEXL_NOTICE_SEQ_CHANGED, WEXL_OK, WEXL_OK});
    for (int k = 0; k < 3; ++k) {
      for (int p = 0; p < 3; ++p) {
        wexld_test::ExpectCb(pic, p, k, 0,
                             wexld_test::Flat(static_cast<uint8_t>(Colour(c.want[k], p))));
      }
    }
  }
}

TEST(WexldMotionLimits, AlphaVectorsAreClampedLikeColourOnes) {
  const Stream s = Make({{kLimit, 0}, {-kLimit, 0}, {-32, 0}}, 1, true);
  const Picture pic = wexld_test::DecodeAllThreads(
      {s.header, s.intra, s.inter}, {WEXL_NOTICE_SEQ_CHANGED, WEXL_OK, WEXL_OK}, true);
  wexld_test::ExpectCb(pic, 3, 0, 0, wexld_test::Flat(128));
  wexld_test::ExpectCb(pic, 3, 1, 0, wexld_test::Flat(91));
  wexld_test::ExpectCb(pic, 3, 2, 0, wexld_test::Flat(90));
}

TEST(WexldMotionLimits, VectorsPastTheLimitAreRefused) {
  struct Case {
    const char* name;
    uint8_t cs_idx;
    bool in_alpha;
    std::vector<Vec> vecs;
  };
  const Case cases[] = {
      {"x past the limit", 0, false, {{kLimit + 1, 0}}},
      {"y past minus the limit", 0, false, {{0, -kLimit - 1}}},
      {"through the predictor", 0, false, {{kLimit, 0}, {1, 0}}},
      {"through the predictor, y", 0, false, {{0, -kLimit}, {5, 0}, {0, -1}}},
      {"a difference beyond 32 bits", 0, false, {{int64_t{1} << 31, 0}}},
      {"per-plane layout", 2, false, {{0, kLimit}, {0, 1}}},
      {"alpha pass", 1, true, {{-kLimit, 0}, {-1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stream s = Make(c.vecs, c.cs_idx, c.in_alpha);
    for (int threads : {1, 4}) {
      wexld_test::Decoder dec(threads);
      ASSERT_EQ(dec.Decode(s.header), WEXL_NOTICE_SEQ_CHANGED);
      ASSERT_EQ(dec.Decode(s.intra), WEXL_OK);
      EXPECT_EQ(dec.Decode(s.inter), WEXL_ERR_MALFORMED) << "threads " << threads;
      // The next intra picture decodes again.
      EXPECT_EQ(dec.Decode(s.intra), WEXL_OK) << "threads " << threads;
    }
  }
}

}  // namespace
