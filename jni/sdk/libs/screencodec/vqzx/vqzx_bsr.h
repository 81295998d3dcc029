// vqzx_bsr: the codec's bit reader over a caller's byte buffer.
//
// The stream is read most significant bit first: the first bit is bit 7 of the
// first byte. The reader keeps the next bits left-aligned in one 64-bit cache
// word (the next bit is bit 63, every bit below the valid ones is 0), loaded
// up to eight whole bytes at a time, so reads are shifts and ORs and the
// buffer is touched only to load whole bytes. The common reads (a number of
// bits, one bit, a peek, an Exp-Golomb code) are inline here and leave the
// reads that need a refill to the library.
//
// Errors are sticky: reading past the end of the buffer, an Exp-Golomb prefix
// of 32 or more zero bits, or a bit count outside 1..32 sets err, and err
// stays set until the reader is initialised again. Whether a read fails
// depends only on the bits left in the buffer, never on how they were cached.
// A parser checks err (once per header, CB or row is enough) and turns a set
// flag into WEXL_ERR_MALFORMED, so that a truncated or damaged stream fails
// instead of decoding zero-padded garbage as success. The values the calls
// return after an error are documented below only so that they are
// predictable; they are never data.
//
// The record is owned by its caller and needs no release; the buffer stays the
// caller's and must outlive the reader. A plain copy of the record is a
// complete snapshot (workers get a copy of the main reader's state).
#ifndef VQZX_BSR_H_
#define VQZX_BSR_H_

#include <stdint.h>

typedef struct vqzx_bsr vqzx_bsr;

// Refill hook: loads up to count bytes into the cache, replacing it. Returns 0
// when at least one byte was loaded, non-zero when the buffer is exhausted.
typedef int (*vqzx_bsr_refill_fn)(vqzx_bsr* bs, int count);

struct vqzx_bsr {
  uint64_t cache;             // next bits, left-aligned; bits below the valid ones are 0
  int32_t left;               // valid bits in cache, 0..64
  const uint8_t* cur;         // next byte not yet loaded into the cache
  const uint8_t* lim;         // one past the last byte of the buffer
  const uint8_t* start;       // first byte of the buffer
  int32_t size;               // buffer size in bytes
  vqzx_bsr_refill_fn refill;  // vqzx_bsr_flush unless the caller gave another
  int32_t err;                // sticky: non-zero once a read failed
};

// Value of vqzx_bsr_read and vqzx_bsr_read1 when a needed refill fails.
#define VQZX_BSR_READ_FAIL 0xFFFFFFFFu
// Value of vqzx_bsr_read_ue at an exhausted buffer or an over-long prefix.
#define VQZX_BSR_UE_FAIL 0xFFFFFFFEu

// Sets the reader over size bytes at buf (size below 0 is taken as 0). Nothing
// is loaded yet; err is cleared. refill null selects vqzx_bsr_flush.
void vqzx_bsr_init(vqzx_bsr* bs, const uint8_t* buf, int32_t size, vqzx_bsr_refill_fn refill);

// Default refill: loads k = min(count, 8, bytes left) bytes into the cache
// (first byte at bits 63..56), left = 8k, and returns 0; with no byte left it
// clears the cache and returns -1. It replaces the cache word, so call it only
// when the cached bits have been taken out or saved.
int vqzx_bsr_flush(vqzx_bsr* bs, int count);

// Next n bits (1..32) as an unsigned number, first bit most significant,
// consumed. When the buffer ends inside the read, the bits that were left
// followed by 0 bits are returned and err is set; when no bit at all was
// left, VQZX_BSR_READ_FAIL. n outside 1..32 sets err and returns 0.
inline uint32_t vqzx_bsr_read(vqzx_bsr* bs, int n);

// Next bit, 0 or 1; -1 (and err) at an exhausted buffer.
inline int32_t vqzx_bsr_read1(vqzx_bsr* bs);

// Consumes n bits (1..32). Past the end the reader is left empty and err set.
inline void vqzx_bsr_skip(vqzx_bsr* bs, int n);

// Next n bits (1..32) without consuming them. The cache is topped up by whole
// bytes; bits past the end of the buffer read as 0 (a peek alone never sets
// err; the read that follows does). n outside 1..32 sets err and returns 0.
inline uint32_t vqzx_bsr_peek(vqzx_bsr* bs, int n);

// Skips n bits, then peeks m bits; 0 when the skip ran past the end.
uint32_t vqzx_bsr_skip_peek(vqzx_bsr* bs, int n, int m);

// Drops the rest of the current byte, so the next bit read is the first bit of
// a byte. Nothing is dropped on a byte boundary.
void vqzx_bsr_skip_align8(vqzx_bsr* bs);

