// Test-side stream building and decoding for the decoder tests: a writer of
// units and CB syntax over the codec's bit writer, a small pred_pixel coder
// that also gives the reconstruction it expects, and a decoder wrapper that
// runs a handle on 1..4 threads and clones the picture into planes.
#ifndef WEXLD_TEST_STREAM_H_
#define WEXLD_TEST_STREAM_H_

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/wexl_units.h"
#include "tests/support/codec_test_pool.h"
#include "vqzx/vqzx_bsw.h"
#include "wexl.h"
#include "wexld.h"

namespace wexld_test {

using Bytes = std::vector<uint8_t>;
using Block = std::array<uint8_t, 256>;

inline wexl_sqh Sqh(uint16_t w, uint16_t h, uint8_t cs_idx = 0, uint16_t slice_rows = 64,
                    uint8_t num_ref = 0, uint8_t intra_only = 1) {
  wexl_sqh s = {};
  s.w = w;
  s.h = h;
  s.cs_idx = cs_idx;
  s.slice_rows = slice_rows;
  s.num_ref = num_ref;
  s.motion_nb = 1;
  s.intra_only = intra_only;
  s.scroll = 1;
  return s;
}

inline wexl_sh Sh(uint16_t slice_idx, uint8_t pic_type = 0, uint8_t pixel_step = 0,
                  uint8_t copy = 0) {
  wexl_sh s = {};
  s.slice_idx = slice_idx;
  s.pic_type = pic_type;
  s.pixel_step = pixel_step;
  s.qp = 24;
  s.qp2 = 23;
  s.dqp_offset = 5;
  s.copy = copy;
  return s;
}

// Units and CB syntax, written one after another into one growing stream.
class Writer {
 public:
  explicit Writer(size_t capacity = 1 << 20) : buf_(capacity) {
    vqzx_bsw_init(&bs_, buf_.data(), static_cast<int32_t>(capacity), nullptr);
  }

  void SeqHeader(const wexl_sqh& s) {
    vqzx_bsw_sink(&bs_);
    EXPECT_EQ(wexle_eco_sqh(&bs_, &s), 0);
  }
  void SliceBegin(const wexl_sh& s) {
    vqzx_bsw_sink(&bs_);
    unit_ = vqzx_bsw_bytes(&bs_);
    EXPECT_EQ(wexle_eco_sh(&bs_, &s), 0);
  }
  // Ends the pass (byte alignment); call once per pass.
  void PassEnd() { vqzx_bsw_sink(&bs_); }
  void SliceEnd() {
    vqzx_bsw_sink(&bs_);
    const int32_t end = vqzx_bsw_bytes(&bs_);
    EXPECT_EQ(wexle_unit_patch(buf_.data() + unit_, static_cast<uint32_t>(end - unit_)), 0);
  }
  // A whole copy slice.
  void CopySlice(uint16_t slice_idx, uint8_t pic_type = 1) {
    SliceBegin(Sh(slice_idx, pic_type, 0, 1));
    SliceEnd();
  }

  void Bits(uint32_t v, int n) { EXPECT_EQ(vqzx_bsw_write(&bs_, v, n), 0); }
  void Ue(uint32_t v) { EXPECT_EQ(vqzx_bsw_write_ue(&bs_, v), 0); }
  void Se(int32_t v) { EXPECT_EQ(vqzx_bsw_write_se(&bs_, v), 0); }
  void Mode(int32_t m) { EXPECT_EQ(wexle_write_cb_mode(&bs_, m), 0); }
  void Byte(uint8_t b) { Bits(b, 8); }

  void Skip() { Mode(WEXL_CB_SKIP); }
  // Intra skip_ext: the CB above, or bx CBs left (negative: right) and by up.
  void SkipExtAbove() {
    Mode(WEXL_CB_SKIP_EXT);
    Bits(1, 1);
  }
  void SkipExtVector(int32_t bx, uint32_t by) {
    Mode(WEXL_CB_SKIP_EXT);
    Bits(0, 1);
    Se(bx);
    Ue(by);
  }
  // Inter skip_ext forms; refs and scroll as in the sequence header.
  void SkipExtRef(int32_t pos) {
    Mode(WEXL_CB_SKIP_EXT);
    Bits(1, 1);
    Ue(static_cast<uint32_t>(pos - 1));
  }
  void SkipExtScroll(int32_t dy, int32_t refs) {
    Mode(WEXL_CB_SKIP_EXT);
    if (refs >= 2) Bits(0, 1);
    Bits(0, 1);
    Se(dy);
  }
  void SkipExtLeftInter(int32_t refs) {
    Mode(WEXL_CB_SKIP_EXT);
    if (refs >= 2) Bits(0, 1);
    Bits(1, 1);  // not a scroll
    Bits(1, 1);  // the CB to the left
  }

