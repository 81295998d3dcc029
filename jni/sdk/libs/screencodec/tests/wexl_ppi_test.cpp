// The operation tables of both handles: every slot whose kernel exists is
// filled at creation (or by the header step for the slots it owns), the
// slots without a kernel stay empty, and the kernels both tables carry are
// the same routines, so that encoder and decoder rebuild the same samples.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "dec/wexld_ctx.h"
#include "dec/wexld_slice.h"
#include "enc/wexle_ctx.h"
#include "enc/wexle_analysis.h"
#include "enc/wexle_pixel_cb.h"
#include "tests/codec_test_pictures.h"
#include "tests/wexld_test_stream.h"

namespace {

using AnyFn = void (*)(void);

// The slots of a table, numbered from 1 in slot order. Every slot is one
// function pointer, so a slot added without its kernel shows up here too.
template <class Table>
std::vector<AnyFn> Slots(const Table& t) {
  static_assert(sizeof(Table) % sizeof(AnyFn) == 0, "a table holds only function pointers");
  std::vector<AnyFn> slots(sizeof(Table) / sizeof(AnyFn) + 1, nullptr);
  std::memcpy(slots.data() + 1, &t, sizeof(Table));
  return slots;
}

static_assert(sizeof(wexld_ppi) == 28 * sizeof(AnyFn), "the decoder's table has 28 slots");
static_assert(sizeof(wexle_ppi) == 71 * sizeof(AnyFn), "the encoder's table has 71 slots");

template <class F>
AnyFn Fn(F f) {
  return reinterpret_cast<AnyFn>(f);
}

TEST(WexlPpi, DecoderTableIsFullAtEveryThreadCount) {
  for (int32_t threads : {1, 2, 4}) {
    wexld_test::Decoder dec(threads);
    ASSERT_NE(dec.handle(), nullptr);
    const std::vector<AnyFn> slots = Slots(dec.handle()->ppi);
    for (size_t k = 1; k < slots.size(); ++k) {
      EXPECT_NE(slots[k], nullptr) << "slot " << k << " threads " << threads;
    }
    EXPECT_EQ(Fn(dec.handle()->ppi.dec_slice),
              threads >= 2 ? Fn(wexld_dec_slice_mt) : Fn(wexld_dec_slice))
        << threads;
  }
}

// Slots of kernels this encoder does not bring (the CB-prog pair and
// residual, the zigzag reorders, the lossless quantisers, the chroma
// direction estimate), the 8-bit full-size intra search no accepted format
// reaches, and slot 35.
const std::set<size_t> kNoKernel = {7, 8, 9, 19, 32, 33, 35, 38, 41, 44, 46};
// Slots the header step fills: the pixel predictor and the motion searches.
const std::set<size_t> kByHeader = {16, 21, 22};

TEST(WexlPpi, EncoderTableHoldsEveryKernelItHas) {
  struct Case {
    int32_t cs;
    int32_t qp;
    int32_t intra_period;
  } cases[] = {{VQZX_CS_RGBA8888, 24, 1}, {VQZX_CS_YUV444, 0, 0}, {VQZX_CS_RGB888, 40, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cs " << c.cs << " qp " << c.qp);
    wexle_create_desc d = codec_test::EncoderDesc(32, 32, c.intra_period, c.qp, c.cs, nullptr);
    int32_t st = 0;
    wexle_ctx* e = wexle_create(&d, &st);
    ASSERT_NE(e, nullptr) << st;
    std::vector<AnyFn> slots = Slots(e->ppi);
    for (size_t k = 1; k < slots.size(); ++k) {
      const bool empty = kNoKernel.count(k) != 0 || kByHeader.count(k) != 0;
      EXPECT_EQ(slots[k] == nullptr, empty) << "slot " << k;
    }
    EXPECT_EQ(Fn(e->ppi.compare_cb),
              c.intra_period == 1 ? Fn(compare_one_CB_all_intra) : Fn(compare_one_CB));
    std::vector<uint8_t> buf(codec_test::StreamBufferBytes(32, 32));
    vqzx_bitbuf b = codec_test::BufOver(&buf);
    wexle_stat stat{};
    ASSERT_GE(wexle_encode_header(e, &b, &stat), 0);
    slots = Slots(e->ppi);
    for (size_t k = 1; k < slots.size(); ++k) {
      EXPECT_EQ(slots[k] == nullptr, kNoKernel.count(k) != 0) << "slot " << k << " after header";
    }
    EXPECT_EQ(Fn(e->ppi.pred_pixel),
              c.qp == 0 ? Fn(wexle_pred_pixel_lossless) : Fn(wexle_pred_pixel_quant));
    wexle_delete(e);
  }
}

TEST(WexlPpi, BothTablesCarryTheSameReconstructionKernels) {
  wexld_test::Decoder dec(1);
  ASSERT_NE(dec.handle(), nullptr);
  const wexld_ppi& p = dec.handle()->ppi;
  wexle_create_desc d = codec_test::EncoderDesc(16, 16, 1, 24, VQZX_CS_RGBA8888, nullptr);
  int32_t st = 0;
  wexle_ctx* e = wexle_create(&d, &st);
  ASSERT_NE(e, nullptr);
  const wexle_ppi& q = e->ppi;
  const struct {
    const char* name;
    AnyFn dec, enc;
  } pairs[] = {
      {"cpy_cb", Fn(p.cpy_cb), Fn(q.cpy_cb)},
      {"420_to_444", Fn(p.c420_to_444_8x8c), Fn(q.up_420_to_444)},
      {"444_to_422", Fn(p.c444_to_422), Fn(q.down_444_to_422)},
      {"422_to_420", Fn(p.c422_to_420), Fn(q.down_422_to_420)},
      {"ds_top_boundary", Fn(p.ds_top_boundary), Fn(q.ds_top_boundary)},
      {"ds_left_boundary", Fn(p.ds_left_boundary), Fn(q.ds_left_boundary)},
      {"ipred_planar", Fn(p.ipred_planar), Fn(q.ipred_planar)},
      {"ipred_ang", Fn(p.ipred_ang), Fn(q.ipred_ang)},
      {"ipred_planar_ibdi", Fn(p.ipred_planar_ibdi), Fn(q.ipred_planar_ibdi)},
      {"ipred_ang_ibdi", Fn(p.ipred_ang_ibdi), Fn(q.ipred_ang_ibdi)},
      {"it_4x4", Fn(p.it_4x4), Fn(q.it_4x4)},
      {"it_8x8", Fn(p.it_8x8), Fn(q.it_8x8)},
      {"it_16x16", Fn(p.it_16x16), Fn(q.it_16x16)},
      {"dq_4x4", Fn(p.dq_4x4), Fn(q.dq_4x4)},
      {"dq_8x8", Fn(p.dq_8x8), Fn(q.dq_8x8)},
      {"dq_16x16", Fn(p.dq_16x16), Fn(q.dq_16x16)},
      {"recon", Fn(p.recon), Fn(q.recon)},
      {"recon_lossless", Fn(p.recon_lossless), Fn(q.recon_lossless)},
      {"recon_ibdi", Fn(p.recon_ibdi), Fn(q.recon_ibdi)},
      {"recon_lossless_ibdi", Fn(p.recon_lossless_ibdi), Fn(q.recon_lossless_ibdi)},
      {"res_trans_bypass", Fn(p.res_trans_bypass), Fn(q.res_trans_bypass)},
  };
  for (const auto& s : pairs) {
    EXPECT_NE(s.dec, nullptr) << s.name;
    EXPECT_EQ(s.dec, s.enc) << s.name;
  }
  wexle_delete(e);
}

}  // namespace
