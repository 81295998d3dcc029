// A small stand-in for the encoder around the block analysis: a handle with
// just the tables, pictures and operation slots the analysis reads, one core,
// and a driver that runs the analysis over whole pictures the way the slice
// encoder does, coding every CB that is not a copy losslessly (its source is
// its reconstruction). Since every coded CB is exact, a reconstruction that
// differs from the input can only come from a wrong copy.
#ifndef WEXLE_ANALYSIS_RIG_H_
#define WEXLE_ANALYSIS_RIG_H_

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "common/wexl_chroma.h"
#include "common/wexl_picbuf.h"
#include "enc/wexle_analysis.h"
#include "enc/wexle_pixel_cb.h"

namespace analysis_test {

// Runs the block analysis over generated pictures and reports its choice for each CB as an
// Outcome. The options fix the geometry, search limits and hash functions when a Rig is built; a
// test then paints the input planes and calls Encode. Encode walks slices, passes and CBs, and for
// each CB the rig loads the source, asks for skip information, codes or copies, updates the
// reference lists and stores the samples. State carries over between calls: after each picture the
// reconstruction and reference buffers swap, so a P picture needs an earlier Encode to refer to.
struct RigOptions {
  int32_t w = 128, h = 64;
  bool alpha = false;
  bool all_intra = true;
  int32_t slice_rows = 0;  // 0: one slice
  int32_t qp = 24;
  int32_t pixel_step = 2;
  int32_t bc_limit = 100;
  int32_t scroll_limit = 50;
  int32_t num_ref = 5;
  bool colliding_hash = false;  // every signature the same value
};

// What the analysis decided for one CB of one pass.
struct Outcome {
  // Cb fills in just the fields that matter for the chosen copy and leaves the others at these
  // defaults, so two outcomes compare equal even if the analysis left different stale values
  // behind.
  int skip = 0, skip_ext = 0, ref_hit = 0, ref_pos = 0, not_scroll = 1, scroll = 0;
  int copy_left = 0, copy_above = 0, bv_x = 0, bv_y = 0;
  int cls = -1;  // class given to a coded colour CB, -1 for copies
  bool coded() const { return !skip && !skip_ext; }
  bool operator==(const Outcome& o) const {
    return skip == o.skip && skip_ext == o.skip_ext && ref_hit == o.ref_hit &&
           ref_pos == o.ref_pos && not_scroll == o.not_scroll && scroll == o.scroll &&
           copy_left == o.copy_left && copy_above == o.copy_above && bv_x == o.bv_x &&
           bv_y == o.bv_y && cls == o.cls;
  }
};

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{skip " << o.skip << " ext " << o.skip_ext << " hit " << o.ref_hit << "@" << o.ref_pos
      << " scroll " << (o.not_scroll ? 0 : o.scroll) << " L" << o.copy_left << " A" << o.copy_above
      << " bv " << o.bv_x << "," << o.bv_y << " cls " << o.cls << "}";
}

// With one constant for all content, signatures match everywhere and a wrong candidate can be
// turned down only by comparing samples.
inline uint32_t FixedRow(const uint8_t*, const uint8_t*, const uint8_t*, const uint32_t*) {
  return 7;
}
inline uint32_t FixedRowAlpha(const uint8_t*, const uint32_t*) { return 7; }

class Rig {
 public:
  explicit Rig(const RigOptions& o) : o_(o) {
    h_ = std::make_unique<wexle_ctx>();
    core_ = std::make_unique<wexle_core>();
    wexle_ctx* h = h_.get();
    wexle_core* c = core_.get();
    h->w = h->hdr_w = o.w;
    h->h = h->hdr_h = o.h;
    // Rounds up so that a partial CB counts: 56 x 72 gives 4 x 5 CBs.
    h->w_cb = h->alloc_w_cb = (o.w + 15) / 16;
    h->h_cb = h->alloc_h_cb = (o.h + 15) / 16;
    // Encode steps by this value, so the option's 0 has to become a full picture height here or
    // its slice loop would not advance.
    h->slice_rows = o.slice_rows > 0 ? o.slice_rows : h->h_cb;
    h->all_intra = h->all_intra_alloc = o.all_intra ? 1 : 0;
    h->alpha = o.alpha ? 1 : 0;
    h->qp = h->qp_use = o.qp;
    h->pixel_step = o.pixel_step;
    h->edge_th = 85;
    h->bc_limit = o.bc_limit;
    h->scroll_limit = o.scroll_limit;
    h->num_ref = o.all_intra ? 0 : o.num_ref;
    h->tbl_hash = wexl_tbl_hash;
    // All-intra keeps one signature row per CB; otherwise there is one per picture line, 16 for
    // each CB, which lets scrolls that are not multiples of 16 be found. MakeTable reads this
    // value, so it must be set before the tables are made.
    h->sig_rows = o.all_intra ? h->h_cb : 16 * h->h_cb;
    h->ppi.get_crc_row = o.colliding_hash ? FixedRow : get_crc_row;
    h->ppi.get_crc = o.colliding_hash ? FixedRow : get_crc;
    h->ppi.get_crc_row_alpha = o.colliding_hash ? FixedRowAlpha : get_crc_row_alpha;
    h->ppi.get_crc_alpha = o.colliding_hash ? FixedRowAlpha : get_crc_alpha;
    h->ppi.compare_cb = o.all_intra ? compare_one_CB_all_intra : compare_one_CB;
    h->ppi.cpy_cb = wexl_cpy_cb;
    h->ppi.pred_pixel = o.pixel_step == 0 ? wexle_pred_pixel_lossless : wexle_pred_pixel_quant;

    MakeTable(&h->sig_cur);
    MakeTable(&h->sig_cur_a);
    if (!o.all_intra) {
      MakeTable(&h->sig_ref);
      MakeTable(&h->sig_ref_a);
      // Both vectors get their final size before any address is taken, since a later resize would
      // leave rows_ and the cand pointers dangling. The reset comes last because it works through
      // h->ref_entries.
      entries_.resize(static_cast<size_t>(h->w_cb * h->h_cb));
      cands_.resize(entries_.size() * WEXLE_MAX_REFS);
      for (int32_t y = 0; y < h->h_cb; ++y) rows_.push_back(&entries_[y * h->w_cb]);
      for (size_t i = 0; i < entries_.size(); ++i) entries_[i].cand = &cands_[i * WEXLE_MAX_REFS];
      h->ref_entries = rows_.data();
      wexle_reset_ref_lists(h);
    }
    classes_.assign(static_cast<size_t>(h->w_cb * h->h_cb), 0);
    h->cb_class_map = classes_.data();

    in_ = MakePic();
    cur_ = MakePic();
    ref_ = MakePic();
    h->in_pic = in_;
    h->cur_pic = cur_;
    h->ref_pic = ref_;
    for (int p = 0; p < 4; ++p) h->in_stride[p] = in_->imgb->stride[p];

    c->h = h;
    for (int p = 0; p < 4; ++p) c->rec[p] = c->rec_buf[p] + 16;
    // Room for two rows with a margin. For 8 CBs across there are 22 entries, the stride is 10 and
    // avail_cur is at index 11, so one row up and one entry left is 11 - 10 - 1 = 0, still inside
    // the buffer.
    avail_.assign(static_cast<size_t>(2 * (h->w_cb + 3)), 0);
    c->avail_stride = h->w_cb + 2;
    c->avail_cur = avail_.data() + h->w_cb + 3;
    c->pixel_step = o.pixel_step;
    out_.resize(1 << 16);
    vqzx_bsw_init(&c->bs, out_.data(), static_cast<int32_t>(out_.size()), nullptr);
    h->cores = c;
  }