  void Raw(const Block& p0, const Block& p1, const Block& p2) {
    Mode(WEXL_CB_RAW_BYTE);
    vqzx_bsw_sink(&bs_);
    for (const Block* p : {&p0, &p1, &p2})
      for (uint8_t b : *p) Byte(b);
  }
  void RawAlpha(const Block& a) {
    Mode(WEXL_CB_RAW_BYTE);
    vqzx_bsw_sink(&bs_);
    for (uint8_t b : a) Byte(b);
  }

  // pcm_idx with a new palette of one colour.
  void PcmOneColour(uint8_t c0, uint8_t c1, uint8_t c2) {
    Mode(WEXL_CB_PCM_IDX);
    Bits(1, 1);
    Bits(1, 1);
    Bits(0, 4);
    Byte(c0);
    Byte(c1);
    Byte(c2);
  }
  // pcm_idx with a new (fresh = 1) or extended (fresh = 0) palette of the
  // given colours; for an extension only the colours from `stored` on are
  // written. Then the index map as runs.
  void PcmPalette(int fresh, int width, const std::vector<std::array<uint8_t, 3>>& colours,
                  size_t stored, const Block& map) {
    Mode(WEXL_CB_PCM_IDX);
    Bits(1, 1);
    Bits(fresh ? 1 : 0, 1);
    Bits(static_cast<uint32_t>(width), 4);
    Bits(static_cast<uint32_t>(colours.size() - 1), width);
    for (size_t i = fresh ? 0 : stored; i < colours.size(); ++i)
      for (uint8_t b : colours[i]) Byte(b);
    IndexMap(width, map);
  }
  void PcmReuse(int width, const Block& map) {
    Mode(WEXL_CB_PCM_IDX);
    Bits(0, 1);
    if (width > 0) IndexMap(width, map);
  }
  void IndexMap(int width, const Block& map) {
    for (int i = 0; i < 256;) {
      const uint8_t v = map[i++];
      Bits(v, width);
      uint32_t run = 0;
      while (i < 256 && map[i] == v) {
        ++run;
        ++i;
      }
      Ue(run);
    }
  }

  // pred_pixel of three full-size planes: writes the CB and returns the
  // samples the decoder must rebuild. above[p] are the 16 samples above the
  // CB that the decoder's boundary step gives.
  std::array<Block, 3> PredPixel(const std::array<Block, 3>& src,
                                 const std::array<std::array<uint8_t, 16>, 3>& above,
                                 int pixel_step) {
    Mode(WEXL_CB_PRED_PIXEL);
    Bits(0, 1);
    std::array<Block, 3> rec;
    for (int p = 0; p < 3; ++p) rec[p] = PredPixelPlane(src[p], above[p].data(), pixel_step);
    return rec;
  }

  // Codes one plane (16 x 16) and returns its reconstruction, following the
  // encoder's quantiser (a different formulation from the decoder's).
  Block PredPixelPlane(const Block& src, const uint8_t* above, int pixel_step) {
    static const int kQ[3] = {1, 2, 4}, kM[3] = {256, 129, 65}, kH[3] = {128, 65, 33};
    const int q = kQ[pixel_step], m = kM[pixel_step], half = kH[pixel_step];
    Block rec{};
    std::array<int, 256> mapped{};
    for (int i = 0; i < 256; ++i) {
      const int a = i < 16 ? above[i] : rec[i - 16];
      const int d = src[i] - a;
      int level;
      if (pixel_step == 0) {
        level = static_cast<int8_t>(static_cast<uint8_t>(d));
      } else {
        const int u = (std::abs(d) + q / 2) / q;
        level = d < 0 ? -u : u;
        if (u >= half) level = d > 0 ? u - m : m - u;
      }
      mapped[i] = level >= 0 ? 2 * level : -2 * level - 1;
      int r = a + level * q;
      if (pixel_step == 0) {
        r &= 0xFF;
      } else if (r < -(q / 2)) {
        r += q * m;
      } else if (r > 255 + q / 2) {
        r -= q * m;
      }
      rec[i] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
    }
    WriteCodes(mapped.data(), 256);
    return rec;
  }

  // Sample codes with repeats; a repeat never covers the last sample.
  void WriteCodes(const int* codes, int n) {
    int prev = 0;
    for (int i = 0; i < n;) {
      const int v = codes[i++];
      Code(v);
      if (i == n) break;
      if (v == prev) {
        uint32_t run = 0;
        while (i < n - 1 && codes[i] == v) {
          ++run;
          ++i;
        }
        Ue(run);
      }
      prev = v;
    }
  }
  void Code(int v) {
    const int k = v / 4;
    if (k > 20 && (v < 84 || v > 86)) {
      Bits(7, 24);
      Bits(static_cast<uint32_t>(v), 8);
    } else {
      Bits(static_cast<uint32_t>((v & 3) | 4), k + 3);
    }
  }

