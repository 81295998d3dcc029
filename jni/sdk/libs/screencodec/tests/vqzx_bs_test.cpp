// Bit reader and bit writer: exact code bits, the writer's room rule, the
// reader's sticky error at buffer edges, and round trips of every code kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "vqzx/vqzx_bsr.h"
#include "vqzx/vqzx_bsw.h"

namespace {

// Bytes from a string of '0'/'1' (spaces ignored), the last byte padded with 0.
std::vector<uint8_t> Bytes(const std::string& bits) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : bits) {
    if (c == ' ') continue;
    // A zero byte is opened at each eighth counted bit, before the OR below needs out.back(). "101
    // 00100" counts eight bits and gives the single byte 0xA4; an empty string gives no bytes at
    // all.
    if (n % 8 == 0) out.push_back(0);
    // The first bit of the string lands in the top bit of its byte, the same order in which the
    // writer stores a stream.
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// Writes with fn into a roomy buffer, sinks, and returns the bytes stored.
template <typename Fn>
std::vector<uint8_t> Written(Fn fn) {
  std::vector<uint8_t> buf(64, 0);
  vqzx_bsw bs;
  vqzx_bsw_init(&bs, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
  // fn runs exactly once on a fresh writer and must report success itself, so a refused code shows
  // up here and not only as wrong bytes.
  EXPECT_EQ(fn(&bs), 0);
  EXPECT_EQ(vqzx_bsw_sink(&bs), 0);
  EXPECT_EQ(bs.err, 0);
  // The byte count covers stored bytes only. It is taken after the sink, because bits still in the
  // cache would otherwise be missing from the result.
  buf.resize(vqzx_bsw_bytes(&bs));
  return buf;
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

TEST(VqzxBsw, ExpGolombCodesHaveTheirExactBits) {
  // Exp-Golomb writes v + 1 in binary behind one zero less than its length: 3 becomes 4, 100, so
  // 00100. The signed form first maps v > 0 to 2v - 1 and the rest to -2v, so -1 becomes 2 and
  // -32767 becomes 65534. The te form writes one inverted bit for range 1, nothing for range 0 and
  // the ue code for larger ranges. A plain field keeps just the low bits of its value, so 0xFFA5
  // in 8 bits is A5.
  struct Case {
    const char* name;
    int (*write)(vqzx_bsw*);
    const char* bits;
  } cases[] = {
      {"ue 0", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 0); }, "1"},
      {"ue 1", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 1); }, "010"},
      {"ue 2", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 2); }, "011"},
      {"ue 3", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 3); }, "00100"},
      {"ue 65534", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 65534); },
       "000000000000000 1111111111111111"},
      {"se 0", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, 0); }, "1"},
      {"se 1", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, 1); }, "010"},
      {"se -1", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, -1); }, "011"},
      {"se 2", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, 2); }, "00100"},
      {"se -32767", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, -32767); },
       "000000000000000 1111111111111111"},
      {"te 0 range 1", [](vqzx_bsw* b) { return vqzx_bsw_write_te(b, 0, 1); }, "1"},
      {"te 1 range 1", [](vqzx_bsw* b) { return vqzx_bsw_write_te(b, 1, 1); }, "0"},
      {"te 3 range 2", [](vqzx_bsw* b) { return vqzx_bsw_write_te(b, 3, 2); }, "00100"},
      {"te range 0", [](vqzx_bsw* b) { return vqzx_bsw_write_te(b, 3, 0); }, ""},
      {"field", [](vqzx_bsw* b) { return vqzx_bsw_write(b, 0xFFA5, 8); }, "10100101"},
      {"zero bits", [](vqzx_bsw* b) { return vqzx_bsw_write(b, 0xFF, 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides fill the last byte with zeros, so 00100 is compared as 0x20 and an empty code as
    // an empty vector.
    EXPECT_EQ(Written(c.write), Bytes(c.bits));
  }
}

TEST(VqzxBsw, FullCacheIsStoredAtOnce) {
  std::vector<uint8_t> buf(8, 0);
  vqzx_bsw bs;
  vqzx_bsw_init(&bs, buf.data(), 8, nullptr);
  EXPECT_EQ(vqzx_bsw_write(&bs, 0x12345678u, 32), 0);
  // free counts the unused bits of the 32-bit cache; 32 together with a zero cache means nothing
  // is pending.
  EXPECT_EQ(bs.free, 32);
  EXPECT_EQ(bs.cache, 0u);
  EXPECT_EQ(vqzx_bsw_bytes(&bs), 4);
  // The word goes out with its most significant byte first, whatever the byte order of the
  // machine.
  EXPECT_EQ(buf, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}));
  // A write that straddles the cache word keeps its tail in the new cache.
  EXPECT_EQ(vqzx_bsw_write(&bs, 0x5, 3), 0);
  // Starting again drops the three pending bits, so the next two writes meet the word boundary at
  // a known place.
  vqzx_bsw_init(&bs, buf.data(), 8, nullptr);
  EXPECT_EQ(vqzx_bsw_write(&bs, 0x1, 31), 0);
  // 31 bits are pending. The first 1 completes the word, which is stored, and the second 1 becomes
  // the top bit of the empty cache: 0x80000000 with 31 bits free.
  EXPECT_EQ(vqzx_bsw_write(&bs, 0x3, 2), 0);
  EXPECT_EQ(vqzx_bsw_bytes(&bs), 4);
  EXPECT_EQ(bs.free, 31);
  EXPECT_EQ(bs.cache, 0x80000000u);
}