  // The unique_ptr members make a Rig non-copyable, so the three pictures are freed once,
  // whichever way cur_ and ref_ were last swapped.
  ~Rig() {
    wexl_picbuf_free(nullptr, in_);
    wexl_picbuf_free(nullptr, cur_);
    wexl_picbuf_free(nullptr, ref_);
  }

  wexle_ctx* h() { return h_.get(); }
  wexle_core* core() { return core_.get(); }

  // Input sample (x, y) of plane p.
  uint8_t& In(int p, int x, int y) { return in_->plane[p][y * in_->imgb->stride[p] + x]; }
  uint8_t Cur(int p, int x, int y) const { return cur_->plane[p][y * cur_->imgb->stride[p] + x]; }

  void Flat(uint8_t g, uint8_t b, uint8_t r, uint8_t a = 255) {
    for (int y = 0; y < o_.h; ++y)
      for (int x = 0; x < o_.w; ++x) SetPixel(x, y, g, b, r, a);
  }
  void SetPixel(int x, int y, uint8_t g, uint8_t b, uint8_t r, uint8_t a = 255) {
    In(0, x, y) = g;
    In(1, x, y) = b;
    In(2, x, y) = r;
    if (o_.alpha) In(3, x, y) = a;
  }
  // A CB-sized tile of random samples (many colours) from `seed`.
  void Tile(int cx, int cy, uint32_t seed) {
    std::mt19937 rng(seed);
    // Clipped to the picture, so partial CBs are allowed. An alpha value is drawn even when
    // SetPixel drops it, which keeps the colours for a seed the same with and without alpha.
    for (int y = 16 * cy; y < 16 * cy + 16 && y < o_.h; ++y)
      for (int x = 16 * cx; x < 16 * cx + 16 && x < o_.w; ++x)
        SetPixel(x, y, rng() & 255, rng() & 255, rng() & 255, rng() & 255);
  }
  // Copies the CB's input samples (all planes) from one CB to another.
  void CopyTile(int fx, int fy, int tx, int ty) {
    // Does not clip as Tile does: both CBs must lie wholly inside the picture.
    for (int p = 0; p < 4; ++p)
      for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
          In(p, 16 * tx + j, 16 * ty + k) = In(p, 16 * fx + j, 16 * fy + k);
  }

