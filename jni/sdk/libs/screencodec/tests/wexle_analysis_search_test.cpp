// Skip information and copy searches on small generated pictures: which CBs
// become skips and copies, with which vectors and scrolls, that signature
// collisions never lead to a copy of other samples, and that the
// per-position reference lists follow the rule the decoder keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "wexle_analysis_rig.h"

namespace analysis_test {
namespace {

constexpr uint8_t kI = WEXLE_PIC_I, kP = WEXLE_PIC_P;

Outcome Skip() {
  Outcome o;
  o.skip = 1;
  return o;
}
Outcome CopyAbove() {
  Outcome o;
  o.skip_ext = 1;
  o.copy_above = 1;
  return o;
}
Outcome Vector(int bx, int by) {
  Outcome o;
  o.skip_ext = 1;
  o.bv_x = bx;
  o.bv_y = by;
  return o;
}
Outcome Scroll(int s) {
  Outcome o;
  o.skip_ext = 1;
  o.not_scroll = 0;
  o.scroll = s;
  return o;
}

struct Variant {
  const char* name;
  bool all_intra;
  bool colliding;
};
const Variant kVariants[] = {{"all-intra", true, false},
                             {"all-intra colliding", true, true},
                             {"lists", false, false},
                             {"lists colliding", false, true}};

TEST(WexleSkipInfo, FlatPictureSkipsAllButTheFirstCBOfEachSlice) {
  for (const Variant& v : kVariants) {
    for (int32_t rows : {0, 2}) {
      RigOptions o;
      o.w = 56, o.h = 72;  // 4 x 5 CBs, the last column and row partial
      o.all_intra = v.all_intra;
      o.colliding_hash = v.colliding;
      o.slice_rows = rows;
      Rig rig(o);
      rig.Flat(40, 90, 200);
      const auto out = rig.Encode(kI);
      const int32_t w_cb = rig.h()->w_cb, slice_rows = rig.h()->slice_rows;
      for (int32_t i = 0; i < static_cast<int32_t>(out.size()); ++i) {
        const int32_t x = i % w_cb, y = i / w_cb;
        SCOPED_TRACE(testing::Message() << v.name << " rows " << rows << " CB " << x << "," << y);
        if (x == 0 && y % slice_rows == 0) {
          EXPECT_TRUE(out[i].coded());
          EXPECT_EQ(out[i].cls, WEXLE_CLASS_PALETTE);
        } else {
          EXPECT_EQ(out[i], Skip());
        }
      }
    }
  }
}

// An 8 x 4 CB picture of distinct random tiles, two slices of two CB rows,
// with repeats placed to show each kind of copy.
void RepeatedTiles(Rig* rig) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) rig->Tile(x, y, 1 + x + 8 * y);
  // Two-colour stripes (a palette CB) at (1,0) and (2,0).
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 48; ++x) {
      const bool on = (x / 4) % 2 != 0;
      rig->SetPixel(x, y, on ? 220 : 20, on ? 10 : 200, 99);
    }
  rig->Tile(4, 0, 900);  // detail at (4,0), (5,0), (6,0)
  rig->CopyTile(4, 0, 5, 0);
  rig->CopyTile(4, 0, 6, 0);
  rig->CopyTile(3, 0, 3, 1);  // above
  rig->CopyTile(0, 0, 6, 1);  // window, to the left
  rig->CopyTile(7, 0, 1, 1);  // window at x = 1: from the row above
  rig->CopyTile(7, 0, 5, 1);  // window: the nearer one in its own row
  rig->CopyTile(2, 1, 2, 2);  // across the slice boundary: not found
  rig->CopyTile(0, 2, 0, 3);  // column 0, upper CB
}

