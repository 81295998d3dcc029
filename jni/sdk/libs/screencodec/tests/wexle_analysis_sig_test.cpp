// CB signatures: the CRC-32C tables, the word-wise CRC against a bit-wise
// reference and published check values, the plane chains, the comparators
// and the exchange of the signature tables between pictures.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "wexle_analysis_rig.h"

namespace analysis_test {
namespace {

// Bit-at-a-time reflected CRC-32C register update (no complements).
uint32_t BitwiseRegister(uint32_t reg, const uint8_t* data, size_t n) {
  // Takes and returns the raw register, so callers supply the start value and invert the result
  // themselves. That lets one helper serve the table check, which starts from 0, as well as the
  // full CRCs.
  for (size_t i = 0; i < n; ++i) {
    reg ^= data[i];
    // Bits leave at the low end, so the polynomial is used in its bit-reversed form. Eight steps
    // consume the byte that was just XORed in.
    for (int k = 0; k < 8; ++k) reg = (reg >> 1) ^ ((reg & 1) ? 0x82F63B78u : 0);
  }
  return reg;
}

TEST(WexleSignature, TablesFollowTheirRule) {
  const uint32_t* t = wexl_tbl_hash;
  EXPECT_EQ(t[1], 0xF26B8303u);
  EXPECT_EQ(t[2], 0xE13B70F7u);
  EXPECT_EQ(t[256 + 1], 0x13A29877u);
  // The eight tables of 256 entries lie back to back in one array, so table k starts at k * 256
  // and this is the very last entry.
  EXPECT_EQ(t[7 * 256 + 255], 0x1F1530A5u);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t byte = static_cast<uint8_t>(i);
    EXPECT_EQ(t[i], BitwiseRegister(0, &byte, 1)) << i;
    for (int k = 1; k < 8; ++k) {
      const uint32_t prev = t[(k - 1) * 256 + i];
      // Table k is table k - 1 advanced by one more zero byte. This relation is what allows eight
      // input bytes to be folded with one lookup each, so a single wrong entry would corrupt
      // word-wise results.
      EXPECT_EQ(t[k * 256 + i], (prev >> 8) ^ t[prev & 0xFF]) << k << " " << i;
    }
  }
}

TEST(WexleSignature, WordWiseCrcMatchesTheStandardCrc32c) {
  // Check values of CRC-32C over 32 bytes: zeros, ones, ascending.
  std::vector<uint8_t> zeros(32, 0), ones(32, 0xFF), up(32);
  for (int i = 0; i < 32; ++i) up[i] = static_cast<uint8_t>(i);
  // The last argument counts 8-byte words, not bytes: 4 words cover the 32 bytes.
  EXPECT_EQ(crc32c_update(0xFFFFFFFFu, wexl_tbl_hash, zeros.data(), 4), 0x8A9136AAu);
  EXPECT_EQ(crc32c_update(0xFFFFFFFFu, wexl_tbl_hash, ones.data(), 4), 0x62A8AB43u);
  EXPECT_EQ(crc32c_update(0xFFFFFFFFu, wexl_tbl_hash, up.data(), 4), 0x46DD794Eu);
  // With no words the start value comes back inverted, which shows that the final complement
  // happens inside the function while the start value is used as given.
  EXPECT_EQ(crc32c_update(0x1234u, wexl_tbl_hash, up.data(), 0), ~0x1234u);

  std::mt19937 rng(3);
  std::vector<uint8_t> data(256);
  for (auto& v : data) v = rng() & 255;
  for (uint32_t start : {0xFFFFFFFFu, 0x0000FFFFu, 0u, 0xDEADBEEFu}) {
    for (int words : {1, 2, 32}) {
      // The lengths 1, 2 and 32 words are 8, 16 and 256 bytes; the last two are the sizes of a CB
      // row and of a whole CB plane.
      EXPECT_EQ(crc32c_update(start, wexl_tbl_hash, data.data(), words),
                ~BitwiseRegister(start, data.data(), 8 * words))
          << start << " " << words;
    }
  }
  // The two alpha signatures start differently: a row from all ones, the whole CB from 0x0000FFFF.
  EXPECT_EQ(get_crc_row_alpha(data.data(), wexl_tbl_hash),
            ~BitwiseRegister(0xFFFFFFFFu, data.data(), 16));
  EXPECT_EQ(get_crc_alpha(data.data(), wexl_tbl_hash),
            ~BitwiseRegister(0x0000FFFFu, data.data(), 256));
}

TEST(WexleSignature, PlaneChainsStartEachPlaneFromThePreviousResult) {
  std::mt19937 rng(4);
  std::vector<uint8_t> p(3 * 256);
  for (auto& v : p) v = rng() & 255;
  const uint8_t *p0 = p.data(), *p1 = p0 + 256, *p2 = p1 + 256;
  // Each plane's inverted result is fed in unchanged as the next plane's start value.
  uint32_t s = ~BitwiseRegister(0xFFFFFFFFu, p0, 256);
  s = ~BitwiseRegister(s, p1, 256);
  s = ~BitwiseRegister(s, p2, 256);
  EXPECT_EQ(get_crc(p0, p1, p2, wexl_tbl_hash), s);
  // One CRC running over all 768 bytes would carry the register across planes without inverting
  // it, so it must differ from the chain.
  EXPECT_NE(get_crc(p0, p1, p2, wexl_tbl_hash), ~BitwiseRegister(0xFFFFFFFFu, p0, 768));

  // Offset 48 is row 3 of a plane that is 16 bytes wide.
  uint32_t r = ~BitwiseRegister(0xFFFFFFFFu, p0 + 48, 16);
  r = ~BitwiseRegister(r, p1 + 48, 16);
  r = ~BitwiseRegister(r, p2 + 48, 16);
  EXPECT_EQ(get_crc_row(p0 + 48, p1 + 48, p2 + 48, wexl_tbl_hash), r);
  // The plane order matters.
  EXPECT_NE(get_crc_row(p1, p0, p2, wexl_tbl_hash), get_crc_row(p0, p1, p2, wexl_tbl_hash));
}

TEST(WexleSignature, ComparatorsReadTheAddressedEntries) {
  // Two columns of 48 row entries (3 CB rows).
  std::vector<uint32_t> a(96), b(96);
  for (int i = 0; i < 96; ++i) a[i] = b[i] = static_cast<uint32_t>(i * 7919);
  uint32_t* ta[2] = {a.data(), a.data() + 48};
  uint32_t* tb[2] = {b.data(), b.data() + 48};
  // Position (16, 5) means column 16 / 16 = 1 and row entries 5 to 20. The first x, y pair
  // addresses ta, the second tb.
  EXPECT_EQ(compare_one_CB(nullptr, 16, 5, 16, 5, ta, tb), 1);
  EXPECT_EQ(compare_one_CB(nullptr, 16, 5, 0, 5, ta, tb), 0);
  b[48 + 5 + 15] ^= 1;  // the last row of the compared window
  EXPECT_EQ(compare_one_CB(nullptr, 16, 5, 16, 5, ta, tb), 0);
  // Starting at row 4 the window ends at entry 19, just before the changed entry 20.
  EXPECT_EQ(compare_one_CB(nullptr, 16, 4, 16, 4, ta, tb), 1);  // that row is not in the window
  // The same row content at another offset: a vertical move.
  for (int k = 0; k < 16; ++k) b[48 + 20 + k] = a[48 + 23 + k];
  EXPECT_EQ(compare_one_CB(nullptr, 16, 23, 16, 20, ta, tb), 1);

  // All-intra: one entry per CB.
  EXPECT_EQ(compare_one_CB_all_intra(nullptr, 16, 32, 16, 47, ta, tb), 1);  // entry [1][2]
  // Rows 32 and 47 both lie in CB row 2, so they share entry [1][2]; changing it in one table must
  // break the match.
  b[48 + 2] ^= 1;
  EXPECT_EQ(compare_one_CB_all_intra(nullptr, 16, 32, 16, 32, ta, tb), 0);
  EXPECT_EQ(compare_one_CB_all_intra(nullptr, 0, 16, 0, 16, ta, tb), 1);
}

TEST(WexleSignature, CbSignaturesGoToTheAddressedEntries) {
  for (bool all_intra : {true, false}) {
    RigOptions o;
    // Three CB columns by two CB rows, so the CB at column 2, row 1 is the last one.
    o.w = 48, o.h = 32;
    o.all_intra = all_intra;
    Rig rig(o);
    wexle_core* c = rig.core();
    std::mt19937 rng(5);
    for (auto& plane : c->src)
      for (auto& v : plane) v = rng() & 255;
    // One call fills just the table of the current pass, so both passes are run before either
    // table is checked.
    c->pass = WEXL_PASS_COLOUR;
    wexle_cb_signatures(rig.h(), c, 2, 1);
    c->pass = WEXL_PASS_ALPHA;
    wexle_cb_signatures(rig.h(), c, 2, 1);
    uint32_t** cur = rig.h()->sig_cur;
    uint32_t** cur_a = rig.h()->sig_cur_a;
    if (all_intra) {
      EXPECT_EQ(cur[2][1], get_crc(c->src[0], c->src[1], c->src[2], wexl_tbl_hash));
      EXPECT_EQ(cur_a[2][1], get_crc_alpha(c->src[3], wexl_tbl_hash));
      // The CB above keeps the value of an entry that was not written.
      EXPECT_EQ(cur[2][0], 0xFFFFFFFFu);
    } else {
      for (int r = 0; r < 16; ++r) {
        // In row mode CB row 1 owns entries 16 to 31 of its column, one for each pixel row.
        EXPECT_EQ(cur[2][16 + r], get_crc_row(c->src[0] + 16 * r, c->src[1] + 16 * r,
                                              c->src[2] + 16 * r, wexl_tbl_hash));
        EXPECT_EQ(cur_a[2][16 + r], get_crc_row_alpha(c->src[3] + 16 * r, wexl_tbl_hash));
      }
      // Entry 15 lies directly before the written range and column 1 directly beside it, so an
      // index slip of one would show here.
      EXPECT_EQ(cur[2][15], 0xFFFFFFFFu);
      EXPECT_EQ(cur[1][16], 0xFFFFFFFFu);
    }
  }
}

TEST(WexleSignature, RefTableExchangeKeepsThePreviousPicture) {
  RigOptions o;
  o.w = 32, o.h = 32;
  o.all_intra = false;
  Rig rig(o);
  wexle_ctx* h = rig.h();
  h->sig_cur[1][20] = 11;
  h->sig_cur_a[0][3] = 12;
  // Marks the old reference table. If its storage becomes the current table, this 13 has to be
  // cleared, which the loop below checks.
  h->sig_ref[0][0] = 13;
  make_ref_hash_table(h);
  EXPECT_EQ(h->sig_ref[1][20], 11u);
  EXPECT_EQ(h->sig_ref_a[0][3], 12u);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 32; ++r) {
      EXPECT_EQ(h->sig_cur[c][r], 0xFFFFFFFFu);
      EXPECT_EQ(h->sig_cur_a[c][r], 0xFFFFFFFFu);
    }

  RigOptions oi;
  oi.w = 32, oi.h = 32;
  Rig intra(oi);
  // Keeps the table pointer, because here the current table must be reset in place rather than
  // exchanged.
  uint32_t** before = intra.h()->sig_cur;
  before[1][1] = 5;
  make_ref_hash_table(intra.h());
  EXPECT_EQ(intra.h()->sig_cur, before);
  EXPECT_EQ(before[1][1], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace analysis_test