  // Runs the analysis over one picture and returns the outcomes, colour pass
  // first (row by row), then the alpha pass. Fails the test when the
  // reconstruction differs from the input anywhere inside the picture.
  std::vector<Outcome> Encode(uint8_t pic_type) {
    wexle_ctx* h = h_.get();
    wexle_core* c = core_.get();
    c->pic_type = pic_type;
    std::vector<Outcome> out;
    // With several slices the passes interleave in the result. For 8 x 4 CBs with alpha and two
    // rows per slice, the order is 16 colour, 16 alpha, 16 colour, 16 alpha.
    for (int32_t first = 0; first < h->h_cb; first += h->slice_rows) {
      const int32_t end = std::min(first + h->slice_rows, h->h_cb);
      c->first_cb_row = first;
      c->end_cb_row = end;
      for (int pass = 0; pass < (o_.alpha ? 2 : 1); ++pass) {
        c->pass = static_cast<uint8_t>(pass);
        // The left-copy state starts afresh in each pass of each slice, so a refusal cannot carry
        // over into the next one.
        c->si.left_check = 1;
        c->si.left_refused = 0;
        for (int32_t y = first; y < end; ++y)
          for (int32_t x = 0; x < h->w_cb; ++x) out.push_back(Cb(x, y));
      }
    }
    // The check and the hash table step come before the swap, while cur_ and h->cur_pic still name
    // the picture just coded. The swap then makes it the reference for the next call.
    ExpectReconstructionIsInput();
    make_ref_hash_table(h);
    std::swap(cur_, ref_);
    h->cur_pic = cur_;
    h->ref_pic = ref_;
    return out;
  }