TEST(VqzxBsw, SinkPadsPendingBitsToWholeBytes) {
  // 0 to 17 pending bits cover the empty sink, both sides of the first two byte boundaries and the
  // start of a third byte.
  for (int pending = 0; pending <= 17; ++pending) {
    SCOPED_TRACE(pending);
    std::vector<uint8_t> buf(8, 0xEE);
    vqzx_bsw bs;
    vqzx_bsw_init(&bs, buf.data(), 8, nullptr);
    // 0x1FFFF is 17 ones, so its low bits are all ones for each width tried here.
    ASSERT_EQ(vqzx_bsw_write(&bs, 0x1FFFF, pending), 0);
    ASSERT_EQ(vqzx_bsw_sink(&bs), 0);
    // The count rounds up: 8 pending bits give one byte, 9 give two.
    EXPECT_EQ(vqzx_bsw_bytes(&bs), (pending + 7) / 8);
    EXPECT_EQ(bs.free, 32);
    std::string ones(pending, '1');
    std::vector<uint8_t> want = Bytes(ones);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(buf[i], want[i]);
    // The byte behind the padded one keeps its marker, so a sink stores just the bytes it needs
    // and not the whole cache word.
    EXPECT_EQ(buf[want.size()], 0xEE);
    EXPECT_EQ(vqzx_bsw_sink(&bs), 0);  // a second sink stores nothing
    // After a sink there is nothing left to flush, so the deinit succeeds and the byte count below
    // stays the same.
    EXPECT_EQ(vqzx_bsw_deinit(&bs), 0);
    EXPECT_EQ(vqzx_bsw_bytes(&bs), (pending + 7) / 8);
  }
}