TEST(WexleSkipInfo, RepeatedTilesGiveEachKindOfCopyConfirmedOnSamples) {
  Outcome refused;  // coded exactly after the refusal, as class 4
  refused.cls = WEXLE_CLASS_REFUSED_LEFT;
  const std::map<std::pair<int, int>, Outcome> expected = {
      {{2, 0}, Skip()},         // left copy of a palette CB
      {{5, 0}, refused},        // left copy of a detail CB, refused once
      {{6, 0}, Skip()},         // the next one copies the exact version
      {{3, 1}, CopyAbove()},    //
      {{6, 1}, Vector(6, 1)},   //
      {{1, 1}, Vector(-6, 1)},  //
      {{5, 1}, Vector(4, 0)},   //
      {{0, 3}, Skip()},         // column 0: the upper CB
  };
  std::vector<Outcome> reference;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    RigOptions o;
    o.all_intra = v.all_intra;
    o.colliding_hash = v.colliding;
    o.slice_rows = 2;
    Rig rig(o);
    RepeatedTiles(&rig);
    const auto out = rig.Encode(kI);
    for (int i = 0; i < 32; ++i) {
      const auto it = expected.find({i % 8, i / 8});
      SCOPED_TRACE(testing::Message() << "CB " << i % 8 << "," << i / 8);
      if (it == expected.end()) {
        EXPECT_TRUE(out[i].coded());
      } else if (it->second.coded()) {
        EXPECT_TRUE(out[i].coded());
        EXPECT_EQ(out[i].cls, it->second.cls);
      } else {
        EXPECT_EQ(out[i], it->second);
      }
    }
    // Colliding signatures change nothing once the samples are compared.
    if (reference.empty()) reference = out;
    EXPECT_EQ(out, reference);
  }
}

TEST(WexleSkipInfo, LeftRefusalNeedsALossyPictureAndADetailNeighbour) {
  struct Case {
    int32_t qp, pixel_step;
    bool refused;
  };
  for (const Case& c : {Case{24, 2, true}, Case{0, 2, false}, Case{24, 0, false}}) {
    RigOptions o;
    o.qp = c.qp;
    o.pixel_step = c.pixel_step;
    o.slice_rows = 2;
    Rig rig(o);
    RepeatedTiles(&rig);
    const auto out = rig.Encode(kI);
    SCOPED_TRACE(testing::Message() << "qp " << c.qp << " step " << c.pixel_step);
    EXPECT_EQ(out[5].coded(), c.refused);
    EXPECT_EQ(out[5].skip, c.refused ? 0 : 1);
  }
}

TEST(WexleSkipInfo, WindowReachesExactlyItsLimitInCBs) {
  RigOptions o;
  o.w = 50 * 16, o.h = 64;
  Rig rig(o);
  rig.Flat(128, 128, 128);
  rig.Tile(10, 0, 1);
  rig.CopyTile(10, 0, 10, 2);  // 100 CBs back
  rig.Tile(20, 0, 2);
  rig.CopyTile(20, 0, 21, 2);  // 101 CBs back
  const auto out = rig.Encode(kI);
  EXPECT_EQ(out[110], Vector(0, 2));
  EXPECT_TRUE(out[121].coded());
}

TEST(WexleSkipInfo, CandidateWithFewerVisibleSamplesIsNotCopied) {
  // 40 x 32: the last CB column shows 8 columns; its other 8 repeat its edge.
  RigOptions o;
  o.w = 40, o.h = 32;
  for (bool colliding : {false, true}) {
    o.colliding_hash = colliding;
    Rig rig(o);
    rig.Flat(128, 128, 128);
    rig.Tile(0, 0, 5);
    rig.Tile(1, 0, 6);
    const auto out = rig.Encode(kI);
    // CB (0,1) has the signatures of the grey CB (2,0), but (2,0) has only 8
    // visible columns to give.
    EXPECT_TRUE(out[3].coded());
    EXPECT_EQ(out[4], Skip());
    EXPECT_EQ(out[5], Skip());  // a narrower CB may copy a wider one
  }
}

// Pictures of 4 x 4 CBs (the last column partial) whose rows are random, and
// a second picture whose rows are those of the first moved by `shift` lines
// (positive: down), the uncovered rows fresh.
struct ScrollCase {
  const char* name;
  int shift;
  int period;       // 0: every row distinct; else rows repeat with this period
  int expected[4];  // scroll found per CB row, 0 for none
};
const ScrollCase kScrolls[] = {
    {"down 3", 3, 0, {0, 3, 3, 3}},
    {"up 3", -3, 0, {-3, -3, -3, 0}},
    {"both ways, upward wins", 3, 6, {-3, 3, 3, 3}},
    {"down 16", 16, 0, {0, 16, 16, 16}},
};