  void ExpectReconstructionIsInput() const {
    int bad = 0;
    for (int p = 0; p < (o_.alpha ? 4 : 3); ++p)
      for (int y = 0; y < o_.h; ++y)
        for (int x = 0; x < o_.w; ++x)
          if (cur_->plane[p][y * cur_->imgb->stride[p] + x] !=
                  in_->plane[p][y * in_->imgb->stride[p] + x] &&
              bad++ < 3)
            ADD_FAILURE() << "reconstruction differs at plane " << p << " (" << x << ", " << y
                          << ")";
  }

 private:
  void MakeTable(uint32_t*** table) {
    const int32_t rows = h_->sig_rows;
    blocks_.emplace_back(static_cast<size_t>(h_->w_cb * rows), 0xFFFFFFFFu);
    cols_.emplace_back(static_cast<size_t>(h_->w_cb));
    // Tables are indexed by column, then row: with 64 rows, column 2 starts at entry 128. Growing
    // blocks_ or cols_ for a later table moves the inner vectors but not their heap storage, so
    // pointers handed out earlier stay valid.
    for (int32_t c = 0; c < h_->w_cb; ++c) cols_.back()[c] = blocks_.back().data() + c * rows;
    *table = cols_.back().data();
  }

  wexl_picbuf* MakePic() {
    wexl_picbuf_param param = {
        wexl_picbuf_alloc, wexl_picbuf_free, o_.w, o_.h, 43, 16, 16, o_.w, o_.h};
    int32_t status = 0;
    wexl_picbuf* pic = wexl_picbuf_alloc(&param, &status);
    EXPECT_EQ(status, 0);
    return pic;
  }

  // Loads the CB's samples as the slice encoder does: past the right and
  // bottom edges the edge samples repeat.
  void LoadSource(int p, int32_t x, int32_t y) {
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 16; ++k) {
        // In a picture 40 wide, CB column 2 starts at 32, so its columns 8 to 15 all read sample
        // column 39.
        const int sx = std::min(16 * x + k, o_.w - 1), sy = std::min(16 * y + r, o_.h - 1);
        core_->src[p][16 * r + k] = In(p, sx, sy);
      }
  }

  Outcome Cb(int32_t x, int32_t y) {
    wexle_ctx* h = h_.get();
    wexle_core* c = core_.get();
    const bool alpha = c->pass == WEXL_PASS_ALPHA;
    if (alpha) {
      LoadSource(3, x, y);
      get_skip_info_block_alpha(c, h, x, y);
    } else {
      for (int p = 0; p < 3; ++p) LoadSource(p, x, y);
      get_skip_info_block(c, h, x, y);
    }
    const wexle_skip_info& si = c->si;
    Outcome o;
    o.skip = si.skip;
    o.skip_ext = si.skip_ext;
    // The tests run in order of precedence: list hit, scroll, left, above, then vector. A field is
    // read only once the earlier kinds are ruled out.
    if (si.skip_ext) {
      o.ref_hit = si.ref_hit;
      o.ref_pos = si.ref_hit ? si.ref_pos : 0;
      o.not_scroll = si.ref_hit ? 1 : si.not_scroll;
      o.scroll = o.not_scroll ? 0 : si.scroll;
      if (!o.ref_hit && o.not_scroll) {
        o.copy_left = si.copy_left;
        o.copy_above = si.copy_above;
        if (!si.copy_left && !si.copy_above) {
          o.bv_x = si.bv_x;
          o.bv_y = si.bv_y;
        }
      }
    }
    if (o.coded()) {
      if (!alpha) {
        // A refused left copy gets its class directly and skips the mode decision. Clearing the
        // flag limits the refusal to this one CB, so the next may copy the exact version.
        if (c->si.left_refused) {
          h->cb_class_map[y * h->w_cb + x] = WEXLE_CLASS_REFUSED_LEFT;
          c->si.left_refused = 0;
        } else {
          mode_decision_block(h, c, x, y);
        }
        o.cls = h->cb_class_map[y * h->w_cb + x];
      }
      // The source becomes the reconstruction, which must happen before the list update and the
      // store below.
      c->family = WEXLE_FAMILY_RAW;
      for (int p = 0; p < 4; ++p) std::memcpy(c->rec[p], c->src[p], 256);
    }
    // The update must precede StoreAlpha, which takes order_a[0] as this CB's front candidate.
    // All-intra rigs have no lists to update.
    if (!h->all_intra) update_cb_ref_list(h, c, x, y);
    if (alpha) {
      StoreAlpha(x, y);
    } else {
      store_cb_samples(h, c, x, y);
    }
    return o;
  }