// The room rule: storing c bytes needs c + 1 bytes; the last byte is never
// written and a failed write sticks.
TEST(VqzxBsw, FullBufferIsAStickyErrorNeverATruncatedStream) {
  // A full cache stores 4 bytes and so needs 5. With 8 bytes the first word fits, the next 16 bits
  // stay in the cache, and the last 16 complete a second word that would need 4 + 4 + 1 = 9. With
  // no buffer at all 31 bits still succeed, since room is checked when bytes are stored and not
  // when bits are cached.
  struct Case {
    const char* name;
    int size;
    std::vector<int> writes;  // bit counts of consecutive writes of all ones
    int failing;              // index of the first write that must fail, -1 none
  } cases[] = {
      {"32 bits need 5 bytes", 4, {32}, 0},
      {"31 + 1 fail on the last bit", 4, {31, 1}, 1},
      {"32 bits fit in 5 bytes", 5, {32}, -1},
      {"empty buffer takes 31 bits in the cache", 0, {31, 1}, 1},
      {"second word needs 9 bytes", 8, {32, 16, 16}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four extra marker bytes lie behind the size given to the writer, so a store past the end is
    // seen, and the size 0 case still has a real address.
    std::vector<uint8_t> buf(c.size + 4, 0xEE);
    vqzx_bsw bs;
    vqzx_bsw_init(&bs, buf.data(), c.size, nullptr);
    for (size_t i = 0; i < c.writes.size(); ++i) {
      // Each write after the first failing one must fail too, even if its own bits would fit in
      // the cache.
      const bool should_fail = c.failing >= 0 && static_cast<int>(i) >= c.failing;
      EXPECT_EQ(vqzx_bsw_write(&bs, 0xFFFFFFFFu, c.writes[i]), should_fail ? -1 : 0) << i;
    }
    EXPECT_EQ(bs.err != 0, c.failing >= 0);
    if (c.failing >= 0) {
      // Nothing more goes out once the writer failed.
      EXPECT_EQ(vqzx_bsw_write1(&bs, 1), -1);
      EXPECT_EQ(vqzx_bsw_write_ue(&bs, 0), -1);
      EXPECT_EQ(vqzx_bsw_sink(&bs), -1);
      EXPECT_EQ(vqzx_bsw_deinit(&bs), -1);
    }
    // The check begins at the last byte the writer was given, which stays reserved, and runs
    // through the guard bytes. For size 5 the ones fill bytes 0 to 3 and bytes 4 to 8 keep the
    // marker; for size 0 it begins at byte 0.
    for (int i = c.size > 0 ? c.size - 1 : 0; i < c.size + 4; ++i) EXPECT_EQ(buf[i], 0xEE) << i;
  }
}

TEST(VqzxBsw, SinkWithoutRoomFailsAndChangesNothing) {
  uint8_t buf[3] = {0xEE, 0xEE, 0xEE};
  vqzx_bsw bs;
  vqzx_bsw_init(&bs, buf, 2, nullptr);
  ASSERT_EQ(vqzx_bsw_write(&bs, 0x3FF, 10), 0);  // two bytes pending, room for one
  // A plain copy of the writer's state, to show that the failed sink alters neither cache, free
  // nor cur and just sets err.
  const vqzx_bsw before = bs;
  EXPECT_EQ(vqzx_bsw_sink(&bs), -1);
  EXPECT_NE(bs.err, 0);
  EXPECT_EQ(bs.cache, before.cache);
  EXPECT_EQ(bs.free, before.free);
  EXPECT_EQ(bs.cur, before.cur);
  EXPECT_EQ(buf[0], 0xEE);
  // Starting again clears the failure; one pending byte fits.
  vqzx_bsw_init(&bs, buf, 2, nullptr);
  // Three bits 101 pad to the byte 0xA0. One byte needs room for two, which is exactly the size
  // given.
  ASSERT_EQ(vqzx_bsw_write(&bs, 0x5, 3), 0);
  EXPECT_EQ(vqzx_bsw_sink(&bs), 0);
  EXPECT_EQ(buf[0], 0xA0);
  EXPECT_EQ(buf[1], 0xEE);
}

TEST(VqzxBsw, OutOfRangeArgumentsAreRefused) {
  // The limits follow from the code length: ue 65535 would take 33 bits, more than one 32-bit
  // write holds. The signed bounds meet the same limit, since 32768 maps to 65535 and -32768 to
  // 65536.
  struct Case {
    const char* name;
    int (*write)(vqzx_bsw*);
  } cases[] = {
      {"ue 65535", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 65535); }},
      {"ue max", [](vqzx_bsw* b) { return vqzx_bsw_write_ue(b, 0xFFFFFFFFu); }},
      {"se 32768", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, 32768); }},
      {"se -32768", [](vqzx_bsw* b) { return vqzx_bsw_write_se(b, -32768); }},
      {"33 bits", [](vqzx_bsw* b) { return vqzx_bsw_write(b, 1, 33); }},
      {"-1 bits", [](vqzx_bsw* b) { return vqzx_bsw_write(b, 1, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t buf[16] = {};
    vqzx_bsw bs;
    vqzx_bsw_init(&bs, buf, 16, nullptr);
    EXPECT_EQ(c.write(&bs), -1);
    EXPECT_NE(bs.err, 0);
    // A refused argument leaves the cache empty, so no part of a bad code can reach the stream.
    EXPECT_EQ(bs.free, 32);
  }
}

TEST(VqzxBsw, SnapshotRewindsATrial) {
  std::vector<uint8_t> buf(64, 0);
  vqzx_bsw bs;
  vqzx_bsw_init(&bs, buf.data(), 64, nullptr);
  ASSERT_EQ(vqzx_bsw_write(&bs, 0x5, 3), 0);
  // The whole writer state is in the struct, so a plain copy is enough to come back to this
  // position.
  const vqzx_bsw snapshot = bs;
  // The trial stores 40 bytes and still has 3 bits pending, so it goes well past the point where
  // the snapshot was taken.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(vqzx_bsw_write(&bs, 0xFFFFFFFFu, 32), 0);  // trial
  // Rewinding restores the position and the pending 101 but does not erase the trial's bytes.
  // Later writes go over them, and the resize below cuts off the rest.
  bs = snapshot;
  ASSERT_EQ(vqzx_bsw_write_ue(&bs, 3), 0);
  ASSERT_EQ(vqzx_bsw_sink(&bs), 0);
  buf.resize(vqzx_bsw_bytes(&bs));
  EXPECT_EQ(buf, Bytes("101 00100"));
}

TEST(VqzxBsw, CodeLengthsMatchWrittenCodes) {
  // The length is twice the number of prefix zeros plus one: 254 + 1 = 255 has 8 binary digits and
  // takes 15 bits, 255 + 1 = 256 has 9 and takes 17. The size function also answers for 65535,
  // which the writer refuses.
  struct Case {
    uint32_t v;
    int bits;
  } cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 5}, {254, 15}, {255, 17}, {65534, 31}, {65535, 33}};
  for (const Case& c : cases) EXPECT_EQ(vqzx_bsw_size_ue(c.v), c.bits) << c.v;
  std::vector<uint8_t> buf(64);
  for (uint32_t v = 0; v <= 65534; ++v) {
    vqzx_bsw bs;
    // A fresh writer for each value makes the bit position equal to the length of that one code.
    vqzx_bsw_init(&bs, buf.data(), 64, nullptr);
    ASSERT_EQ(vqzx_bsw_write_ue(&bs, v), 0);
    // The bit position includes bits still in the cache, so no sink is needed before comparing.
    ASSERT_EQ(vqzx_bsw_bit_pos(&bs), vqzx_bsw_size_ue(v)) << v;
  }
  // This is the full signed range the writer accepts; it leaves out -32768.
  for (int32_t v = -32767; v <= 32767; ++v) {
    vqzx_bsw bs;
    vqzx_bsw_init(&bs, buf.data(), 64, nullptr);
    ASSERT_EQ(vqzx_bsw_write_se(&bs, v), 0);
    ASSERT_EQ(vqzx_bsw_bit_pos(&bs), vqzx_bsw_size_se(v)) << v;
  }
}

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

