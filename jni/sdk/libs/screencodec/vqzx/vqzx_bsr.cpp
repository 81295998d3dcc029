// Bit reader: cache-word arithmetic and the variable-length codes.
#include "vqzx/vqzx_bsr.h"

#include <cstring>

namespace {

constexpr int kCacheBits = 64;
constexpr int kCacheBytes = 8;

// Takes n (0..left) bits off the top of the cache.
inline void Consume(vqzx_bsr* bs, int n) {
  bs->cache = n >= kCacheBits ? 0 : bs->cache << n;
  bs->left -= n;
}

inline void Fail(vqzx_bsr* bs) {
  bs->cache = 0;
  bs->left = 0;
  bs->err = 1;
}

inline int Clz64(uint64_t word) { return word == 0 ? kCacheBits : __builtin_clzll(word); }

// Reads n (1..32) bits; false (with err set) when the buffer ended before all
// of them were there. *value then holds the bits that were left followed by
// 0s, or VQZX_BSR_READ_FAIL when there was none.
bool ReadBits(vqzx_bsr* bs, int n, uint32_t* value) {
  if (bs->left >= n) {
    *value = static_cast<uint32_t>(bs->cache >> (kCacheBits - n));
    Consume(bs, n);
    return true;
  }
  // The cached bits form the top of the result (zeros below them).
  const uint32_t high = static_cast<uint32_t>(bs->cache >> (kCacheBits - n));
  const int had = bs->left;
  const int rest = n - had;
  if (bs->refill(bs, kCacheBytes) != 0) {
    Fail(bs);
    *value = had > 0 ? high : VQZX_BSR_READ_FAIL;
    return false;
  }
  *value = high | static_cast<uint32_t>(bs->cache >> (kCacheBits - rest));
  if (bs->left < rest) {
    Fail(bs);
    return false;
  }
  Consume(bs, rest);
  return true;
}

inline bool ValidCount(int n) { return n >= 1 && n <= 32; }

}  // namespace

void vqzx_bsr_init(vqzx_bsr* bs, const uint8_t* buf, int32_t size, vqzx_bsr_refill_fn refill) {
  if (size < 0 || buf == nullptr) size = 0;
  bs->cache = 0;
  bs->left = 0;
  bs->start = buf;
  bs->cur = buf;
  bs->lim = size > 0 ? buf + size : buf;
  bs->size = size;
  bs->refill = refill != nullptr ? refill : vqzx_bsr_flush;
  bs->err = 0;
}

int vqzx_bsr_flush(vqzx_bsr* bs, int count) {
  if (count > kCacheBytes) count = kCacheBytes;
  const int64_t avail = bs->lim - bs->cur;
  const int k = avail < count ? static_cast<int>(avail) : count;
  if (k < 1) {
    bs->cache = 0;
    bs->left = 0;
    return -1;
  }
  uint64_t word = 0;
  if (k == kCacheBytes) {
    // Eight bytes in stream order make the word most significant first.
    std::memcpy(&word, bs->cur, sizeof(word));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
  } else {
    for (int i = 0; i < k; ++i) word |= static_cast<uint64_t>(bs->cur[i]) << (56 - 8 * i);
  }
  bs->cache = word;
  bs->cur += k;
  bs->left = 8 * k;
  return 0;
}

uint32_t vqzx_bsr_read_slow(vqzx_bsr* bs, int n) {
  if (!ValidCount(n)) {
    bs->err = 1;
    return 0;
  }
  uint32_t value;
  ReadBits(bs, n, &value);
  return value;
}

int32_t vqzx_bsr_read1_slow(vqzx_bsr* bs) {
  if (bs->left == 0 && bs->refill(bs, kCacheBytes) != 0) {
    Fail(bs);
    return -1;
  }
  const int32_t bit = static_cast<int32_t>(bs->cache >> (kCacheBits - 1));
  Consume(bs, 1);
  return bit;
}

uint32_t vqzx_bsr_peek_slow(vqzx_bsr* bs, int n) {
  if (!ValidCount(n)) {
    bs->err = 1;
    return 0;
  }
  if (bs->left < n) {
    // n <= 32 bits are missing from a cache with room for whole bytes.
    const int free_bytes = (kCacheBits - bs->left) / 8;
    const uint64_t saved = bs->cache;
    const int saved_left = bs->left;
    // A failed refill clears the word; the OR below restores the saved bits.
    bs->refill(bs, free_bytes);
    bs->cache = saved | (saved_left >= kCacheBits ? 0 : bs->cache >> saved_left);
    bs->left += saved_left;
  }
  // Fewer than n bits after the top-up means the buffer ended: the bits
  // below the valid ones are 0.
  return static_cast<uint32_t>(bs->cache >> (kCacheBits - n));
}