void ScrollPictures(Rig* rig, int plane_from, int plane_to, const ScrollCase& c, int picture) {
  std::mt19937 rng(77);
  std::vector<std::vector<uint8_t>> rows(64 + 64, std::vector<uint8_t>(56 * 4));
  for (auto& r : rows)
    for (auto& v : r) v = rng() & 255;
  for (int y = 0; y < 64; ++y) {
    int src = picture == 0 ? y : y - c.shift;
    if (c.period) src = ((src % c.period) + c.period) % c.period;
    const auto& row = src >= 0 && src < 64 ? rows[src] : rows[64 + y];
    for (int x = 0; x < 56; ++x)
      for (int p = plane_from; p <= plane_to; ++p) rig->In(p, x, y) = row[4 * x + p];
  }
}

TEST(WexleSkipInfo, ScrolledPictureFindsTheScroll) {
  for (const ScrollCase& c : kScrolls) {
    for (bool colliding : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (colliding ? " colliding" : ""));
      RigOptions o;
      o.w = 56, o.h = 64;
      o.all_intra = false;
      o.colliding_hash = colliding;
      o.bc_limit = 0;  // repeats inside the picture would be found as copies first
      Rig rig(o);
      ScrollPictures(&rig, 0, 2, c, 0);
      rig.Encode(kI);
      ScrollPictures(&rig, 0, 2, c, 1);
      const auto out = rig.Encode(kP);
      for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(testing::Message() << "CB " << i % 4 << "," << i / 4);
        if (c.expected[i / 4] != 0) {
          EXPECT_EQ(out[i], Scroll(c.expected[i / 4]));
        } else {
          EXPECT_TRUE(out[i].coded());
        }
      }
    }
  }
}

TEST(WexleSkipInfo, AlphaPassScrollsAgainstThePreviousPicture) {
  RigOptions o;
  o.w = 56, o.h = 64;
  o.all_intra = false;
  o.alpha = true;
  o.bc_limit = 0;
  Rig rig(o);
  const ScrollCase& c = kScrolls[0];
  rig.Flat(10, 20, 30);
  ScrollPictures(&rig, 3, 3, c, 0);
  rig.Encode(kI);
  ScrollPictures(&rig, 3, 3, c, 1);
  const auto out = rig.Encode(kP);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], Skip()) << i;  // colour unchanged
  for (int i = 0; i < 16; ++i) {
    if (c.expected[i / 4] != 0) {
      EXPECT_EQ(out[16 + i], Scroll(c.expected[i / 4])) << i;
    } else {
      EXPECT_TRUE(out[16 + i].coded()) << i;
    }
  }
}

// The reference-list rule as the decoder keeps it, on content identities.
struct ListModel {
  int n = 5, count = 0;
  int order[2][5] = {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}};
  int content[2][5] = {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};

  static void Front(int* order, int p) {
    for (int j = p; j >= 1; --j) std::swap(order[j - 1], order[j]);
  }
  std::string Apply(int pass, int id, bool intra) {
    int* ord = order[pass];
    if (intra) {
      for (int i = 0; i < n; ++i) ord[i] = i;
      content[pass][ord[0]] = id;
      count = 1;
      return "I";
    }
    for (int i = 0; i < count; ++i) {
      if (content[pass][ord[i]] != id) continue;
      if (i == 0) return "S";
      Front(ord, i);
      return "R" + std::to_string(i);
    }
    if (count == n) {
      Front(ord, n - 1);
    } else if (count == 0) {
      count = 1;
    } else {
      Front(ord, count);
      ++count;
    }
    content[pass][ord[0]] = id;
    return "N";
  }
};

std::string Token(const Outcome& o, bool intra) {
  if (o.skip) return "S";
  if (o.skip_ext && o.ref_hit) return "R" + std::to_string(o.ref_pos);
  if (o.coded()) return intra ? "I" : "N";
  return "?";
}

struct ListCase {
  const char* name;
  std::vector<int> colour, alpha;  // content per picture; the first is intra
  std::vector<std::string> expected_colour;
};
const ListCase kLists[] = {
    {"return to an older version", {1, 2, 3, 1, 1}, {}, {"I", "N", "N", "R2", "S"}},
    {"sixth content pushes the first out",
     {1, 2, 3, 4, 5, 6, 1, 5},
     {},
     {"I", "N", "N", "N", "N", "N", "N", "R2"}},
    {"alternating", {1, 2, 1, 2}, {}, {"I", "N", "R1", "R1"}},
    {"count shared with the alpha pass",
     {1, 2, 3, 3, 4},
     {7, 7, 8, 7, 8},
     {"I", "N", "N", "S", "N"}},
};