  // The alpha pass's final-sample step: where the copy comes from, also kept
  // as the front candidate's alpha samples.
  void StoreAlpha(int32_t x, int32_t y) {
    wexle_ctx* h = h_.get();
    wexle_core* c = core_.get();
    const wexle_skip_info& si = c->si;
    uint8_t* front = nullptr;
    if (!h->all_intra) {
      wexle_cb_ref_entry* e = &h->ref_entries[y][x];
      front = e->cand[e->order_a[0]].samples[3];
    }
    const bool inter = c->pic_type == WEXLE_PIC_P;
    uint8_t block[256];
    const wexl_picbuf* from = cur_;
    int32_t sx = 16 * x, sy = 16 * y;
    if (si.skip || si.skip_ext) {
      // In a P picture a skip or list hit means the front candidate already holds the samples; the
      // null source then bypasses the picture copy below.
      if (inter && (si.skip || si.ref_hit)) {
        std::memcpy(block, front, 256);
        from = nullptr;
      } else if (si.skip) {
        // An intra skip repeats the left CB, or the upper one in column 0.
        if (x > 0) {
          sx -= 16;
        } else {
          sy -= 16;
        }
      } else if (!si.not_scroll) {
        from = ref_;
        sy -= si.scroll;
      } else if (si.copy_left) {
        sx -= 16;
      } else if (si.copy_above) {
        sy -= 16;
      } else {
        // Vectors count whole CBs backwards: (-6, 1) at CB (1, 1) gives sx = 16 + 96 = 112 and sy
        // = 0, which is CB (7, 0).
        sx -= 16 * si.bv_x;
        sy -= 16 * si.bv_y;
      }
      if (from != nullptr) {
        const int32_t s = from->imgb->stride[3];
        wexl_cpy_cb(from->plane[3] + sy * s + sx, block, s, 16);
        if (front != nullptr) std::memcpy(front, block, 256);
      }
    } else {
      std::memcpy(block, c->rec[3], 256);
    }
    const int32_t s = cur_->imgb->stride[3];
    wexl_cpy_cb(block, cur_->plane[3] + 16 * y * s + 16 * x, 16, s);
  }

  RigOptions o_;
  std::unique_ptr<wexle_ctx> h_;
  std::unique_ptr<wexle_core> core_;
  // These vectors own the memory that h_ and core_ reach through raw pointers, so they must not be
  // resized once the constructor has finished.
  std::vector<std::vector<uint32_t>> blocks_;
  std::vector<std::vector<uint32_t*>> cols_;
  std::vector<wexle_cb_ref_entry> entries_;
  std::vector<wexle_cb_ref_candidate> cands_;
  std::vector<wexle_cb_ref_entry*> rows_;
  std::vector<uint8_t> classes_;
  std::vector<int8_t> avail_;
  std::vector<uint8_t> out_;
  wexl_picbuf* in_ = nullptr;
  wexl_picbuf* cur_ = nullptr;
  wexl_picbuf* ref_ = nullptr;
};

}  // namespace analysis_test

#endif  // WEXLE_ANALYSIS_RIG_H_