// As vqzx_bsr_skip_align8, returning the dropped bits as a number 0..255 and
// storing how many were dropped (0..7) through count when it is not null.
uint32_t vqzx_bsr_read_align8(vqzx_bsr* bs, int* count);

// Unsigned Exp-Golomb code: L zero bits, a 1 bit, L information bits; value
// 2^L - 1 + information. Prefixes of up to 31 zero bits are read (values up to
// 2^32 - 2). At an exhausted buffer, or with a prefix of 32 or more zero bits,
// err is set and VQZX_BSR_UE_FAIL returned.
inline uint32_t vqzx_bsr_read_ue(vqzx_bsr* bs);

// Signed Exp-Golomb: code number k = ue; odd k gives (k + 1) / 2, even k gives
// -k / 2. When the ue read fails, err is set and 0 returned.
int32_t vqzx_bsr_read_se(vqzx_bsr* bs);

// Truncated Exp-Golomb: range 1 reads one bit b and returns 1 - b; range 2 or
// more reads ue; range 0 or less reads nothing and returns 0. On a failed
// read err is set and 0 returned.
uint32_t vqzx_bsr_read_te(vqzx_bsr* bs, int range);

// Unary: the number of 1 bits before the first 0 bit; the 0 is consumed. Past
// the end err is set and the ones counted so far are returned.
uint32_t vqzx_bsr_read_un(vqzx_bsr* bs);

// Truncated unary: the number of 1 bits before the first 0 bit, at most max.
// With fewer than max 1 bits the 0 is consumed; after max 1 bits reading stops
// and the next bit is not looked at (no terminating 0 at the maximum). max 0
// or less reads nothing and returns 0. Past the end err is set.
uint32_t vqzx_bsr_read_tu(vqzx_bsr* bs, int max);

// Leading zero bits of word, 32 for 0.
inline int vqzx_bsr_clz_in_code(uint32_t word) { return word == 0 ? 32 : __builtin_clz(word); }

// Bits consumed since init (loaded bytes less the bits still cached).
int64_t vqzx_bsr_bit_pos(const vqzx_bsr* bs);

// Bits not yet consumed: those in the cache plus the unloaded bytes.
int64_t vqzx_bsr_bits_left(const vqzx_bsr* bs);

// The library's side of the inline reads above: the same reads when the
// cached bits do not hold them (refill, end of buffer, bad counts).
uint32_t vqzx_bsr_read_slow(vqzx_bsr* bs, int n);
int32_t vqzx_bsr_read1_slow(vqzx_bsr* bs);
uint32_t vqzx_bsr_peek_slow(vqzx_bsr* bs, int n);
uint32_t vqzx_bsr_read_ue_slow(vqzx_bsr* bs);

inline uint32_t vqzx_bsr_read(vqzx_bsr* bs, int n) {
  // n in 1..left: the bits are cached (a bad n fails the unsigned test).
  if (static_cast<unsigned>(n - 1) < static_cast<unsigned>(bs->left) &&
      static_cast<unsigned>(n - 1) < 32u) {
    const uint32_t v = static_cast<uint32_t>(bs->cache >> (64 - n));
    bs->cache <<= n;
    bs->left -= n;
    return v;
  }
  return vqzx_bsr_read_slow(bs, n);
}

inline int32_t vqzx_bsr_read1(vqzx_bsr* bs) {
  if (bs->left > 0) {
    const int32_t bit = static_cast<int32_t>(bs->cache >> 63);
    bs->cache <<= 1;
    bs->left -= 1;
    return bit;
  }
  return vqzx_bsr_read1_slow(bs);
}

inline void vqzx_bsr_skip(vqzx_bsr* bs, int n) { vqzx_bsr_read(bs, n); }

inline uint32_t vqzx_bsr_peek(vqzx_bsr* bs, int n) {
  if (static_cast<unsigned>(n - 1) < static_cast<unsigned>(bs->left) &&
      static_cast<unsigned>(n - 1) < 32u) {
    return static_cast<uint32_t>(bs->cache >> (64 - n));
  }
  return vqzx_bsr_peek_slow(bs, n);
}

inline uint32_t vqzx_bsr_read_ue(vqzx_bsr* bs) {
  // A prefix of L < 32 zeros, its 1 and L information bits all cached: the
  // code is the 2L + 1 top bits less 1.
  if (bs->cache != 0) {
    const int zeros = __builtin_clzll(bs->cache);
    const int len = 2 * zeros + 1;
    if (zeros < 32 && len <= bs->left) {
      const uint64_t code = bs->cache >> (64 - len);
      bs->cache <<= len;
      bs->left -= len;
      return static_cast<uint32_t>(code - 1);
    }
  }
  return vqzx_bsr_read_ue_slow(bs);
}

#endif  // VQZX_BSR_H_