TEST(WexleRefList, ListsFollowTheDecodersRule) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    RigOptions o;
    o.w = o.h = 16;  // one CB: no copy or scroll source exists
    o.all_intra = false;
    o.alpha = !c.alpha.empty();
    Rig rig(o);
    ListModel model;
    for (size_t k = 0; k < c.colour.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "picture " << k);
      const int id = c.colour[k];
      rig.Flat(static_cast<uint8_t>(10 * id), static_cast<uint8_t>(20 * id),
               static_cast<uint8_t>(30 * id), o.alpha ? static_cast<uint8_t>(9 * c.alpha[k]) : 0);
      const bool intra = k == 0;
      const auto out = rig.Encode(intra ? kI : kP);
      const std::string colour = model.Apply(0, id, intra);
      EXPECT_EQ(Token(out[0], intra), colour);
      EXPECT_EQ(colour, c.expected_colour[k]);
      if (o.alpha) {
        EXPECT_EQ(Token(out[1], intra), model.Apply(1, c.alpha[k], intra));
      }
      const wexle_cb_ref_entry& e = rig.h()->ref_entries[0][0];
      EXPECT_EQ(e.count, model.count);
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e.order[i], static_cast<uint32_t>(model.order[0][i])) << i;
        if (o.alpha) {
          EXPECT_EQ(e.order_a[i], static_cast<uint32_t>(model.order[1][i])) << i;
        }
      }
    }
  }
}

TEST(WexleRefList, LookupConfirmsOnTheCandidatesSourceNotItsReconstruction) {
  for (int pass : {WEXL_PASS_COLOUR, WEXL_PASS_ALPHA}) {
    SCOPED_TRACE(pass);
    RigOptions o;
    o.w = 32, o.h = 16;
    o.all_intra = false;
    o.alpha = true;
    Rig rig(o);
    wexle_ctx* h = rig.h();
    wexle_core* c = rig.core();
    c->pass = static_cast<uint8_t>(pass);
    std::mt19937 rng(11);
    for (auto& plane : c->src)
      for (auto& v : plane) v = rng() & 255;
    wexle_cb_signatures(h, c, 1, 0);
    const int pl = pass == WEXL_PASS_ALPHA ? 3 : 1;
    wexle_cb_ref_entry& e = h->ref_entries[0][1];
    uint32_t* order = pass == WEXL_PASS_ALPHA ? e.order_a : e.order;
    order[0] = 3;
    order[1] = 1;
    e.count = 2;
    for (uint32_t slot : {1u, 3u}) {
      wexle_cb_ref_candidate& k = e.cand[slot];
      std::memcpy(pass == WEXL_PASS_ALPHA ? k.sig_a : k.sig,
                  (pass == WEXL_PASS_ALPHA ? h->sig_cur_a : h->sig_cur)[1], 64);
      std::memcpy(k.src, c->src, sizeof(k.src));
      std::memcpy(k.samples, c->src, sizeof(k.samples));
    }
    e.cand[3].src[pl][200] ^= 1;     // equal signatures, other source: a collision
    e.cand[1].samples[pl][17] ^= 8;  // a lossy reconstruction of the same source
    EXPECT_EQ(lookup_cb_cache(h, c, 1, 0, pass), 1);
    e.count = 1;
    EXPECT_EQ(lookup_cb_cache(h, c, 1, 0, pass), -1);
    e.count = 2;
    e.cand[1].src[pl][0] ^= 1;
    EXPECT_EQ(lookup_cb_cache(h, c, 1, 0, pass), -1);
  }
}

TEST(WexleRefList, ResetGivesGreyCandidatesAndIdentityOrders) {
  RigOptions o;
  o.w = 32, o.h = 16;
  o.all_intra = false;
  Rig rig(o);
  wexle_cb_ref_entry& e = rig.h()->ref_entries[0][1];
  e.count = 3;
  e.order_a[0] = 4;
  e.cand[2].samples[3][7] = 0;
  e.cand[4].sig[15] = 0;
  wexle_reset_ref_lists(rig.h());
  EXPECT_EQ(e.count, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(e.order[i], static_cast<uint32_t>(i));
    EXPECT_EQ(e.order_a[i], static_cast<uint32_t>(i));
  }
  EXPECT_EQ(e.cand[2].samples[3][7], 128);
  EXPECT_EQ(e.cand[4].sig[15], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace analysis_test