uint32_t vqzx_bsr_skip_peek(vqzx_bsr* bs, int n, int m) {
  if (!ValidCount(n)) {
    bs->err = 1;
    return 0;
  }
  uint32_t ignored;
  if (!ReadBits(bs, n, &ignored)) return 0;
  return vqzx_bsr_peek(bs, m);
}

void vqzx_bsr_skip_align8(vqzx_bsr* bs) { Consume(bs, bs->left & 7); }

uint32_t vqzx_bsr_read_align8(vqzx_bsr* bs, int* count) {
  const int n = bs->left & 7;
  if (count != nullptr) *count = n;
  if (n == 0) return 0;
  const uint32_t value = static_cast<uint32_t>(bs->cache >> (kCacheBits - n));
  Consume(bs, n);
  return value;
}

uint32_t vqzx_bsr_read_ue_slow(vqzx_bsr* bs) {
  int zeros = 0;
  for (;;) {
    if (bs->left == 0 && bs->refill(bs, kCacheBytes) != 0) {
      Fail(bs);
      return VQZX_BSR_UE_FAIL;
    }
    if (bs->cache == 0) {
      // Every cached bit is part of the prefix.
      zeros += bs->left;
      bs->left = 0;
    } else {
      // The highest 1 bit lies among the valid bits, since the bits below
      // them are 0: the prefix and its closing 1 are all cached.
      const int c = Clz64(bs->cache);
      zeros += c;
      if (zeros < 32) Consume(bs, c + 1);
      break;
    }
    if (zeros >= 32) break;
  }
  if (zeros >= 32) {
    Fail(bs);
    return VQZX_BSR_UE_FAIL;
  }
  uint32_t info = 0;
  if (zeros > 0 && !ReadBits(bs, zeros, &info)) return VQZX_BSR_UE_FAIL;
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + info);
}

int32_t vqzx_bsr_read_se(vqzx_bsr* bs) {
  const int32_t err_before = bs->err;
  bs->err = 0;
  const uint32_t k = vqzx_bsr_read_ue(bs);
  const bool failed = bs->err != 0;
  bs->err |= err_before;
  if (failed) return 0;
  // k <= 2^32 - 2, so both halves fit in 32 signed bits.
  if (k & 1) return static_cast<int32_t>((k >> 1) + 1);
  return -static_cast<int32_t>(k >> 1);
}

uint32_t vqzx_bsr_read_te(vqzx_bsr* bs, int range) {
  if (range <= 0) return 0;
  if (range == 1) {
    const int32_t bit = vqzx_bsr_read1(bs);
    return bit < 0 ? 0 : static_cast<uint32_t>(1 - bit);
  }
  const int32_t err_before = bs->err;
  bs->err = 0;
  const uint32_t v = vqzx_bsr_read_ue(bs);
  const bool failed = bs->err != 0;
  bs->err |= err_before;
  return failed ? 0 : v;
}

uint32_t vqzx_bsr_read_un(vqzx_bsr* bs) {
  uint64_t k = 0;
  for (;;) {
    if (bs->left == 0 && bs->refill(bs, kCacheBytes) != 0) {
      Fail(bs);
      break;
    }
    // The bits below the valid ones are 0, so the run of 1s never reaches
    // past them.
    const int run = Clz64(~bs->cache);
    if (run < bs->left) {
      Consume(bs, run + 1);
      k += run;
      break;
    }
    k += bs->left;
    bs->cache = 0;
    bs->left = 0;
  }
  return k > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(k);
}

uint32_t vqzx_bsr_read_tu(vqzx_bsr* bs, int max) {
  if (max <= 0) return 0;
  const int64_t limit = max;
  int64_t k = 0;
  for (;;) {
    if (bs->left == 0 && bs->refill(bs, kCacheBytes) != 0) {
      Fail(bs);
      return static_cast<uint32_t>(k);
    }
    const int run = Clz64(~bs->cache);
    if (k + run >= limit) {
      Consume(bs, static_cast<int>(limit - k));
      return static_cast<uint32_t>(limit);
    }
    if (run < bs->left) {
      Consume(bs, run + 1);
      return static_cast<uint32_t>(k + run);
    }
    k += bs->left;
    bs->cache = 0;
    bs->left = 0;
  }
}

int64_t vqzx_bsr_bit_pos(const vqzx_bsr* bs) {
  return static_cast<int64_t>(bs->cur - bs->start) * 8 - bs->left;
}

int64_t vqzx_bsr_bits_left(const vqzx_bsr* bs) {
  return static_cast<int64_t>(bs->lim - bs->cur) * 8 + bs->left;
}
