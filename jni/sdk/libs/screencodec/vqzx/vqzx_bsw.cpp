// Bit writer: cache-word arithmetic, the room rule and the Exp-Golomb codes.
#include "vqzx/vqzx_bsw.h"

namespace {

// v + 1 is then at most 65535, which has 16 bits, so the longest code is 15 + 16 = 31 bits and
// fits one write.
constexpr uint32_t kMaxUe = 65534;
// The limit -32767 maps to code 65534, exactly kMaxUe.
constexpr int32_t kMaxSe = 32767;

// True when c bytes may be stored: c + 1 bytes from cur to the buffer's end.
inline bool HasRoom(const vqzx_bsw* bs, int c) { return bs->lim - bs->cur > c; }

inline int Refuse(vqzx_bsw* bs) {
  bs->err = 1;
  return -1;
}

// Length of ue(v) for v <= 254 is kUeLen[v + 1]: entry k is 2 floor(log2 k) + 1.
constexpr struct UeLenTable {
  uint8_t len[256];
  constexpr UeLenTable() : len() {
    len[0] = 1;
    for (int k = 1; k < 256; ++k) {
      int bits = 0;
      for (int x = k; x > 1; x >>= 1) ++bits;
      len[k] = static_cast<uint8_t>(2 * bits + 1);
    }
  }
} kUeLen;

}  // namespace

void vqzx_bsw_init(vqzx_bsw* bs, uint8_t* buf, int32_t size, vqzx_bsw_flush_fn flush) {
  if (size < 0 || buf == nullptr) size = 0;
  bs->cache = 0;
  bs->free = 32;
  bs->start = buf;
  bs->cur = buf;
  bs->lim = size > 0 ? buf + size : buf;
  bs->size = size;
  bs->flush = flush != nullptr ? flush : vqzx_bsw_flush;
  bs->err = 0;
}

int vqzx_bsw_flush(vqzx_bsw* bs) {
  // Rounds the 32 - free written bits up to whole bytes: free 32 gives 0, 31 and 24 give 1, 0
  // gives 4.
  const int c = (39 - bs->free) / 8;
  for (int i = 0; i < c; ++i) {
    *bs->cur++ = static_cast<uint8_t>(bs->cache >> 24);
    bs->cache <<= 8;
  }
  return 0;
}

int vqzx_bsw_write_full(vqzx_bsw* bs, uint32_t value, int n) {
  if (bs->err) return -1;
  if (n < 0 || n > 32) return Refuse(bs);
  if (n == 0) return 0;
  const uint32_t aligned = n == 32 ? value : value << (32 - n);
  // Strictly greater: a write that exactly fills the cache must go on to the flush, so that free
  // stays 1..32 and the shift below 32.
  if (bs->free > n) {
    bs->cache |= aligned >> (32 - bs->free);
    bs->free -= n;
    return 0;
  }
  // This write fills the cache: its 4 bytes must be stored now.
  if (!HasRoom(bs, 4)) return Refuse(bs);
  // Splits the field across the flush. With free 5 and n 8, the top 5 bits complete the old word,
  // and aligned << 5 leaves the other 3 at the top of the new one, with free 29.
  const int taken = bs->free;
  bs->cache |= aligned >> (32 - taken);
  bs->free = 0;
  bs->flush(bs);
  const int rest = n - taken;
  // When rest is 0, taken can be 32, and shifting a 32-bit value by 32 is undefined.
  bs->cache = rest == 0 ? 0 : aligned << taken;
  bs->free = 32 - rest;
  return 0;
}

int vqzx_bsw_write1(vqzx_bsw* bs, uint32_t bit) { return vqzx_bsw_write(bs, bit & 1, 1); }

int vqzx_bsw_write_ue(vqzx_bsw* bs, uint32_t v) {
  if (bs->err) return -1;
  if (v > kMaxUe) return Refuse(bs);
  if (v == 0) return vqzx_bsw_write(bs, 1, 1);
  int len = 0;
  // Counts floor(log2(v + 1)): v = 4 gives len 2, so 5 is written in 5 bits as 00101.
  for (uint32_t x = (v + 1) >> 1; x != 0 && len < 16; x >>= 1) ++len;
  // len leading zeros, then the len + 1 bits of v + 1, as one field.
  return vqzx_bsw_write(bs, v + 1, 2 * len + 1);
}

int vqzx_bsw_write_se(vqzx_bsw* bs, int32_t v) {
  if (bs->err) return -1;
  if (v > kMaxSe || v < -kMaxSe) return Refuse(bs);
  const uint32_t code = v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v);
  return vqzx_bsw_write_ue(bs, code);
}

int vqzx_bsw_write_te(vqzx_bsw* bs, uint32_t v, int range) {
  if (range <= 0) return bs->err ? -1 : 0;
  if (range == 1) return vqzx_bsw_write1(bs, 1 - v);
  return vqzx_bsw_write_ue(bs, v);
}

int vqzx_bsw_sink(vqzx_bsw* bs) {
  if (bs->err) return -1;
  const int c = (39 - bs->free) / 8;
  if (c == 0) return 0;
  if (!HasRoom(bs, c)) return Refuse(bs);
  bs->flush(bs);
  // The flush hook leaves free alone, so the empty state is set here.
  bs->cache = 0;
  bs->free = 32;
  return 0;
}

int vqzx_bsw_deinit(vqzx_bsw* bs) { return vqzx_bsw_sink(bs); }

int32_t vqzx_bsw_bytes(const vqzx_bsw* bs) { return static_cast<int32_t>(bs->cur - bs->start); }

int64_t vqzx_bsw_bit_pos(const vqzx_bsw* bs) {
  return static_cast<int64_t>(bs->cur - bs->start) * 8 + (32 - bs->free);
}

int vqzx_bsw_size_ue(uint32_t v) {
  if (v <= 254) return kUeLen.len[v + 1];
  // Here v + 1 has a non-zero high byte, whose log2 is 8 less than the whole: v = 255 gives len[1]
  // + 16 = 17.
  if (v <= kMaxUe) return kUeLen.len[(v + 1) >> 8] + 16;
  int bits = 0;
  // In 64 bits, v + 1 cannot wrap to 0 for the largest v.
  for (uint64_t x = uint64_t{v} + 1; x > 1; x >>= 1) ++bits;
  return 2 * bits + 1;
}

int vqzx_bsw_size_se(int32_t v) {
  const int64_t w = v;
  const uint64_t code = w > 0 ? static_cast<uint64_t>(2 * w - 1) : static_cast<uint64_t>(-2 * w);
  if (code <= 0xFFFFFFFFu) return vqzx_bsw_size_ue(static_cast<uint32_t>(code));
  return 65;  // -2^31 maps to code 2^32: 32 zeros, a 1, 32 information bits
}
