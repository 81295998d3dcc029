// One inter CB through the encoder's inter coder on a real handle: the
// vector difference it writes and the 16x16 residual it leaves uncoded while
// the motion search's cost stays below the QP's threshold, and the large
// differences it must carry whole where the layout is lossless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "enc/wexle_ctx.h"
#include "enc/wexle_motion.h"
#include "enc/wexle_natural.h"
#include "enc/wexle_qp.h"
#include "tests/codec_test_pictures.h"
#include "vqzx/vqzx_bsr.h"
#include "wexle.h"

namespace {

class InterCb : public ::testing::Test {
 protected:
  void SetUp() override {
    wexle_create_desc d = codec_test::EncoderDesc(64, 64, 0, 24, VQZX_CS_YUVA4444, nullptr);
    int32_t st = 0;
    h_ = wexle_create(&d, &st);
    ASSERT_NE(h_, nullptr);
    buf_.resize(codec_test::StreamBufferBytes(64, 64));
    vqzx_bitbuf b = codec_test::BufOver(&buf_);
    wexle_stat stat{};
    ASSERT_GE(wexle_encode_header(h_, &b, &stat), 0);
    core_ = wexle_core_at(h_, 0);
    // The reference is flat 100 in every plane; the CB at (16, 16) is 103.
    for (int p = 0; p < 4; ++p) {
      const int32_t stride = h_->ref_pic->imgb->stride[p];
      for (int y = 0; y < 64; ++y)
        std::fill_n(h_->ref_pic->plane[p] + y * stride, 64, static_cast<uint8_t>(100));
      std::fill(std::begin(core_->src[p]), std::end(core_->src[p]), static_cast<uint8_t>(103));
    }
    core_->x = core_->y = 1;
    core_->px = core_->py = 16;
    core_->pass = WEXL_PASS_COLOUR;
    core_->rgb = 0;
    core_->clamp_x = core_->clamp_y = 64;
    core_->avail_code = 0x1111;  // predictor (0, 0)
    wexle_set_qp(core_, 24);
    out_.assign(4096, 0);
    vqzx_bsw_init(&core_->bs, out_.data(), static_cast<int32_t>(out_.size()), nullptr);
  }
  void TearDown() override { wexle_delete(h_); }

  wexle_ctx* h_ = nullptr;
  wexle_core* core_ = nullptr;
  std::vector<uint8_t> buf_, out_;
};

TEST_F(InterCb, LeavesTheLumaUncodedBelowTheThreshold) {
  ASSERT_EQ(wexle_inter_skip_threshold(24), 256u);
  struct Case {
    uint32_t best;
    bool coded;
  };
  for (const Case c : {Case{200, false}, Case{255, false}, Case{256, true}, Case{300, true}}) {
    vqzx_bsw_init(&core_->bs, out_.data(), static_cast<int32_t>(out_.size()), nullptr);
    core_->mv[0] = core_->mv[1] = 0;
    core_->best_sad = c.best;
    ASSERT_EQ(wexle_encode_cb_inter(h_, core_), 0);
    const bool luma_is_pred =
        std::all_of(core_->rec[0], core_->rec[0] + 256, [](uint8_t v) { return v == 100; });
    EXPECT_EQ(luma_is_pred, !c.coded) << c.best;
    if (c.coded) {
      EXPECT_TRUE(
          std::all_of(core_->rec[0], core_->rec[0] + 256, [](uint8_t v) { return v == 103; }))
          << c.best;
    }
  }
}

TEST_F(InterCb, WritesTheSearchedVectorMinusThePredictor) {
  struct Case {
    int32_t mv[2];
  };
  for (const Case c : {Case{{0, 0}}, Case{{-3, 7}}, Case{{16, -16}}}) {
    vqzx_bsw_init(&core_->bs, out_.data(), static_cast<int32_t>(out_.size()), nullptr);
    core_->mv[0] = c.mv[0];
    core_->mv[1] = c.mv[1];
    core_->best_sad = 1000;
    ASSERT_EQ(wexle_encode_cb_inter(h_, core_), 0);
    ASSERT_EQ(vqzx_bsw_deinit(&core_->bs), 0);
    vqzx_bsr r;
    vqzx_bsr_init(&r, out_.data(), 64, nullptr);
    EXPECT_EQ(vqzx_bsr_read_se(&r), c.mv[0]);
    EXPECT_EQ(vqzx_bsr_read_se(&r), c.mv[1]);
    EXPECT_EQ(core_->pmv[0], 0);
    EXPECT_EQ(core_->pmv[1], 0);
  }
}

// Source samples far from the prediction (a difference of 155 does not fit a
// signed byte): the per-plane layout at QP 0 and the alpha pass rebuild the
// source exactly, and the 4:2:0 layout at its finest quantiser comes within
// a few units of it.
TEST_F(InterCb, CarriesDifferencesOfMoreThan127Whole) {
  struct Case {
    const char* name;
    uint8_t pass;
    uint8_t rgb;
    int32_t qp;
    int first, last;  // planes checked
    int max_error;
  };
  const Case cases[] = {
      {"per-plane QP 0", WEXL_PASS_COLOUR, 1, 0, 0, 2, 0},
      {"alpha", WEXL_PASS_ALPHA, 0, 24, 3, 3, 0},
      {"4:2:0 QP 0 luma", WEXL_PASS_COLOUR, 0, 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int p = 0; p < 4; ++p) {
      for (int i = 0; i < 256; ++i) {
        // Reference 100 everywhere; the source adds +155, -100 and +1 here
        // and there, on a different pattern in each plane.
        const int k = (i * 7 + p * 13) % 23;
        core_->src[p][i] = static_cast<uint8_t>(k == 0 ? 255 : k == 5 ? 0 : k == 9 ? 101 : 100);
      }
    }
    vqzx_bsw_init(&core_->bs, out_.data(), static_cast<int32_t>(out_.size()), nullptr);
    core_->pass = c.pass;
    core_->rgb = c.rgb;
    wexle_set_qp(core_, c.qp);
    core_->mv[0] = core_->mv[1] = 0;
    core_->best_sad = 100000;
    ASSERT_EQ(wexle_encode_cb_inter(h_, core_), 0);
    for (int p = c.first; p <= c.last; ++p) {
      int worst = 0;
      for (int i = 0; i < 256; ++i)
        worst = std::max(worst, std::abs(core_->rec[p][i] - core_->src[p][i]));
      EXPECT_LE(worst, c.max_error) << "plane " << p;
    }
  }
}

}  // namespace