class VqzxBsr : public ::testing::Test {
 protected:
  // Keeps the bytes in the fixture before handing out their address, because the callers pass
  // temporaries while the reader goes on using the pointer. Calling it again starts a new stream
  // and clears an earlier error.
  void Init(const std::vector<uint8_t>& bytes) {
    data_ = bytes;
    vqzx_bsr_init(&bs_, data_.data(), static_cast<int32_t>(data_.size()), nullptr);
  }
  std::vector<uint8_t> data_;
  vqzx_bsr bs_;
};

TEST_F(VqzxBsr, ReadJoinsCachedBitsWithTheNextBytes) {
  // The first eight bytes fill the cache word.
  Init({0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xF8, 0xB5});
  // 32 + 29 bits leave 3 of the 64 cached ones, so the next 8-bit read must join them with 5 bits
  // from the ninth byte.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 32), 0x12345678u);
  EXPECT_EQ(vqzx_bsr_read(&bs_, 29), 0x1FFFFFFFu);
  EXPECT_EQ(bs_.left, 3);
  // 3 cached bits (000), then the top 5 bits of the last byte (10110).
  EXPECT_EQ(vqzx_bsr_read(&bs_, 8), 0x16u);
  EXPECT_EQ(bs_.err, 0);
  // 72 bits less the 69 read.
  EXPECT_EQ(vqzx_bsr_bits_left(&bs_), 3);
}

TEST_F(VqzxBsr, ReadEndingPastTheBufferIsPaddedAndSticks) {
  Init({0x00, 0x00, 0x00, 0x02, 0xC3});
  // Ten bits remain after this read, so asking for 12 runs two bits past the end.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 30), 0u);
  // 2 cached bits (10), the last byte (11000011), then two 0 bits.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 12), 0xB0Cu);
  // The padded value is still returned, so a caller can learn of the overrun from err alone. Once
  // no bits remain, the reads below return their failure values instead.
  EXPECT_NE(bs_.err, 0);
  EXPECT_EQ(vqzx_bsr_read(&bs_, 1), VQZX_BSR_READ_FAIL);
  EXPECT_EQ(vqzx_bsr_read1(&bs_), -1);
  EXPECT_NE(bs_.err, 0);
}