  Bytes Take() {
    vqzx_bsw_sink(&bs_);
    EXPECT_EQ(bs_.err, 0);
    return Bytes(buf_.begin(), buf_.begin() + vqzx_bsw_bytes(&bs_));
  }
  // The writer itself, for syntax written by the encoder's own writers.
  vqzx_bsw* bsw() { return &bs_; }
  int32_t Size() {
    vqzx_bsw_sink(&bs_);
    return vqzx_bsw_bytes(&bs_);
  }

 private:
  Bytes buf_;
  vqzx_bsw bs_;
  int32_t unit_ = 0;
};

// Planes of a decoded picture (G, B, R and A when present), w x h each.
struct Picture {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> plane[4];
  uint8_t at(int p, int x, int y) const { return plane[p][static_cast<size_t>(y) * w + x]; }
  bool operator==(const Picture& o) const {
    if (w != o.w || h != o.h) return false;
    for (int p = 0; p < 4; ++p)
      if (plane[p] != o.plane[p]) return false;
    return true;
  }
};

// One decoder handle on 1..n threads.
class Decoder {
 public:
  explicit Decoder(int32_t threads) : table_(codec_test::MakePoolTable(threads)) {
    wexld_create_desc desc = {WEXLD_INTERFACE_KIND, threads > 1 ? &table_ : nullptr};
    int32_t st = 0;
    h_ = wexld_create(&desc, &st);
    EXPECT_NE(h_, nullptr);
  }
  ~Decoder() { wexld_delete(h_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  int32_t Decode(const Bytes& bytes, wexld_status* st = nullptr) {
    vqzx_bitbuf bb = {};
    bb.addr = const_cast<uint8_t*>(bytes.data());
    bb.bsize = static_cast<int32_t>(bytes.size());
    wexld_status local;
    return wexld_decode(h_, &bb, st != nullptr ? st : &local);
  }
  int32_t Config(int32_t id) {
    int32_t v = -1, size = 4;
    EXPECT_EQ(wexld_config(h_, id, &v, &size), 0);
    return v;
  }
  // The last finished picture as planes (code 43 when alpha is there).
  Picture Clone(bool alpha = false) {
    Picture pic;
    pic.w = Config(WEXLD_CFG_WIDTH);
    pic.h = Config(WEXLD_CFG_HEIGHT);
    vqzx_imgb out = {};
    out.cs = alpha ? VQZX_CS_YUVA4444 : VQZX_CS_YUV444;
    for (int p = 0; p < (alpha ? 4 : 3); ++p) {
      pic.plane[p].assign(static_cast<size_t>(pic.w) * pic.h, 0);
      out.plane[p] = pic.plane[p].data();
      out.stride[p] = pic.w;
      out.rows[p] = pic.h;
    }
    EXPECT_EQ(wexld_clone(h_, &out), 0);
    return pic;
  }
  wexld_ctx* handle() { return h_; }

 private:
  vqzx_mtal_table table_;
  wexld_ctx* h_ = nullptr;
};

// Decodes the chunks on a fresh handle of each thread count 1..4, expects
// every chunk's result and identical pictures, and returns the picture.
inline Picture DecodeAllThreads(const std::vector<Bytes>& chunks,
                                const std::vector<int32_t>& results, bool alpha = false) {
  Picture first;
  for (int32_t threads = 1; threads <= 4; ++threads) {
    Decoder dec(threads);
    for (size_t i = 0; i < chunks.size(); ++i)
      EXPECT_EQ(dec.Decode(chunks[i]), results[i]) << "chunk " << i << ", threads " << threads;
    Picture pic = dec.Clone(alpha);
    if (threads == 1) {
      first = pic;
    } else {
      EXPECT_TRUE(pic == first) << "threads " << threads;
    }
  }
  return first;
}

inline Block Pattern(int seed) {
  Block b;
  for (int i = 0; i < 256; ++i)
    b[i] = static_cast<uint8_t>((i * 7 + seed * 31 + (i >> 4) * 13) & 0xFF);
  return b;
}

inline Block Flat(uint8_t v) {
  Block b;
  b.fill(v);
  return b;
}

// Expects the 16 x 16 block of plane p at CB (cx, cy) to equal want (cut at
// the picture's edge).
inline void ExpectCb(const Picture& pic, int p, int cx, int cy, const Block& want) {
  for (int y = 0; y < 16 && 16 * cy + y < pic.h; ++y)
    for (int x = 0; x < 16 && 16 * cx + x < pic.w; ++x)
      ASSERT_EQ(pic.at(p, 16 * cx + x, 16 * cy + y), want[y * 16 + x])
          << "plane " << p << " cb " << cx << "," << cy << " at " << x << "," << y;
}

}  // namespace wexld_test

#endif  // WEXLD_TEST_STREAM_H_