TEST_F(VqzxBsr, EveryReadKindFailsOnAnEmptyBuffer) {
  // The failure value depends on the call: plain reads and ue have their own codes, read1 gives
  // -1, and the others give 0. As 0 is also a legal value, err is what tells a failure apart, and
  // the loop checks it for each row.
  struct Case {
    const char* name;
    void (*read)(vqzx_bsr*);
  } cases[] = {
      {"read", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read(b, 5), VQZX_BSR_READ_FAIL); }},
      {"read1", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read1(b), -1); }},
      {"skip", [](vqzx_bsr* b) { vqzx_bsr_skip(b, 3); }},
      {"skip_peek", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_skip_peek(b, 1, 8), 0u); }},
      {"ue", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read_ue(b), VQZX_BSR_UE_FAIL); }},
      {"se", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read_se(b), 0); }},
      {"te 1", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read_te(b, 1), 0u); }},
      {"te 4", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read_te(b, 4), 0u); }},
      {"un", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read_un(b), 0u); }},
      {"tu", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read_tu(b, 3), 0u); }},
      {"bit count 0", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_read(b, 0), 0u); }},
      {"bit count 33", [](vqzx_bsr* b) { EXPECT_EQ(vqzx_bsr_peek(b, 33), 0u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vqzx_bsr bs;
    // A null buffer of size 0 is a valid start; the error comes with the first read, not with the
    // init.
    vqzx_bsr_init(&bs, nullptr, 0, nullptr);
    c.read(&bs);
    EXPECT_NE(bs.err, 0);
  }
}

TEST_F(VqzxBsr, BadBitCountSetsTheErrorEvenWithDataLeft) {
  Init({0xAB, 0xCD});
  // A refused bit count gives 0, not the failure value of a read at the end of the data.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 0), 0u);
  EXPECT_NE(bs_.err, 0);
  // Starting again clears the error, so the oversized skip below has to set it by itself.
  Init({0xAB, 0xCD});
  vqzx_bsr_skip(&bs_, 40);
  EXPECT_NE(bs_.err, 0);
}

TEST_F(VqzxBsr, PeekTopsUpWithoutConsuming) {
  // The first eight bytes fill the cache word.
  Init({0x12, 0x34, 0x56, 0x78, 0xF0, 0x0F, 0xAA, 0x55, 0xC3, 0x3C});
  EXPECT_EQ(vqzx_bsr_read(&bs_, 32), 0x12345678u);
  // The top five bits of 0xF0 are 11110. With 37 of the 64 cached bits taken, 27 are left, which
  // is less than the 32-bit peek asks for.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 5), 0x1Eu);
  EXPECT_EQ(bs_.left, 27);
  const int64_t bits = vqzx_bsr_bits_left(&bs_);
  // 27 cached bits and 5 from the top of the next byte, loaded but not taken.
  EXPECT_EQ(vqzx_bsr_peek(&bs_, 32), 0x01F54AB8u);
  // Loading more bytes for a peek must not change the count of unread bits.
  EXPECT_EQ(vqzx_bsr_bits_left(&bs_), bits);
  EXPECT_EQ(vqzx_bsr_read(&bs_, 32), 0x01F54AB8u);
  EXPECT_EQ(bs_.err, 0);
  // Past the end a peek reads zeros and leaves the error to the read.
  EXPECT_EQ(vqzx_bsr_peek(&bs_, 16), 0x6780u);
  EXPECT_EQ(bs_.err, 0);
  // Eleven bits remain, 01100111100. The peek above returned them with five zeros behind; this
  // read takes exactly these and so ends on the last bit without an error.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 11), 0x33Cu);
  EXPECT_EQ(bs_.err, 0);
  // One bit beyond the end is what finally sets the error.
  vqzx_bsr_read(&bs_, 1);
  EXPECT_NE(bs_.err, 0);
}

TEST_F(VqzxBsr, AlignmentDropsTheRestOfTheByte) {
  Init({0xB5, 0x80});
  // -1 is no possible count, so the checks below prove that the call writes one even when it drops
  // nothing.
  int count = -1;
  EXPECT_EQ(vqzx_bsr_read_align8(&bs_, &count), 0u);  // nothing loaded yet
  EXPECT_EQ(count, 0);
  // 0xB5 is 10110101. Reading 101 leaves 10101, which the next call returns as 0x15 with a count
  // of 5.
  EXPECT_EQ(vqzx_bsr_read(&bs_, 3), 0x5u);
  EXPECT_EQ(vqzx_bsr_read_align8(&bs_, &count), 0x15u);
  EXPECT_EQ(count, 5);
  // On a byte boundary nothing is dropped; a second call does not swallow the next byte.
  EXPECT_EQ(vqzx_bsr_read_align8(&bs_, &count), 0u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vqzx_bsr_read1(&bs_), 1);
  vqzx_bsr_skip_align8(&bs_);
  // Dropping the last seven bits ends exactly at the end of the buffer, which is not an error.
  EXPECT_EQ(vqzx_bsr_bit_pos(&bs_), 16);
  EXPECT_EQ(bs_.err, 0);
}

TEST_F(VqzxBsr, ExpGolombPrefixOf32ZerosIsAnError) {
  // 31 zeros, a 1, 31 ones: the largest code the reader takes.
  Init(Bytes(std::string(31, '0') + "1" + std::string(31, '1')));
  // 31 zeros give 2^31 - 1 plus 31 information bits of ones, again 2^31 - 1, so 2^32 - 2 in all.
  EXPECT_EQ(vqzx_bsr_read_ue(&bs_), 0xFFFFFFFEu);
  EXPECT_EQ(bs_.err, 0);
  // All the information bits are present here, so the length of the prefix alone makes the code
  // fail.
  Init(Bytes(std::string(32, '0') + "1" + std::string(32, '0')));
  EXPECT_EQ(vqzx_bsr_read_ue(&bs_), VQZX_BSR_UE_FAIL);
  EXPECT_NE(bs_.err, 0);
  Init(Bytes(std::string(40, '0') + "1"));
  EXPECT_EQ(vqzx_bsr_read_se(&bs_), 0);
  EXPECT_NE(bs_.err, 0);
  // A code whose information bits run past the end.
  Init(Bytes("1 0000001"));
  // The leading 1 is a complete code for 0. The next code has six zeros and its 1 is the last bit
  // of the buffer.
  EXPECT_EQ(vqzx_bsr_read_ue(&bs_), 0u);
  EXPECT_EQ(bs_.err, 0);
  EXPECT_EQ(vqzx_bsr_read_ue(&bs_), VQZX_BSR_UE_FAIL);  // 6 information bits missing
  EXPECT_NE(bs_.err, 0);
}

TEST_F(VqzxBsr, SignedReadNeverTurnsAnErrorIntoAValue) {
  // Two zeros and a 1 with its information bits cut off by the end.
  Init({0x20});
  // Two bits remain after the skip, both 0, so the prefix meets the end before it meets a 1.
  vqzx_bsr_skip(&bs_, 6);
  EXPECT_EQ(vqzx_bsr_read_se(&bs_), 0);
  EXPECT_NE(bs_.err, 0);
  // An earlier error stays set across a later good read.
  Init({0x40});
  // The error is set by hand to show that reads never clear it. 0x40 begins with 010, which still
  // decodes to 1.
  bs_.err = 1;
  EXPECT_EQ(vqzx_bsr_read_se(&bs_), 1);
  EXPECT_NE(bs_.err, 0);
}

TEST_F(VqzxBsr, TruncatedUnaryNeverConsumesTheZeroAtTheMaximum) {
  // max ones, then a 0, with the run ending inside the first word, on its
  // last bit and in the next word.
  for (int offset : {0, 5, 29, 30, 31}) {
    SCOPED_TRACE(offset);
    Init(Bytes(std::string(offset, '0') + "111"
                                          "0"
                                          "1"));
    // The offset 0 case makes no skip call, since a bit count of 0 counts as an error in a plain
    // read.
    if (offset > 0) vqzx_bsr_skip(&bs_, offset);
    EXPECT_EQ(vqzx_bsr_read_tu(&bs_, 3), 3u);
    // The 0 behind the third one is still unread: at the maximum a truncated unary code has no
    // closing zero.
    EXPECT_EQ(vqzx_bsr_read1(&bs_), 0);
    EXPECT_EQ(vqzx_bsr_read_tu(&bs_, 3), 1u);  // "1" then the padding 0
    EXPECT_EQ(bs_.err, 0);
  }
}

// ---------------------------------------------------------------------------
// Round trips of every code kind, at every buffer edge and truncated
// ---------------------------------------------------------------------------

enum Kind { kField, kBit, kUe, kSe, kTe1, kTe, kUn, kTu, kAlign };

// One code of a random stream. value is 64 bits wide so that it holds both a full unsigned 32-bit
// field and a negative signed code.
struct Item {
  Kind kind;
  int64_t value;
  int n;  // field width, te range or tu maximum
};

// The same seed gives the same items, so a failing seed can be run again by itself.
std::vector<Item> RandomItems(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Item> items;
  for (int i = 0; i < count; ++i) {
    // 9 is the number of Kind values; a kind added to the enum is drawn only if this number grows
    // with it.
    Item it{static_cast<Kind>(rng() % 9), 0, 0};
    switch (it.kind) {
      case kField:
        it.n = 1 + static_cast<int>(rng() % 32);
        // Width 32 has its own branch because shifting a 32-bit 1 by 32 is undefined.
        it.value = it.n == 32 ? rng() : rng() & ((1u << it.n) - 1);
        break;
      case kBit:
      case kTe1:
        it.value = rng() & 1;
        it.n = 1;
        break;
      case kUe:
      case kTe:
        // About one value in four is 65532 to 65534, at the writer's upper limit. The others draw
        // a bound from 1 to 65536 first and then a value below it, so short codes come up as often
        // as long ones; the last remainder keeps 65535 out.
        it.value = rng() % 4 == 0 ? 65534 - rng() % 3 : rng() % (1u << (rng() % 17)) % 65535;
        // Ranges 2 to 6 choose the long te form. The range does not limit the value, which may be
        // far larger.
        it.n = 2 + static_cast<int>(rng() % 5);
        break;
      case kSe:
        // Gives -32767 to 32767, exactly what the signed writer accepts.
        it.value = static_cast<int32_t>(rng() % 65535) - 32767;
        break;
      case kUn:
        // Runs of up to 69 ones are longer than the reader's 64-bit cache, so some must continue
        // over a refill.
        it.value = rng() % 70;
        break;
      case kTu:
        it.n = 1 + static_cast<int>(rng() % 40);
        // The maximum itself can be drawn, which is the one case without a closing zero.
        it.value = rng() % (it.n + 1);
        break;
      case kAlign:
        break;
    }
    items.push_back(it);
  }
  return items;
}

// Writes one item and must mirror ReadItem kind by kind. It returns void because the ASSERT macros
// need that; a failure ends this helper, not the calling test.
void WriteItem(vqzx_bsw* bs, const Item& it) {
  switch (it.kind) {
    case kField:
      ASSERT_EQ(vqzx_bsw_write(bs, static_cast<uint32_t>(it.value), it.n), 0);
      break;
    case kBit:
      ASSERT_EQ(vqzx_bsw_write1(bs, static_cast<uint32_t>(it.value)), 0);
      break;
    case kUe:
      ASSERT_EQ(vqzx_bsw_write_ue(bs, static_cast<uint32_t>(it.value)), 0);
      break;
    case kSe:
      ASSERT_EQ(vqzx_bsw_write_se(bs, static_cast<int32_t>(it.value)), 0);
      break;
    case kTe1:
      ASSERT_EQ(vqzx_bsw_write_te(bs, static_cast<uint32_t>(it.value), 1), 0);
      break;
    case kTe:
      ASSERT_EQ(vqzx_bsw_write_te(bs, static_cast<uint32_t>(it.value), it.n), 0);
      break;
    case kUn:
    case kTu:
      for (int64_t i = 0; i < it.value; ++i) ASSERT_EQ(vqzx_bsw_write1(bs, 1), 0);
      // Unary codes end with a 0, except a truncated one that has reached its maximum. Writing the
      // 0 there would shift each later item by one bit.
      if (it.kind == kUn || it.value < it.n) {
        ASSERT_EQ(vqzx_bsw_write1(bs, 0), 0);
      }
      break;
    case kAlign:
      // A sink in mid-stream pads to a whole byte, which the reader matches by skipping to the
      // next byte boundary.
      ASSERT_EQ(vqzx_bsw_sink(bs), 0);
      break;
  }
}

// Reads one item with the call that matches its kind. The 64-bit result takes signed and unsigned
// values alike, so it can be compared with Item::value directly.
int64_t ReadItem(vqzx_bsr* bs, const Item& it) {
  switch (it.kind) {
    case kField:
      return vqzx_bsr_read(bs, it.n);
    case kBit:
      return vqzx_bsr_read1(bs);
    case kUe:
      return vqzx_bsr_read_ue(bs);
    case kSe:
      return vqzx_bsr_read_se(bs);
    case kTe1:
      return vqzx_bsr_read_te(bs, 1);
    case kTe:
      return vqzx_bsr_read_te(bs, it.n);
    case kUn:
      return vqzx_bsr_read_un(bs);
    case kTu:
      return vqzx_bsr_read_tu(bs, it.n);
    case kAlign:
      vqzx_bsr_skip_align8(bs);
      // Alignment carries no value; 0 equals what RandomItems stores for this kind.
      return 0;
  }
  return -1;
}

TEST(VqzxBsRoundTrip, EveryCodeKindReadsBackAndTruncationFails) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<Item> items = RandomItems(seed, 1 + seed % 25);
    // 4096 bytes are ample: a stream has at most 25 items of at most 70 bits each, plus padding.
    std::vector<uint8_t> buf(4096, 0);
    vqzx_bsw bsw;
    vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
    for (const Item& it : items) WriteItem(&bsw, it);
    // Taken before the last sink, so the count leaves out the final padding bits that no item
    // accounts for.
    const int64_t total_bits = vqzx_bsw_bit_pos(&bsw);
    ASSERT_EQ(vqzx_bsw_sink(&bsw), 0);
    const int32_t size = vqzx_bsw_bytes(&bsw);

    // Exactly sized buffer (its last byte is the stream's last byte).
    std::vector<uint8_t> exact(buf.begin(), buf.begin() + size);
    vqzx_bsr bsr;
    vqzx_bsr_init(&bsr, exact.data(), size, nullptr);
    for (size_t i = 0; i < items.size(); ++i) {
      ASSERT_EQ(ReadItem(&bsr, items[i]), items[i].value) << "item " << i;
    }
    EXPECT_EQ(bsr.err, 0);
    // Equal positions show that the reader took exactly the bits written, with none left over or
    // read twice.
    EXPECT_EQ(vqzx_bsr_bit_pos(&bsr), total_bits);

    // Every shorter buffer that cuts into the stream's bits must fail.
    for (int32_t cut = 0; cut < size; ++cut) {
      // The size is the bit count rounded up, so even the longest cut loses something: 17 bits
      // take 3 bytes, and a cut to 2 bytes still drops one bit.
      if (8 * int64_t{cut} >= total_bits) continue;
      std::vector<uint8_t> part(buf.begin(), buf.begin() + cut);
      vqzx_bsr_init(&bsr, part.data(), cut, nullptr);
      // The values are ignored here. Reading goes on past the failure, so the final check also
      // needs the error to survive all later reads.
      for (const Item& it : items) ReadItem(&bsr, it);
      EXPECT_NE(bsr.err, 0) << "cut at " << cut << " of " << size;
    }
  }
}

// A copy of the reader is a full snapshot: both continue identically.
TEST(VqzxBsRoundTrip, ReaderCopyIsAnIndependentSnapshot) {
  // In order the bits hold ue 3, se -1, ue 0 and ue 7 (three zeros, 1, 000), then twelve spare
  // bits.
  std::vector<uint8_t> bytes = Bytes("00100 011 1 0001000 11111111 0101");
  vqzx_bsr a;
  vqzx_bsr_init(&a, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  EXPECT_EQ(vqzx_bsr_read_ue(&a), 3u);
  vqzx_bsr b = a;
  EXPECT_EQ(vqzx_bsr_read_se(&a), -1);
  EXPECT_EQ(vqzx_bsr_read_se(&b), -1);
  EXPECT_EQ(vqzx_bsr_read_ue(&a), 0u);
  EXPECT_EQ(vqzx_bsr_read_ue(&a), 7u);
  EXPECT_EQ(vqzx_bsr_read_ue(&b), 0u);
  // b stands at the code that a has already read as 7 and takes just its three prefix zeros, so
  // neither copy moves the other.
  EXPECT_EQ(vqzx_bsr_read(&b, 3), 0u);
}

}  // namespace

namespace {

// The reader's contract, bit by bit: a position into the buffer and nothing
// cached. Values are compared up to the first failed read, and the failure
// itself must come at the same read.
struct BitModel {
  // A reference, so the byte vector must outlive the model and keep its size while the model is in
  // use.
  const std::vector<uint8_t>& bytes;
  int64_t pos = 0;
  bool err = false;

  int64_t Left() const { return static_cast<int64_t>(bytes.size()) * 8 - pos; }
  uint32_t Bit(int64_t at) const {
    // Positions past the end read as 0, which gives Peek and Read the same zero padding as the
    // reader.
    if (at >= static_cast<int64_t>(bytes.size()) * 8) return 0;
    return (bytes[static_cast<size_t>(at / 8)] >> (7 - at % 8)) & 1;
  }
  uint32_t Peek(int n) const {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit(pos + i);
    return v;
  }
  // With no bits left it fails and stays where it is. With some but too few it returns them padded
  // with zeros, sets err and moves to the end: 5 bits left and n = 8 give the 5 bits followed by
  // 000.
  uint32_t Read(int n) {
    if (Left() == 0) {
      err = true;
      return VQZX_BSR_READ_FAIL;
    }
    const uint32_t v = Peek(n);
    if (Left() < n) err = true;
    pos = std::min(pos + n, pos + Left());
    return v;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (zeros < Left() && Bit(pos + zeros) == 0) ++zeros;
    // Three ways to fail: a prefix of 32 or more zeros, no 1 before the end, or too few
    // information bits. The position does not move in any of them. With 8 bits left and 6 zeros,
    // 13 bits are needed, so the code fails.
    if (zeros >= 32 || zeros == Left() || Left() < 2 * zeros + 1) {
      err = true;
      return VQZX_BSR_UE_FAIL;
    }
    pos += zeros + 1;
    // Without the zero case, a code that is just the last 1 of the buffer would call Read with no
    // bits left and set err for a valid 0.
    const uint32_t info = zeros > 0 ? Read(zeros) : 0;
    // For 00100 this is 4 - 1 + 0 = 3.
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + info);
  }
};

TEST(VqzxBsrModel, ReadsMatchABitByBitModelOverRandomStreams) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    // Multiplying by a large odd constant sets the generator's start values far apart for
    // neighbouring seeds.
    uint32_t s = seed * 2654435761u;
    auto next = [&s] {
      s = s * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so they are dropped before
      // the remainders below use the value.
      return s >> 8;
    };
    // Some streams are mostly zero bytes, for long Exp-Golomb prefixes.
    const bool sparse = seed % 3 == 0;
    // 0 to 40 bytes, so empty streams are part of the test.
    std::vector<uint8_t> bytes(next() % 41);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(sparse && next() % 4 != 0 ? 0 : next());
    vqzx_bsr bs;
    vqzx_bsr_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    BitModel m{bytes};
    // Ends at the first error, as the model does not describe what reads return after that.
    for (int op = 0; op < 60 && !m.err; ++op) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " op " << op << " pos " << m.pos);
      const int n = 1 + static_cast<int>(next() % 32);
      switch (next() % 6) {
        case 0:
          ASSERT_EQ(vqzx_bsr_read(&bs, n), m.Read(n)) << "read " << n;
          break;
        case 1: {
          // At the end read1 returns -1 while the model's Read returns another failure value, so
          // this case is worked out here.
          const int32_t want = m.Left() > 0 ? static_cast<int32_t>(m.Read(1)) : -1;
          if (want < 0) m.err = true;
          ASSERT_EQ(vqzx_bsr_read1(&bs), want);
          break;
        }
        case 2:
          ASSERT_EQ(vqzx_bsr_peek(&bs, n), m.Peek(n)) << "peek " << n;
          break;
        case 3:
          ASSERT_EQ(vqzx_bsr_read_ue(&bs), m.Ue());
          break;
        case 4:
          vqzx_bsr_skip(&bs, n);
          // A skip returns nothing to compare; the model reads and discards the same count, which
          // also sets its error when the skip runs past the end.
          m.Read(n);
          break;
        default:
          vqzx_bsr_skip_align8(&bs);
          // Rounds up to the next byte: 13 becomes 16, and 16 stays.
          m.pos = std::min<int64_t>((m.pos + 7) / 8 * 8, static_cast<int64_t>(bytes.size()) * 8);
          break;
      }
      // Checked after each operation, so a peek past the end that set the error would be caught as
      // well.
      ASSERT_EQ(bs.err != 0, m.err);
      if (!m.err) {
        ASSERT_EQ(vqzx_bsr_bit_pos(&bs), m.pos);
        ASSERT_EQ(vqzx_bsr_bits_left(&bs), m.Left());
      }
    }
  }
}

}  // namespace
